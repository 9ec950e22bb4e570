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

    // The generated R7 survey (in its own folder `folder`) processed with
    // the dialog's preselection, in the shown main window, which has the X
    // input focus.
    TGridForm *OpenProcessed(const QString &folder = QStringLiteral("gen"))
    {
        ShowMain();
        const QString depthFile = GenerateSurvey(QStringLiteral("r7"), Dir.file(folder));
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
};

// Opened while no idle step is blocked (as Ctrl+O opens), the survey's first
// hole waits for its reference pick: Save is off, Ctrl+S and Save All write
// nothing, the click on a row picks it, and the final results are unsaved.
TEST_F(BrantholmKeysOnX, NothingIsSavedWhileThePickIsAwaitedAndThePickedResultsAreUnsaved)
{
    ShowMain();
    const QString depthFile = GenerateSurvey(QStringLiteral("r7"), Dir.file(QStringLiteral("gen")));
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
        int row = -1;
        for (int r = 0; r < form->Grid.RowCount(); ++r)
            if (!form->GridResult->isRowHidden(r) && ReferenceRowStation(form->Grid, *Main->StaticStations, r + 1))
                row = r;
        ASSERT_GE(row, 0);
        ASSERT_TRUE(ClickCellOnX(*form, row, COL_STATION));
        ASSERT_TRUE(WaitUntil([&] { return form->ReferencePicked; }));
        picked = true;
    };
    Step = [&] {
        if (acting)
            return;
        if (auto *select = qobject_cast<TSelectHoleForm *>(QApplication::activeModalWidget())) {
            select->accept();
            return;
        }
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
        const double typed = std::floor(before) + (std::fabs(std::floor(before) + 0.37 - before) < 0.01 ? 1.37 : 0.37);
        ASSERT_TRUE(ClickCellOnX(*form, row, COL_DEPTH));
        ASSERT_TRUE(WaitUntil([&] { return CellEditor(*form) != nullptr && CellEditor(*form)->hasFocus(); }));
        const QString text = FloatToText(typed, 'f', 2);
        ASSERT_TRUE(KeysOnX({QStringLiteral("End"), QStringLiteral("shift+Home")}));
        ASSERT_TRUE(TypeOnX(text));
        ASSERT_TRUE(WaitUntil([&] { return CellEditor(*form) && CellEditor(*form)->text() == text; }));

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
    ASSERT_TRUE(ClickCellOnX(*form, row, COL_DEPTH));
    ASSERT_TRUE(WaitUntil([&] { return CellEditor(*form) != nullptr && CellEditor(*form)->hasFocus(); }));
    ASSERT_TRUE(KeysOnX({QStringLiteral("End"), QStringLiteral("shift+Home")}));
    ASSERT_TRUE(TypeOnX(QStringLiteral("25000")));
    ASSERT_TRUE(WaitUntil([&] { return CellEditor(*form) && CellEditor(*form)->text() == QStringLiteral("25000"); }));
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
// converted.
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
    ASSERT_TRUE(TextToFloat(east->text(), &shown)) << east->text().toStdString();
    EXPECT_NEAR(shown, 1000 * kFeet, 1e-6);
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

} // namespace
} // namespace window_test
