// What the control program owes the operator between actions, on a real X
// server with a window manager (run there by the "xserver" tests; elsewhere
// they skip), against the simulated tool on a pseudo-terminal: a Stop &
// Download that broke off leaves its survey data file owed, and so does a
// survey declined at "Continue with this survey?". Opening Start Survey and
// leaving its form (Escape, Cancel, the window manager's close), or a start
// given up at the battery or the memory question, leaves the download owed;
// at the next start the offer answered No asks whether to forget it, and
// only Yes to that forgets it, never a close.
#include "corvell/core/CorvellSettings.h"
#include "corvell/core/StopDownload.h"
#include "corvell/core/SurveyState.h"
#include "corvell/ui/fMain.h"
#include "corvell/ui/fMainSurvey.h"
#include "corvell/ui/fSetup.h"
#include "corvell/ui/fStart.h"
#include "platform/PortLock.h"
#include "platform/Settings.h"
#include "tests/corvell/ui/ProgramOnTool.h"
#include "tests/support/OnXTest.h"
#include "tests/support/ProgramOnX.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SimulatedTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WindowManagerClose.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using corvell_test::Program;
using testing_support::SimulatedTool;
using testing_support::TempDir;

const QString kHole = QStringLiteral("H9");
const QString kOffer = QStringLiteral("did not complete. Download the survey from the tool now?");
const QString kForget = QStringLiteral("Forget the download of the survey data file ");
const QString kNewSurveyForgets = QStringLiteral("A new survey forgets that download");
const QString kContinue = QStringLiteral("Found active survey information. Continue with this survey?");

// How a box is answered: a button, or the window manager's close.
enum class Reply { Yes, No, Ok, Close };

// The program in a settings and data root that outlives it, its boxes and
// its Start Survey form answered as each phase of a test says.
struct OwedOnX {
    OwedOnX()
    {
        answerer = std::make_unique<testing_support::ShowAnswerer<QMessageBox>>([this](QMessageBox *box) {
            said.append(box->text());
            const Reply reply = answer ? answer(box->text()) : Reply::Ok;
            if (reply == Reply::Close) {
                closedByWindowManager.append(box->text());
                if (testing_support::CloseByWindowManager(box) && !box->isVisible())
                    return;
                ADD_FAILURE() << "the box stayed after the window manager's close: " << box->text().toStdString();
            }
            const QMessageBox::StandardButton pressed = reply == Reply::Yes  ? QMessageBox::Yes
                                                        : reply == Reply::No ? QMessageBox::No
                                                                             : QMessageBox::Ok;
            QAbstractButton *button = box->button(pressed);
            (button ? button : box->buttons().constLast())->click(); // the box never stays
        });
    }
    // Starts the program (its first showing's boxes answered by `answer`).
    bool Start()
    {
        program = std::make_unique<Program>(root);
        if (!program->Show())
            return false;
        corvell_test::AtLineRate(*program);
        program->setup->UseStopwatchCheck->setChecked(false);
        return true;
    }
    void End()
    {
        program->window->Survey.SurveyRunning = false; // the close asks nothing
        EXPECT_TRUE(program->Close());
        program.reset();
    }
    void UseTool(const SimulatedTool &tool) { program->serial->PortDevice = tool.Path(); }
    QString Folder() const { return corvell_test::DataFolder(*program); }
    QString Due() const { return corvell_test::DownloadDue(*program); }
    // Start Survey, as Ctrl+U gives it.
    void StartSurvey()
    {
        program->window->vUpdateActions();
        ASSERT_TRUE(program->window->ActionStart->isEnabled());
        program->window->ActionStart->trigger();
    }
    QStringList SaidSince(qsizetype from) const { return said.mid(from); }

    TempDir root;
    testing_support::ProgramServicesOnX services;
    std::function<Reply(const QString &)> answer;
    QStringList said;
    QStringList closedByWindowManager;
    std::unique_ptr<testing_support::ShowAnswerer<QMessageBox>> answerer;
    std::function<void(TStartForm *)> form;
    testing_support::ShowAnswerer<TStartForm> formAnswerer{[this](TStartForm *f) {
        if (form)
            form(f);
        else
            f->CancelButton->click();
    }};
    std::unique_ptr<Program> program;
};

class CorvellOwedDownloadOnX : public testing_support::OnXTest {};

std::string Lines(const QStringList &texts) { return texts.join(QStringLiteral("\n | ")).toStdString(); }

