// Start Survey end to end: the simulated tool on a pseudo-terminal, the
// computer clock and the tool's clock one virtual clock, the operator's
// answers scripted. Every start runs the whole procedure through the real
// serial link, real files and the settings file.
#include "StartSurveyFixture.h"
#include "support/RawClient.h"
#include "support/ScopedLocale.h"
#include "support/OwnFiles.h"
#include "support/SimulatedTool.h"
#include "platform/FileNames.h"
#include "toolsim/tool/CalibrationDump.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>

using namespace start_test;

namespace {

// ---- The whole start ---------------------------------------------------------

TEST_F(StartSurveyFixture, StartsTheToolAtTheFirstShotAndWritesTheHeader)
{
    VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
    const QByteArray toolRecord = tool.state().calibration;
    WriteCalibrationFile(toolRecord, nullptr); // tool and file agree
    // The tool's primary toolface reference was measured yesterday; the secondary never.
    ASSERT_TRUE(WriteToolfaceReference(surveyIni, kSerial, 0, {0.5, kNow - 86400}));
    start.CollarX = 1000; // the start begins every survey at the collar's origin
    start.Declination = 0.2181661564992912; // 12.5 degrees
    start.DeclinationTime = kNow - 3600;
    // While the stopwatch counts down (after "G") every value is written and
    // the survey marked active: a program that ends there asks about it at
    // its next start.
    QStringList seenBeforeActive;
    onPump = [&] {
        if (!survey.StopwatchShowing)
            return;
        seenBeforeActive = {CurrentValue(SurveyValue::FirstShotTime), CurrentValue(SurveyValue::SurveyActive)};
    };

    ASSERT_TRUE(Run(tool)) << BoxTexts().join(QLatin1Char('\n')).toStdString();

    // The first shot: 07:08:08 is 3 s past a 5-s mark; with the stopwatch 15 s on from that mark.
    const uint32_t firstShot = kNow - 3 + 15;
    EXPECT_EQ(survey.FirstShotTime, int32_t(firstShot));
    EXPECT_EQ(stopwatchShown, 1);
    // The tool's clock was set to the computer's, and "G" came at the first shot second.
    EXPECT_TRUE(tool.heard().contains("S26/03/05 07:08:09"));
    EXPECT_EQ(tool.state().clockOffset, 0);
    EXPECT_EQ(tool.state().surveyStart, int64_t(firstShot));
    EXPECT_TRUE(tool.state().surveyRunning);
    EXPECT_EQ(tool.state().runningName, kHole.toUtf8());
    EXPECT_EQ(tool.state().rateDigit, 0); // the default rate to a tool that asks
    EXPECT_FALSE(link.PortOpen);

    // The depth/time file, header to site lines.
    const QByteArray golden = ReadAll(testing_support::FixturePath(QStringLiteral("corvell/StartedSurvey.dth")));
    const QByteArray written = ReadAll(temp.file(kHole + QStringLiteral(".dth")));
    EXPECT_FALSE(golden.isEmpty());
    EXPECT_EQ(written, golden) << written.constData();
    EXPECT_EQ(start.CollarX, 0.0);
    EXPECT_EQ(ActiveBytes(), toolRecord);

    // The running survey in the settings, marked active before "G".
    EXPECT_EQ(Lines(seenBeforeActive), Lines({QString::number(firstShot), QStringLiteral("1")}));
    EXPECT_TRUE(survey.SurveyRunning);
    EXPECT_EQ(CurrentValue(SurveyValue::SurveyActive), QStringLiteral("1"));
    EXPECT_EQ(CurrentValue(SurveyValue::ToolSerialNo), kSerial);
    EXPECT_EQ(CurrentValue(SurveyValue::MasterSurveyName), kHole);
    EXPECT_EQ(CurrentValue(SurveyValue::DepthFile), temp.file(kHole + QStringLiteral(".dth")));
    EXPECT_EQ(CurrentValue(SurveyValue::MemPageMax), QStringLiteral("65536"));
    EXPECT_EQ(CurrentValue(SurveyValue::RecordedShotCount), QStringLiteral("0"));
    EXPECT_EQ(start.View.ApplicationTitle, kHole);
    EXPECT_EQ(start.View.SerialNoEdit, kSerial);
    EXPECT_EQ(start.View.ToolBatteryVoltage, QStringLiteral("12.0 V"));
    // The simulated tool's memory lasts beyond the default threshold of 3 hours: no question.
    EXPECT_EQ(start.Setup.LowMemoryWarningThreshold, QStringLiteral("3"));
    EXPECT_EQ(start.View.MemoryLeft, QStringLiteral("25.7"));
    EXPECT_EQ(statuses.last(), QStringLiteral("Survey running"));
    EXPECT_EQ(Lines(Messages()), Lines(QStringList{QStringLiteral("Info: Connect gyro tool to communications cable"),
                                       QStringLiteral("Info: Survey is running. Tool may now be disconnected and put "
                                                      "into hole.")}));
    // The battery is remembered per tool.
    EXPECT_EQ(surveyIni.ReadFloat(kSerial, QStringLiteral("LastVoltage"), 0), 12.0);
    EXPECT_EQ(surveyIni.ReadFloat(kSerial, QStringLiteral("MinVoltage"), 0), 7.0);
}

TEST_F(StartSurveyFixture, AClockCorrectionOfAnEarlierSurveyDoesNotMoveTheFirstShot)
{
    VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
    WriteCalibrationFile(tool.state().calibration, nullptr);
    start.Setup.UseStopwatch = false;
    survey.ClockOffset = -40;
    survey.ClockTrackerValid = true;
    ASSERT_TRUE(Run(tool));
    EXPECT_EQ(survey.FirstShotTime, int32_t(kNow - 3 + 10));
    EXPECT_EQ(survey.ClockOffset, 0);
    EXPECT_EQ(tool.state().surveyStart, int64_t(kNow - 3 + 10));
    EXPECT_EQ(stopwatchShown, 0);
}

// The serial number names files and settings sections: a reply whose serial
// number is anything but 1 to 8 letters, digits, '-' and '_' is refused.
TEST_F(StartSurveyFixture, ASerialNumberThatIsNoFileNameIsRefused)
{
    for (const QString &serial : {QStringLiteral("../../ab"), QStringLiteral("QX 80017"), QStringLiteral("QX80*017")}) {
        SCOPED_TRACE(serial.toStdString());
        boxes.Clear();
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--serial"), serial},
                             clock);
        EXPECT_FALSE(Run(tool));
        EXPECT_EQ(Messages().last(), QStringLiteral("Error: Invalid reponse to serial number query."));
        EXPECT_EQ(CurrentValue(SurveyValue::ToolSerialNo), QStringLiteral("<none>"));
        EXPECT_FALSE(surveyIni.SectionExists(serial));
        EXPECT_FALSE(tool.heard().contains('B'));
    }
}

// An exception inside the checks (here a threshold that is no number) is
// reported; the start goes on with the calibration, and what the memory
// check had not yet done (its values in "CurrentSurvey") stays undone.
TEST_F(StartSurveyFixture, AnExceptionInTheChecksIsReportedAndTheStartGoesOn)
{
    VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
    WriteCalibrationFile(tool.state().calibration, nullptr);
    start.Setup.UseStopwatch = false;
    start.Setup.LowMemoryWarningThreshold = QStringLiteral("three"); // no number
    boxes.Answer(MessageButton::Ok); // "Connect gyro tool to communications cable"
    boxes.Answer(MessageButton::Ok); // the exception report
    EXPECT_TRUE(Run(tool)) << Lines(BoxTexts());
    const QStringList reports = BoxTexts().filter(QStringLiteral("Program Error in TCorvellMainForm: Exception caught: "));
    ASSERT_EQ(reports.size(), 1) << Lines(BoxTexts());
    EXPECT_TRUE(reports.first().contains(QStringLiteral("three")));
    EXPECT_TRUE(tool.heard().contains('N'));
    EXPECT_EQ(CurrentValue(SurveyValue::MemPageMax), QStringLiteral("<none>"));
    EXPECT_EQ(CurrentValue(SurveyValue::SurveyActive), QStringLiteral("1"));
    EXPECT_TRUE(tool.state().surveyRunning);
}

