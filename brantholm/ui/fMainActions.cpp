// The main window's menus, tool bars and the actions that do not belong to a
// result window's own work.
#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/core/results/Resultgrid.h"
#include "brantholm/ui/ResultWindow.h"
#include "brantholm/ui/fAbout.h"
#include "brantholm/ui/fDxf.h"
#include "brantholm/ui/fGrid.h"
#include "brantholm/ui/fMain.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/Launcher.h"
#include "platform/ui/ActionShortcutsFirst.h"
#include "platform/ui/OpenDocument.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTranslator>
#include <QToolBar>
#include <memory>

namespace {

// Builds one action owned by `owner`, whose QObject parent deletes it. An empty hint, an empty
// shortcut or a zero help context each leave that part unset. For example, ActionExit, with hint
// {} and context 10, gets no tool tip or status tip but a HelpContext property of 10.
QAction *MakeAction(QObject *owner, const char *name, const QString &caption, const QString &hint,
                    const QKeySequence &shortcut, int helpContext)
{
    auto *action = new QAction(caption, owner);
    // The object name lets other code and tests reach the action with findChild.
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) {
        // One text serves as both tips; the status tip is the one the window's event handler sends
        // to status panel 0.
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // Stored as a dynamic property read back under the name "HelpContext". Zero stores nothing, so
    // a lookup of that property on the action finds no value.
    if (helpContext)
        action->setProperty("HelpContext", helpContext);
    return action;
}

} // namespace

