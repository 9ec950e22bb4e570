/*
 * Sets up the main window: the grid view with its model and delegate, the unit combo boxes, menus,
 * toolbar and status label. The first show runs FormShow, which loads settings, fixes the unit
 * factors, hides the code columns and may read the file named by the first argument. Reading,
 * saving, inserting and deleting call the core functions on Grid; the view is then rebuilt with
 * gridReset so hidden rows match their flags. Closing asks before discarding unsaved changes and
 * writes the unit choices back to the settings.
 */
#include "dellmoor/ui/fMain.h"

#include "dellmoor/core/DepthGridEdits.h"
#include "dellmoor/core/DepthGridReader.h"
#include "dellmoor/core/DepthGridWriter.h"
#include "dellmoor/ui/DepthGridDelegate.h"
#include "dellmoor/ui/DepthGridModel.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "lib/common/ui/ProgramIcon.h"
#include "platform/Settings.h"
#include "platform/ui/FolderDialog.h"
#include "platform/ui/ScreenPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>

namespace {

// Pixel width of each column, by column index.
constexpr int kColumnWidths[GridColumnCount] = {56, 43, 64, 69, 300, 111, 162, 162, 117, 81, 64};

const QString kVersion = QStringLiteral("Version");
const QString kUnits = QStringLiteral("Units");

QAction *MakeAction(QObject *owner, const char *name, const QString &text, const QString &hint = {},
                    const QKeySequence &shortcut = {})
{
    auto *action = new QAction(text, owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setStatusTip(hint);
    // With no hint, the tooltip falls back to the action's text.
    action->setToolTip(hint.isEmpty() ? text : hint);
    action->setShortcut(shortcut);
    return action;
}

// The framework's standard edit actions work on the focused text editor.
QLineEdit *FocusedEditor()
{
    // This is null when the grid or any widget other than a line edit has focus. The copy, cut and
    // paste actions then do nothing.
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}

// Selects the item of `combo` that reads `text` from the settings, or item 0
// (written back) when the text is none of them.
void SelectUnit(QComboBox *combo, platform::Settings &settings, const QString &key, const QString &fallback)
{
    // Letter case aside, as the other programs take a unit.
    const int found = combo->findText(settings.ReadString(kUnits, key, fallback), Qt::MatchFixedString);
    // If the stored text is missing or unknown, item 0 is chosen and written back, so the settings
    // hold a valid unit from then on.
    if (found >= 0) {
        combo->setCurrentIndex(found);
    } else {
        combo->setCurrentIndex(0);
        settings.WriteString(kUnits, key, combo->itemText(0));
    }
}

} // namespace

// The command-line arguments are kept until the first show, when FormShow may open the first one.
TFormMain::TFormMain(const QStringList &arguments, QWidget *parent) : QMainWindow(parent), arguments_(arguments)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Edit Depth File"));
    QApplication::setWindowIcon(ProgramIcon(QStringLiteral("dellmoor")));
    resize(1100, 700);

    Model = new TDepthGridModel(Grid, this);
    DepthFileGrid = new TDepthTableView(this);
    DepthFileGrid->setObjectName(QStringLiteral("DepthFileGrid"));
    DepthFileGrid->setModel(Model);
    DepthFileGrid->setItemDelegate(new TDepthGridDelegate(DepthFileGrid));
    DepthFileGrid->verticalHeader()->hide();
    // Typing any key on a cell starts its editor.
    DepthFileGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    DepthFileGrid->setFont(font);
    for (int column = 0; column < GridColumnCount; ++column)
        DepthFileGrid->setColumnWidth(column, kColumnWidths[column]);
    setCentralWidget(DepthFileGrid);

