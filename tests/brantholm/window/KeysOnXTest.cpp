// A processed survey's result window driven from the keyboard and the mouse
// on a real X server with a window manager (run there by the "xserver"
// tests; elsewhere they skip): keys and clicks go through XTEST as a user
// gives them.
//   - While processing waits for the reference pick, Ctrl+S and Save All
//     write nothing; the picked reference's final results are unsaved, and
//     Exit asks about them.
//   - A value typed in the grid's open cell editor of a saved window is
//     committed by every way out (Ctrl+Q, File > Exit, the window manager's
//     close, the result window's close) and the close question follows.
//   - Ctrl+U in a location field opens Setup and leaves the field alone; a
//     value typed there and not applied is kept, converted, when the units
//     change.
//   - Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp switch the pages,
//     round, from the grid, a chart page and a location field.
//   - A value typed in the open cell editor of a saved window is committed
//     by every save and export (Ctrl+S, Save All, the window's Export) and
//     is in what they write.
//   - While one window of a multi-hole survey waits for its reference pick,
//     the menus follow the window made active, the waiting window's grid
//     takes no value (its status bar says why), and a value typed in a
//     finished window shows at once and is saved.
//   - The azimuth reference list by keyboard: arrows move, Space ticks, and
//     OK on the pick line starts the pick.
#include "WindowFixture.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/results/Gridedits.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fSelectHole.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Utils.h"
#include "platform/FileNames.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WindowManagerClose.h"
#include "tests/support/XInput.h"

#include <QAction>
#include <QMdiArea>
#include <QListWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QFile>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <cmath>
#include <gtest/gtest.h>

namespace window_test {
namespace {

using testing_support::WaitUntil;
using testing_support::ClickOnX;
using testing_support::KeysOnX;
using testing_support::TypeOnX;
using testing_support::InputSeen;

constexpr double kFeet = 3.280839895013123;

TAzimuthForm *ShownAzimuthForm() { return qobject_cast<TAzimuthForm *>(QApplication::activeModalWidget()); }

bool Asked(const platform::ScriptedMessageService &messages)
{
    for (const platform::MessageRequest &box : messages.Shown())
        if (box.text.contains(QStringLiteral("has not been saved")))
            return true;
    return false;
}

class BrantholmKeysOnX : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp(); // its tear-down runs in any case
        if (!testing_support::OnXServer())
            GTEST_SKIP() << "needs an X server with a window manager";
    }

    // The main window shown, and the depth/time file of a survey generated
    // from `preset` in its own folder `folder`.
    QString ShownWithSurvey(const QString &preset, const QString &folder = QStringLiteral("gen"))
    {
        ShowMain();
        return GenerateSurvey(preset, Dir.file(folder));
    }

    // Accepts the hole choice when it shows; true when it did.
    static bool AcceptedHoleChoice()
    {
        auto *select = qobject_cast<TSelectHoleForm *>(QApplication::activeModalWidget());
        if (select)
            select->accept();
        return select != nullptr;
    }

    // The deepest row of `form` whose station may be picked as the
    // reference (-1: none).
    int DeepestPickableRow(const TGridForm &form) const
    {
        int row = -1;
        for (int r = 0; r < form.Grid.RowCount(); ++r)
            if (!form.GridResult->isRowHidden(r) && ReferenceRowStation(form.Grid, *Main->StaticStations, r + 1))
                row = r;
        return row;
    }

    // The generated R7 survey (in its own folder `folder`) processed with
    // the dialog's preselection, in the shown main window, which has the X
    // input focus.
    TGridForm *OpenProcessed(const QString &folder = QStringLiteral("gen"))
    {
        const QString depthFile = ShownWithSurvey(QStringLiteral("r7"), folder);
        EXPECT_FALSE(depthFile.isEmpty());
        EXPECT_EQ(OpenWithPreselections(depthFile), 0);
        const std::vector<TGridForm *> forms = GridForms();
        EXPECT_EQ(forms.size(), 1u);
        if (forms.size() != 1)
            return nullptr;
        ActivateMain();
        Main->IdleStep();
        return forms.front();
    }