// Uses MdiArea and StatusPanelVersion, so the widgets must already exist. The actions are made
// first, then wired, then placed in menus and tool bars; the shortcut router and the update hooks
// come last.
void TBrantholm::CreateActions()
{
    // The Edit actions get help context 0, so none is stored for them.
    ActionEditCopy = MakeAction(this, "ActionEditCopy", QStringLiteral("&Copy"), QStringLiteral("Copy"),
                                QKeySequence(Qt::CTRL | Qt::Key_C), 0);
    // Cut keeps the usual Ctrl+X; Exit takes Ctrl+Q.
    ActionEditCut = MakeAction(this, "ActionEditCut", QStringLiteral("Cu&t"), QStringLiteral("Cut"),
                               QKeySequence(Qt::CTRL | Qt::Key_X), 0);
    ActionEditPaste = MakeAction(this, "ActionEditPaste", QStringLiteral("&Paste"), QStringLiteral("Paste"),
                                 QKeySequence(Qt::CTRL | Qt::Key_V), 0);
    ActionEditSelectAll = MakeAction(this, "ActionEditSelectAll", QStringLiteral("Select &All"),
                                     QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), 0);
    // Exit calls QWidget::close, so it goes through closeEvent just like the window's own close
    // button.
    ActionExit = MakeAction(this, "ActionExit", QStringLiteral("E&xit"), {}, QKeySequence(Qt::CTRL | Qt::Key_Q), 10);
    ActionOpen = MakeAction(this, "ActionOpen", QStringLiteral("&Open"), QStringLiteral("Open file"),
                            QKeySequence(Qt::CTRL | Qt::Key_O), 620);
    ActionSetup = MakeAction(this, "ActionSetup", QStringLiteral("Set&up"), {}, QKeySequence(Qt::CTRL | Qt::Key_U), 610);
    ActionAbout = MakeAction(this, "ActionAbout", QStringLiteral("&About"), {}, {}, 10);
    ActionPrint = MakeAction(this, "ActionPrint", QStringLiteral("&Print"), QStringLiteral("Print"),
                             QKeySequence(Qt::CTRL | Qt::Key_P), 660);
    ActionPrintAll = MakeAction(this, "ActionPrintAll", QStringLiteral("Print all"), QStringLiteral("Print all pages"),
                                {}, 660);
    ActionPrintSetup = MakeAction(this, "ActionPrintSetup", QStringLiteral("Printer Setup"),
                                  QStringLiteral("Print setup"), {}, 660);
    ActionFileSave = MakeAction(this, "ActionFileSave", QStringLiteral("&Save"), QStringLiteral("Save file"),
                                QKeySequence(Qt::CTRL | Qt::Key_S), 30);
    ActionFileSaveAll = MakeAction(this, "ActionFileSaveAll", QStringLiteral("Save All"),
                                   QStringLiteral("Save all files"), {}, 30);
    ActionExportDXF = MakeAction(this, "ActionExportDXF", QStringLiteral("DXF"),
                                 QStringLiteral("Export results in DXF format"), {}, 640);
    ActionExportXLS = MakeAction(this, "ActionExportXLS", QStringLiteral("XLS"),
                                 QStringLiteral("Export visible grid data as an Excel(tm) file"), {}, 0);
    ActionExportLAS = MakeAction(this, "ActionExportLAS", QStringLiteral("LAS"),
                                 QStringLiteral("Export results in LAS format"), {}, 0);
    // LAS export starts disabled, and no triggered handler is connected to it here.
    ActionExportLAS->setEnabled(false);
    ActionUpdate = MakeAction(this, "ActionUpdate", QStringLiteral("Check for &Updates"),
                              QStringLiteral("Check web site for updates"), {}, 22);
    ActionShowRevision = MakeAction(this, "ActionShowRevision", QStringLiteral("&Version info"),
                                    QStringLiteral("Show program revision history"), {}, 10);
    ActionEditDepthFile = MakeAction(this, "ActionEditDepthFile", QStringLiteral("Edit &Depth File"),
                                     QStringLiteral("Edit the depth file associated with a survey"),
                                     QKeySequence(Qt::CTRL | Qt::Key_D), 10);
    // X gives Shift+Tab as Backtab: both spellings are the previous page.
    ActionNextPage = MakeAction(this, "ActionNextPage", QStringLiteral("Next page"), {}, {}, 0);
    // Any one of the listed sequences triggers the action.
    ActionNextPage->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    ActionPreviousPage = MakeAction(this, "ActionPreviousPage", QStringLiteral("Previous page"), {}, {}, 0);
    // Both the Backtab and the Tab spelling are listed, so Ctrl+Shift+Tab matches however the key
    // arrives.
    ActionPreviousPage->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                      QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
    // An action in no menu or tool bar fires its shortcut only once it is added to a widget.
    // Adding both page actions to the main window lets their keys work over every child.
    addActions({ActionNextPage, ActionPreviousPage});

    connect(ActionOpen, &QAction::triggered, this, &TBrantholm::ActionOpenExecute);
    connect(ActionFileSave, &QAction::triggered, this, &TBrantholm::ActionFileSaveExecute);
    connect(ActionFileSaveAll, &QAction::triggered, this, &TBrantholm::ActionFileSaveAllExecute);
    connect(ActionExportDXF, &QAction::triggered, this, &TBrantholm::ActionExportDXFExecute);
    connect(ActionExit, &QAction::triggered, this, &QWidget::close);
    connect(ActionSetup, &QAction::triggered, this, &TBrantholm::ActionSetupExecute);
    connect(ActionAbout, &QAction::triggered, this, &TBrantholm::ActionAboutExecute);
    connect(ActionShowRevision, &QAction::triggered, this, &TBrantholm::ActionShowRevisionExecute);
    connect(ActionEditDepthFile, &QAction::triggered, this, &TBrantholm::ActionEditDepthFileExecute);
    connect(ActionUpdate, &QAction::triggered, this, &TBrantholm::ActionUpdateExecute);
    connect(ActionPrint, &QAction::triggered, this, &TBrantholm::ActionPrintExecute);
    connect(ActionPrintAll, &QAction::triggered, this, &TBrantholm::ActionPrintAllExecute);
    connect(ActionPrintSetup, &QAction::triggered, this, &TBrantholm::ActionPrintSetupExecute);
    connect(ActionEditCopy, &QAction::triggered, this, &TBrantholm::ActionEditCopyExecute);
    connect(ActionEditCut, &QAction::triggered, this, &TBrantholm::ActionEditCutExecute);
    connect(ActionEditPaste, &QAction::triggered, this, &TBrantholm::ActionEditPasteExecute);
    connect(ActionEditSelectAll, &QAction::triggered, this, &TBrantholm::ActionEditSelectAllExecute);
    connect(ActionExportXLS, &QAction::triggered, this, &TBrantholm::ActionExportXLSExecute);
    // `forward` is fixed once per action when its lambda is made: true for ActionNextPage, false
    // for ActionPreviousPage.
    for (QAction *page : {ActionNextPage, ActionPreviousPage})
        connect(page, &QAction::triggered, this, [this, forward = page == ActionNextPage] {
            try {
                // With no active result window, the page keys do nothing.
                if (TResultWindow *window = ActiveResultWindow())
                    window->SelectNextPage(forward);
            }
            // An exception from the page change is caught here and does not leave the slot.
            VORTREL_CATCH("TBrantholm")
        });

    QMenuBar *menus = menuBar();
    menus->setObjectName(QStringLiteral("MenuProcessForm"));
    QMenu *file = menus->addMenu(QStringLiteral("&File"));
    file->addActions({ActionOpen, ActionFileSave, ActionFileSaveAll});
    file->addSeparator();
    QMenu *exportMenu = file->addMenu(QStringLiteral("Export"));
    exportMenu->addActions({ActionExportXLS, ActionExportDXF, ActionExportLAS});
    file->addSeparator();
    file->addActions({ActionPrint, ActionPrintAll, ActionPrintSetup});
    file->addSeparator();
    file->addAction(ActionExit);
    QMenu *edit = menus->addMenu(QStringLiteral("&Edit"));
    edit->addActions({ActionEditCut, ActionEditCopy, ActionEditPaste, ActionEditSelectAll});
    QMenu *tools = menus->addMenu(QStringLiteral("Tools"));
    tools->addActions({ActionSetup, ActionEditDepthFile});
    tools->addSeparator();
    QMenu *language = tools->addMenu(QStringLiteral("Select Language"));
    language->setObjectName(QStringLiteral("SelectLanguageMenu"));
    // Each entry installs a translator for its locale; the menu stays disabled, so these run only
    // when called directly.
    language->addAction(QStringLiteral("English"), this, &TBrantholm::EnglishMenuClick);
    language->addAction(QStringLiteral("Français"), this, &TBrantholm::FrenchMenuClick);
    language->addAction(QStringLiteral("Español"), this, &TBrantholm::SpanishMenuClick);
    language->setEnabled(false); // never enabled
    QMenu *window = menus->addMenu(QStringLiteral("&Window"));
    window->setObjectName(QStringLiteral("WindowMenu"));
    window->addAction(QStringLiteral("Tile &Horizontal"), this, &TBrantholm::WindowTileHorizontalMenuClick);
    window->addAction(QStringLiteral("Tile &Vertical"), this, &TBrantholm::WindowTileVerticalMenuClick);
    // Tile and cascade come first; the window list appended on opening follows them.
    window->addAction(QStringLiteral("&Cascade"), this, &TBrantholm::WindowCascadeMenuClick);
    // The open result windows follow, listed afresh each time the menu opens.
    connect(window, &QMenu::aboutToShow, this, [this, window] { vListResultWindows(*window); });
    QMenu *help = menus->addMenu(QStringLiteral("&Help"));
    // F1 is the help key of every window (the focused control's help context).
    QAction *contents = help->addAction(QStringLiteral("&Contents"), this, &TBrantholm::HelpContentsMenuClick);
    contents->setObjectName(QStringLiteral("HelpContentsMenu"));
    // Show Hints starts checked, in line with HintsShown's initial true.
    QAction *hints = help->addAction(QStringLiteral("Show &Hints"));
    hints->setObjectName(QStringLiteral("ShowHintsMenu"));
    hints->setCheckable(true);
    hints->setChecked(true);
    // The toggle only sets the flag. eventFilter reads it on each tool tip event, so the change
    // takes effect with the next tip.
    connect(hints, &QAction::toggled, this, [this](bool on) { HintsShown = on; });
    help->addSeparator();
    help->addActions({ActionUpdate, ActionShowRevision, ActionAbout});

    QToolBar *fileBar = addToolBar(QStringLiteral("File"));
    fileBar->setObjectName(QStringLiteral("ToolBarFile"));
    fileBar->addActions({ActionOpen, ActionFileSave, ActionFileSaveAll});
    fileBar->addSeparator();
    fileBar->addActions({ActionPrint, ActionPrintAll, ActionPrintSetup});
    QToolBar *editBar = addToolBar(QStringLiteral("Edit"));
    editBar->setObjectName(QStringLiteral("ToolBarEdit"));
    editBar->addActions({ActionEditCopy, ActionEditCut, ActionEditPaste});

    // Every menu shortcut acts wherever the cursor is, a location field or
    // the grid's cell editor included (a line edit keeps Ctrl+U for
    // itself); keys of a disabled action stay the field's (the cell
    // editor's own copy and paste while the Edit actions are off).
    auto *shortcutsFirst = new platform::ActionShortcutsFirst(
        this,
        [this] {
            // Whenever the router calls back, the Edit and result actions are brought up to date
            // first, so the router judges enabled states as they stand now rather than as the last
            // idle step left them.
            try {
                UpdateEditActions();
                UpdateResultActions();
            }
            VORTREL_CATCH("TBrantholm")
        },
        platform::ActionShortcutsFirst::DisabledKeys::LeftToControl);
    // The router watches the whole window, so the controls inside the MDI children are covered
    // too.
    shortcutsFirst->WatchWholeWindow();
    // The actions follow the active window at once, and a menu shows them as
    // they stand when it opens (the idle step comes later).
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TBrantholm::vUpdateActions);
    // Only File, Export and Edit refresh on opening; the Tools, Window and Help menus are not
    // hooked here.
    for (QMenu *menu : {file, exportMenu, edit})
        connect(menu, &QMenu::aboutToShow, this, &TBrantholm::vUpdateActions);

    // Status bar: the version panel keeps 200 pixels, the hint panel the rest.
    StatusPanelVersion->setFixedWidth(200);
}