// The low-memory threshold is a number as the user writes it: "2,5" in a
// German locale, and a C-locale "2.5" all the same.
TEST_F(StartSurveyFixture, TheMemoryThresholdIsReadInTheUsersLocale)
{
    const testing_support::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        const char *threshold;
        bool asked; // 1.6 hours are left
    } cases[] = {{"2,5", true}, {" 2.5 ", true}, {"1,5", false}};
    start.Setup.UseStopwatch = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.threshold);
        boxes.Clear();
        QFile::remove(temp.file(kHole + QStringLiteral(".dth")));
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--memory"),
                              QStringLiteral("16/4096/528")},
                             clock);
        WriteCalibrationFile(tool.state().calibration, nullptr);
        start.Setup.LowMemoryWarningThreshold = QLatin1String(c.threshold);
        start.View = TStartView();
        boxes.Answer(MessageButton::Ok); // "Connect gyro tool to communications cable"
        if (c.asked)
            boxes.Answer(MessageButton::No);
        EXPECT_EQ(Run(tool), !c.asked) << Lines(BoxTexts());
        EXPECT_EQ(BoxTexts().contains(QStringLiteral("Confirm?: Tool Memory is low, according to the threshold you "
                                                     "have set. Continue?")),
                  c.asked)
            << Lines(BoxTexts());
        EXPECT_EQ(start.View.MemoryForeColour, c.asked ? TClockColour::Red : TClockColour::Lime);
    }
}

// ---- Hole names ----------------------------------------------------------------

TEST(StartHoleName, Rules)
{
    platform::ScriptedMessageService boxes;
    SetDialogsBuild(DialogsBuild::Corvell);
    const QString tooLong = QStringLiteral("Hole name is blank or too long (maximum 32 UFT-8 characters).");
    const QString control = QStringLiteral("Please change hole name.\nHole name contains control characters.");
    const QString illegal = QStringLiteral("Please change hole name.\nHole name contains illegal or reserved characters "
                                           "from this list: \\/:*`'?\"<>|!#^%$.");
    const QString reserved =
        QStringLiteral("Hole name is invalid because it is a reserved Windows name. Please try another name.");
    const struct {
        QString edit;
        QString refusal; // "" accepted
    } cases[] = {
        {QStringLiteral("NORTH-1"), QString()},
        {QStringLiteral("  NORTH-1 \t"), QString()},
        {QString(32, QLatin1Char('A')), QString()},
        {QString(33, QLatin1Char('A')), tooLong},
        {QStringLiteral("   "), tooLong},
        {QString(), tooLong},
        // 32 characters, 33 UTF-8 bytes.
        {QString(31, QLatin1Char('A')) + QChar(0xE9), tooLong},
        {QString(16, QChar(0xE9)), QString()}, // 32 bytes exactly
        {QStringLiteral("A\x01" "B"), control},
        {QStringLiteral("A\nB"), control},
        {QStringLiteral("con.txt"), illegal},
        {QStringLiteral("a/b"), illegal},
        {QStringLiteral("50%"), illegal},
        {QStringLiteral("lpt1"), reserved},
        {QStringLiteral("Com9"), reserved},
        {QStringLiteral("nul"), reserved},
        {QStringLiteral("COM10"), QString()},
        {QStringLiteral("CONSOLE"), QString()},
        {QStringLiteral("LPT0"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit.toStdString());
        boxes.Clear();
        EXPECT_EQ(bCheckHoleName(TrimmedHoleName(c.edit)), c.refusal.isEmpty());
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(boxes.Count(), 0u);
        } else {
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_TRUE(boxes.Last().text.startsWith(c.refusal)) << boxes.Last().text.toStdString();
        }
    }
}

TEST_F(StartSurveyFixture, ARefusedNameOpensNoPortAndLeavesNothing)
{
    VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
    start.Form.HoleName = QStringLiteral("lpt1");
    EXPECT_FALSE(Run(tool));
    EXPECT_TRUE(tool.heard().isEmpty());
    EXPECT_EQ(statuses.last(), QString()); // the abort path cleared the status
    EXPECT_EQ(CurrentValue(SurveyValue::SurveyActive), QStringLiteral("<none>"));
    EXPECT_EQ(CurrentValue(SurveyValue::RecordedShotCount), QStringLiteral("<none>"));
    EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("*.dth")}).isEmpty());
}

// What is stored about the last survey stays until a new survey starts in
// the tool: a start cancelled at its form, declined at the question whether
// to forget a download still owed, or given up at a check leaves it as it
// was. A start that reaches the tool replaces it, just before "G", with the
// new survey's values (the owed download forgotten, as the operator said).
TEST_F(StartSurveyFixture, WhatIsStoredOfTheLastSurveyStaysUntilANewSurveyStartsInTheTool)
{
    const QString owed = temp.file(QStringLiteral("OLD.sry"));
    const auto storeLastSurvey = [&] {
        surveyIni.EraseSection(CurrentSurveySection());
        surveyIni.WriteString(CurrentSurveySection(), QLatin1String(SurveyValue::MasterSurveyName), QStringLiteral("OLD"));
        surveyIni.WriteInteger(CurrentSurveySection(), QLatin1String(SurveyValue::TakenShotCount), 99);
        surveyIni.WriteBool(CurrentSurveySection(), QLatin1String(SurveyValue::SurveyActive), false);
        surveyIni.WriteString(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue), owed);
    };
    const QString forgets = QStringLiteral("Confirm?: The survey data file ") + owed
                            + QStringLiteral(" is still to be downloaded from the tool. A new survey forgets that "
                                             "download: it will not be offered again (Download Again still fetches "
                                             "the survey while the tool holds it). Start a new survey?");
    const struct {
        const char *name;
        std::vector<MessageButton> answers;
        bool formConfirmed;
        QStringList tool;
    } givenUp[] = {
        {"the question whether to forget, No", {MessageButton::No}, true, {}},
        {"the start form cancelled", {MessageButton::Yes}, false, {}},
        {"the battery question, No",
         {MessageButton::Yes, MessageButton::Ok, MessageButton::No},
         true,
         {QStringLiteral("--battery"), QStringLiteral("6.5")}},
    };
    for (const auto &c : givenUp) {
        SCOPED_TRACE(c.name);
        storeLastSurvey();
        boxes.Clear();
        for (const MessageButton answer : c.answers)
            boxes.Answer(answer);
        int formsShown = 0;
        start.Hooks.ShowStartForm = [&] {
            ++formsShown;
            return c.formConfirmed;
        };
        VirtualTimeTool tool(QStringList{QStringLiteral("--preset"), QStringLiteral("r8")} + c.tool, clock);
        EXPECT_FALSE(Run(tool));
        ASSERT_FALSE(BoxTexts().isEmpty());
        EXPECT_EQ(BoxTexts().first(), forgets);
        EXPECT_EQ(formsShown, c.answers.front() == MessageButton::Yes ? 1 : 0);
        EXPECT_EQ(CurrentValue(SurveyValue::MasterSurveyName), QStringLiteral("OLD"));
        EXPECT_EQ(CurrentValue(SurveyValue::TakenShotCount), QStringLiteral("99"));
        EXPECT_EQ(CurrentValue(SurveyValue::SurveyActive), QStringLiteral("0"));
        EXPECT_EQ(CurrentValue(SurveyValue::DownloadDue), owed);
        EXPECT_EQ(CurrentValue(SurveyValue::ToolSerialNo), QStringLiteral("<none>"));
        EXPECT_FALSE(tool.heard().contains('G'));
    }
    {
        SCOPED_TRACE("a start that reaches the tool");
        storeLastSurvey();
        boxes.Clear();
        boxes.Answer(MessageButton::Yes);
        start.Hooks.ShowStartForm = {};
        start.Setup.UseStopwatch = false;
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
        WriteCalibrationFile(tool.state().calibration, nullptr);
        EXPECT_TRUE(Run(tool)) << BoxTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(BoxTexts().first(), forgets);
        EXPECT_EQ(CurrentValue(SurveyValue::MasterSurveyName), kHole);
        EXPECT_EQ(CurrentValue(SurveyValue::ToolSerialNo), kSerial);
        EXPECT_EQ(CurrentValue(SurveyValue::TakenShotCount), QStringLiteral("<none>"));
        EXPECT_EQ(CurrentValue(SurveyValue::DownloadDue), QStringLiteral("<none>"));
        EXPECT_EQ(CurrentValue(SurveyValue::SurveyActive), QStringLiteral("1"));
    }
}

