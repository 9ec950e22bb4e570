// A survey processor's session in the window: closing the program asks every
// result window about unsaved results before any closes, whichever way it is
// closed, and one the user keeps keeps them all; a survey
// opened again keeps its holes' own result file names; the end-of-hole
// message shows in the chosen angle unit with its do-not-show-again box; the
// boxes' captions are their own texts.
#include "WindowFixture.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/ui/fSetup.h"
#include "lib/common/Utils.h"
#include "platform/Settings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <gtest/gtest.h>

namespace window_test {
namespace {

using testing_support::WaitUntil;

const QString kQuestionTail =
    QStringLiteral("\" has not been saved. Are you sure you wish to quit and lose all processed results?");

class ProcessorSession : public WindowFixture {
protected:
    // Generates `preset` into its own folder; the depth/time file.
    QString Generate(const QString &preset)
    {
        const QString depthFile = GenerateSurvey(preset, Dir.file(QStringLiteral("gen-") + preset));
        EXPECT_FALSE(depthFile.isEmpty());
        return depthFile;
    }

    // Texts of the boxes shown that start with `start`.
    std::vector<platform::MessageRequest> BoxesStartingWith(const QString &start) const
    {
        std::vector<platform::MessageRequest> found;
        for (const platform::MessageRequest &box : Messages.Shown())
            if (box.text.startsWith(start))
                found.push_back(box);
        return found;
    }

    size_t QuestionsAboutUnsavedResults() const
    {
        size_t count = 0;
        for (const platform::MessageRequest &box : Messages.Shown())
            count += box.text.endsWith(kQuestionTail) ? 1 : 0;
        return count;
    }
};

// The ways a user ends the program.
enum class ClosePath { FileExit, CtrlQ, CheckForUpdates, WindowClose };

class ClosingTheProgram : public ProcessorSession, public ::testing::WithParamInterface<ClosePath> {
protected:
    void TearDown() override
    {
        if (!SavedProgramPath.isNull())
            ProgramPath = SavedProgramPath;
        ProcessorSession::TearDown();
    }

    // The updater the update action starts, in the program folder.
    void InstallUpdater()
    {
        SavedProgramPath = ProgramPath;
        ProgramPath = Dir.file(QStringLiteral("program")) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(ProgramPath));
        QFile updater(ProgramPath + QStringLiteral("wendrack"));
        ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
        updater.write("#!/bin/sh\n");
        updater.close();
        updater.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString SavedProgramPath;

    void CloseBy(ClosePath path)
    {
        switch (path) {
        case ClosePath::FileExit:
            Main->ActionExit->trigger();
            break;
        case ClosePath::CtrlQ:
            ActivateMain();
            QTest::keyPress(Main.get(), Qt::Key_Q, Qt::ControlModifier);
            QTest::keyRelease(Main.get(), Qt::Key_Q, Qt::ControlModifier);
            break;
        case ClosePath::CheckForUpdates:
            Main->ActionUpdateExecute();
            break;
        case ClosePath::WindowClose:
            Main->close();
            break;
        }
    }
};

TEST_P(ClosingTheProgram, AsksEveryUnsavedResultWindowAndKeepsTheProgramOnNo)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    ASSERT_NO_FATAL_FAILURE(InstallUpdater());

    const QString depthFile = Generate(QStringLiteral("multi-hole"));
    ASSERT_EQ(OpenWithPreselections(depthFile), 0);
    ASSERT_EQ(GridForms().size(), 3u);
    // The second hole's results are saved; the other two are not.
    TGridForm &saved = *GridForms()[1];
    ASSERT_EQ(saved.SaveResultFiles(), 0);
    ASSERT_NO_FATAL_FAILURE(ActivateMain());

    // No to the first question: that window and the program stay, nothing is written.
    Messages.Clear();
    Messages.Answer(platform::MessageButton::No);
    CloseBy(GetParam());
    EXPECT_EQ(QuestionsAboutUnsavedResults(), 1u);
    EXPECT_EQ(Messages.Last().text, QStringLiteral("Data for \"North-1") + kQuestionTail);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Main->isVisible());
    ASSERT_FALSE(GridForms().empty());
    EXPECT_EQ(Main->Holes->At(GridForms()[0]->HoleIndex()).HoleName, QStringLiteral("North-1"));
    EXPECT_FALSE(QFileInfo::exists(GridForms()[0]->Grid.TxtFileName));