    // The screen point of a cell's centre (the cell scrolled into view).
    // A click at the middle of a cell of the grid.
    static bool ClickCellOnX(TGridForm &form, int row, int column)
    {
        const QModelIndex index = form.GridResult->model()->index(row, column);
        form.GridResult->scrollTo(index);
        return ClickOnX(form.GridResult->viewport(), form.GridResult->visualRect(index).center());
    }

    static QLineEdit *CellEditor(const TGridForm &form)
    {
        for (QLineEdit *edit : form.GridResult->viewport()->findChildren<QLineEdit *>())
            if (edit->isVisibleTo(form.GridResult->viewport()))
                return edit;
        return nullptr;
    }

    // The first station row whose depth may be typed over.
    static int EditableDepthRow(const TGridForm &form)
    {
        for (int r = 0; r < form.Grid.RowCount(); ++r)
            if (!form.GridResult->isRowHidden(r) && GridResultCanEditCell(form.Grid, r + 1, COL_DEPTH))
                return r;
        return -1;
    }

    // A depth two decimals away from `before` in its last shown digits.
    static double NewDepth(double before)
    {
        return std::floor(before) + (std::fabs(std::floor(before) + 0.37 - before) < 0.01 ? 1.37 : 0.37);
    }

    // Clicks the depth cell of `row` and types `text` into its editor,
    // which stays open.
    static void TypeDepth(TGridForm &form, int row, const QString &text)
    {
        ASSERT_TRUE(ClickCellOnX(form, row, COL_DEPTH));
        ASSERT_TRUE(WaitUntil([&] { return CellEditor(form) != nullptr && CellEditor(form)->hasFocus(); }));
        ASSERT_TRUE(KeysOnX({QStringLiteral("End"), QStringLiteral("shift+Home")}));
        ASSERT_TRUE(TypeOnX(text));
        ASSERT_TRUE(WaitUntil([&] { return CellEditor(form) && CellEditor(form)->text() == text; }));
    }

    // The depth the grid shows for `station`.
    static QString DepthShown(const TGridForm &form, int station)
    {
        for (int r = 0; r < form.Grid.RowCount(); ++r)
            if (form.Grid.Row(r).StationIndex == station)
                return form.GridResult->model()->index(r, COL_DEPTH).data().toString();
        return {};
    }

    // The text of a file, as 8-bit or as UTF-16LE after FF FE.
    static QString FileText(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        if (bytes.startsWith("\xFF\xFE"))
            return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        return QString::fromLatin1(bytes);
    }

    // The main window's tool bar button of `action`.
    QWidget *ToolButton(QAction *action) const
    {
        for (QToolBar *bar : Main->findChildren<QToolBar *>())
            if (QWidget *button = bar->widgetForAction(action))
                return button;
        return nullptr;
    }
};