// ---- Tool checks -------------------------------------------------------------

// Checks of battery and memory: the tool, the settings before, the answers,
// whether the survey starts and what was asked.
TEST_F(StartSurveyFixture, BatteryAndMemoryChecks)
{
    struct Case {
        const char *name;
        QStringList options;
        double lastVoltage;           // stored LastVoltage before (0: none)
        std::vector<MessageButton> answers;
        bool starts;
        QString question;             // the question asked ("" none)
        QString memoryLeft;
        std::function<QByteArray(const QByteArray &)> rewrite;
    };
    const QString low = QStringLiteral("Confirm?: Battery voltage 6.5 is below the minimum threshold of 7.0V. Continue "
                                       "with survey?");
    const QString changed = QStringLiteral("Confirm?: Battery voltage 12.0 is higher than the last time this tool was "
                                           "used. Have batteries been changed?");
    const QString full = QStringLiteral("Confirm?: Tool Memory is low, according to the threshold you have set. "
                                        "Continue?");
    const std::vector<Case> cases = {
        {"low battery, stop", {QStringLiteral("--battery"), QStringLiteral("6.5")}, 0, {MessageButton::No}, false, low,
         QString(), {}},
        {"low battery, go on", {QStringLiteral("--battery"), QStringLiteral("6.5")}, 0, {MessageButton::Yes}, true, low,
         QStringLiteral("25.7"), {}},
        {"new batteries", {}, 10.9, {MessageButton::Yes}, true, changed, QStringLiteral("25.7"), {}},
        {"a rise of exactly the threshold asks nothing", {}, 11.0, {}, true, QString(), QStringLiteral("25.7"), {}},
        {"full memory, stop", {QStringLiteral("--memory"), QStringLiteral("4090/4096/528")}, 0, {MessageButton::No},
         false, full, QStringLiteral("0.0"), {}},
        {"full memory, go on", {QStringLiteral("--memory"), QStringLiteral("4090/4096/528")}, 0, {MessageButton::Yes},
         true, full, QStringLiteral("0.0"), {}},
        // The older command tells no page count: 4096 pages of 528 bytes are taken, 1.6 hours.
        {"older memory command", {QStringLiteral("--old-memory")}, 0, {MessageButton::Yes}, true, full,
         QStringLiteral("1.6"), {}},
        {"older memory command without a used count", {QStringLiteral("--old-memory")}, 0, {}, true, QString(),
         QStringLiteral("N/A"),
         [](const QByteArray &reply) { return reply.startsWith("D: ") ? QByteArray("\r\n>") : reply; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        surveyIni.EraseSection(kSerial);
        QFile::remove(temp.file(kHole + QStringLiteral(".dth")));
        if (c.lastVoltage > 0)
            surveyIni.WriteFloat(kSerial, QStringLiteral("LastVoltage"), c.lastVoltage);
        VirtualTimeTool tool(QStringList{QStringLiteral("--preset"), QStringLiteral("r8")} + c.options, clock);
        if (c.rewrite)
            tool.Rewrite(c.rewrite);
        WriteCalibrationFile(tool.state().calibration, nullptr);
        boxes.Answer(MessageButton::Ok); // "Connect gyro tool to communications cable"
        for (const MessageButton answer : c.answers)
            boxes.Answer(answer);
        start.View = TStartView();
        const QString activeBefore = CurrentValue(SurveyValue::SurveyActive);
        EXPECT_EQ(Run(tool), c.starts) << BoxTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(tool.state().surveyRunning, c.starts);
        const QStringList questions = BoxTexts().filter(QStringLiteral("Confirm?: "));
        EXPECT_EQ(Lines(questions), Lines(c.question.isEmpty() ? QStringList() : QStringList{c.question}));
        EXPECT_EQ(boxes.PendingAnswers(), 0u);
        if (!c.memoryLeft.isEmpty()) {
            EXPECT_EQ(start.View.MemoryLeft, c.memoryLeft);
        }
        // A start given up leaves what is stored as it was.
        EXPECT_EQ(CurrentValue(SurveyValue::SurveyActive), c.starts ? QStringLiteral("1") : activeBefore);
        if (QByteArray(c.name).startsWith("new batteries")) {
            EXPECT_EQ(surveyIni.ReadFloat(kSerial, QStringLiteral("PeakVoltage"), 0), 12.0);
        }
        if (QByteArray(c.name) == "older memory command without a used count") {
            EXPECT_EQ(CurrentValue(SurveyValue::MemPageSize), QStringLiteral("0"));
            EXPECT_FALSE(start.View.MemoryGaugeVisible);
        }
        if (QByteArray(c.name).startsWith("low battery, go on")) {
            EXPECT_EQ(start.View.BatteryColour, TClockColour::Red);
        }
    }
}

// A page layout of 0 (a bad reply) is refused with the figures; pages too
// small for a shot record leave the estimate "N/A": nothing divides by zero.
TEST_F(StartSurveyFixture, MemoryLayoutsWithoutAnEstimate)
{
    struct Case {
        const char *name;
        QStringList options;
        bool starts;
        QString message;
    };
    const std::vector<Case> cases = {
        {"page size 0", {QStringLiteral("--memory"), QStringLiteral("16/4096/0")}, false,
         QStringLiteral("Error: Problem reading memory capacity. Received page size 0, max page count 4096, and page "
                        "count used 16. Data received:\nM 10/1000/0\r\n>")},
        {"no pages", {QStringLiteral("--memory"), QStringLiteral("0/0/528")}, false,
         QStringLiteral("Error: Problem reading memory capacity. Received page size 528, max page count 0, and page "
                        "count used 0. Data received:\nM 0/0/210\r\n>")},
        {"pages smaller than a record", {QStringLiteral("--preset"), QStringLiteral("r4"), QStringLiteral("--memory"),
                                         QStringLiteral("16/4096/128")},
         true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        QFile::remove(temp.file(kHole + QStringLiteral(".dth")));
        VirtualTimeTool tool(QStringList{QStringLiteral("--preset"), QStringLiteral("r8")} + c.options, clock);
        WriteCalibrationFile(tool.state().calibration, nullptr,
                             QString::fromLatin1(tool.state().serial));
        start.View = TStartView();
        const QString activeBefore = CurrentValue(SurveyValue::SurveyActive);
        EXPECT_EQ(Run(tool), c.starts) << BoxTexts().join(QLatin1Char('\n')).toStdString();
        if (c.starts) {
            EXPECT_EQ(start.View.MemoryLeft, QStringLiteral("N/A"));
            EXPECT_FALSE(start.View.MemoryGaugeVisible);
        } else {
            EXPECT_TRUE(BoxTexts().contains(c.message)) << BoxTexts().join(QLatin1Char('\n')).toStdString();
        }
    }
}

// The tool stops answering at each stage: the abort path, the port closed,
// no survey marked active and the tool not surveying.
TEST_F(StartSurveyFixture, AToolThatStopsAnsweringAtEachStage)
{
    struct Case {
        const char *name;
        QByteArray after;
        QString message;
    };
    const QByteArray block = HoleNameBlock(kHole);
    const std::vector<Case> cases = {
        {"identify", "H", kNoResponse},
        {"battery", "B", kNoResponse},
        {"memory", "\x05", kNoResponse},
        {"calibration", "N", kNoResponse},
        {"name query", "V", kNoResponse},
        {"name check", "V" + block.left(10), kNoResponse},
        {"clock", "S", kNoResponse},
        {"clock text", "S26/", kNoResponse},
        {"sampling rate", "\x18", kIncorrectResponse},
        {"rate digit", "\x18Y", kIncorrectResponse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        surveyIni.EraseSection(CurrentSurveySection());
        QFile::remove(temp.file(kHole + QStringLiteral(".dth")));
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
        WriteCalibrationFile(tool.state().calibration, nullptr);
        tool.SilentAfter(c.after);
        EXPECT_FALSE(Run(tool));
        ASSERT_FALSE(boxes.Shown().empty());
        EXPECT_EQ(Messages().last(), c.message) << BoxTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(link.PortOpen);
        EXPECT_FALSE(survey.SurveyRunning);
        EXPECT_FALSE(tool.state().surveyRunning);
        EXPECT_EQ(CurrentValue(SurveyValue::SurveyActive), QStringLiteral("<none>"));
        EXPECT_FALSE(tool.heard().contains('G'));
    }
}

// From "G" on the tool may be surveying: a failure stops it; a tool that does
// not confirm the stop is kept as the running survey.
TEST_F(StartSurveyFixture, AFailureAfterTheStartCommandStopsTheTool)
{
    start.Setup.UseStopwatch = false;
    {
        SCOPED_TRACE("the tool's '.' is lost");
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
        WriteCalibrationFile(tool.state().calibration, nullptr);
        tool.Rewrite([](const QByteArray &reply) { return reply == "." ? QByteArray() : reply; });
        EXPECT_FALSE(Run(tool));
        EXPECT_FALSE(tool.state().surveyRunning); // stopped again
        EXPECT_TRUE(tool.heard().endsWith(HoleNameBlock(kHole) + "!"));
        const QStringList messages = Messages();
        ASSERT_GE(messages.size(), 2);
        EXPECT_EQ(messages[messages.size() - 2], kNoResponse);
        EXPECT_EQ(messages.last(), QStringLiteral("Error: The survey was not started. The tool had been told to start "
                                                  "surveying and has been stopped again; a survey named \"NORTH-1\" "
                                                  "may now be in its memory."));
        EXPECT_FALSE(survey.SurveyRunning);
        EXPECT_EQ(CurrentValue(SurveyValue::SurveyActive), QStringLiteral("0"));
        EXPECT_FALSE(link.PortOpen);
    }
    {
        SCOPED_TRACE("silent from \"G\" on");
        boxes.Clear();
        QFile::remove(temp.file(kHole + QStringLiteral(".dth")));
        clock.now = kNow;
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
        tool.SilentAfter("G");
        EXPECT_FALSE(Run(tool));
        EXPECT_TRUE(tool.heard().endsWith("G!"));
        EXPECT_TRUE(Messages().last().startsWith(
            QStringLiteral("Error: The survey start failed after the tool was told to start surveying, and the tool "
                           "did not answer the stop command")))
            << Messages().last().toStdString();
        // The program keeps the survey so that it can still be stopped and downloaded.
        EXPECT_TRUE(survey.SurveyRunning);
        EXPECT_EQ(CurrentValue(SurveyValue::SurveyActive), QStringLiteral("1"));
        EXPECT_EQ(CurrentValue(SurveyValue::MasterSurveyName), kHole);
        EXPECT_FALSE(link.PortOpen);
    }
}

// A data folder that is there but takes no new file: the depth/time file
// cannot be made, and the operator is told why, not only that the folder
// may be missing.
TEST_F(StartSurveyFixture, ADataFolderThatTakesNoFileIsToldWithTheSystemsReason)
{
    const QString folder = temp.file(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    if (!testing_support::SetImmutable(folder, true))
        GTEST_SKIP() << "the test may not make a folder immutable here";
    start.Setup.DataDirectory = folder + QLatin1Char('/');
    VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
    WriteCalibrationFile(tool.state().calibration, nullptr);
    const bool started = Run(tool);
    testing_support::SetImmutable(folder, false);
    EXPECT_FALSE(started);
    const QString path = folder + QLatin1Char('/') + kHole + QStringLiteral(".dth");
    const QString told = QStringLiteral("Error: Perhaps the data directory does not exist. Cannot open depth data "
                                        "file ")
                         + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EPERM));
    ASSERT_FALSE(Messages().isEmpty());
    EXPECT_TRUE(Messages().last().startsWith(told)) << Messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_FALSE(tool.state().surveyRunning);
}

TEST_F(StartSurveyFixture, ANameAlreadyInTheToolOrAnExistingDepthFile)
{
    const QString depthPath = temp.file(kHole + QStringLiteral(".dth"));
    {
        SCOPED_TRACE("name in the tool");
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--hole"), kHole},
                             clock);
        WriteCalibrationFile(tool.state().calibration, nullptr);
        EXPECT_FALSE(Run(tool));
        EXPECT_TRUE(tool.heard().endsWith(HoleNameBlock(kHole) + "!"));
        EXPECT_EQ(Messages().last(), QStringLiteral("Error: Cannot start survey. Hole name NORTH-1 already exists in "
                                                    "tool. Choose a different name or clear tool memory."));
        EXPECT_FALSE(QFile::exists(depthPath));
    }
    {
        SCOPED_TRACE("a short survey of that name in the tool, its data and prompt at once");
        boxes.Clear();
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--hole"), kHole},
                             clock);
        tool.Rewrite([](const QByteArray &reply) { return reply.startsWith('$') ? QByteArray("$%00@\r\n>") : reply; });
        WriteCalibrationFile(tool.state().calibration, nullptr);
        EXPECT_FALSE(Run(tool));
        EXPECT_TRUE(Messages().last().startsWith(QStringLiteral("Error: Cannot start survey. Hole name NORTH-1")));
        EXPECT_FALSE(QFile::exists(depthPath));
    }
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "depth file replaced" : "depth file kept");
        boxes.Clear();
        temp.write(kHole + QStringLiteral(".dth"), "earlier survey\r\n");
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
        WriteCalibrationFile(tool.state().calibration, nullptr);
        boxes.Answer(MessageButton::Ok);
        boxes.Answer(overwrite ? MessageButton::Yes : MessageButton::No);
        EXPECT_EQ(Run(tool), overwrite);
        EXPECT_EQ(BoxTexts().value(1), QStringLiteral("Confirm?: Depth file ") + depthPath
                                          + QStringLiteral(" already exists. May I overwrite the previous survey?\r"
                                                           "NOTE: All prior data will be lost!"));
        EXPECT_EQ(ReadAll(depthPath).startsWith(":SN QX800017\r\n"), overwrite);
        EXPECT_EQ(ReadAll(depthPath) == "earlier survey\r\n", !overwrite);
    }
}