    // Yes to each: every unsaved window is asked once, the saved one not; the program ends.
    Messages.Clear();
    Messages.Answer(platform::MessageButton::Yes);
    Messages.Answer(platform::MessageButton::Yes);
    ASSERT_NO_FATAL_FAILURE(ActivateMain());
    CloseBy(GetParam());
    EXPECT_TRUE(WaitUntil([this] { return !Main->isVisible(); }));
    EXPECT_EQ(QuestionsAboutUnsavedResults(), 2u);
    EXPECT_EQ(Messages.PendingAnswers(), 0u);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(GridForms().empty());
}

TEST_P(ClosingTheProgram, NoToTheLastUnsavedWindowKeepsEveryWindowOpen)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    ASSERT_NO_FATAL_FAILURE(InstallUpdater());
    ASSERT_EQ(OpenWithPreselections(Generate(QStringLiteral("multi-hole"))), 0);
    const std::vector<TGridForm *> forms = GridForms();
    ASSERT_EQ(forms.size(), 3u);
    // The first two windows saved, the third's results changed since processing.
    for (TGridForm *form : {forms[0], forms[1]})
        ASSERT_EQ(form->SaveResultFiles(), 0);
    forms[2]->SetPendingEdit(1);
    Main->IdleStep();
    ASSERT_FALSE(forms[2]->Saved());
    const bool openEnabled = Main->ActionOpen->isEnabled();
    const bool saveAllEnabled = Main->ActionFileSaveAll->isEnabled();
    std::vector<QPointer<TGridForm>> windows(forms.begin(), forms.end());
    ASSERT_NO_FATAL_FAILURE(ActivateMain());

    // No to the question about the third: every window stays as it was.
    Messages.Clear();
    Messages.Answer(platform::MessageButton::No);
    CloseBy(GetParam());
    ASSERT_EQ(QuestionsAboutUnsavedResults(), 1u);
    EXPECT_EQ(Messages.Last().text, QStringLiteral("Data for \"") + Main->Holes->At(forms[2]->HoleIndex()).HoleName +
                                        kQuestionTail);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Main->isVisible());
    for (size_t i = 0; i < windows.size(); ++i) {
        ASSERT_TRUE(windows[i]) << i;
        EXPECT_TRUE(windows[i]->isVisible()) << i;
    }
    EXPECT_EQ(GridForms().size(), 3u);
    Main->IdleStep();
    EXPECT_EQ(Main->ActionOpen->isEnabled(), openEnabled);
    EXPECT_EQ(Main->ActionFileSaveAll->isEnabled(), saveAllEnabled);

    // A later Yes closes them all, asking about the third alone.
    Messages.Clear();
    Messages.Answer(platform::MessageButton::Yes);
    ASSERT_NO_FATAL_FAILURE(ActivateMain());
    CloseBy(GetParam());
    EXPECT_TRUE(WaitUntil([this] { return !Main->isVisible(); }));
    EXPECT_EQ(QuestionsAboutUnsavedResults(), 1u);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(GridForms().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, ClosingTheProgram,
                         ::testing::Values(ClosePath::FileExit, ClosePath::CtrlQ, ClosePath::CheckForUpdates,
                                           ClosePath::WindowClose),
                         [](const ::testing::TestParamInfo<ClosePath> &param) {
                             switch (param.param) {
                             case ClosePath::FileExit: return std::string("FileExit");
                             case ClosePath::CtrlQ: return std::string("CtrlQ");
                             case ClosePath::CheckForUpdates: return std::string("CheckForUpdates");
                             case ClosePath::WindowClose: return std::string("WindowClose");
                             }
                             return std::string();
                         });