// Start Survey left at its form in every way, or before it at the question
// whether the new survey may forget the download, then started on tools that
// give the battery and the memory question, answered No: the download stays
// owed each time.
void LeaveEveryStart(OwedOnX &o, const QString &owed)
{
    const struct {
        const char *name;
        Reply toForgetting;                  // the question before the form
        std::function<void(TStartForm *)> leave;
    } forms[] = {
        {"the question whether to forget, No", Reply::No, nullptr},
        {"the question whether to forget, closed", Reply::Close, nullptr},
        {"Escape on the form", Reply::Yes, [](TStartForm *f) { QTest::keyClick(f, Qt::Key_Escape); }},
        {"Cancel on the form", Reply::Yes, [](TStartForm *f) { f->CancelButton->click(); }},
        {"the window manager's close of the form",
         Reply::Yes, [](TStartForm *f) { EXPECT_TRUE(testing_support::CloseByWindowManager(f)); }},
    };
    for (const auto &c : forms) {
        SCOPED_TRACE(c.name);
        const qsizetype from = o.said.size();
        bool formShown = false;
        o.form = [&](TStartForm *f) {
            formShown = true;
            c.leave ? c.leave(f) : f->CancelButton->click();
        };
        o.answer = [&](const QString &text) { return text.contains(kNewSurveyForgets) ? c.toForgetting : Reply::Ok; };
        o.StartSurvey();
        EXPECT_EQ(formShown, c.toForgetting == Reply::Yes);
        ASSERT_FALSE(o.program->window->SurveyActions->StartForm->isVisible());
        EXPECT_EQ(o.Due(), owed) << Lines(o.SaidSince(from));
        EXPECT_EQ(o.SaidSince(from).filter(kNewSurveyForgets).size(), 1) << Lines(o.SaidSince(from));
    }
    const struct {
        const char *name;
        QStringList tool;
        QString question;
    } aborts[] = {
        {"battery", {QStringLiteral("--battery"), QStringLiteral("5.0")}, QStringLiteral("Continue with survey?")},
        {"memory",
         {QStringLiteral("--memory"), QStringLiteral("65000/65536/528")},
         QStringLiteral("Tool Memory is low, according to the threshold you have set. Continue?")},
    };
    for (const auto &c : aborts) {
        SCOPED_TRACE(c.name);
        SimulatedTool tool(c.tool);
        ASSERT_FALSE(tool.Path().isEmpty());
        o.UseTool(tool);
        const qsizetype from = o.said.size();
        o.form = [](TStartForm *f) {
            f->HoleNameEdit->setText(QStringLiteral("K1"));
            f->StartButton->click();
        };
        bool asked = false;
        o.answer = [&](const QString &text) {
            if (text.contains(c.question)) {
                asked = true;
                return Reply::No;
            }
            return text.contains(QLatin1Char('?')) ? Reply::Yes : Reply::Ok;
        };
        o.StartSurvey();
        EXPECT_TRUE(asked) << Lines(o.SaidSince(from));
        EXPECT_FALSE(o.program->window->Survey.SurveyRunning);
        EXPECT_EQ(o.Due(), owed) << Lines(o.SaidSince(from));
    }
    o.form = nullptr;
}

// At the next start the offer answered No asks whether to forget the
// download; a close of that question or No keeps it owed, Yes forgets it.
void RestartAndForget(OwedOnX &o, const QString &owed)
{
    for (const Reply toForgetting : {Reply::Close, Reply::No, Reply::Yes}) {
        SCOPED_TRACE(static_cast<int>(toForgetting));
        const qsizetype from = o.said.size();
        o.answer = [&](const QString &text) {
            if (text.contains(kOffer))
                return Reply::No;
            return text.startsWith(kForget) ? toForgetting : Reply::Ok;
        };
        ASSERT_TRUE(o.Start());
        const QStringList said = o.SaidSince(from);
        ASSERT_EQ(said.filter(kOffer).size(), 1) << Lines(said);
        EXPECT_TRUE(said.filter(kOffer).front().contains(owed)) << Lines(said);
        EXPECT_EQ(said.filter(kForget).size(), 1) << Lines(said);
        EXPECT_EQ(o.Due(), toForgetting == Reply::Yes ? QString() : owed) << Lines(said);
        o.End();
    }
}