// Returns a count, never an error; a window or grid that is not written simply adds nothing. In
// interactive mode the tests short-circuit in order: a window waiting for a pick is skipped before
// its typed value is committed. A refused value skips only that window, and the loop goes on. A
// window counts only when SaveResultFiles returns 0.
int TBrantholm::SaveAllResults()
{
    int saved = 0;
    // Batch mode has no result windows, so the grids kept in BatchResults are saved directly.
    if (CommandLine.Survey.QuietMode) {
        // The vector holds plain pointers; BatchResults keeps ownership.
        std::vector<TResultGrid *> grids;
        for (const auto &grid : BatchResults)
            grids.push_back(grid.get());
        SaveAllResultFiles(grids, Columns, true);
        // The count comes from each grid's Saved flag after the save. With three grids of which
        // two were written, it returns 2; batch mode compares this number with HolesRequested.
        for (const TResultGrid *grid : grids)
            saved += grid->Saved ? 1 : 0;
        return saved;
    }
    // A window that waits for a reference pick is left out: its results are
    // not final yet. A value typed and not yet committed is taken first.
    for (QWidget *widget : ResultWindows())
        if (TResultWindow *window = ResultWindowOf(widget); window && !window->WaitsForPick() &&
                                                            bTakeTypedValues(*window) && window->SaveResultFiles() == 0)
            ++saved;
    return saved;
}

