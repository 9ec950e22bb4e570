// The running survey kept in CurrentSurvey of the control program's own key
// and brought back at the next start, through the real ini file under the
// test's own VORTREL_ROOT and the scripted message boxes.
#include "CorvellKeysFixture.h"
#include "corvell/core/CorvellSettings.h"
#include "corvell/core/SurveyState.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

#include <QFile>
#include <QScopeGuard>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <vector>

using platform::MessageButton;
using platform::Settings;
using testing_support::SpecialFile;

namespace {

// Converts metres to feet. The test passes it as the depth factor, so 130 m times 1/0.3048 gives
// 426.509…, shown as "426.51", and 10 m gives 32.808…, shown as "32.81".
constexpr double kFeetPerMetre = 1.0 / 0.3048;
// The serial the program already holds when it asks. A section with no ToolSerialNo keeps it, as
// the active-flag-only test expects.
const QString kHeldSerial = QStringLiteral("N0007");

class SurveyStateTest : public CorvellKeysFixture {
protected:
    // Each test gets a real depth file named "Hole 1.dth", with a space in the name and a header
    // line. A resume that checks the stored DepthFile then finds a usable file.
    void SetUp() override
    {
        CorvellKeysFixture::SetUp();
        depthFile = dir.path() + QStringLiteral("/Hole 1.dth");
        QFile f(depthFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("header\r\n");
    }

    // A value as stored on disk ("<missing>" when there is none).
    static QString Stored(const char *name)
    {
        // Reads the text from the ini file of the control program's key rather than from the
        // settings object, so the checks see what was actually written.
        return CorvellKeysFixture::Stored(SurveyGyroProgramKey(), CurrentSurveySection(), QString::fromLatin1(name));
    }
    // Writes one raw value into the section through the settings object. The tests use it to plant
    // a flag, a damaged value or padded text over a fully written state.
    void Store(const char *name, const QString &text) { survey->WriteString(CurrentSurveySection(), name, text); }

    // A survey of a running tool as the program held it before it was closed.
    TSurveyState Running() const
    {
        TSurveyState s;
        s.ToolSerialNo = QStringLiteral("G7-12_AB");
        s.TakenShotCount = 11;
        s.RecordedShotCount = 7;
        s.MemPageMax = 8192;
        s.MemPageUsedCount = 100;
        s.MemPageSize = 1056;
        s.ShotsPerPage = 3.75;
        s.MasterSurveyName = QStringLiteral("Hole 1");
        // Commas, quotes and a semicolon in the name must come back whole from the stored text;
        // this is checked against the restored state and against the window title.
        s.CurrentSurveyName = QStringLiteral("Hole 1b, \"north\";");
        s.DepthFilePath = depthFile;
        s.FirstShotTime = 0x90000005u; // beyond 2038: kept as its 32-bit pattern
        s.LastShotTime = 0x90000F05u;
        s.LastDepth = 123.456;
        s.DirectionAssigned = true;
        s.SurveyIsGoingUp = true;
        s.PauseInProcess = true;
        s.PauseDepth = 118.25;
        return s;
    }

    // The settings are reopened before each question. A button is scripted only when an answer is
    // given, for cases that expect no box.
    TResumeOutcome Ask(std::optional<MessageButton> answer, double depthFactor = 1.0)
    {
        Reopen();
        if (answer)
            boxes.Answer(*answer);
        return AskResumeSurvey(*survey, kHeldSerial, depthFactor, state, view);
    }

    QString depthFile;
    TSurveyState state;
    TSurveyStateView view;
};

// A survey whose files are named in no UTF-8 (a folder made on another
// system): the depth file and the survey's name come back by their bytes.
TEST_F(SurveyStateTest, NamesThatAreNotUtf8ComeBackByTheirBytes)
{
    // The folder name's bytes are not valid UTF-8. They are appended to the encoded temp path, and
    // mkdir creates the folder by those bytes.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/lat\xe9 gui";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    // Removes the file and the folder at scope exit, including when an ASSERT returns early.
    const auto cleanUp = qScopeGuard([&] {
        ::unlink((folder + "/Fl\xf6z 2.dth").constData());
        ::rmdir(folder.constData());
    });
    {
        QFile f;
        // fopen creates the file by its raw bytes, bypassing Qt's name conversion. A null FILE
        // makes the open fail and the ASSERT stop the test. AutoCloseHandle closes the FILE when f
        // leaves the block.
        ASSERT_TRUE(f.open(::fopen((folder + "/Fl\xf6z 2.dth").constData(), "w"), QIODevice::WriteOnly,
                           QFileDevice::AutoCloseHandle));
        f.write("header\r\n");
    }
    TSurveyState out = Running();
    out.MasterSurveyName = platform::FileNameFromBytes("Fl\xf6z 2");
    out.DepthFilePath = platform::FileNameFromBytes(folder + "/Fl\xf6z 2.dth");
    ASSERT_TRUE(WriteSurveyState(*survey, out, 130.0, 10.0, true));
    // The ini file must hold the raw bytes as written, not an escaped or re-encoded form.
    const QByteArray stored = testing_support::ReadAll(Settings::RegistryKeyFile(SurveyGyroProgramKey()));
    EXPECT_TRUE(stored.contains("MasterSurveyName=Fl\xf6z 2\n")) << stored.constData();
    EXPECT_TRUE(stored.contains("DepthFile=" + folder + "/Fl\xf6z 2.dth\n")) << stored.constData();

    // A resume must map the stored bytes back to the same QString names.
    ASSERT_EQ(Ask(MessageButton::Yes), TResumeOutcome::Resumed);
    EXPECT_EQ(state.MasterSurveyName, out.MasterSurveyName);
    EXPECT_EQ(state.DepthFilePath, out.DepthFilePath);
}

TEST_F(SurveyStateTest, EveryStoredValueComesBackWhenTheOperatorContinues)
{
    const TSurveyState out = Running();
    // Writing with true leaves SurveyActive at "1"; 130.0 and 10.0 are the depth entry and
    // increment in metres.
    ASSERT_TRUE(WriteSurveyState(*survey, out, 130.0, 10.0, true));

    ASSERT_EQ(Ask(MessageButton::Yes, kFeetPerMetre), TResumeOutcome::Resumed);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, "Found active survey information. Continue with this survey?");
    EXPECT_EQ(boxes.Last().defaultButton, MessageButton::Yes);
    EXPECT_FALSE(boxes.Last().checkBox);
    EXPECT_TRUE(Log().contains("Answer: YES"));