// A data folder whose name is no UTF-8 (copied from another system): the
// earlier survey there is found by the bytes of its name, the question comes,
// and No keeps the file byte for byte.
TEST_F(StartSurveyFixture, AnExistingDepthFileInAFolderNamedInNoUtf8IsAskedAbout)
{
    const QByteArray folder = QFile::encodeName(temp.path()) + "/data_lat\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray depthBytes = folder + "/" + kHole.toUtf8() + ".dth";
    const QByteArray earlier = "earlier survey \xb0\r\n:SN QX800017\r\n";
    {
        std::FILE *out = std::fopen(depthBytes.constData(), "wb");
        ASSERT_TRUE(out);
        ASSERT_EQ(std::fwrite(earlier.constData(), 1, size_t(earlier.size()), out), size_t(earlier.size()));
        ASSERT_EQ(std::fclose(out), 0);
    }
    start.Setup.DataDirectory = platform::FileNameFromBytes(folder) + QLatin1Char('/');
    VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
    WriteCalibrationFile(tool.state().calibration, nullptr);
    boxes.Answer(MessageButton::Ok);
    boxes.Answer(MessageButton::No);
    EXPECT_FALSE(Run(tool));
    // The folder's byte that is no UTF-8 reads as its escape, as every name a person reads.
    EXPECT_EQ(BoxTexts().value(1), QStringLiteral("Confirm?: Depth file ") + platform::ShownFileName(platform::FileNameFromBytes(depthBytes))
                                       + QStringLiteral(" already exists. May I overwrite the previous survey?\r"
                                                        "NOTE: All prior data will be lost!"))
        << Lines(BoxTexts());
    QByteArray kept;
    if (std::FILE *in = std::fopen(depthBytes.constData(), "rb")) {
        char buffer[256];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            kept.append(buffer, qsizetype(n));
        std::fclose(in);
    }
    EXPECT_EQ(kept, earlier);
    EXPECT_FALSE(tool.state().surveyRunning);
    // Nothing else was left in the folder (no backup, no temporary file).
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << entry->d_name;
        ::closedir(dir);
    }
    EXPECT_EQ(names, QList<QByteArray>{kHole.toUtf8() + ".dth"});
    // A name that is no UTF-8 is beyond the temporary folder's own removal.
    for (const QByteArray &name : names)
        ::unlink((folder + "/" + name).constData());
    ::rmdir(folder.constData());
}

