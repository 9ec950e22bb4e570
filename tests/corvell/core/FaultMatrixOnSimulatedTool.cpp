// Every exchange of the toolface measurement, the tool upkeep actions, the
// survey start and the stop and download, each struck in turn by every line
// fault of the simulated tool (toolsim/tool/LineFault.h): the answer never
// sent from then on, garbled, cut in half, its command byte lost, stalled
// past the wait, the line gone. Whatever happens, the action returns (no
// crash, no wait past its time-out), and it reports success only when the
// tool and the files show the action really done; otherwise an error box
// says what failed. A clean run first counts the action's exchanges.
#include "StartSurveyFixture.h"
#include "ToolStream.h"
#include "UpkeepFixture.h"

#include <QFile>
#include <cstdio>
#include <memory>

namespace {

using toolsim::LineFault;
using toolsim::LineFaultKind;
using upkeep_test::MessageButton;
using testing_support::ReadAll;

// One action in the matrix.
struct MatrixAction {
    // RunMatrix calls Reset before each Tool, so every run, clean or struck, begins from the same
    // program state on a tool it alone uses; a fault set on one tool cannot reach the next run.
    std::function<std::unique_ptr<testing_support::VirtualTimeTool>()> Tool; // fresh, connected
    std::function<void()> Reset;                                            // fresh program state
    std::function<bool(testing_support::VirtualTimeTool &)> Run;            // true: success reported
    std::function<bool(testing_support::VirtualTimeTool &)> Done;           // the tool and files agree
    std::function<bool()> FailureTold;                                      // an error box was shown
    std::function<std::string()> Boxes;                                     // what was shown, for a failure
};

// Counts the action's exchanges in a clean run, then strikes each with `kind`.
void RunMatrix(const char *name, const MatrixAction &action, LineFaultKind kind)
{
    // The clean run is reset too, so leftovers from an earlier test cannot make its Done true or
    // shift its exchange count.
    action.Reset();
    int exchanges = 0;
    {
        // The braces end the clean tool's life before the struck runs begin, so only one tool is
        // ever connected.
        std::unique_ptr<testing_support::VirtualTimeTool> tool = action.Tool();
        ASSERT_TRUE(action.Run(*tool)) << "the clean run\n" << action.Boxes();
        ASSERT_TRUE(action.Done(*tool)) << "the clean run";
        // The clean run's exchange count sets how many struck runs follow; with 5 exchanges, the
        // loop below strikes exchange 1, then 2, up to 5, each on a fresh tool.
        exchanges = tool->Exchanges();
    }
    // A zero count would leave the loop empty and let the matrix pass having struck nothing.
    ASSERT_GT(exchanges, 0);
    for (int exchange = 1; exchange <= exchanges; ++exchange) {
        // Every failure in this pass is labelled with the kind and the struck exchange, as in
        // "<kind>@3", so a report names the exact case.
        SCOPED_TRACE(toolsim::LineFaultName(kind).toStdString() + "@" + std::to_string(exchange));
        action.Reset();
        std::unique_ptr<testing_support::VirtualTimeTool> tool = action.Tool();
        // Exchanges are counted from 1, matching the loop, so exchange 1 is the action's first
        // answer.
        tool->Fault(LineFault{kind, exchange});
        const bool success = action.Run(*tool);
        // A run that stops before the struck exchange never meets the fault and proves nothing;
        // the message gives how far it got and the bytes the tool heard.
        EXPECT_TRUE(tool->Struck()) << "the run made " << tool->Exchanges() << " of the clean run's " << exchanges
                                    << " exchanges; it sent: " << tool->heard().toHex(' ').toStdString();
        // Either outcome may pass: a reported success must be real, and a failure must have been
        // told.
        if (success)
            EXPECT_TRUE(action.Done(*tool)) << "success reported but not done\n" << action.Boxes();
        else
            EXPECT_TRUE(action.FailureTold()) << "a failure nobody was told of\n" << action.Boxes();
    }
    // One summary line per matrix shows how many struck runs the kind got.
    std::printf("[ matrix   ] %s: %d exchanges x %s\n", name, exchanges,
                toolsim::LineFaultName(kind).toStdString().c_str());
}

// Names each instantiation after its fault kind, so a test's name shows which fault it ran.
std::string KindName(const ::testing::TestParamInfo<LineFaultKind> &info)
{
    return toolsim::LineFaultName(info.param).toStdString();
}

// ---- toolface, upkeep, stop and download -------------------------------------

class UpkeepMatrix : public upkeep_test::UpkeepFixture, public ::testing::WithParamInterface<LineFaultKind> {
protected:
    // Each tool runs on the fixture's clock and is connected before the action sees it.
    std::unique_ptr<testing_support::VirtualTimeTool> NewTool(const QStringList &options)
    {
        auto tool = std::make_unique<testing_support::VirtualTimeTool>(options, clock);
        Connect(*tool);
        return tool;
    }
    // Removing the log, raw and survey files makes each Done check see only this run's output, not
    // a file left by an earlier success.
    void ResetCommon()
    {
        if (link.PortOpen) // the erase leaves it open
            link.CloseComm();
        boxes.Clear();
        statuses.clear();
        for (const QString &ending : {QStringLiteral("_log.txt"), QStringLiteral("_raw.txt"), QStringLiteral(".sry")})
            for (const QString &file : Files(ending))
                QFile::remove(temp.file(file));
    }
    // Matching by prefix lets the rest of the info text vary while the box still counts as the
    // success notice.
    bool InfoShown(const QString &start) const
    {
        for (const QString &text : BoxTexts())
            if (text.startsWith(QStringLiteral("Info: ") + start))
                return true;
        return false;
    }
    // The reset, failure and box-text callbacks are the same for every upkeep action; only run,
    // done, the tool's options and the seeding differ.
    MatrixAction Action(std::function<bool(testing_support::VirtualTimeTool &)> run,
                        std::function<bool(testing_support::VirtualTimeTool &)> done, const QStringList &options = {},
                        std::function<void(testing_support::VirtualTimeTool &)> prepare = {})
    {
        // prepare runs after the tool is connected, seeding its state (surveys, event log) for
        // this run only.
        return {[this, options, prepare] {
                    auto tool = NewTool(options);
                    if (prepare)
                        prepare(*tool);
                    return tool;
                },
                [this] { ResetCommon(); }, std::move(run), std::move(done), [this] { return ErrorShown(); },
                [this] { return upkeep_test::Lines(BoxTexts()); }};
    }
    // The header and the first three records of a survey, as the tool sends them after its '$'.
    static toolsim::StoredSurvey SmallSurvey()
    {
        // The scan below finds the end of the fourth line; end is one past that newline, so mid(1,
        // end - 1) keeps bytes 1 up to and including it, dropping the first byte, and '>' is
        // appended after.
        const QByteArray stream = ToolSurveyStream(QStringLiteral("r4"));
        qsizetype end = 0;
        for (int line = 0; line < 4; ++line)
            end = stream.indexOf('\n', end) + 1;
        return {upkeep_test::kHole.toUtf8(), stream.mid(1, end - 1) + '>', 2};
    }
};

TEST_P(UpkeepMatrix, ToolfaceMeasurement)
{
    const QStringList options{QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--wireline-toolface"),
                              QStringLiteral("25")};
    double measured = 0;
    {
        // The probe tool only supplies a calibration to write to disk; it is gone before the
        // matrix builds its own tools.
        testing_support::VirtualTimeTool probe(options, clock);
        WriteCalibrationFile(probe.state().calibration);
    }
    // -99 is returned when the key is absent, so a run that stored nothing cannot equal the
    // measured value.
    const auto stored = [this] {
        return surveyIni.ReadFloat(QStringLiteral("StickySurvey"), QStringLiteral("ToolfaceOffsetPri_QX800017"), -99);
    };
    MatrixAction action = Action(
        [this, &measured, stored](testing_support::VirtualTimeTool &) {
            // Erasing the section first means a value left by an earlier run cannot satisfy Done.
            surveyIni.EraseSection(QStringLiteral("StickySurvey"));
            // bToolfaceRecord gives false on success here, hence the negation.
            const bool ok = !bToolfaceRecord(measurement, 0, 0.0);
            // The first successful run, the clean one, fixes the value every later success must
            // store again.
            if (ok && measured == 0)
                measured = stored();
            return ok;
        },
        [&measured, stored](testing_support::VirtualTimeTool &tool) {
            // Done also needs the tool out of wireline mode, so a run that stored the value but
            // left the tool in that mode is not done.
            return stored() == measured && !tool.state().wirelineMode;
        },
        options);
    RunMatrix("toolface measurement", action, GetParam());
}

TEST_P(UpkeepMatrix, ClearMemory)
{
    MatrixAction action = Action(
        [this](testing_support::VirtualTimeTool &) {
            // The confirmation box is scripted to Yes, so the clear goes ahead without a person.
            boxes.Answer(MessageButton::Yes);
            ActionClearMemoryExecute(upkeep);
            return InfoShown(QStringLiteral("Tool memory cleared."));
        },
        [](testing_support::VirtualTimeTool &tool) { return tool.state().surveys.isEmpty(); }, {},
        [](testing_support::VirtualTimeTool &tool) { tool.state().surveys = {SmallSurvey()}; });
    RunMatrix("clear memory", action, GetParam());
}

TEST_P(UpkeepMatrix, EraseCalibration)
{
    MatrixAction action = Action(
        [this](testing_support::VirtualTimeTool &) {
            boxes.Answer(MessageButton::Yes);
            ToolsEraseCalClick(upkeep);
            return !ErrorShown(); // the erase tells only its failures
        },
        [](testing_support::VirtualTimeTool &tool) { return tool.state().calibration == QByteArray(3280, '\xFF'); },
        {QStringLiteral("--preset"), QStringLiteral("r8")});
    // Without the r8 preset this tool's calibration would not be the one the erase is checked
    // against.
    RunMatrix("erase calibration", action, GetParam());
}

TEST_P(UpkeepMatrix, EventLogDownload)
{
    MatrixAction action = Action(
        [this](testing_support::VirtualTimeTool &) {
            ActionDownloadLogExecute(upkeep);
            return InfoShown(QStringLiteral("Event log collected."));
        },
        [this](testing_support::VirtualTimeTool &tool) {
            // The expected file is each event-log line followed by CRLF, then '>'; with the single
            // seeded line that is the line, "\r\n", and ">".
            QByteArray log;
            for (const QByteArray &line : tool.state().eventLog)
                log += line + "\r\n";
            return ReadAll(upkeep.LastFile) == log + '>';
        },
        {}, [](testing_support::VirtualTimeTool &tool) { tool.state().eventLog = {"26/03/01 10:00:00 Power on"}; });
    RunMatrix("event log download", action, GetParam());
}

TEST_P(UpkeepMatrix, RawDataDownload)
{
    MatrixAction action = Action(
        [this](testing_support::VirtualTimeTool &) {
            ActionDownloadRawDataExecute(upkeep);
            return InfoShown(QStringLiteral("Raw data download complete."));
        },
        [this](testing_support::VirtualTimeTool &tool) {
            // The raw file must hold the extended-memory pages, a '#', the survey memory and a
            // closing '>', in that order.
            return ReadAll(upkeep.LastFile)
                == toolsim::ProtocolModel::PagesDump(tool.state().extendedMemory, tool.state().memPageSize) + '#'
                       + tool.model().SurveyMemoryDump() + '>';
        },
        {QStringLiteral("--extended-memory"), QStringLiteral("1")},
        [](testing_support::VirtualTimeTool &tool) { tool.state().surveys = {SmallSurvey()}; });
    RunMatrix("raw data download", action, GetParam());
}

TEST_P(UpkeepMatrix, StopAndDownload)
{
    // The downloaded survey lands in a file named after the hole with the .sry ending, which
    // ResetCommon removes between runs.
    const QString file = temp.file(upkeep_test::kHole + QStringLiteral(".sry"));
    MatrixAction action = Action(
        [this, file](testing_support::VirtualTimeTool &) {
            // The download is told a survey is running before vDownload is called.
            download.SurveyRunning = true;
            vDownload(download, false);
            return InfoShown(QStringLiteral("Data collected."));
        },
        [file](testing_support::VirtualTimeTool &tool) {
            // SmallSurvey's data lacks the leading '$', so the file must be '$' plus that data,
            // and the tool must have stopped surveying.
            return ReadAll(file) == '$' + tool.state().surveys.first().data && !tool.state().surveyRunning;
        },
        {}, [](testing_support::VirtualTimeTool &tool) { tool.state().surveys = {SmallSurvey()}; });
    RunMatrix("stop and download", action, GetParam());
}

// Every fault kind gets its own instance of each upkeep test above.
INSTANTIATE_TEST_SUITE_P(Faults, UpkeepMatrix, ::testing::ValuesIn(toolsim::kAllLineFaults), KindName);

// ---- survey start -------------------------------------------------------------

class StartMatrix : public start_test::StartSurveyFixture, public ::testing::WithParamInterface<LineFaultKind> {};

// The stopwatch is turned off for the start.
TEST_P(StartMatrix, StartSurvey)
{
    start.Setup.UseStopwatch = false;
    const QString depthFile = temp.file(start_test::kHole + QStringLiteral(".dth"));
    MatrixAction action{
        [this] {
            auto tool = std::make_unique<testing_support::VirtualTimeTool>(
                QStringList{QStringLiteral("--preset"), QStringLiteral("r8")}, clock);
            // The calibration file on disk is written from the new tool's own calibration on every
            // run.
            WriteCalibrationFile(tool->state().calibration, nullptr);
            return tool;
        },
        [this, depthFile] {
            // Each run clears boxes, the survey section, the depth file, the shot clock and the
            // view, and winds the clock back to kNow, so all starts begin at the same time.
            boxes.Clear();
            surveyIni.EraseSection(CurrentSurveySection());
            QFile::remove(depthFile);
            survey = TShotClockState();
            start.View = TStartView();
            start.ToolMayBeRunning = false;
            clock.now = start_test::kNow;
        },
        [this](testing_support::VirtualTimeTool &tool) { return Run(tool); },
        [this](testing_support::VirtualTimeTool &tool) {
            // A start is done only when the tool runs under this hole's name and the program has
            // marked its survey active.
            return tool.state().surveyRunning && tool.state().runningName == start_test::kHole.toUtf8()
                && CurrentValue(SurveyValue::SurveyActive) == QStringLiteral("1");
        },
        [this] {
            // Any box captioned "Error" counts as the failure being told; info boxes do not.
            for (const platform::MessageRequest &box : boxes.Shown())
                if (box.caption == QStringLiteral("Error"))
                    return true;
            return false;
        },
        [this] { return start_test::Lines(BoxTexts()); }};
    RunMatrix("survey start", action, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Faults, StartMatrix, ::testing::ValuesIn(toolsim::kAllLineFaults), KindName);

} // namespace