    EXPECT_EQ(state.ToolSerialNo, out.ToolSerialNo);
    EXPECT_EQ(state.TakenShotCount, 11);
    EXPECT_EQ(state.RecordedShotCount, 7);
    EXPECT_EQ(state.MemPageMax, 8192);
    EXPECT_EQ(state.MemPageUsedCount, 100);
    EXPECT_EQ(state.MemPageSize, 1056);
    EXPECT_EQ(state.ShotsPerPage, 3.75);
    // Not stored directly. Both this test (3.75 shots give 18.75) and the defaults test (2.0 gives
    // 10.0) expect five times ShotsPerPage.
    EXPECT_EQ(state.SecondsPerPage, 18.75);
    EXPECT_EQ(state.MasterSurveyName, out.MasterSurveyName);
    EXPECT_EQ(state.CurrentSurveyName, out.CurrentSurveyName);
    EXPECT_EQ(state.DepthFilePath, depthFile);
    EXPECT_EQ(state.FirstShotTime, out.FirstShotTime);
    EXPECT_EQ(state.LastShotTime, out.LastShotTime);
    EXPECT_EQ(state.LastDepth, 123.456);
    EXPECT_TRUE(state.DirectionAssigned);
    EXPECT_TRUE(state.SurveyIsGoingUp);
    EXPECT_TRUE(state.PauseInProcess);
    EXPECT_EQ(state.PauseDepth, 118.25);
    // Although PauseInProcess comes back true, the restore leaves both in-progress flags false. It
    // starts the survey and its shot clock.
    EXPECT_FALSE(state.RecordInProgress);
    EXPECT_FALSE(state.PauseInProgress);
    EXPECT_TRUE(state.SurveyRunning);
    EXPECT_TRUE(state.ShotClockStarted);