TEST_F(ProcessorSession, ARestartAfterResetDefaultsIsCancelledWhenAResultWindowIsKept)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    ASSERT_EQ(OpenWithPreselections(Generate(QStringLiteral("r7"))), 0);
    ASSERT_EQ(GridForms().size(), 1u);
    Messages.Clear();
    Messages.Answer(platform::MessageButton::No);
    Main->RestartAfterReset();
    EXPECT_EQ(QuestionsAboutUnsavedResults(), 1u);
    EXPECT_TRUE(Main->isVisible());
    EXPECT_FALSE(Main->RestartRequested);
    // The program is closed later as usual: asked again, then it ends.
    Messages.Answer(platform::MessageButton::Yes);
    EXPECT_TRUE(Main->close());
    EXPECT_FALSE(Main->RestartRequested);
}

TEST_F(ProcessorSession, ASurveyOpenedAgainKeepsItsHolesOwnResultFileNames)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    const QString depthFile = Generate(QStringLiteral("r7"));
    const QString folder = QFileInfo(depthFile).absolutePath();
    // A second start: the settings remember the survey's folder.
    Main->DataDirectory = folder + QLatin1Char('/');
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        Messages.Clear();
        ASSERT_EQ(OpenWithPreselections(depthFile), 0);
        ASSERT_EQ(GridForms().size(), 1u);
        TGridForm &form = *GridForms()[0];
        EXPECT_TRUE(BoxesStartingWith(QStringLiteral("The result files of hole")).empty());
        EXPECT_EQ(form.Grid.TxtFileName, folder + QStringLiteral("/A1.txt"));
        EXPECT_EQ(form.Grid.CsvFileName, folder + QStringLiteral("/A1.csv"));
        // The hole's own earlier results are replaced after the question.
        Messages.Clear();
        if (open > 0)
            Messages.Answer(platform::MessageButton::Yes);
        EXPECT_EQ(form.SaveResultFiles(), 0);
        EXPECT_EQ(BoxesStartingWith(QStringLiteral("Output data file ")).size(), open > 0 ? 1u : 0u);
        EXPECT_TRUE(form.Saved());
        QPointer<TGridForm> closing(&form);
        ASSERT_TRUE(form.parentWidget()->close());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(closing.isNull());
    }
    const QStringList results =
        QDir(folder).entryList({QStringLiteral("*.txt"), QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    EXPECT_EQ(results, (QStringList{QStringLiteral("A1.csv"), QStringLiteral("A1.txt")}));
}

TEST_F(ProcessorSession, EndOfHoleMessageInTheChosenAngleUnitWithItsCheckBox)
{
    const QString key = QStringLiteral("ConfirmToolfaceAndMag");
    const QString section = QStringLiteral("DialogDisplay");
    Main->SettingsKey()->DeleteKey(section, key);
    // Angles in gons.
    Main->SetupForm->ComboAngleUnit->setCurrentIndex(1);
    Main->SetUnitValuesFromSetup();
    Main->SetupForm->UnitComboChange();
    ASSERT_EQ(Main->AngleUnitText, QStringLiteral("gons"));

    const QString depthFile = Generate(QStringLiteral("r7"));
    const QString start = QStringLiteral("Primary toolface offset used is ");
    ASSERT_EQ(OpenWithPreselections(depthFile), 0);
    ASSERT_EQ(GridForms().size(), 1u);
    const GYRO_HOLE_INFO_TYPE &hole = Main->Holes->At(GridForms()[0]->HoleIndex());
    const auto gons = [](double radians) {
        return QString::number(radians * 63.66197723675813, 'f', 2) + QStringLiteral(" gons\n");
    };
    const std::vector<platform::MessageRequest> shown = BoxesStartingWith(start);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Information"));
    EXPECT_TRUE(shown[0].checkBox);
    EXPECT_EQ(shown[0].text, start + gons(hole.PrimaryToolfaceOffset) + QStringLiteral("Secondary toolface offset used is ") +
                                 gons(hole.SecondaryToolfaceOffset) + QStringLiteral("Magnetic declination used is ") +
                                 gons(hole.MagneticDeclination) +
                                 QStringLiteral("\nIf these values are not acceptable, please make changes on the "
                                                "location tab."));
    // Shown with its box clear: it stays on.
    EXPECT_TRUE(Main->SettingsKey()->ReadBool(section, key, false));

    // Switched off: the next hole shows no such message.
    Main->SettingsKey()->WriteBool(section, key, false);
    GridForms()[0]->CloseWithoutAsking = true;
    GridForms()[0]->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Messages.Clear();
    ASSERT_EQ(OpenWithPreselections(depthFile), 0);
    EXPECT_TRUE(BoxesStartingWith(start).empty());
    Main->SettingsKey()->DeleteKey(section, key);
}

TEST_F(ProcessorSession, BoxCaptionsAreTheirOwnTextsWhateverWindowIsActive)
{
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    ASSERT_EQ(OpenWithPreselections(Generate(QStringLiteral("r7"))), 0);
    ASSERT_EQ(GridForms().size(), 1u);
    TGridForm &form = *GridForms()[0];
    Main->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(form.parentWidget()));
    form.FormActivate();
    Main->FormActivate();
    // Nothing is appended to the captions of the program's windows and boxes.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    // The program's title on the desktop names the active hole.
    EXPECT_EQ(Main->windowIconText(), QStringLiteral("Hole A1"));
    // The result window is maximised: its caption joins the main window's, as
    // a maximised MDI child's does, and leaves it when the window closes.
    ASSERT_TRUE(form.parentWidget()->isMaximized());
    EXPECT_EQ(Main->windowTitle(),
              QStringLiteral("Vortrel® Data Processing Software - [") + form.parentWidget()->windowTitle() + QLatin1Char(']'));
    form.CloseWithoutAsking = true;
    form.parentWidget()->close();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(Main->windowIconText(), QStringLiteral("Vortrel®"));
    EXPECT_EQ(Main->windowTitle(), QStringLiteral("Vortrel® Data Processing Software"));
}