    ComboBoxDepthUnits = new QComboBox(this);
    ComboBoxDepthUnits->setObjectName(QStringLiteral("ComboBoxDepthUnits"));
    ComboBoxDepthUnits->addItems({QStringLiteral("m"), QStringLiteral("ft")});
    ComboBoxAngleUnits = new QComboBox(this);
    ComboBoxAngleUnits->setObjectName(QStringLiteral("ComboBoxAngleUnits"));
    ComboBoxAngleUnits->addItems({QStringLiteral("deg"), QStringLiteral("gons")});
    // Only the user's choices count, not the selection made from the settings.
    connect(ComboBoxDepthUnits, &QComboBox::activated, this, &TFormMain::ComboBoxUnitsChange);
    connect(ComboBoxAngleUnits, &QComboBox::activated, this, &TFormMain::ComboBoxUnitsChange);

    StatusPanel = new QLabel(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    statusBar()->addWidget(StatusPanel, 1);

    // Held as a callable; ActionFileOpenExecute treats a missing callable or an empty result as a
    // cancel.
    ChooseDepthFile = [this](const QString &folder) {
        return platform::ChooseFileToOpen(this, QStringLiteral("Open Depth File to Edit"), folder,
                                          QStringLiteral("Depth files (*.dth)"));
    };
    // This runs after the combo boxes exist, because the toolbar adds them and the units label
    // uses one as its buddy.
    createActions();
}

TFormMain::~TFormMain() = default;

void TFormMain::createActions()
{
    ActionFileOpen = MakeAction(this, "ActionFileOpen", QStringLiteral("&Open..."), QStringLiteral("Open depth file"),
                                QKeySequence(Qt::CTRL | Qt::Key_O));
    ActionFileSave = MakeAction(this, "ActionFileSave", QStringLiteral("&Save"), QStringLiteral("Save depth file"),
                                QKeySequence(Qt::CTRL | Qt::Key_S));
    ActionExit = MakeAction(this, "ActionExit", QStringLiteral("E&xit"), QStringLiteral("Exit edit screen"));
    ActionInsertAbove = MakeAction(this, "ActionInsertAbove", QStringLiteral("Insert line above"));
    ActionInsertBelow = MakeAction(this, "ActionInsertBelow", QStringLiteral("Insert line below"));
    ActionDelete = MakeAction(this, "ActionDelete", QStringLiteral("Delete line from grid"));
    EditCopyAction = MakeAction(this, "EditCopyAction", QStringLiteral("&Copy"), {}, QKeySequence::Copy);
    EditCutAction = MakeAction(this, "EditCutAction", QStringLiteral("Cu&t"), {}, QKeySequence::Cut);
    EditPasteAction = MakeAction(this, "EditPasteAction", QStringLiteral("&Paste"), {}, QKeySequence::Paste);
    EditSelectAllAction = MakeAction(this, "EditSelectAllAction", QStringLiteral("Select &All"), {},
                                     QKeySequence::SelectAll);
    About1 = MakeAction(this, "About1", QStringLiteral("&About..."));

    connect(ActionFileOpen, &QAction::triggered, this, &TFormMain::ActionFileOpenExecute);
    connect(ActionFileSave, &QAction::triggered, this, &TFormMain::ActionFileSaveExecute);
    // Exit goes through close(), so closeEvent can still refuse it when changes are unsaved.
    connect(ActionExit, &QAction::triggered, this, &QWidget::close);
    connect(ActionInsertAbove, &QAction::triggered, this, &TFormMain::ActionInsertAboveExecute);
    connect(ActionInsertBelow, &QAction::triggered, this, &TFormMain::ActionInsertBelowExecute);
    connect(ActionDelete, &QAction::triggered, this, &TFormMain::ActionDeleteExecute);
    connect(EditCopyAction, &QAction::triggered, this, [] {
        if (QLineEdit *edit = FocusedEditor())
            edit->copy();
    });
    connect(EditCutAction, &QAction::triggered, this, [] {
        if (QLineEdit *edit = FocusedEditor())
            edit->cut();
    });
    connect(EditPasteAction, &QAction::triggered, this, [] {
        if (QLineEdit *edit = FocusedEditor())
            edit->paste();
    });
    connect(About1, &QAction::triggered, this, [this] {
        // ShowAbout stays empty until TAboutForm's constructor sets it; until then About does
        // nothing.
        if (ShowAbout)
            ShowAbout();
    });

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions({ActionFileOpen, ActionFileSave});
    file->addSeparator();
    file->addAction(ActionExit);
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addActions({EditCutAction, EditCopyAction, EditPasteAction, EditSelectAllAction});
    edit->addSeparator();
    edit->addActions({ActionInsertAbove, ActionInsertBelow, ActionDelete});
    menuBar()->addMenu(QStringLiteral("&Help"))->addAction(About1);

    QToolBar *tools = addToolBar(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("ToolBar"));
    tools->addActions({ActionFileOpen, ActionFileSave});
    tools->addSeparator();
    tools->addActions({ActionInsertAbove, ActionInsertBelow, ActionDelete});
    tools->addSeparator();
    auto *unitsLabel = new QLabel(QStringLiteral(" &Units:  "), this);
    // The label's mnemonic moves focus to the depth units box.
    unitsLabel->setBuddy(ComboBoxDepthUnits);
    tools->addWidget(unitsLabel);
    tools->addWidget(ComboBoxDepthUnits);
    tools->addWidget(ComboBoxAngleUnits);
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // showEvent runs on every show, but setup runs only on the first.
    if (!shown_) {
        shown_ = true;
        // Close box and all on a small screen.
        platform::FitWorkArea(this);
        platform::CentreOnScreen(this);
        FormShow();
    }
}

void TFormMain::FormShow()
{
    InitScreenMetrics();
    QString dataFolder;
    // ProgramStart fills dataFolder, which is used below as the default data directory.
    ProgramStart(QStringLiteral("DellmoorLog.txt"), dataFolder);
    SettingsFile = std::make_unique<platform::Settings>(TempFilesPath + QStringLiteral("DiraVivare.ini"));
    ReportSettingsRefused(SettingsFile.get());
    platform::Settings &settings = *SettingsFile;
    if (!settings.ValueExists(kVersion, QStringLiteral("ParameterVersion")))
        settings.WriteInteger(kVersion, QStringLiteral("ParameterVersion"), 3);
    if (!settings.ValueExists(kVersion, QStringLiteral("INI_Edit")))
        settings.WriteInteger(kVersion, QStringLiteral("INI_Edit"), PackedVersion);
    SelectUnit(ComboBoxDepthUnits, settings, QStringLiteral("Depth"), QStringLiteral("m"));
    SelectUnit(ComboBoxAngleUnits, settings, QStringLiteral("Angle"), QStringLiteral("deg"));
    // Item 0 means metres or degrees, and any other item means feet or gons. The factors are fixed
    // only here, so a later unit change takes effect only at the next start.
    Grid.DepthFactor = ComboBoxDepthUnits->currentIndex() != 0 ? FeetFactor : MetreFactor;
    Grid.AngleFactor = ComboBoxAngleUnits->currentIndex() != 0 ? GonFactor : DegreeFactor;

    Grid.Rows.clear();
    gridReset();
    // The code, code text and comment columns stay in the model but are not shown.
    for (int column = ColCode; column <= ColComment; ++column)
        DepthFileGrid->setColumnHidden(column, true);
    ActionFileOpen->setEnabled(true);
    // Save stays off until a file has been read.
    ActionFileSave->setEnabled(false);

    if (!arguments_.isEmpty()) {
        OpenFileName = arguments_.first();
        // A file named on the command line is read before DataDirectory is loaded; the read does
        // not use it.
        ReadDepthFile();
    }
    DataDirectory = settings.ReadPath(QStringLiteral("Directories"), QStringLiteral("Data"), dataFolder);
    LogToFile(QStringLiteral("Data path: ") + DataDirectory, QString(), __LINE__, MaxLogSize);
}

void TFormMain::gridReset()
{
    Model->Reset();
    // Row hiding is applied again from each row's hidden flag after every model reset.
    for (size_t row = 0; row < Grid.Rows.size(); ++row)
        DepthFileGrid->setRowHidden(int(row), Grid.Rows[row].hidden);
}

void TFormMain::ReadDepthFile()
{
    // The :: prefix calls the core free function, not this member of the same name.
    const TReadResult result = ::ReadDepthFile(Grid, OpenFileName);
    // If the file could not be opened, the grid is unchanged, so the actions and status stay as
    // they were.
    if (!result.opened)
        return;
    gridReset();
    if (!result.stopwatchStatus.isEmpty())
        StatusPanel->setText(result.stopwatchStatus);
    // Open is disabled after a successful read, so only one file is edited per run.
    ActionFileOpen->setEnabled(false);
    ActionFileSave->setEnabled(true);
    ShowInformation(QStringLiteral("Please be careful making changes. There is currently no undo function,\n"
                                   "although each save keeps the file as it was as a backup; nine backups are "
                                   "kept\n(.dt1 the newest to .dt9 the oldest), and older versions are removed."),
                    nullptr, QString(), false);
}

void TFormMain::ActionFileOpenExecute()
{
    const QString chosen = ChooseDepthFile ? ChooseDepthFile(DataDirectory) : QString();
    if (chosen.isEmpty())
        return;
    OpenFileName = chosen;
    ReadDepthFile();
}

void TFormMain::ActionFileSaveExecute()
{
    // The save is refused while a cell editor is open. The delegate keeps that editor open behind
    // this message, so the user can finish it.
    if (DepthFileGrid->IsEditing()) {
        ShowInformation(QStringLiteral("Please finish edit function before saving"), nullptr, QString(), false);
        return;
    }
    // SaveDepthGrid reports failures itself and clears Modified on success, so the result is not
    // needed here.
    SaveDepthGrid(Grid, OpenFileName, BackupSave);
}

TRowSelection TFormMain::selectedRows() const
{
    TRowSelection rows;
    // Rows are listed in range order, and a row picked in two separate ranges appears twice. The
    // list is passed unchanged to the core edits.
    for (const QItemSelectionRange &range : DepthFileGrid->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    return rows;
}

void TFormMain::ActionInsertAboveExecute()
{
    InsertAbove(Grid, selectedRows());
    gridReset();
}

void TFormMain::ActionInsertBelowExecute()
{
    InsertBelow(Grid, selectedRows());
    gridReset();
}

void TFormMain::ActionDeleteExecute()
{
    // The view is rebuilt only when DeleteSelected reports that it removed something.
    if (DeleteSelected(Grid, selectedRows()))
        gridReset();
}

void TFormMain::ComboBoxUnitsChange()
{
    // This runs only on activated, so it fires for user choices and not for the selection made
    // from the settings.
    ShowInformation(QStringLiteral("Change will be applied next time program is executed."), nullptr, QString(),
                    false);
}

bool TFormMain::FormCloseQuery()
{
    if (!Grid.Modified)
        return true;
    // A yes answer means discard and lets the window close.
    return ConfirmYesNo(QStringLiteral("Changes not saved. Discard changes?"), nullptr, QString(), false, false);
}

void TFormMain::FormClose()
{
    // If the form was never shown, the settings were never opened, so there is nothing to write.
    if (!SettingsFile)
        return;
    // The current texts are written so SelectUnit finds them at the next start.
    SettingsFile->WriteString(kUnits, QStringLiteral("Depth"), ComboBoxDepthUnits->currentText());
    SettingsFile->WriteString(kUnits, QStringLiteral("Angle"), ComboBoxAngleUnits->currentText());
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        // Ignoring the event keeps the window open with its edits.
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}
