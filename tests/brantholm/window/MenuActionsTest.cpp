// The main window's menu actions on processed generated surveys: the Edit
// actions on the result grid, its charts and edits with their enabling by the
// idle step, Save, Save all and the spreadsheet export writing their files,
// window tiling, help, the revision file, and the launches of the depth-file
// editor and the updater from the program folder.
#include "WindowFixture.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/ui/fAbout.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/XlsWriter.h"
#include "platform/ui/FolderDialog.h"
#include "platform/ui/HelpViewer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QPushButton>
#include <QToolBar>
#include <QChartView>
#include <QUrl>
#include <gtest/gtest.h>
#include <set>

namespace window_test {
namespace {

using testing_support::WaitUntil;

// Records what the desktop is asked to open.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    QStringList Paths;
public slots:
    void Open(const QUrl &url) { Paths.append(url.toLocalFile()); }
};

class MenuActions : public WindowFixture {
protected:
    // Opens a generated survey, answering the hole selection and azimuth dialogs.
    void OpenGenerated(const QString &preset)
    {
        const QString depthFile = GenerateSurvey(preset, Dir.file(QStringLiteral("gen")));
        ASSERT_FALSE(depthFile.isEmpty());
        ASSERT_EQ(OpenWithPreselections(depthFile), 0);
        ASSERT_FALSE(GridForms().empty());
        // The dialogs are gone: the main window is the active one again.
        if (Main->isVisible()) {
            Main->activateWindow();
            ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == Main.get(); }));
        }
    }

    void Activate(TGridForm &form)
    {
        Main->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(form.parentWidget()));
        Main->IdleStep();
    }

    // The clipboard text as lines of tab-separated fields.
    static std::vector<QStringList> ClipboardFields()
    {
        std::vector<QStringList> lines;
        for (const QString &line : QApplication::clipboard()->text().split(QLatin1Char('\n')))
            lines.push_back(line.split(QLatin1Char('\t')));
        return lines;
    }

    static void Select(QTableView &grid, int top, int left, int bottom, int right)
    {
        const QAbstractItemModel &model = *grid.model();
        grid.setCurrentIndex(model.index(top, left));
        grid.selectionModel()->select(QItemSelection(model.index(top, left), model.index(bottom, right)),
                                      QItemSelectionModel::ClearAndSelect);
    }

    static QString Quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
};