TEST_F(CorvellOwedDownloadOnX, ABrokenOffDownloadStaysOwedUntilTheOperatorSaysToForgetIt)
{
    OwedOnX o;
    ASSERT_TRUE(o.Start());
    QString owed;
    {
        // The tool goes from the line while its survey data come.
        SimulatedTool tool({QStringLiteral("--hole"), kHole, QStringLiteral("--fault"), QStringLiteral("vanish@3")});
        ASSERT_FALSE(tool.Path().isEmpty());
        o.UseTool(tool);
        TSurveyActions &survey = *o.program->window->SurveyActions;
        survey.MasterSurveyName = kHole;
        survey.Survey.SurveyRunning = true;
        survey.SyncTo(o.program->window->Survey);
        o.answer = [](const QString &text) { return text.contains(QLatin1Char('?')) ? Reply::Yes : Reply::Ok; };
        o.program->window->ActionDownloadExecute();
        owed = SurveyDataFilePath(o.Folder(), kHole);
        ASSERT_EQ(o.Due(), owed) << Lines(o.said);
        EXPECT_FALSE(o.said.filter(QStringLiteral("was not written")).isEmpty()) << Lines(o.said);
    }
    LeaveEveryStart(o, owed);
    o.End();
    RestartAndForget(o, owed);
}

TEST_F(CorvellOwedDownloadOnX, ASurveyDeclinedAtTheStartIsOwedUntilTheOperatorSaysToForgetIt)
{
    OwedOnX o;
    // A survey that runs in the tool, its program ended.
    const QString folder = o.root.path() + QLatin1Char('/');
    {
        QFile depthFile(folder + QStringLiteral("K7.dth"));
        ASSERT_TRUE(depthFile.open(QIODevice::WriteOnly));
        depthFile.write(":SN QX800017\r\nHN K7\r\n");
        TSurveyState s;
        s.ToolSerialNo = QStringLiteral("QX800017");
        s.MasterSurveyName = s.CurrentSurveyName = QStringLiteral("K7");
        s.DepthFilePath = depthFile.fileName();
        const QByteArray previous = qgetenv("VORTREL_ROOT");
        qputenv("VORTREL_ROOT", o.root.path().toUtf8());
        const QString key = platform::Settings::RegistryKeyFile(SurveyGyroProgramKey());
        qputenv("VORTREL_ROOT", previous);
        QDir().mkpath(QFileInfo(key).absolutePath());
        platform::Settings surveyIni(key);
        ASSERT_TRUE(WriteSurveyState(surveyIni, s, 0.0, 0.0, true));
    }
    const QString owed = folder + QStringLiteral("K7.sry");
    o.answer = [](const QString &text) { return text == kContinue ? Reply::No : Reply::Ok; };
    ASSERT_TRUE(o.Start());
    ASSERT_EQ(o.said.filter(kContinue).size(), 1) << Lines(o.said);
    EXPECT_TRUE(o.said.filter(kOffer).isEmpty()) << Lines(o.said); // asked from the next start on
    EXPECT_EQ(o.Due(), owed);
    LeaveEveryStart(o, owed);
    o.End();
    RestartAndForget(o, owed);
}


// A survey started in the tool claims its port at once (the start ends with
// the port closed, before the survey counts as running), not only at a later
// action's close, so that no other program reaches the surveying tool.
TEST_F(CorvellOwedDownloadOnX, AStartedSurveyClaimsItsPortAtOnce)
{
    TempDir locks;
    const testing_support::ScopedEnvironment lockFolder("VORTREL_LOCK_FOLDER", locks.path());
    OwedOnX o;
    ASSERT_TRUE(o.Start());
    SimulatedTool tool({});
    ASSERT_FALSE(tool.Path().isEmpty());
    o.UseTool(tool);
    o.form = [](TStartForm *f) {
        f->HoleNameEdit->setText(QStringLiteral("K2"));
        f->StartButton->click();
    };
    o.answer = [](const QString &text) { return text.contains(QLatin1Char('?')) ? Reply::Yes : Reply::Ok; };
    o.StartSurvey();
    ASSERT_TRUE(o.program->window->Survey.SurveyRunning) << Lines(o.said);
    o.program->window->vUpdateActions(); // the program's next idle moment
    const QString lock = locks.file(QStringLiteral("LCK..") + tool.Path().mid(5).replace(QLatin1Char('/'), QLatin1Char('_')));
    EXPECT_TRUE(platform::PortClaimedHere(tool.Path()));
    EXPECT_TRUE(QFileInfo::exists(lock)) << lock.toStdString();
    o.End();
}

} // namespace