// Opened while no idle step is blocked (as Ctrl+O opens), the survey's first
// hole waits for its reference pick: Save is off, Ctrl+S and Save All write
// nothing, the click on a row picks it, and the final results are unsaved.
TEST_F(BrantholmKeysOnX, NothingIsSavedWhileThePickIsAwaitedAndThePickedResultsAreUnsaved)
{
    const QString depthFile = ShownWithSurvey(QStringLiteral("r7"));
    ASSERT_FALSE(depthFile.isEmpty());
    QString txt, csv;
    bool acting = false, picked = false;
    // While the pick is awaited; a failure here closes the window, which
    // ends the wait.
    const auto whilePickAwaited = [&](TGridForm *form) {
        txt = form->Grid.TxtFileName;
        csv = form->Grid.CsvFileName;
        ActivateMain();
        Main->IdleStep();
        EXPECT_FALSE(Main->ActionFileSave->isEnabled());
        EXPECT_FALSE(Main->ActionFileSaveAll->isEnabled());
        EXPECT_FALSE(Main->ActionExportDXF->isEnabled());
        EXPECT_FALSE(Main->ActionExportXLS->isEnabled());
        for (const char *button : {"ButtonExportExcel", "ButtonExport"})
            EXPECT_FALSE(form->findChild<QToolButton *>(QLatin1String(button))->isEnabled()) << button;
        // Ctrl+S, then Ctrl+A, whose selection says both keys have come.
        form->GridResult->setFocus();
        form->GridResult->clearSelection();
        ASSERT_TRUE(KeysOnX({QStringLiteral("ctrl+s"), QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(WaitUntil([&] { return form->GridResult->selectionModel()->selectedIndexes().size() > 1; }));
        EXPECT_FALSE(platform::FileExists(txt));
        Main->ActionFileSaveAllExecute();
        EXPECT_FALSE(platform::FileExists(txt));
        EXPECT_FALSE(platform::FileExists(csv));
        EXPECT_FALSE(form->Saved());
        // The deepest row that may be picked, clicked.
        const int row = DeepestPickableRow(*form);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(ClickCellOnX(*form, row, COL_STATION));
        ASSERT_TRUE(WaitUntil([&] { return form->ReferencePicked; }));
        picked = true;
    };
    Step = [&] {
        if (acting || AcceptedHoleChoice())
            return;
        if (TAzimuthForm *dialog = ShownAzimuthForm()) {
            dialog->AzimuthCheckListClickCheck(0); // the pick item
            dialog->ButtonOKClick();
            return;
        }
        QPointer<TGridForm> form = qobject_cast<TGridForm *>(Main->CurrentGridForm.data());
        if (!form || form->PickMode != TPickMode::ReferenceStation || picked)
            return;
        acting = true;
        whilePickAwaited(form);
        if (!picked && form) {
            form->CloseWithoutAsking = true;
            form->parentWidget()->close();
        }
        acting = false;
    };
    EXPECT_EQ(Open(depthFile), 0);
    Step = nullptr;
    ASSERT_TRUE(picked);
    ASSERT_EQ(GridForms().size(), 1u);
    TGridForm &form = *GridForms().front();
    EXPECT_EQ(form.PickMode, TPickMode::None);
    EXPECT_FALSE(form.Grid.Preliminary());
    EXPECT_FALSE(platform::FileExists(txt));
    EXPECT_FALSE(form.Saved());

    // Exit asks about the final results; No keeps them.
    ActivateMain();
    Messages.Clear();
    Messages.Answer(platform::MessageButton::No);
    ASSERT_TRUE(KeysOnX({QStringLiteral("ctrl+q")}));
    ASSERT_TRUE(WaitUntil([&] { return Asked(Messages) || !Main->isVisible(); }));
    EXPECT_TRUE(Asked(Messages));
    EXPECT_TRUE(Main->isVisible());

    // Saved now by Ctrl+S: the final results go to the files.
    ActivateMain();
    Main->IdleStep();
    ASSERT_TRUE(Main->ActionFileSave->isEnabled());
    ASSERT_TRUE(KeysOnX({QStringLiteral("ctrl+s")}));
    ASSERT_TRUE(WaitUntil([&] { return form.Saved(); }));
    EXPECT_TRUE(platform::FileExists(txt));
}

// A saved window whose depth cell has a value typed in its open editor: each
// way out commits the value and asks; No keeps the program and the value.
TEST_F(BrantholmKeysOnX, EveryCloseCommitsTheOpenCellEditorAndAsks)
{
    enum class Way { CtrlQ, MenuExit, WindowManagerClose, ResultWindowClose };
    const std::pair<Way, const char *> ways[] = {
        {Way::CtrlQ, "Ctrl+Q"},
        {Way::MenuExit, "File > Exit"},
        {Way::WindowManagerClose, "the window manager's close"},
        {Way::ResultWindowClose, "the result window's close"},
    };
    for (const auto &[way, name] : ways) {
        SCOPED_TRACE(name);
        if (way != Way::CtrlQ) // a new program for each case
            RestartMain();
        TGridForm *form = OpenProcessed(QStringLiteral("gen%1").arg(static_cast<int>(way)));
        ASSERT_TRUE(form);
        Messages.Clear();
        ASSERT_TRUE(KeysOnX({QStringLiteral("ctrl+s")}));
        ASSERT_TRUE(WaitUntil([&] { return form->Saved(); })) << Messages.Count() << " boxes";

        const int row = EditableDepthRow(*form);
        ASSERT_GE(row, 0);
        const int station = form->Grid.Row(row).StationIndex;
        const double before = Main->StaticStations->At(station).Depth;
        const double typed = NewDepth(before);
        ASSERT_NO_FATAL_FAILURE(TypeDepth(*form, row, FloatToText(typed, 'f', 2)));

        Messages.Clear();
        Messages.Answer(platform::MessageButton::No);
        QMdiSubWindow *frame = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        ASSERT_TRUE(frame);
        switch (way) {
        case Way::CtrlQ:
            ASSERT_TRUE(KeysOnX({QStringLiteral("ctrl+q")}));
            break;
        case Way::MenuExit:
            ASSERT_TRUE(KeysOnX({QStringLiteral("alt+f"), QStringLiteral("x")}));
            break;
        case Way::WindowManagerClose:
            ASSERT_TRUE(testing_support::CloseByWindowManager(Main.get()));
            break;
        case Way::ResultWindowClose:
            frame->close();
            break;
        }
        ASSERT_TRUE(WaitUntil([&] { return Asked(Messages) || !Main->isVisible() || GridForms().empty(); }));
        EXPECT_TRUE(Asked(Messages));
        EXPECT_TRUE(Main->isVisible());
        if (GridForms().size() != 1) {
            ADD_FAILURE() << "the result window closed";
            continue;
        }
        EXPECT_NEAR(Main->StaticStations->At(station).Depth, typed, 1e-9);
        EXPECT_FALSE(form->Saved());
    }
}

// A value the grid refuses, typed and not yet left, stops a close: the box
// says why, and the editor stays open with the text as typed.
TEST_F(BrantholmKeysOnX, ARefusedValueInTheOpenEditorStopsTheCloseAndStaysTyped)
{
    TGridForm *form = OpenProcessed();
    ASSERT_TRUE(form);
    const int row = EditableDepthRow(*form);
    ASSERT_GE(row, 0);
    ASSERT_NO_FATAL_FAILURE(TypeDepth(*form, row, QStringLiteral("25000")));
    Messages.Clear();
    Messages.Answer(platform::MessageButton::Ok);
    ASSERT_TRUE(KeysOnX({QStringLiteral("ctrl+q")}));
    ASSERT_TRUE(WaitUntil([&] { return Messages.Count() > 0 || !Main->isVisible(); }));
    EXPECT_TRUE(Main->isVisible());
    ASSERT_EQ(GridForms().size(), 1u);
    ASSERT_NE(CellEditor(*form), nullptr);
    EXPECT_EQ(CellEditor(*form)->text(), QStringLiteral("25000"));
}

// Ctrl+U with the cursor in a location field opens Setup, the field as it
// was; a value typed there and not applied comes through a change of units,
// converted and shown with two decimals as every field is, and applied as
// typed.
TEST_F(BrantholmKeysOnX, SetupFromALocationFieldAndATypedValueThroughAChangeOfUnits)
{
    TGridForm *form = OpenProcessed();
    ASSERT_TRUE(form);
    form->PageControlResults->setCurrentWidget(form->TabLocation);
    QLineEdit *east = form->LocationEdit[EDIT_EAST];
    ASSERT_TRUE(ClickOnX(east));
    ASSERT_TRUE(WaitUntil([&] { return east->hasFocus(); }));
    ASSERT_TRUE(KeysOnX({QStringLiteral("End"), QStringLiteral("shift+Home")}));
    ASSERT_TRUE(TypeOnX(QStringLiteral("1000")));
    ASSERT_TRUE(WaitUntil([&] { return east->text() == QStringLiteral("1000"); }));
    ASSERT_TRUE(KeysOnX({QStringLiteral("End"), QStringLiteral("ctrl+u")}));
    ASSERT_TRUE(WaitUntil([&] { return Main->SetupForm->isVisible() || east->text() != QStringLiteral("1000"); }));
    EXPECT_TRUE(Main->SetupForm->isVisible());
    EXPECT_EQ(east->text(), QStringLiteral("1000"));

    // Feet, with the Setup form's OK.
    Main->SetupForm->ComboDepthUnit->setCurrentIndex(1);
    Main->SetupForm->ButtonOK->click();
    double shown = 0;
    EXPECT_EQ(east->text(), FloatToText(1000 * kFeet, 'f', 2));
    ASSERT_TRUE(TextToFloat(east->text(), &shown)) << east->text().toStdString();
    EXPECT_NEAR(shown, 1000 * kFeet, 0.005);
    // The fields not typed in show the hole's values in feet.
    const GYRO_HOLE_INFO_TYPE &hole = Main->Holes->At(form->HoleIndex());
    ASSERT_TRUE(TextToFloat(form->LocationEdit[EDIT_NORTH]->text(), &shown));
    EXPECT_NEAR(shown, hole.CollarNorthing * kFeet, 0.005);
    // Applied: the typed value in metres.
    form->ButtonCollarOK->click();
    EXPECT_NEAR(hole.CollarEasting, 1000, 1e-6);
}

// The page keys of the result window, from wherever the cursor is.
TEST_F(BrantholmKeysOnX, PageKeysSwitchThePagesRound)
{
    TGridForm *form = OpenProcessed();
    ASSERT_TRUE(form);
    QTabWidget *pages = form->PageControlResults;
    form->GridResult->setFocus();
    ASSERT_EQ(pages->currentWidget(), form->TabGrid);
    const std::pair<const char *, QWidget *> steps[] = {
        {"ctrl+Tab", form->TabNS},        {"ctrl+Next", form->TabEW},      {"ctrl+Tab", form->TabPlan},
        {"ctrl+shift+Tab", form->TabEW},  {"ctrl+Prior", form->TabNS},     {"ctrl+Prior", form->TabGrid},
        {"ctrl+Prior", form->TabLocation}, {"ctrl+Tab", form->TabGrid},    {"ctrl+shift+Tab", form->TabLocation},
    };
    for (const auto &[key, page] : steps) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(KeysOnX({QString::fromLatin1(key)}));
        ASSERT_TRUE(WaitUntil([&] { return pages->currentWidget() == page; }))
            << "on page " << pages->currentIndex();
    }
    // On the location page the cursor is in its first field, which keeps
    // the keys of the pages too.
    ASSERT_TRUE(WaitUntil([&] { return form->LocationEdit[EDIT_EAST]->hasFocus(); }));
    ASSERT_TRUE(KeysOnX({QStringLiteral("ctrl+Next")}));
    ASSERT_TRUE(WaitUntil([&] { return pages->currentWidget() == form->TabGrid; }));
    EXPECT_TRUE(form->GridResult->hasFocus());
}

// What is typed acts at once (a test program of its own on the X server).
class BrantholmTypedOnX : public BrantholmKeysOnX {};

// A saved window with a depth typed in its open cell editor: each save and
// export takes the value first and writes it.
TEST_F(BrantholmTypedOnX, EverySaveAndExportTakesTheValueInTheOpenEditor)
{
    enum class Way { CtrlS, SaveAllButton, WindowExport };
    const std::pair<Way, const char *> ways[] = {
        {Way::CtrlS, "Ctrl+S"},
        {Way::SaveAllButton, "the Save All button"},
        {Way::WindowExport, "the window's Export"},
    };
    TGridForm *form = OpenProcessed();
    ASSERT_TRUE(form);
    for (const auto &[way, name] : ways) {
        SCOPED_TRACE(name);
        // Each save after the first overwrites the files: Yes.
        const auto answerOverwrite = [&] {
            if (platform::FileExists(form->Grid.TxtFileName))
                Messages.Answer(platform::MessageButton::Yes);
        };
        ActivateMain();
        Messages.Clear();
        if (!form->Saved()) {
            answerOverwrite();
            ASSERT_TRUE(KeysOnX({QStringLiteral("ctrl+s")}));
            ASSERT_TRUE(WaitUntil([&] { return form->Saved(); })) << Messages.Count() << " boxes";
        }
        answerOverwrite();

        const int row = EditableDepthRow(*form);
        ASSERT_GE(row, 0);
        const int station = form->Grid.Row(row).StationIndex;
        const double typed = NewDepth(Main->StaticStations->At(station).Depth);
        const QString text = FloatToText(typed, 'f', 2);
        ASSERT_NO_FATAL_FAILURE(TypeDepth(*form, row, text));

        QString written;
        switch (way) {
        case Way::CtrlS: {
            InputSeen seen;
            ASSERT_TRUE(KeysOnX({QStringLiteral("ctrl+s")}));
            ASSERT_TRUE(WaitUntil([&] { return seen.Keys(Qt::Key_S) > 0; }));
            written = form->Grid.TxtFileName;
            break;
        }
        case Way::SaveAllButton: {
            // Enabled by the typed value; its click leaves the editor open.
            ASSERT_TRUE(WaitUntil([&] { return Main->ActionFileSaveAll->isEnabled(); }));
            QWidget *button = ToolButton(Main->ActionFileSaveAll);
            ASSERT_TRUE(button);
            InputSeen seen;
            ASSERT_TRUE(ClickOnX(button));
            ASSERT_TRUE(WaitUntil([&] { return seen.Clicks(button) > 0; }));
            written = form->Grid.TxtFileName;
            break;
        }
        case Way::WindowExport: {
            auto *button = form->findChild<QToolButton *>(QStringLiteral("ButtonExport"));
            ASSERT_TRUE(button);
            InputSeen seen;
            ASSERT_TRUE(ClickOnX(button));
            ASSERT_TRUE(WaitUntil([&] { return seen.Clicks(button) > 0; }));
            written = form->Survey.DataDirectory + QStringLiteral("_GridImage");
            break;
        }
        }
        EXPECT_EQ(CellEditor(*form), nullptr);
        EXPECT_NEAR(Main->StaticStations->At(station).Depth, typed, 1e-9);
        EXPECT_EQ(DepthShown(*form, station), text);
        EXPECT_TRUE(FileText(written).contains(text)) << written.toStdString();
        if (way != Way::WindowExport) {
            EXPECT_TRUE(form->Saved());
        }
        Messages.Clear(); // the overwrite answer the export left unused
    }
}

// Two windows of a multi-hole survey opened as a dropped file opens, the
// second waiting for its reference pick: the actions follow the window made
// active by the Window menu at once; the waiting window's grid takes no
// value and says why; a depth typed in the finished window shows at once
// and Ctrl+S saves it.
TEST_F(BrantholmTypedOnX, WhileAWindowWaitsForItsPickTheOthersTakeValuesAndTheMenusFollowTheActiveWindow)
{
    const QString depthFile = ShownWithSurvey(QStringLiteral("multi-hole"));
    ASSERT_FALSE(depthFile.isEmpty());
    int dialogs = 0;
    bool acting = false, done = false;
    const auto activeFrame = [this] { return Main->MdiArea->activeSubWindow(); };
    // Window > `n`, the window of `frame` made active.
    const auto windowMenu = [&](const char *n, QWidget *frame) {
        ASSERT_TRUE(KeysOnX({QStringLiteral("alt+w"), QString::fromLatin1(n)}));
        ASSERT_TRUE(WaitUntil([&] { return activeFrame() == frame; }));
    };
    // The actions of an active window that is `finished` or waits for its pick.
    const auto expectActions = [this](bool finished) {
        EXPECT_FALSE(Main->ActionOpen->isEnabled());
        EXPECT_EQ(Main->ActionFileSave->isEnabled(), finished);
        EXPECT_TRUE(Main->ActionFileSaveAll->isEnabled());
        EXPECT_EQ(Main->ActionExportXLS->isEnabled(), finished);
        EXPECT_EQ(Main->ActionExportDXF->isEnabled(), finished);
    };
    const auto whilePickAwaited = [&](TGridForm &waiting) {
        std::vector<TGridForm *> forms = GridForms();
        ASSERT_EQ(forms.size(), 2u);
        TGridForm &finished = *forms.front();
        ASSERT_EQ(forms.back(), &waiting);
        QWidget *finishedFrame = finished.parentWidget();
        QWidget *waitingFrame = waiting.parentWidget();
        ActivateMain();

        // Window > 1: the finished window, its results unsaved.
        ASSERT_NO_FATAL_FAILURE(windowMenu("1", finishedFrame));
        expectActions(true);
        EXPECT_EQ(Main->ActionPrint->isEnabled(), Main->PrinterAvailable);
        // Window > 2: the waiting one.
        ASSERT_NO_FATAL_FAILURE(windowMenu("2", waitingFrame));
        expectActions(false);

        // The waiting window's grid: F2 and a digit on a depth open no editor.
        const int waitingRow = EditableDepthRow(waiting);
        ASSERT_GE(waitingRow, 0);
        waiting.GridResult->setFocus();
        waiting.GridResult->setCurrentIndex(waiting.GridResult->model()->index(waitingRow, COL_DEPTH));
        {
            InputSeen seen;
            ASSERT_TRUE(KeysOnX({QStringLiteral("F2"), QStringLiteral("7")}));
            ASSERT_TRUE(WaitUntil([&] { return seen.Keys(Qt::Key_7) > 0; }));
        }
        EXPECT_EQ(CellEditor(waiting), nullptr);
        EXPECT_TRUE(waiting.StatusBarResults->currentMessage().contains(QStringLiteral("cannot be edited")))
            << waiting.StatusBarResults->currentMessage().toStdString();

        // The finished window: a depth typed and entered shows at once.
        ASSERT_NO_FATAL_FAILURE(windowMenu("1", finishedFrame));
        const int row = EditableDepthRow(finished);
        ASSERT_GE(row, 0);
        const int station = finished.Grid.Row(row).StationIndex;
        const double typed = NewDepth(Main->StaticStations->At(station).Depth);
        const QString text = FloatToText(typed, 'f', 2);
        ASSERT_NO_FATAL_FAILURE(TypeDepth(finished, row, text));
        ASSERT_TRUE(KeysOnX({QStringLiteral("Return")}));
        // Re-sorted by depth, the station's row shows the typed depth.
        ASSERT_TRUE(WaitUntil([&] { return DepthShown(finished, station) == text; }));
        ActivateMain();
        ASSERT_TRUE(KeysOnX({QStringLiteral("ctrl+s")}));
        ASSERT_TRUE(WaitUntil([&] { return finished.Saved(); }));
        EXPECT_TRUE(FileText(finished.Grid.TxtFileName).contains(text));

        // The pick ends the wait.
        const int pick = DeepestPickableRow(waiting);
        ASSERT_GE(pick, 0);
        ASSERT_NO_FATAL_FAILURE(windowMenu("2", waitingFrame));
        ASSERT_TRUE(ClickCellOnX(waiting, pick, COL_STATION));
        ASSERT_TRUE(WaitUntil([&] { return waiting.ReferencePicked; }));
    };
    Step = [&] {
        if (acting || AcceptedHoleChoice())
            return;
        if (TAzimuthForm *dialog = ShownAzimuthForm()) {
            if (dialogs++ == 1) // the second hole's reference is picked in its grid
                dialog->AzimuthCheckListClickCheck(0);
            dialog->ButtonOKClick();
            return;
        }
        QPointer<TGridForm> form = qobject_cast<TGridForm *>(Main->CurrentGridForm.data());
        if (!form || form->PickMode == TPickMode::None || done)
            return;
        acting = true;
        done = true;
        whilePickAwaited(*form);
        if (!form->ReferencePicked && form) {
            form->CloseWithoutAsking = true;
            form->parentWidget()->close();
        }
        acting = false;
    };
    Driver.start();
    Main->TakeDroppedFiles({depthFile});
    ASSERT_TRUE(WaitUntil([&] { return done && !Main->OpeningSurvey; }));
    Driver.stop();
    Step = nullptr;
    EXPECT_EQ(GridForms().size(), 3u);
}

// The reference list by keyboard: the arrows move, Space ticks the line,
// and OK (Return) on the pick line starts the pick in the grid.
TEST_F(BrantholmTypedOnX, TheReferenceListTakesArrowsSpaceAndReturn)
{
    const QString depthFile = ShownWithSurvey(QStringLiteral("r7"));
    ASSERT_FALSE(depthFile.isEmpty());
    bool acting = false, shown = false, picking = false;
    Step = [&] {
        if (acting || AcceptedHoleChoice())
            return;
        QPointer<TGridForm> form = qobject_cast<TGridForm *>(Main->CurrentGridForm.data());
        if (form && form->PickMode != TPickMode::None) {
            picking = true;
            form->CloseWithoutAsking = true;
            form->parentWidget()->close();
            return;
        }
        TAzimuthForm *dialog = ShownAzimuthForm();
        if (!dialog || shown)
            return;
        acting = true;
        shown = true;
        [&] {
            QListWidget &list = *dialog->CheckListAzimuth;
            ASSERT_GE(list.count(), 2);
            ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == dialog; }));
            list.setFocus();
            ASSERT_TRUE(WaitUntil([&] { return list.hasFocus(); }));
            const auto keys = [](const QStringList &names, int last) {
                InputSeen seen;
                ASSERT_TRUE(KeysOnX(names));
                ASSERT_TRUE(WaitUntil([&] { return seen.Keys(last) > 0; }));
            };
            // A reading's line that may be chosen, reached by the arrows and
            // ticked: the only one ticked.
            int line = 1;
            while (line < list.count() && list.item(line)->checkState() == Qt::PartiallyChecked)
                ++line;
            ASSERT_LT(line, list.count());
            QStringList moves = {QStringLiteral("Home")};
            for (int i = 0; i < line; ++i)
                moves << QStringLiteral("Down");
            ASSERT_NO_FATAL_FAILURE(keys(moves << QStringLiteral("space"), Qt::Key_Space));
            EXPECT_EQ(list.currentRow(), line);
            for (int i = 0; i < list.count(); ++i)
                if (list.item(i)->checkState() != Qt::PartiallyChecked) {
                    EXPECT_EQ(list.item(i)->checkState(), i == line ? Qt::Checked : Qt::Unchecked) << i;
                }
            // The pick line, ticked, then OK.
            ASSERT_NO_FATAL_FAILURE(keys({QStringLiteral("Home"), QStringLiteral("space")}, Qt::Key_Space));
            EXPECT_EQ(list.item(0)->checkState(), Qt::Checked);
            EXPECT_NE(list.item(line)->checkState(), Qt::Checked);
            ASSERT_TRUE(KeysOnX({QStringLiteral("Return")}));
            ASSERT_TRUE(WaitUntil([&] { return !dialog->isVisible(); }));
        }();
        if (dialog->isVisible())
            dialog->ButtonCancelClick();
        acting = false;
    };
    Open(depthFile);
    Step = nullptr;
    EXPECT_TRUE(shown);
    EXPECT_TRUE(picking);
}

} // namespace
} // namespace window_test