    EXPECT_EQ(view.SerialNoEdit, out.ToolSerialNo);
    EXPECT_EQ(view.CountLabel, "7");
    // The edits show the metre values scaled by the depth factor.
    EXPECT_EQ(view.DepthEntryEdit, "426.51"); // 130 m in feet, two decimals
    EXPECT_EQ(view.IncrementEdit, "32.81");
    EXPECT_TRUE(view.PauseButtonDown);
    EXPECT_EQ(view.HoleName, out.CurrentSurveyName);
    EXPECT_EQ(view.ApplicationTitle, out.CurrentSurveyName);

    // Continuing changes nothing stored.
    EXPECT_EQ(Stored(SurveyValue::SurveyActive), "1");
    EXPECT_EQ(Stored(SurveyValue::RecordedShotCount), "7");
}

// Every missing value takes a default. Numbers fall back to the counts and sizes checked here,
// names to empty text, and the serial to the one already held.
TEST_F(SurveyStateTest, ASectionWithOnlyTheActiveFlagRestoresEveryDefault)
{
    Store(SurveyValue::SurveyActive, "1");
    ASSERT_EQ(Ask(MessageButton::Yes), TResumeOutcome::Resumed);
    EXPECT_EQ(state.ToolSerialNo, kHeldSerial);
    EXPECT_EQ(view.SerialNoEdit, kHeldSerial);
    EXPECT_EQ(state.TakenShotCount, 0);
    EXPECT_EQ(view.CountLabel, "0");
    EXPECT_EQ(state.MemPageMax, 4096);
    EXPECT_EQ(state.MemPageUsedCount, 0);
    EXPECT_EQ(state.MemPageSize, 528);
    EXPECT_EQ(state.ShotsPerPage, 2.0);
    EXPECT_EQ(state.SecondsPerPage, 10.0);
    EXPECT_EQ(state.CurrentSurveyName, "");
    EXPECT_EQ(state.DepthFilePath, "");
    EXPECT_EQ(view.HoleName, "");
    EXPECT_EQ(state.FirstShotTime, 0u);
    EXPECT_EQ(state.LastShotTime, 0u);
    EXPECT_EQ(state.LastDepth, 0.0);
    // A zero depth is shown as "0", not with two decimals.
    EXPECT_EQ(view.DepthEntryEdit, "0");
    EXPECT_EQ(view.IncrementEdit, "0");
    EXPECT_FALSE(state.DirectionAssigned);
    EXPECT_FALSE(state.PauseInProcess);
    EXPECT_FALSE(view.PauseButtonDown);
    EXPECT_TRUE(state.SurveyRunning);
    EXPECT_TRUE(state.ShotClockStarted);
}

TEST_F(SurveyStateTest, TheStartUpQuestionDecidesWhatIsFollowedAndWhatIsWritten)
{
    struct Case {
        const char *name;
        const char *active;                 // stored SurveyActive, nullptr none
        std::optional<MessageButton> answer;
        bool damaged;                       // MemPageSize stored as no number
        TResumeOutcome outcome;
        size_t boxes;                       // question and error boxes
        const char *activeAfter;
        const char *recordedAfter;
        int32_t recordedMember;
    };
    const Case cases[] = {
        {"no section", nullptr, {}, false, TResumeOutcome::NoActiveSurvey, 0, "0", "0", 0},
        {"finished survey", "0", {}, false, TResumeOutcome::NoActiveSurvey, 0, "0", "0", 0},
        {"unreadable flag", "yes", {}, false, TResumeOutcome::NoActiveSurvey, 0, "0", "0", 0},
        {"not continued", "1", MessageButton::No, false, TResumeOutcome::Declined, 1, "0", "0", 0},
        {"continued", "1", MessageButton::Yes, false, TResumeOutcome::Resumed, 1, "1", "7", 7},
        {"continued, damaged", "1", MessageButton::Yes, true, TResumeOutcome::RestoreFailed, 2, "1", "7", 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty section, so no stored value leaks into the next case.
        survey->EraseSection(CurrentSurveySection());
        if (c.active) {
            // A full state is written and then only the flag is overwritten with the case's text.
            ASSERT_TRUE(WriteSurveyState(*survey, Running(), 130.0, 10.0, true));
            Store(SurveyValue::SurveyActive, c.active);
        }
        if (c.damaged)
            Store(SurveyValue::MemPageSize, "five hundred");
        boxes.Clear();
        state = {};
        // Seeded with 99, so cases expecting 0 show that the member is reset even when no survey
        // is followed. In the damaged case it still reads 7, because RecordedShotCount is read
        // before MemPageSize.
        state.RecordedShotCount = 99;
        view = {};

        // With a continued survey, the question box comes first; the damaged case adds an error
        // box, for two.
        EXPECT_EQ(Ask(c.answer), c.outcome);
        EXPECT_EQ(boxes.Count(), c.boxes);
        EXPECT_EQ(Stored(SurveyValue::SurveyActive), c.activeAfter);
        EXPECT_EQ(Stored(SurveyValue::RecordedShotCount), c.recordedAfter);
        EXPECT_EQ(state.RecordedShotCount, c.recordedMember);
        EXPECT_EQ(view.CountLabel, QString::number(c.recordedMember));
        // Only a resumed survey is marked running; declined and failed restores leave it false.
        EXPECT_EQ(state.SurveyRunning, c.outcome == TResumeOutcome::Resumed);
        // The rest of the section stays until a new survey starts in the tool.
        if (c.active) {
            EXPECT_EQ(Stored(SurveyValue::DepthFile), depthFile);
        }
        // A survey declined runs on in the tool: its survey data file beside
        // its depth/time file is owed from now on.
        EXPECT_EQ(survey->ReadPath(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue), QString()),
                  c.outcome == TResumeOutcome::Declined ? dir.path() + QStringLiteral("/Hole 1.sry") : QString());
    }
}

TEST_F(SurveyStateTest, ADamagedOrStaleStoredStateIsReportedAndTheSurveyIsNotFollowed)
{
    struct Case {
        const char *name;
        const char *value;
        QString text;
        QString message;
    };
    // A depth file inside a folder that does not exist.
    const QString gone = dir.path() + QStringLiteral("/gone/Hole 1.dth");
    std::vector<Case> cases = {
        {"serial too long", SurveyValue::ToolSerialNo, "G7-12_ABC", "ToolSerialNo is no tool serial number"},
        {"serial not a name", SurveyValue::ToolSerialNo, "../x", "ToolSerialNo is no tool serial number"},
        {"count as words", SurveyValue::TakenShotCount, "eleven", "TakenShotCount is no integer"},
        {"count below zero", SurveyValue::RecordedShotCount, "-3", "RecordedShotCount is out of range"},
        {"no memory", SurveyValue::MemPageMax, "0", "MemPageMax is out of range"},
        {"used beyond memory", SurveyValue::MemPageUsedCount, "8193", "MemPageUsedCount is more than the tool's memory"},
        {"page size past 32 bits", SurveyValue::MemPageSize, "5000000000", "MemPageSize is no integer"},
        {"no shots a page", SurveyValue::ShotsPerPage, "0", "ShotsPerPage is out of range"},
        {"shots as words", SurveyValue::ShotsPerPage, "two", "ShotsPerPage is no number"},
        {"depth file gone", SurveyValue::DepthFile, gone, "The depth file of the active survey cannot be used: " + gone
                                                               + ": no such file"},
        {"time as text", SurveyValue::FirstShotTime, "12:00", "FirstShotTime is no integer"},
        {"depth not a number", SurveyValue::LastDepth, "nan", "LastDepth is no number"},
        {"shown depth infinite", SurveyValue::DisplayedDepth, "inf", "DisplayedDepth is no number"},
        {"truth as a word", SurveyValue::DirectionAssigned, "maybe", "DirectionAssigned is no truth value"},
        {"pause depth as words", SurveyValue::PauseDepth, "deep", "PauseDepth is no number"},
    };
    // What the survey would go on appending to must be a depth/time file: a
    // named pipe would hold the first record until some program reads it.
    int n = 0;
    for (const SpecialFile &special : testing_support::SpecialFiles(DEPTH_TIME_FILE)) {
        // Each special file keeps the ".dth" extension, so the extension alone cannot let it
        // through.
        const QString path = dir.path() + QStringLiteral("/special%1.dth").arg(++n);
        ASSERT_TRUE(MakeSpecialFile(special, DEPTH_TIME_FILE, path)) << special.What;
        cases.push_back({special.What, SurveyValue::DepthFile, path,
                         "The depth file of the active survey cannot be used: " + path + ": " + special.Reason});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        survey->EraseSection(CurrentSurveySection());
        // The full running state is written and then exactly one value is damaged, so the reported
        // message names that value.
        ASSERT_TRUE(WriteSurveyState(*survey, Running(), 130.0, 10.0, true));
        Store(c.value, c.text);
        boxes.Clear();
        state = {};
        view = {};

        // Even with a Yes answer the restore fails, so the question box is followed by one error
        // box.
        EXPECT_EQ(Ask(MessageButton::Yes), TResumeOutcome::RestoreFailed);
        ASSERT_EQ(boxes.Count(), 2u);
        EXPECT_EQ(boxes.Last().caption, "Program Error in TCorvellMainForm");
        // The error text starts with the exception's source-file marker; the line number after it
        // is not checked.
        EXPECT_TRUE(boxes.Last().text.startsWith("Exception caught: SurveyState.cpp:")) << boxes.Last().text.toStdString();
        EXPECT_TRUE(boxes.Last().text.contains(c.message)) << boxes.Last().text.toStdString();
        EXPECT_TRUE(Log().contains(c.message));
        EXPECT_FALSE(state.SurveyRunning);
        EXPECT_FALSE(state.ShotClockStarted);
        // The section is left as it was, for another try or a download.
        EXPECT_EQ(Stored(SurveyValue::SurveyActive), "1");
        // The damaged text stays stored unchanged; a failed restore rewrites nothing.
        EXPECT_EQ(Stored(c.value), c.text);
    }
    // Values read before the damaged one stay.
    EXPECT_EQ(state.TakenShotCount, 11);
    EXPECT_EQ(state.MemPageSize, 1056);
    EXPECT_EQ(state.ShotsPerPage, 3.75);
}

TEST_F(SurveyStateTest, IntegersStoredAsPaddedDecimalTextAreAccepted)
{
    ASSERT_TRUE(WriteSurveyState(*survey, Running(), 130.0, 10.0, true));
    // Spaces around the digits are accepted.
    Store(SurveyValue::TakenShotCount, " 12 ");
    Store(SurveyValue::LastShotTime, "-1");
    ASSERT_EQ(Ask(MessageButton::Yes), TResumeOutcome::Resumed);
    EXPECT_EQ(state.TakenShotCount, 12);
    // "-1" stored for an unsigned 32-bit time reads back as its bit pattern, 0xFFFFFFFF.
    EXPECT_EQ(state.LastShotTime, 0xFFFFFFFFu);
}

} // namespace