// ---- Calibration -------------------------------------------------------------

TEST_F(StartSurveyFixture, CalibrationOutcomes)
{
    enum class File { None, Same, Older, Newer, SameStampDifferent };
    enum class Active { Tool, File, Dummy, None };
    struct Case {
        const char *name;
        QStringList options;
        File file;
        std::vector<MessageButton> answers;
        bool starts;
        Active active;
        bool toolUpdated;   // the tool now holds the file's record
        bool fileWritten;   // the .calb file now holds the tool's record
        QStringList notices; // every box after the connect notice, up to the survey-running notice
        std::function<QByteArray(const QByteArray &)> rewrite = {};
        bool allowDummy = false;
        bool dummyFile = true;
    };
    const QString olderQ = QStringLiteral("Confirm?: The calibration found in the instrument is older than the one on "
                                          "file. Should I use the calibration from the file?");
    const QString updateQ = QStringLiteral("Confirm?: Should I update the calibration in the tool?");
    const QString newerQ = QStringLiteral("Confirm?: The calibration found on file is older than the one in the "
                                          "instrument. Should I use the calibration from the instrument?");
    const QString sameStampQ = QStringLiteral("Confirm?: The calibrations found on file and in the instrument are "
                                              "different, but they have the same time stamp. Should I use the "
                                              "calibration from the file?");
    const QString fromFile = QStringLiteral("Info: Using calibration from file.");
    const QString fromTool = QStringLiteral("Info: Using calibration from instrument.");
    const QString noFile = QStringLiteral("Info: Could not open calibration file ") + TempFilesPath
                           + QStringLiteral("QX800017.calb or ") + TempFilesPath + QStringLiteral("QX800017.cal");
    const QStringList none = {QStringLiteral("--calibration"), QStringLiteral("none")};
    auto shortDump = [](const QByteArray &reply) { return reply.startsWith("N\r\n") ? reply.left(6000) + ">" : reply; };
    auto badDump = [](const QByteArray &reply) {
        return reply.startsWith("N\r\n") ? QByteArray(reply).replace(100, 2, "zz") : reply;
    };
    const std::vector<Case> cases = {
        {"tool only", {}, File::None, {}, true, Active::Tool, false, true,
         {QStringLiteral("Info: No calibration file for this instrument found. Creating file from calibration stored "
                         "on tool.")}},
        {"file only", none, File::Same, {}, true, Active::File, true, false, {}},
        {"both equal", {}, File::Same, {}, true, Active::Tool, false, false, {}},
        {"tool older, file used and stored", {}, File::Older, {MessageButton::Yes, MessageButton::Ok, MessageButton::Yes},
         true, Active::File, true, false, {olderQ, fromFile, updateQ}},
        {"tool older, file used, tool kept", {}, File::Older, {MessageButton::Yes, MessageButton::Ok, MessageButton::No},
         true, Active::File, false, false, {olderQ, fromFile, updateQ}},
        {"tool older, tool used", {}, File::Older, {MessageButton::No}, true, Active::Tool, false, false,
         {olderQ, fromTool}},
        {"tool newer, file updated", {}, File::Newer, {MessageButton::Yes}, true, Active::Tool, false, true,
         {newerQ, QStringLiteral("Info: Using calibration from instrument and updating calibration on file.")}},
        {"tool newer, file used", {}, File::Newer, {MessageButton::No}, true, Active::File, false, false,
         {newerQ, fromFile}},
        {"same stamp, file used", {}, File::SameStampDifferent, {MessageButton::Yes}, true, Active::File, false, false,
         {sameStampQ, fromFile}},
        {"same stamp, tool used", {}, File::SameStampDifferent, {MessageButton::No}, true, Active::Tool, false, false,
         {sameStampQ, fromTool}},
        {"neither", none, File::None, {}, false, Active::None, false, false,
         {noFile, QStringLiteral("Error: Since there was no calibration found stored on the tool or on the computer, "
                                 "a survey cannot be performed.")}},
        {"dummy R4", none, File::None, {MessageButton::Ok, MessageButton::No, MessageButton::No}, true, Active::Dummy,
         false, false,
         {noFile, QStringLiteral("Confirm?: Cannot find calibration in tool. Will use dummy calibration. Is this an R7 "
                                 "tool?"),
          QStringLiteral("Confirm?: Is this an R6 tool?")},
         {}, true},
        {"dummy missing", none, File::None, {MessageButton::Ok, MessageButton::Yes}, false, Active::None, false, false,
         {noFile, QStringLiteral("Confirm?: Cannot find calibration in tool. Will use dummy calibration. Is this an R7 "
                                 "tool?"),
          QStringLiteral("Error: Could not find dummy calibration files QX1-00R4, QX1-00R6 or QX1-00R7.")},
         {}, true, false},
        // A dump that stays short leaves the tool's record unknown: the file is used, nothing is stored.
        {"short dump", {}, File::Older, {}, true, Active::File, false, false,
         {QStringLiteral("Error: Calibration from tool incomplete. Using calibration from file."),
          QStringLiteral("Info: The tool's calibration could not be read; it was left as it is.")},
         shortDump},
        // A malformed dump ends the start, and the operator is told why.
        {"malformed dump", {}, File::Same, {}, false, Active::None, false, false,
         {QStringLiteral("Error: Malformed calibration received from tool.")}, badDump},
        {"firmware without the dump", {QStringLiteral("--firmware"), QStringLiteral("3.6")}, File::Older, {}, true,
         Active::File, false, false, {}},
    };
    start.Setup.UseStopwatch = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        calibrations = TFieldCalibrations();
        for (const QString &name : QDir(temp.path()).entryList({QStringLiteral("*.calb"), QStringLiteral("*.dth")}))
            QFile::remove(temp.file(name));
        clock.now = kNow;
        start.Setup.AllowDummyCal = c.allowDummy;
        VirtualTimeTool designTool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
        const QByteArray designRecord = designTool.state().calibration;
        VirtualTimeTool tool(QStringList{QStringLiteral("--preset"), QStringLiteral("r8")} + c.options, clock);
        if (c.rewrite)
            tool.Rewrite(c.rewrite);
        const QByteArray toolBefore = tool.state().calibration;
        switch (c.file) {
        case File::None:
            break;
        case File::Same:
            WriteCalibrationFile(designRecord, nullptr);
            break;
        case File::Older: // the tool's record is older than the file's
            WriteCalibrationFile(designRecord, [](CALIBRATION_RECORD_TYPE &r) { r.TimeStamp += 86400; });
            break;
        case File::Newer:
            WriteCalibrationFile(designRecord, [](CALIBRATION_RECORD_TYPE &r) { r.TimeStamp -= 86400; });
            break;
        case File::SameStampDifferent:
            WriteCalibrationFile(designRecord, [](CALIBRATION_RECORD_TYPE &r) { r.MagScale *= 1.01; });
            break;
        }
        CALIBRATION_RECORD_TYPE dummy;
        ASSERT_TRUE(CalibrationFromBytes(designRecord, dummy));
        dummy.TimeStamp = 12345;
        if (c.dummyFile) {
            ASSERT_EQ(SaveCalibrationFile(TempFilesPath, DummyCalibrationR4(), dummy), CalibrationSave::Saved);
        }
        const QByteArray fileBefore = ReadAll(CalibrationFile());
        boxes.Answer(MessageButton::Ok); // "Connect gyro tool to communications cable"
        for (const MessageButton answer : c.answers)
            boxes.Answer(answer);

        EXPECT_EQ(Run(tool), c.starts) << BoxTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(boxes.PendingAnswers(), 0u);
        QStringList shown = Messages();
        shown.removeAll(QStringLiteral("Info: Connect gyro tool to communications cable"));
        shown.removeAll(QStringLiteral("Info: Survey is running. Tool may now be disconnected and put into hole."));
        EXPECT_EQ(Lines(shown), Lines(c.notices));

        switch (c.active) {
        case Active::Tool:
            EXPECT_EQ(calibrations.ActiveCalibration, &calibrations.ToolCalibration);
            break;
        case Active::File:
            EXPECT_EQ(calibrations.ActiveCalibration, &calibrations.DiskCalibration);
            EXPECT_EQ(ActiveBytes().mid(100), fileBefore.mid(100));
            break;
        case Active::Dummy:
            EXPECT_EQ(calibrations.ActiveCalibration, &calibrations.DiskCalibration);
            EXPECT_EQ(calibrations.DiskCalibration.TimeStamp, 12345u);
            break;
        case Active::None:
            break;
        }
        if (c.starts) {
            // The header carries the active record.
            const QByteArray dth = ReadAll(temp.file(kHole + QStringLiteral(".dth")));
            EXPECT_TRUE(dth.contains(depthfile::CalibrationLines(*calibrations.ActiveCalibration)));
        }
        // The tool holds the file's record only when it was to be updated.
        const QByteArray toolAfter = tool.state().calibration;
        if (c.toolUpdated) {
            EXPECT_EQ(toolAfter.mid(100), fileBefore.mid(100));
        } else {
            EXPECT_EQ(toolAfter, toolBefore);
        }
        const QByteArray fileAfter = ReadAll(CalibrationFile());
        if (c.fileWritten) {
            EXPECT_EQ(fileAfter.mid(100), designRecord.mid(100));
        } else {
            EXPECT_EQ(fileAfter, fileBefore);
        }
        EXPECT_EQ(tool.heard().contains("\x05N"), !c.options.contains(QStringLiteral("3.6")));
    }
    EXPECT_TRUE(ReadAll(LogFilePath).contains("Malformed calibration received from tool."));
}