TEST_F(MenuActions, CopyOfGridSelectionsChartsAndEditsWithTheirEnabling)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    ASSERT_NO_FATAL_FAILURE(OpenGenerated(QStringLiteral("r7")));
    TGridForm &form = *GridForms()[0];
    Activate(form);
    QTableView &grid = *form.GridResult;
    const QAbstractItemModel &model = *grid.model();
    ASSERT_GE(model.rowCount(), 4);
    ASSERT_TRUE(grid.isColumnHidden(COL_SEC_GRAV_TOOLFACE));
    grid.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &grid);
    // The main window's activation names the active window's hole.
    Main->setWindowIconText(QString());
    Main->FormActivate();
    EXPECT_EQ(Main->windowIconText(), QStringLiteral("Hole ") + Main->Holes->At(form.HoleIndex()).HoleName);

    const auto header = [&](int column) { return Quoted(model.headerData(column, Qt::Horizontal).toString()); };
    const auto cell = [&](int row, int column) { return model.index(row, column).data().toString(); };

    // Grid rows 1 to 3 by columns 1 to 4: the title row and the station
    // number come along; times, titles and other text quoted, numbers as
    // they stand. The first row is the sighted reference reading, whose
    // depth column says "Sight".
    ASSERT_EQ(cell(0, COL_DEPTH), QStringLiteral("Sight"));
    Select(grid, 0, COL_TIME, 2, COL_GYRO_AZIMUTH);
    Main->ActionEditCopyExecute();
    std::vector<QStringList> lines = ClipboardFields();
    ASSERT_EQ(lines.size(), 4u);
    for (const QStringList &fields : lines)
        EXPECT_EQ(fields.size(), 5);
    EXPECT_EQ(lines[0][COL_STATION], header(COL_STATION));
    EXPECT_EQ(lines[0][COL_DEPTH], header(COL_DEPTH));
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(lines[r + 1][COL_STATION], cell(r, COL_STATION));
        EXPECT_EQ(lines[r + 1][COL_TIME], Quoted(cell(r, COL_TIME)));
        EXPECT_EQ(lines[r + 1][COL_DEPTH], r == 0 ? Quoted(cell(r, COL_DEPTH)) : cell(r, COL_DEPTH));
        EXPECT_EQ(lines[r + 1][COL_GYRO_AZIMUTH], cell(r, COL_GYRO_AZIMUTH));
    }

    // From grid row 2 and column 2: neither the title row nor the station number.
    Select(grid, 1, COL_DEPTH, 2, COL_INCLINATION);
    Main->ActionEditCopyExecute();
    lines = ClipboardFields();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], QStringList({cell(1, COL_DEPTH), cell(1, COL_INCLINATION)}));
    EXPECT_EQ(lines[1], QStringList({cell(2, COL_DEPTH), cell(2, COL_INCLINATION)}));

    // A hidden column inside the block is not copied.
    Select(grid, 1, COL_GRAV_TOOLFACE, 1, COL_GYRO_TOOLFACE);
    Main->ActionEditCopyExecute();
    lines = ClipboardFields();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], QStringList({cell(1, COL_GRAV_TOOLFACE), cell(1, COL_GYRO_TOOLFACE)}));

    // Select All: every displayed cell, the title row first.
    Main->ActionEditSelectAllExecute();
    Main->ActionEditCopyExecute();
    lines = ClipboardFields();
    int shownRows = 0, shownColumns = 0;
    for (int r = 0; r < model.rowCount(); ++r)
        shownRows += grid.isRowHidden(r) ? 0 : 1;
    for (int c = 0; c < model.columnCount(); ++c)
        shownColumns += grid.isColumnHidden(c) ? 0 : 1;
    ASSERT_EQ(static_cast<int>(lines.size()), shownRows + 1);
    EXPECT_EQ(lines[0].size(), shownColumns);
    EXPECT_EQ(lines[0][0], header(COL_STATION));
    EXPECT_EQ(lines.back()[0], cell(model.rowCount() - 1, COL_STATION));

    // Cut and Paste leave the grid's computed cells alone.
    QApplication::clipboard()->setText(QStringLiteral("9999"));
    Select(grid, 1, COL_DEPTH, 1, COL_DEPTH);
    const QString depth = cell(1, COL_DEPTH);
    Main->ActionEditCutExecute();
    Main->ActionEditPasteExecute();
    EXPECT_EQ(cell(1, COL_DEPTH), depth);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("9999"));

    // The page control: a chart page copies its chart as a picture; the
    // location page has no chart and leaves the clipboard as it was.
    form.PageControlResults->setCurrentWidget(form.TabNS);
    form.PageControlResults->setFocus();
    QApplication::clipboard()->clear();
    Main->ActionEditCopyExecute();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    form.PageControlResults->setCurrentWidget(form.TabLocation);
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    Main->ActionEditCopyExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));

    // An edit of the result window: the Edit actions act on its text.
    auto *edit = new QLineEdit(form.TabLocation);
    edit->show();
    form.PageControlResults->setCurrentWidget(form.TabLocation);
    edit->setText(QStringLiteral("12.5 m"));
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    Main->ActionEditSelectAllExecute();
    EXPECT_EQ(edit->selectedText(), QStringLiteral("12.5 m"));
    Main->ActionEditCutExecute();
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("12.5 m"));
    Main->ActionEditPasteExecute();
    Main->ActionEditPasteExecute();
    EXPECT_EQ(edit->text(), QStringLiteral("12.5 m12.5 m"));

    // Enabling of Cut, Copy, Paste and Select All by the focused control.
    struct Case {
        const char *name;
        std::function<void()> focus;
        bool cut, copy, paste, selectAll;
    };
    const std::vector<Case> cases = {
        {"grid",
         [&] {
             form.PageControlResults->setCurrentWidget(form.TabGrid);
             grid.setFocus();
         },
         false, true, false, true},
        {"chart page",
         [&] {
             form.PageControlResults->setCurrentWidget(form.TabPlan);
             form.PageControlResults->setFocus();
         },
         false, true, false, false},
        {"location page",
         [&] {
             form.PageControlResults->setCurrentWidget(form.TabLocation);
             form.PageControlResults->setFocus();
         },
         false, false, false, false},
        {"edit with a selection, clipboard text",
         [&] {
             form.PageControlResults->setCurrentWidget(form.TabLocation);
             edit->setFocus();
             edit->selectAll();
             QApplication::clipboard()->setText(QStringLiteral("x"));
         },
         true, true, true, true},
        {"edit with text, no selection, empty clipboard",
         [&] {
             form.PageControlResults->setCurrentWidget(form.TabLocation);
             edit->setFocus();
             edit->deselect();
             QApplication::clipboard()->clear();
         },
         false, false, false, true},
        {"empty edit, clipboard text",
         [&] {
             form.PageControlResults->setCurrentWidget(form.TabLocation);
             edit->setFocus();
             edit->clear();
             QApplication::clipboard()->setText(QStringLiteral("x"));
         },
         false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.focus();
        Main->IdleStep();
        EXPECT_EQ(Main->ActionEditCut->isEnabled(), c.cut);
        EXPECT_EQ(Main->ActionEditCopy->isEnabled(), c.copy);
        EXPECT_EQ(Main->ActionEditPaste->isEnabled(), c.paste);
        EXPECT_EQ(Main->ActionEditSelectAll->isEnabled(), c.selectAll);
    }

    // Without a result window everything is off.
    form.PageControlResults->setCurrentWidget(form.TabGrid);
    grid.setFocus();
    form.SetSaved(true);
    ASSERT_TRUE(form.parentWidget()->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(GridForms().empty());
    Main->IdleStep();
    for (QAction *action : {Main->ActionEditCut, Main->ActionEditCopy, Main->ActionEditPaste, Main->ActionEditSelectAll})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    Main->setWindowIconText(QString());
    Main->FormActivate();
    EXPECT_EQ(Main->windowIconText(), QStringLiteral("Vortrel®"));
}

TEST_F(MenuActions, SaveSaveAllExcelExportAndTiling)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    ASSERT_NO_FATAL_FAILURE(OpenGenerated(QStringLiteral("multi-hole")));
    const std::vector<TGridForm *> forms = GridForms();
    ASSERT_EQ(forms.size(), 3u);
    const auto written = [](const TGridForm *form) {
        return QFile::exists(form->Grid.TxtFileName) && QFile::exists(form->Grid.CsvFileName);
    };
    for (const TGridForm *form : forms)
        ASSERT_FALSE(written(form));

    // Save: the active window's files only; then Save, DXF and XLS are off for it.
    Activate(*forms[1]);
    for (QAction *action : {Main->ActionFileSave, Main->ActionExportDXF, Main->ActionExportXLS, Main->ActionFileSaveAll})
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    Main->ActionFileSaveExecute();
    EXPECT_TRUE(written(forms[1]));
    EXPECT_FALSE(written(forms[0]));
    EXPECT_FALSE(written(forms[2]));
    Main->IdleStep();
    for (QAction *action : {Main->ActionFileSave, Main->ActionExportDXF, Main->ActionExportXLS})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_TRUE(Main->ActionFileSaveAll->isEnabled());

    // Save all: every window (the saved one's files replaced on Yes).
    Messages.Answer(platform::MessageButton::Yes);
    Main->ActionFileSaveAllExecute();
    for (const TGridForm *form : forms) {
        EXPECT_TRUE(written(form));
        EXPECT_TRUE(form->Saved());
    }
    Main->IdleStep();
    EXPECT_FALSE(Main->ActionFileSaveAll->isEnabled());

    // XLS: the active window's visible grid into the workbook named in the dialog.
    TGridForm &first = *forms[0];
    Activate(first);
    const QString workbook = Dir.file(QStringLiteral("export.xls"));
    Step = [&] {
        if (auto *dialog = qobject_cast<platform::FolderDialog *>(QApplication::activeModalWidget())) {
            dialog->FolderEdit->setText(workbook);
            dialog->accept();
        }
    };
    Driver.start();
    Main->ActionExportXLSExecute();
    Driver.stop();
    std::vector<platform::XlsSheet> sheets;
    ASSERT_TRUE(platform::ReadXlsWorkbook(workbook, sheets));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].Name, QStringLiteral("Gyro Data"));
    int shownRows = 0;
    for (int r = 0; r < first.Grid.RowCount(); ++r)
        shownRows += first.Grid.RowHidden(r) ? 0 : 1;
    int lastRow = -1;
    bool title = false;
    for (const platform::XlsCell &c : sheets[0].Cells) {
        lastRow = std::max(lastRow, c.Row);
        if (c.Row == 0 && c.Column == 0)
            title = std::get<QString>(c.Value) == first.Grid.HeaderText(COL_STATION);
    }
    EXPECT_TRUE(title);
    EXPECT_EQ(lastRow, shownRows);

    // Tiling: horizontal stacks the windows at full width, vertical sets them
    // side by side at full height; the active window first.
    Main->resize(1500, 1200);
    QApplication::processEvents();
    const QRect space = Main->MdiArea->viewport()->rect();
    Main->WindowTileHorizontalMenuClick();
    EXPECT_EQ(Main->MdiArea->activeSubWindow()->geometry().top(), space.top());
    std::set<int> places;
    for (QMdiSubWindow *window : Main->MdiArea->subWindowList()) {
        EXPECT_EQ(window->geometry().width(), space.width());
        EXPECT_NEAR(window->geometry().height(), space.height() / 3, 1);
        places.insert(window->geometry().top());
    }
    EXPECT_EQ(places.size(), 3u);
    Main->WindowTileVerticalMenuClick();
    EXPECT_EQ(Main->MdiArea->activeSubWindow()->geometry().left(), space.left());
    places.clear();
    for (QMdiSubWindow *window : Main->MdiArea->subWindowList()) {
        EXPECT_EQ(window->geometry().height(), space.height());
        EXPECT_NEAR(window->geometry().width(), space.width() / 3, 1);
        places.insert(window->geometry().left());
    }
    EXPECT_EQ(places.size(), 3u);
    Main->WindowCascadeMenuClick();
    EXPECT_NE(Main->MdiArea->subWindowList()[0]->geometry().topLeft(),
              Main->MdiArea->subWindowList()[1]->geometry().topLeft());
}