TEST_F(ProcessorSession, TimeStampsAndQualitiesShowInFullBesideTheirMarkers)
{
    ASSERT_TRUE(Main->SetupForm->CheckDisplayVisual->isChecked()); // the markers are on by default
    ASSERT_NO_FATAL_FAILURE(ShowMain());
    ASSERT_EQ(OpenWithPreselections(Generate(QStringLiteral("r7"))), 0);
    ASSERT_EQ(GridForms().size(), 1u);
    TGridForm &form = *GridForms()[0];
    QTableView &grid = *form.GridResult;
    for (const int column : {int(COL_TIME), int(COL_QUALITY)}) {
        SCOPED_TRACE(column);
        int marked = 0;
        for (int row = 0; row < form.Grid.RowCount(); ++row) {
            const QModelIndex index = grid.model()->index(row, column);
            marked += index.data(Qt::DecorationRole).isNull() ? 0 : 1;
            // What the grid's cell needs to show its text and marker unshortened.
            QStyleOptionViewItem option;
            option.initFrom(grid.viewport());
            option.font = grid.font();
            const int needed = grid.itemDelegateForIndex(index)->sizeHint(option, index).width();
            EXPECT_LE(needed, grid.columnWidth(column)) << row << " " << index.data().toString().toStdString();
        }
        EXPECT_GT(marked, 1);
    }

    // A time stamp that fits only without its marker is hinted in full.
    int row = 0;
    while (row < form.Grid.RowCount() && form.Grid.Row(row).Cells[COL_TIME].Image == MARKER_NONE)
        ++row;
    ASSERT_LT(row, form.Grid.RowCount());
    const QString text = form.Grid.Row(row).Cells[COL_TIME].Text;
    grid.setColumnWidth(COL_TIME, QFontMetrics(grid.font()).horizontalAdvance(text) + 12);
    QWidget *viewport = grid.viewport();
    const QPoint at = grid.visualRect(grid.model()->index(row, COL_TIME)).center();
    QHelpEvent event(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().startsWith(text)) << QToolTip::text().toStdString();
}

} // namespace
} // namespace window_test