// A calibration store sends the record and a closing "!", and awaits no
// answer of the tool, which keeps the record without a word.
TEST_F(StartSurveyFixture, ACalibrationStoreEndsWithAStopAndTheStartGoesOn)
{
    VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--calibration"),
                          QStringLiteral("none")},
                         clock);
    VirtualTimeTool designTool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
    WriteCalibrationFile(designTool.state().calibration, nullptr);
    const QByteArray fileRecord = ReadAll(CalibrationFile());
    start.Setup.UseStopwatch = false;
    baud = 38400;
    ASSERT_TRUE(Run(tool)) << Lines(BoxTexts());
    EXPECT_TRUE(tool.heard().contains("!\x16Y" + fileRecord + "!")) << tool.heard().toHex().left(40).constData();
    EXPECT_EQ(tool.state().calibration.mid(100), designTool.state().calibration.mid(100));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Storing calibration (takes about 50s)")));
    EXPECT_EQ(CurrentValue(SurveyValue::SurveyActive), QStringLiteral("1"));
}

// Over a worn line the calibration dump may arrive short. It is read once
// more; a dump that stays short leaves the tool's record unknown, not absent:
// the file serves the survey, nothing is stored into the tool, and the
// operator is told. A second read that arrives whole goes on as any whole
// dump does. The toolsim command holds the tool, a relay drops bytes of the
// replies, and the tool's record is read back over the line afterwards.
TEST_F(StartSurveyFixture, ACalibrationDumpCutShortByTheLineNeverOverwritesTheTool)
{
    struct Case {
        const char *name;
        QStringList faults; // the relay's
        bool toolWithout;   // the tool holds no calibration
        int fileDays;       // the file's time stamp against the tool's record
        std::vector<MessageButton> answers;
        QStringList notices; // every box after the connect notice, up to the survey-running notice
        bool fileActive;     // the survey's calibration is the file's, else the tool's
        bool toolStored;     // the tool now holds the file's record
    };
    // 400 bytes of the reply to the first, or the second, "N" never arrive.
    const QString firstShort = QStringLiteral("drop:400@N#1+1000");
    const QString secondShort = QStringLiteral("drop:400@N#2+1000");
    const QString incomplete = QStringLiteral("Error: Calibration from tool incomplete. Using calibration from file.");
    const QString leftAsItIs = QStringLiteral("Info: The tool's calibration could not be read; it was left as it is.");
    const QString olderQ = QStringLiteral("Confirm?: The calibration found in the instrument is older than the one on "
                                          "file. Should I use the calibration from the file?");
    const QString newerQ = QStringLiteral("Confirm?: The calibration found on file is older than the one in the "
                                          "instrument. Should I use the calibration from the instrument?");
    const std::vector<Case> cases = {
        {"short twice, an older file", {firstShort, secondShort}, false, -1, {}, {incomplete, leftAsItIs}, true,
         false},
        {"short twice, a tool without calibration", {firstShort, secondShort}, true, 0, {}, {incomplete, leftAsItIs},
         true, false},
        {"short once, a newer file used and stored", {firstShort}, false, 1,
         {MessageButton::Yes, MessageButton::Ok, MessageButton::Yes},
         {olderQ, QStringLiteral("Info: Using calibration from file."),
          QStringLiteral("Confirm?: Should I update the calibration in the tool?")},
         true, true},
        {"short once, an older file, the tool's used", {firstShort}, false, -1, {MessageButton::Yes},
         {newerQ, QStringLiteral("Info: Using calibration from instrument and updating calibration on file.")}, false,
         false},
        {"whole, a tool without calibration", {}, true, 0, {}, {}, true, true},
    };
    start.Setup.UseStopwatch = false;
    baud = 38400;
    const QByteArray designRecord = VirtualTimeTool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock)
                                        .state()
                                        .calibration;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        calibrations = TFieldCalibrations();
        clock.now = kNow;
        for (const QString &name : QDir(temp.path()).entryList({QStringLiteral("*.calb"), QStringLiteral("*.dth")}))
            QFile::remove(temp.file(name));
        CALIBRATION_RECORD_TYPE fileRecord;
        ASSERT_TRUE(CalibrationFromBytes(designRecord, fileRecord));
        fileRecord.TimeStamp += uint32_t(c.fileDays * 86400);
        ASSERT_EQ(SaveCalibrationFile(TempFilesPath, kSerial, fileRecord), CalibrationSave::Saved);
        const QByteArray fileBefore = ReadAll(CalibrationFile());

        QStringList toolOptions{QStringLiteral("--preset"), QStringLiteral("r8")};
        if (c.toolWithout)
            toolOptions << QStringLiteral("--calibration") << QStringLiteral("none");
        const QByteArray toolBefore = c.toolWithout ? QByteArray(3280, '\xFF') : designRecord;
        testing_support::SimulatedTool tool(toolOptions);
        ASSERT_FALSE(tool.Path().isEmpty());
        testing_support::SimulatedTool relay(testing_support::RelayOptions(tool, c.faults), QStringLiteral("relay"));
        ASSERT_FALSE(relay.Path().isEmpty());
        boxes.Answer(MessageButton::Ok); // "Connect gyro tool to communications cable"
        for (const MessageButton answer : c.answers)
            boxes.Answer(answer);

        EXPECT_TRUE(RunOn(relay.Path())) << Lines(BoxTexts());
        EXPECT_EQ(boxes.PendingAnswers(), 0u);
        QStringList shown = Messages();
        shown.removeAll(QStringLiteral("Info: Connect gyro tool to communications cable"));
        shown.removeAll(QStringLiteral("Info: Survey is running. Tool may now be disconnected and put into hole."));
        EXPECT_EQ(Lines(shown), Lines(c.notices));
        if (c.fileActive) {
            EXPECT_EQ(calibrations.ActiveCalibration, &calibrations.DiskCalibration);
            EXPECT_EQ(ActiveBytes().mid(100), fileBefore.mid(100));
        } else {
            EXPECT_EQ(calibrations.ActiveCalibration, &calibrations.ToolCalibration);
            EXPECT_EQ(ActiveBytes().mid(100), designRecord.mid(100));
        }
        const QByteArray dth = ReadAll(temp.file(kHole + QStringLiteral(".dth")));
        ASSERT_NE(calibrations.ActiveCalibration, nullptr);
        EXPECT_TRUE(dth.contains(depthfile::CalibrationLines(*calibrations.ActiveCalibration)));

        // The tool's record as the tool sends it now: its survey stopped, then "N".
        testing_support::RawClient line(relay.Path().toLocal8Bit());
        ASSERT_TRUE(line.IsOpen());
        line.SetSpeed(B38400);
        line.Send("!");
        EXPECT_EQ(line.ReadUntil('>'), ">");
        line.Send("N");
        const QByteArray expected = c.toolStored ? RecordBytes(calibrations.DiskCalibration) : toolBefore;
        EXPECT_EQ(line.ReadUntil('>'), toolsim::CalibrationDumpReply(expected));
        if (c.toolStored) {
            EXPECT_EQ(expected.mid(100), fileBefore.mid(100));
        }
    }
}