TEST_F(MenuActions, DepthFileEditorAndUpdaterStartFromTheProgramFolder)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    const QString savedProgramPath = ProgramPath;
    ProgramPath = Dir.file(QStringLiteral("program")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(ProgramPath));
    // A stand-in program that leaves "<its path>.started" behind.
    const auto install = [](const QString &name) {
        QFile file(ProgramPath + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n: > \"$0.started\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const auto started = [](const QString &name) { return QFile::exists(ProgramPath + name + ".started"); };

    // No survey open: the editor starts, nothing is asked and nothing waited for.
    install(QStringLiteral("dellmoor"));
    Main->ActionEditDepthFileExecute();
    EXPECT_EQ(Messages.Count(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return started(QStringLiteral("dellmoor")); }));

    // The editor missing: an error box names it.
    QFile::remove(ProgramPath + QStringLiteral("dellmoor"));
    Main->ActionEditDepthFileExecute();
    ASSERT_EQ(Messages.Count(), 1u);
    EXPECT_TRUE(Messages.Last().text.contains(ProgramPath + QStringLiteral("dellmoor")));
    Messages.Clear();

    // A survey open: an information only; the editor is not started.
    install(QStringLiteral("dellmoor"));
    QFile::remove(ProgramPath + QStringLiteral("dellmoor.started"));
    ASSERT_NO_FATAL_FAILURE(OpenGenerated(QStringLiteral("r7")));
    Messages.Clear();
    Main->ActionEditDepthFileExecute();
    ASSERT_EQ(Messages.Count(), 1u);
    EXPECT_EQ(Messages.Last().text,
              QStringLiteral("Cannot edit a depth file during survey processing. If changes concern this survey, "
                             "please take notes and make changes when survey is closed."));
    EXPECT_FALSE(Messages.Last().checkBox);
    QApplication::processEvents();
    EXPECT_FALSE(started(QStringLiteral("dellmoor")));
    for (TGridForm *form : GridForms()) {
        form->CloseWithoutAsking = true;
        form->parentWidget()->close();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Messages.Clear();

    // The updater missing: its error box, the program stays open.
    Main->ActionUpdateExecute();
    ASSERT_EQ(Messages.Count(), 1u);
    EXPECT_EQ(Messages.Last().text, QStringLiteral("Cannot execute update program Wendrack.exe"));
    EXPECT_TRUE(Main->isVisible());
    // Started: the program closes.
    install(QStringLiteral("wendrack"));
    Main->ActionUpdateExecute();
    EXPECT_EQ(Messages.Count(), 1u);
    EXPECT_FALSE(Main->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return started(QStringLiteral("wendrack")); }));
    ProgramPath = savedProgramPath;
}