void TBrantholm::ActionFileSaveAllExecute()
{
    try {
        // The menu action does not use the count.
        SaveAllResults();
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::ActionFileSaveExecute()
{
    try {
        // Applies the Save All tests to the active window only; the value SaveResultFiles returns
        // is not checked.
        if (TResultWindow *window = ActiveResultWindow();
            window && !window->WaitsForPick() && bTakeTypedValues(*window))
            window->SaveResultFiles();
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::ActionExportDXFExecute()
{
    try {
        // The export writes the results as they stand with what is typed.
        if (TResultWindow *window = ActiveResultWindow(); window && !bTakeTypedValues(*window))
            return;
        // exec blocks until the modal dialog closes; ExportDXFForm must already exist from
        // CreateForms.
        ExportDXFForm->exec();
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::ActionSetupExecute()
{
    // Modeless: the form is shown, raised and activated, and the call returns at once. A second
    // Setup click brings back the same form.
    SetupForm->show();
    SetupForm->raise();
    SetupForm->activateWindow();
}

void TBrantholm::ActionAboutExecute()
{
    try {
        // SplashMode is cleared before the form is built, so anything the form reads from it while
        // being created sees false.
        SplashMode = false;
        AboutForm = new TAboutForm(this);
        AboutForm->exec();
        // The form is deleted right after exec, and the QPointer then reads null. Each About click
        // builds a new form.
        delete AboutForm.data();
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::ActionShowRevisionExecute()
{
    try {
        // Any exception from the open is caught and shown with this fixed message and source
        // location.
        platform::OpenDocument(TempFilesPath + QStringLiteral("Tolvane.txt"));
    } catch (...) {
        ShowErrorAt(QStringLiteral("Error opening revision file. File missing, or no default text file handler."),
                    QStringLiteral("fMain"), __LINE__, CommandLine.Survey.QuietMode);
    }
}

void TBrantholm::ActionExportXLSExecute()
{
    try {
        // Only a TGridForm is exported. No active sub-window, or one holding another widget type,
        // does nothing and shows no message.
        QMdiSubWindow *active = MdiArea->activeSubWindow();
        if (auto *form = active ? qobject_cast<TGridForm *>(active->widget()) : nullptr)
            form->ButtonExportExcelClick();
    }
    VORTREL_CATCH("TBrantholm")
}

void TBrantholm::ActionEditDepthFileExecute()
{
    try {
        // Refused while any MDI sub-window is open, whatever it holds. The message honours quiet
        // mode.
        if (!MdiArea->subWindowList().isEmpty()) {
            ShowInformation(QStringLiteral("Cannot edit a depth file during survey processing. If changes concern "
                                           "this survey, please take notes and make changes when survey is closed."),
                            nullptr, QString(), CommandLine.Survey.QuietMode);
            return;
        }
        // Not waited for; a program that cannot be started is reported as
        // the desktop would report it.
        QString error;
        // Failure is reported by the return value, with its reason in `error`; the program is
        // started with no arguments.
        if (!platform::StartProgram(ProgramPath + QStringLiteral("dellmoor"), {}, {}, &error))
            ShowError(error, CommandLine.Survey.QuietMode);
    } catch (...) {
        ShowErrorAt(QStringLiteral("Internal error"), QStringLiteral("fMain"), __LINE__, CommandLine.Survey.QuietMode);
    }
}

void TBrantholm::ActionUpdateExecute()
{
    try {
        // On success the main window closes at once through the usual close path. On failure it
        // stays open and shows the error.
        if (platform::StartProgram(ProgramPath + QStringLiteral("wendrack")))
            close();
        else
            ShowError(QStringLiteral("Cannot execute update program Wendrack.exe"), CommandLine.Survey.QuietMode);
    } catch (...) {
        ShowErrorAt(QStringLiteral("Internal error"), QStringLiteral("fMain"), __LINE__, CommandLine.Survey.QuietMode);
    }
}

// The language entries (the menu is never enabled): the translations of a
// locale from the program folder; once installed, every open window is told
// of the change of language.
void TBrantholm::SelectLanguage(const QLocale &locale)
{
    try {
        auto module = std::make_unique<QTranslator>(this);
        // The translation file is named from "brantholm", the "_" separator and the locale's name
        // parts, and is looked up in ProgramPath. If loading fails, the current translator stays
        // installed and the unique_ptr deletes the unused one.
        if (!module->load(locale, QStringLiteral("brantholm"), QStringLiteral("_"), ProgramPath))
            return;
        if (LanguageModule) {
            // The old translator is removed from the application before it is deleted, so the
            // application never holds a pointer to a freed translator.
            QCoreApplication::removeTranslator(LanguageModule);
            delete LanguageModule;
        }
        // LanguageModule takes ownership; as a child of the window, it is also freed along with
        // the window.
        LanguageModule = module.release();
        QCoreApplication::installTranslator(LanguageModule);
    }
    VORTREL_CATCH("TBrantholm")
}

// English with Canada as the territory; French also uses Canada, Spanish uses Mexico.
void TBrantholm::EnglishMenuClick() { SelectLanguage(QLocale(QLocale::English, QLocale::Canada)); }

void TBrantholm::FrenchMenuClick() { SelectLanguage(QLocale(QLocale::French, QLocale::Canada)); }

void TBrantholm::SpanishMenuClick() { SelectLanguage(QLocale(QLocale::Spanish, QLocale::Mexico)); }