// A dump of full length that the line garbled on the way (bytes changed,
// doubled or lost in its body, its check line there but unreadable) does not
// pass its check: it is read again, and when the second reply is garbled too
// the start ends, and the operator sees why in a box, not only the log.
// Nothing is written, and the tool keeps its own record. The toolsim command
// holds the tool, a relay garbles the replies to "N".
TEST_F(StartSurveyFixture, AGarbledCalibrationDumpEndsTheStartWithABox)
{
    start.Setup.UseStopwatch = false;
    baud = 38400;
    const QByteArray designRecord = VirtualTimeTool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock)
                                        .state()
                                        .calibration;
    // Where the check line stands in the tool's reply: ':' s1 s2 after the body's last CR LF.
    const qsizetype colon = toolsim::CalibrationDumpReply(designRecord).indexOf(':');
    ASSERT_GT(colon, 6590);
    const struct {
        const char *name;
        const char *kind; // the relay's fault, at byte `at` of the reply to "N", into the byte `into`
        qsizetype at;
        const char *into;
    } cases[] = {
        {"bytes changed", "change:4", 1000, ""},
        {"bytes doubled", "double:2", 1000, ""},
        {"one byte lost", "drop:1", 1000, ""},
        // The check line there, but it reads as none.
        {"the check line's line end and ':' changed", "change:3", colon - 2, "=~"},
        {"the check line's first digit garbled", "change", colon + 1, "=0x93"},
        {"the check line's fifth digit garbled", "change", colon + 5, "=G"},
    };
    // The fault in the reply to the `read`-th "N".
    const auto fault = [](const auto &c, int read) {
        return QStringLiteral("%1@N#%2+%3%4").arg(QLatin1String(c.kind)).arg(read).arg(c.at).arg(QLatin1String(c.into));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        statuses.clear();
        calibrations = TFieldCalibrations();
        clock.now = kNow;
        QFile::remove(temp.file(kHole + QStringLiteral(".dth")));
        QFile::remove(LogFilePath);
        WriteCalibrationFile(designRecord, nullptr);
        const QByteArray fileBefore = ReadAll(CalibrationFile());
        testing_support::SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r8")});
        ASSERT_FALSE(tool.Path().isEmpty());
        testing_support::SimulatedTool relay(testing_support::RelayOptions(tool, {fault(c, 1), fault(c, 2)}),
                                             QStringLiteral("relay"));
        ASSERT_FALSE(relay.Path().isEmpty());
        boxes.Answer(MessageButton::Ok); // "Connect gyro tool to communications cable"

        EXPECT_FALSE(RunOn(relay.Path()));
        EXPECT_EQ(Lines(Messages()), Lines({QStringLiteral("Info: Connect gyro tool to communications cable"),
                                            QStringLiteral("Error: Malformed calibration received from tool.")}));
        ASSERT_FALSE(statuses.isEmpty());
        EXPECT_EQ(statuses.last(), QString()); // the abort path cleared the status line
        EXPECT_FALSE(QFileInfo::exists(temp.file(kHole + QStringLiteral(".dth"))));
        EXPECT_EQ(ReadAll(CalibrationFile()), fileBefore);
        EXPECT_FALSE(link.PortOpen);

        // The tool's record as the tool sends it now, over a line that no longer garbles it.
        testing_support::RawClient line(relay.Path().toLocal8Bit());
        ASSERT_TRUE(line.IsOpen());
        line.SetSpeed(B38400);
        line.Send("N");
        EXPECT_EQ(line.ReadUntil('>'), toolsim::CalibrationDumpReply(designRecord));
        const QByteArray log = ReadAll(LogFilePath);
        EXPECT_EQ(log.count("Calibration from tool malformed. Reading it again."), 1);
        EXPECT_TRUE(log.contains("Malformed calibration received from tool."));
        EXPECT_TRUE(log.contains("* Start abort"));
    }
}

// A dump the line garbled once (one byte lost, a check line that does not
// read, a hex digit turned into a letter of the other case) is read again,
// and the second, whole, goes on as any whole dump does: the tool's record
// is the survey's. The toolsim command holds the tool, a relay garbles the
// reply to the first "N".
TEST_F(StartSurveyFixture, ACalibrationDumpGarbledOnceIsReadAgain)
{
    start.Setup.UseStopwatch = false;
    baud = 38400;
    const QByteArray designRecord = VirtualTimeTool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock)
                                        .state()
                                        .calibration;
    const QByteArray reply = toolsim::CalibrationDumpReply(designRecord);
    const qsizetype colon = reply.indexOf(':');
    qsizetype digit = 3000; // a digit of the body, turned into a lower-case letter
    while (reply[digit] < '0' || reply[digit] > '9')
        ++digit;
    ASSERT_TRUE(reply.left(digit).contains('A') || reply.left(digit).contains('F')); // the tool's case is upper
    const struct {
        const char *name;
        QString fault; // the relay's, in the reply to the first "N"
    } cases[] = {
        {"one byte lost", QStringLiteral("drop:1@N#1+1000")},
        {"the check line's line end and ':' changed", QStringLiteral("change:3@N#1+%1=~").arg(colon - 2)},
        {"a digit turned into a lower-case letter", QStringLiteral("change@N#1+%1=c").arg(digit)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        calibrations = TFieldCalibrations();
        clock.now = kNow;
        QFile::remove(temp.file(kHole + QStringLiteral(".dth")));
        QFile::remove(LogFilePath);
        WriteCalibrationFile(designRecord, nullptr);
        testing_support::SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r8")});
        ASSERT_FALSE(tool.Path().isEmpty());
        testing_support::SimulatedTool relay(testing_support::RelayOptions(tool, {c.fault}), QStringLiteral("relay"));
        ASSERT_FALSE(relay.Path().isEmpty());
        boxes.Answer(MessageButton::Ok); // "Connect gyro tool to communications cable"

        EXPECT_TRUE(RunOn(relay.Path())) << Lines(BoxTexts());
        EXPECT_EQ(Lines(Messages()),
                  Lines({QStringLiteral("Info: Connect gyro tool to communications cable"),
                         QStringLiteral("Info: Survey is running. Tool may now be disconnected and put into hole.")}));
        // The tool's record, read whole the second time, is the survey's.
        EXPECT_EQ(calibrations.ActiveCalibration, &calibrations.ToolCalibration);
        EXPECT_EQ(ActiveBytes(), designRecord);
        const QByteArray log = ReadAll(LogFilePath);
        EXPECT_EQ(log.count("Calibration from tool malformed. Reading it again."), 1);
        EXPECT_FALSE(log.contains("Malformed calibration received from tool."));
        EXPECT_EQ(CurrentValue(SurveyValue::SurveyActive), QStringLiteral("1"));
    }
}