TEST_F(MenuActions, HelpContextsAndTheRevisionFile)
{
    std::vector<std::pair<QString, int>> shown;
    platform::ScopedHelpViewer viewer([&](const QString &file, int context) {
        shown.emplace_back(file, context);
        return true;
    });
    const QString helpFile = TempFilesPath + QStringLiteral("Vortrel.chm");
    const auto pressF1 = [](QWidget *widget) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    };

    // F1: the control's context, or the nearest enclosing one's.
    Main->SetupForm->show();
    pressF1(Main->SetupForm->CheckBoxHighRes);
    pressF1(Main->statusBar());
    Main->HelpContentsMenuClick();
    const std::vector<std::pair<QString, int>> expected = {
        {helpFile, 610}, {helpFile, 10}, {helpFile, platform::kHelpContents}};
    EXPECT_EQ(shown, expected);
    Main->SetupForm->hide();

    // The handler: a context shown without the framework's help; quitting
    // help does nothing.
    bool callHelp = true;
    EXPECT_FALSE(Main->FormHelp(TBrantholm::HELP_QUIT, 660, callHelp));
    EXPECT_TRUE(callHelp);
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_FALSE(Main->FormHelp(TBrantholm::HELP_CONTEXT, 660, callHelp));
    EXPECT_FALSE(callHelp);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown.back().second, 660);

    // The language menu is there but never enabled.
    EXPECT_FALSE(Main->findChild<QMenu *>(QStringLiteral("SelectLanguageMenu"))->isEnabled());

    // The topics of the result window, its pages, bars and charts, the
    // azimuth reference form and the open dialog.
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    ASSERT_NO_FATAL_FAILURE(OpenGenerated(QStringLiteral("r7")));
    TGridForm &form = *GridForms()[0];
    shown.clear();
    pressF1(form.GridResult);
    pressF1(form.PageControlResults->tabBar());
    pressF1(form.ToolBarGrid);
    pressF1(form.ChartPlan);
    pressF1(form.TabLocation);
    TAzimuthForm *azimuth = AzimuthFormOf(Main.get());
    pressF1(azimuth->ButtonOK);
    Step = [&] {
        if (auto *dialog = qobject_cast<platform::FolderDialog *>(QApplication::activeModalWidget())) {
            pressF1(dialog->focusWidget() ? dialog->focusWidget() : dialog);
            dialog->reject();
        }
    };
    Driver.start();
    Main->ActionOpenExecute();
    Driver.stop();
    Step = nullptr;
    std::vector<int> contexts;
    for (const auto &[file, context] : shown)
        contexts.push_back(context);
    EXPECT_EQ(contexts, (std::vector<int>{660, 660, 660, 670, 680, 600, 620}));

    // Version info opens the revision text with the desktop's handler.
    Messages.Clear();
    OpenedFiles opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "Open");
    QFile revision(TempFilesPath + QStringLiteral("Tolvane.txt"));
    ASSERT_TRUE(revision.open(QIODevice::WriteOnly));
    revision.close();
    Main->ActionShowRevisionExecute();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opened.Paths, QStringList({QFileInfo(revision).absoluteFilePath()}));
    EXPECT_EQ(Messages.Count(), 0u);
}

} // namespace
} // namespace window_test

#include "MenuActionsTest.moc"