// An exception inside a check or a calibration step is reported and the start
// goes on with the next step; what the interrupted step had not done stays undone.
TEST_F(StartSurveyFixture, AnExceptionInACheckOrACalibrationStepIsReportedAndTheStartGoesOn)
{
    struct Case {
        const char *name;
        QString threshold;     // the setup's low memory threshold
        QString throwAtStatus; // the window's status hook fails at this text
        bool memoryWritten;    // the memory values reached "CurrentSurvey"
        bool toolStored;       // the file's record was sent to the tool
        bool toolLeft;         // the operator was told the tool's record was left as it is
    };
    const Case cases[] = {
        {"empty threshold", QString(), QString(), false, false, false},
        {"battery check", QStringLiteral("1"), QStringLiteral("Check battery"), false, false, false},
        // The dump was not read: what the tool holds is unknown, and nothing is stored over it.
        {"tool calibration", QStringLiteral("1"), QStringLiteral("Downloading calibration (about 12 sec)"), true, false,
         true},
    };
    start.Setup.UseStopwatch = false;
    baud = 38400;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        clock.now = kNow;
        QFile::remove(temp.file(kHole + QStringLiteral(".dth")));
        VirtualTimeTool tool({QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
        WriteCalibrationFile(tool.state().calibration, nullptr);
        start.Setup.LowMemoryWarningThreshold = c.threshold;
        const QString throwAt = c.throwAtStatus;
        start.Hooks.SetStatus = [this, throwAt](const QString &text, bool) {
            statuses << text;
            if (!throwAt.isEmpty() && text == throwAt)
                throw std::runtime_error("status line broken");
        };
        boxes.Answer(MessageButton::Ok); // "Connect gyro tool to communications cable"
        boxes.Answer(MessageButton::Ok); // the exception report
        ASSERT_TRUE(Run(tool)) << Lines(BoxTexts());
        int reports = 0;
        for (const platform::MessageRequest &box : boxes.Shown())
            reports += box.caption == QStringLiteral("Program Error in TCorvellMainForm");
        EXPECT_EQ(reports, 1) << Lines(BoxTexts());
        EXPECT_EQ(CurrentValue(SurveyValue::MemPageMax) != QStringLiteral("<none>"), c.memoryWritten);
        EXPECT_EQ(tool.heard().contains("\x16Y"), c.toolStored);
        EXPECT_EQ(Messages().contains(
                      QStringLiteral("Info: The tool's calibration could not be read; it was left as it is.")),
                  c.toolLeft)
            << Lines(BoxTexts());
        EXPECT_TRUE(tool.state().surveyRunning);
        EXPECT_EQ(CurrentValue(SurveyValue::SurveyActive), QStringLiteral("1"));
    }
}

// ---- Pieces ------------------------------------------------------------------

TEST(StartPieces, BatteryReplies)
{
    const struct {
        const char *reply;
        double volts;
    } cases[] = {
        {"\r\n12.00V\r\n>", 12.0}, {"B\n7.2V>", 7.2}, {"B 7.2V>", 0.0}, {"\r\n12.00\r\n>", 0.0}, {"V>", 0.0},
        {"\r\nx V", 0.0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BatteryVoltageFromReply(c.reply), c.volts) << c.reply;
}

TEST(StartPieces, MemoryReplies)
{
    const TToolMemory m = MemoryFromReply("M 10/1000/210\r\n>");
    EXPECT_EQ(m.Used, 16u);
    EXPECT_EQ(m.Max, 4096u);
    EXPECT_EQ(m.PageSize, 528u);
    EXPECT_EQ(m.Marked, QStringLiteral("M 10/1000/210\r\n>"));
    const TToolMemory partial = MemoryFromReply("xM 10/zz\r\n>");
    EXPECT_EQ(partial.Used, 16u);
    EXPECT_EQ(partial.Max, 0u);
    EXPECT_EQ(MemoryFromReply("\r\n>").Marked, QString());
    EXPECT_EQ(MemoryFromReply("M").Max, 0u);
    const TToolMemory old = OldMemoryFromReply("D: 0010\r\n>");
    EXPECT_TRUE(old.UsedRead);
    EXPECT_EQ(old.Used, 16u);
    EXPECT_EQ(old.Max, 4096u);
    EXPECT_EQ(old.PageSize, 528u);
    EXPECT_FALSE(OldMemoryFromReply("\r\n>").UsedRead);
    EXPECT_FALSE(OldMemoryFromReply("D:").UsedRead);

    // The tool writes a reply's hex letters in one case: a figure with a
    // letter of the other case is a digit changed on the line, not read.
    const TToolMemory lower = MemoryFromReply("M 1a/ff00/210\r\n>");
    EXPECT_EQ(lower.Max, 0xFF00u);
    const TToolMemory mixed = MemoryFromReply("M 1A/ff00/210\r\n>");
    EXPECT_EQ(mixed.Used, 0x1Au);
    EXPECT_EQ(mixed.Max, 0u);
    EXPECT_EQ(mixed.PageSize, 0u);
    EXPECT_EQ(MemoryFromReply("M 1A/FF00/2a0\r\n>").PageSize, 0u);
    EXPECT_EQ(OldMemoryFromReply("D: 0aBC\r\n>").UsedRead, false);
    EXPECT_EQ(OldMemoryFromReply("D: 0abc\r\n>").Used, 0xABCu);
}

TEST(StartPieces, ClockTextAndFirstShot)
{
    EXPECT_EQ(ToolClockText(1772694488), "26/03/05 07:08:09"); // 07:08:08 UTC, one second ahead
    EXPECT_EQ(FirstShotTimeAfter(1772694485, false), 1772694495u); // seconds mod 5 = 0: 10 s on
    EXPECT_EQ(FirstShotTimeAfter(1772694485, true), 1772694500u);
    EXPECT_EQ(FirstShotTimeAfter(1772694489, false), 1772694495u); // mod 5 = 4: 6 s on
    EXPECT_EQ(FirstShotTimeAfter(1772694489, true), 1772694500u);
}

TEST(StartPieces, CalibrationDumpTimeOutFitsAWholeDump)
{
    constexpr int64_t kDumpCharacters = 8190;
    for (const int32_t baud : {1200, 9600, 38400}) {
        const int64_t onTheLineMs = kDumpCharacters * 10 * 1000 / baud;
        EXPECT_GT(CalibrationDumpTimeoutMs(baud, 20000), onTheLineMs) << baud;
        EXPECT_GE(CalibrationDumpTimeoutMs(baud, 20000), 20000) << baud;
    }
}

} // namespace
