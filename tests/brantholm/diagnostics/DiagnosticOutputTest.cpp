// End to end: generated surveys are read and processed with the diagnostic
// switches on, and the debug, breakout and semi-processed files beside the
// survey are checked for their names, their line counts per station, block
// and packet, and their key lines.
#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/hole/Holeprocessreader.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/Dialogs.h"
#include "lib/common/NQ5Proc.h"
#include "support/FileSizeLimit.h"
#include "support/GeneratedSurvey.h"
#include "support/OwnFiles.h"
#include "support/ProcessingHarness.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#ifdef TOOLSIM_PATH

namespace {

using testing_support::GenerateSurvey;
using testing_support::ProcessingEnvironment;
using testing_support::ReadAll;

// Keeps every text the processing sends to the result memo, so tests can set the debug window's
// dumps against the debug file.
class MemoHooks : public THeadlessProcessingHooks {
public:
    using THeadlessProcessingHooks::THeadlessProcessingHooks;
    void AddResultMemo(const QString &text) override { Memo.append(text); }
    QStringList Memo;
};

// One generated survey, opened and processed with chosen switches.
struct SurveyRun : testing_support::SurveyContainers {
    // Holds the temporary folder and a log of the message boxes shown during the run.
    ProcessingEnvironment Env;
    QString Folder;
    QString DepthFile;
    // Handed to the hooks in Open; FileOutputEnabled and OutputFileNumber here decide whether the
    // files are written and how they are named.
    TDiagnosticOptions Options;
    // Both are built in Open, so switches and options must be set before it is called.
    std::unique_ptr<MemoHooks> Hooks;
    std::unique_ptr<TSurveyReader> Reader;
    // Copied to the reader's QuietMode; the failure tests set it false to see the message boxes.
    bool Quiet = true;

    explicit SurveyRun(const char *preset)
    {
        Folder = Env.Dir.file(QStringLiteral("gen"));
        // GenerateSurvey yields the depth file's path; each test asserts it is not empty before
        // going on.
        DepthFile = GenerateSurvey(QString::fromLatin1(preset), Folder);
        Switches.CheckInsertZeroDepthShot = false;
    }
    // A survey from a design of the generator's own text format.
    explicit SurveyRun(const QByteArray &design)
    {
        Folder = Env.Dir.file(QStringLiteral("gen"));
        QDir().mkpath(Folder);
        const QString designFile = Env.Dir.file(QStringLiteral("design.txt"));
        QFile file(designFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(design);
        file.close();
        // DepthFile is set only when the generator exits with 0, so a failed generation leaves it
        // empty and the test's first assertion stops there.
        if (QProcess::execute(QStringLiteral(TOOLSIM_PATH),
                              {QStringLiteral("gen"), QStringLiteral("--design"), designFile, QStringLiteral("--out"),
                               Folder}) == 0)
            DepthFile = Folder + QStringLiteral("/A1.dth");
        Switches.CheckInsertZeroDepthShot = false;
    }
    void DebugOn(bool semi)
    {
        Switches.CheckEnableDebugOutput = true;
        Switches.CheckOutputSemiProcessedData = semi;
    }
    int Open()
    {
        // The hooks take the switches and options as they are at this call; the reader gets only
        // the debug-output and debug-window switches copied into its own.
        Hooks = std::make_unique<MemoHooks>(Shot, Switches, Options);
        Reader = std::make_unique<TSurveyReader>(Holes, Stations, Intervals, Shots, Calib, *Hooks);
        Reader->Options.QuietMode = Quiet;
        Reader->Switches.CheckEnableDebugOutput = Switches.CheckEnableDebugOutput;
        Reader->Switches.CheckDisplayDebugWindow = Switches.CheckDisplayDebugWindow;
        // Returns the open's code: 0 on success, and 207 in the test where the debug file cannot
        // be created.
        return Reader->iOpenSurvey(DepthFile);
    }
    QString Path(const QString &name) const { return Folder + QLatin1Char('/') + name; }
    // The files the processing wrote beside the survey.
    QStringList Outputs() const { return QDir(Folder).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name); }
};

// The file's lines; every line must end with CR LF.
QList<QByteArray> Lines(const QString &path)
{
    // The two counts match only if every LF follows a CR, and no line may carry a doubled CR.
    QByteArray bytes = ReadAll(path);
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << qPrintable(path);
    EXPECT_FALSE(bytes.contains("\r\r")) << qPrintable(path);
    bytes.replace("\r\n", "\n");
    QList<QByteArray> lines = bytes.split('\n');
    // A file ending in CR LF splits into a last empty piece, dropped here; an empty file gives an
    // empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int CountStarting(const QList<QByteArray> &lines, const char *prefix)
{
    int n = 0;
    for (const QByteArray &line : lines)
        n += line.startsWith(prefix);
    return n;
}

int CountMatching(const QList<QByteArray> &lines, const QRegularExpression &pattern)
{
    int n = 0;
    for (const QByteArray &line : lines)
        n += pattern.match(QString::fromLatin1(line)).hasMatch();
    return n;
}

// Counts the stations flagged neither STATION_NO_DATA nor STATION_INSERTED, the number expected of
// "01" lines and of dated debug lines.
int StationsWithData(const TStaticStation &stations)
{
    int n = 0;
    for (const ResultType &s : stations.Records())
        n += !(s.StationType & (STATION_NO_DATA | STATION_INSERTED));
    return n;
}

struct PresetCase {
    const char *preset;
    const char *offsetsTitle;   // the offset model's title in the debug file
    int r4SamplesPerRecord;     // 0: not R4
};

class DiagnosticFiles : public ::testing::TestWithParam<PresetCase> {};

TEST_P(DiagnosticFiles, WritesEveryFileWithItsLinesPerStationAndPacket)
{
    const PresetCase &c = GetParam();
    SurveyRun run(c.preset);
    ASSERT_FALSE(run.DepthFile.isEmpty());
    run.DebugOn(true);
    run.Switches.CheckDisplayDebugWindow = true;
    ASSERT_EQ(run.Open(), 0);
    const TSurveyReader &reader = *run.Reader;
    // The instrument type the reader found, which picks the expected layout below.
    const int type = reader.InstrumentType;
    const bool r4 = c.r4SamplesPerRecord > 0;

    // Outputs are sorted by name, and all five names start with the hole name A1.
    EXPECT_EQ(run.Outputs(), QStringList({"A1_ACCEL_GYRO.txt", "A1_BREAKOUT.txt", "A1_DEBUG.txt", "A1_SEMI.txt",
                                          "A1_Z_GYRO.txt"}));

    // Debug file: the survey's calibration, the offset model and the result of every fitted interval.
    const QList<QByteArray> debug = Lines(run.Path("A1_DEBUG.txt"));
    EXPECT_EQ(CountStarting(debug, "Calibration loaded from dth file:"), 1);
    EXPECT_GE(CountStarting(debug, "Calibration used for processing:"), 1);
    // The later debug counts are set against the number of intervals, so at least one must exist.
    const int intervals = CountStarting(debug, "*** NEW INTERVAL ****");
    EXPECT_GT(intervals, 0);
    EXPECT_EQ(CountStarting(debug, "Shot interval: "), intervals);
    EXPECT_EQ(CountStarting(debug, c.offsetsTitle), intervals);
    // Each station dump carries one rotation line and one scale line, and every interval has at
    // least one station.
    EXPECT_EQ(CountStarting(debug, "STATION: "), CountStarting(debug, "  Rotation (loc):"));
    EXPECT_GE(CountStarting(debug, "STATION: "), intervals);
    EXPECT_EQ(CountStarting(debug, "  Scale: "), CountStarting(debug, "STATION: "));
    // The debug window's result memo gets the same dumps.
    EXPECT_EQ(run.Hooks->Memo.filter(QRegularExpression("^Shot interval: ")).size(), intervals);
    EXPECT_EQ(run.Hooks->Memo.filter(QRegularExpression("^STATION: ")).size(), CountStarting(debug, "STATION: "));

    const QList<QByteArray> semi = Lines(run.Path("A1_SEMI.txt"));
    const QList<QByteArray> z = Lines(run.Path("A1_Z_GYRO.txt"));
    const QList<QByteArray> accel = Lines(run.Path("A1_ACCEL_GYRO.txt"));
    const QList<QByteArray> breakout = Lines(run.Path("A1_BREAKOUT.txt"));
    ASSERT_FALSE(semi.isEmpty());
    EXPECT_EQ(semi.first(), QByteArray("00 3 A1"));
    // The number of blocks stored for this instrument type, which sets the expected counts below.
    const int blocks = run.Shots.Count(type);

    // R4 leaves the semi file with only its header and the Z and accel files empty; its record
    // lines go to the breakout file.
    if (r4) {
        // No semi-processed lines for R4, only the header.
        EXPECT_EQ(semi.size(), 1);
        EXPECT_TRUE(z.isEmpty());
        EXPECT_TRUE(accel.isEmpty());
        // Breakout: one line per record with its first gyro sample, the later
        // samples below it.
        const QRegularExpression recordLine(R"(^20\d\d-\d\d-\d\d \d\d:\d\d:\d\d    \( *\d+\) {21} *\d+)");
        const int records = CountMatching(breakout, recordLine);
        EXPECT_GT(records, 0);
        const int later = CountMatching(breakout, QRegularExpression(R"(^ {56} *\d+ +\d+ +\d+ +\d+ )"));
        // Each record shows its first sample on its own line and the rest on indented lines: 10
        // samples per record give 9 indented lines each, 1 sample gives none.
        EXPECT_EQ(later, records * (c.r4SamplesPerRecord - 1));
        // The debug file must hold at least one dated line per station with data.
        EXPECT_GE(CountMatching(debug, QRegularExpression(R"(^20\d\d-\d\d-\d\d \d\d:\d\d:\d\d +-?\d+\.\d\d +-?\d)")),
                  StationsWithData(run.Stations));
        return;
    }

    // One "03" line per block, the block's packets as "02" lines, one "01" line per station with data.
    const int perBlock = 5 * reader.SamplingRate;
    EXPECT_EQ(CountStarting(semi, "03\t"), blocks);
    EXPECT_EQ(CountStarting(semi, "02\t"), blocks * perBlock);
    EXPECT_EQ(CountStarting(semi, "01\t"), StationsWithData(run.Stations));
    // The semi file holds nothing else: the header, one "03" line per block, its packets and one
    // "01" line per station with data.
    EXPECT_EQ(semi.size(), 1 + blocks + blocks * perBlock + StationsWithData(run.Stations));
    // R9 "01" lines have 14 tab-separated columns, the others 21.
    const int columns01 = type == INSTRUMENT_R9 ? 14 : 21;
    for (const QByteArray &line : semi) {
        if (line.startsWith("01\t")) {
            EXPECT_EQ(line.count('\t') + 1, columns01) << line.constData();
        }
    }
    EXPECT_EQ(accel.size(), blocks * perBlock);
    // R7/R8 write four Z lines per packet; R9 writes none.
    EXPECT_EQ(z.size(), type == INSTRUMENT_R9 ? 0 : 4 * blocks * perBlock);

    // Breakout: a station line per block, then its stored packets.
    const int stationLines = CountStarting(breakout, "Station ");
    EXPECT_EQ(stationLines, blocks);
    // R9 blocks list every packet in the breakout file, R7/R8 at most 50: at 50 Hz a block has 250
    // packets but 50 are listed.
    const int stored = type == INSTRUMENT_R9 ? perBlock : std::min(perBlock, 50);
    EXPECT_EQ(CountStarting(breakout, "Intervl "), stationLines * stored);
    if (type == INSTRUMENT_R9) {
        // In an R9 survey each user station reading request is matched by one time line.
        EXPECT_EQ(CountStarting(debug, "Found user station reading request"), CountStarting(debug, "Time (R9):"));
        EXPECT_GE(CountStarting(debug, "Time (R9):"), StationsWithData(run.Stations));
    }
}

// r4-format20 holds one sample per record, so its breakout file has no indented lines.
INSTANTIATE_TEST_SUITE_P(Presets, DiagnosticFiles,
                         ::testing::Values(PresetCase{"r7", "R7/R8 Offsets and slopes:", 0},
                                           PresetCase{"r8", "R7/R8 Offsets and slopes:", 0},
                                           PresetCase{"r9", "R9 Offsets and slopes:", 0},
                                           PresetCase{"r4", "R4 Offsets and slopes:", 10},
                                           PresetCase{"r4-format20", "R4 Offsets and slopes:", 1}),
                         [](const ::testing::TestParamInfo<PresetCase> &param) {
                             // Test names may hold only letters, digits and underscores, so the
                             // preset's hyphen becomes an underscore.
                             QString name = QString::fromLatin1(param.param.preset);
                             return name.replace('-', '_').toStdString();
                         });

TEST(SemiProcessedTimes, R8At50HzKeepsTheTimeOfTheLastStoredPacketForTheRestOfTheBlock)
{
    // One hole with two stations, written in the generator's design format, for an R8 tool at 50
    // Hz.
    SurveyRun run(QByteArray("[survey]\nstart = 2025-12-14 09:00:00\nseed = 3\ngeneration = R8\nrate = 50\n"
                             "serial = QX800099\n[hole A1]\ncollar = 0 0 0\ndeclination = 0\n"
                             "station = 0 0 0 0\nstation = 20 3 40 10\n"));
    ASSERT_FALSE(run.DepthFile.isEmpty());
    run.DebugOn(true);
    ASSERT_EQ(run.Open(), 0);
    ASSERT_EQ(run.Reader->SamplingRate, 50);
    const int blocks = run.Shots.Count(INSTRUMENT_R8);
    ASSERT_GT(blocks, 0);
    const QList<QByteArray> accel = Lines(run.Path("A1_ACCEL_GYRO.txt"));
    // At 50 Hz a block has 5 × 50 = 250 packets, one accel line each.
    ASSERT_EQ(accel.size(), blocks * 250);
    // Packets 0 to 49 are 0.02 s apart; 50 to 249 all carry the time of index 50 (block time + 1 s).
    const auto time = [&accel](int line) { return accel[line].split('\t').value(0).toDouble(); };
    EXPECT_NEAR(time(1) - time(0), 0.02, 1e-6);
    EXPECT_NEAR(time(50) - time(0), 1.0, 1e-6);
    EXPECT_DOUBLE_EQ(time(249), time(50));
    EXPECT_EQ(Lines(run.Path("A1_Z_GYRO.txt")).size(), 4 * blocks * 250);
    // The breakout file lists the 50 packets each block keeps.
    const QList<QByteArray> breakout = Lines(run.Path("A1_BREAKOUT.txt"));
    EXPECT_EQ(CountStarting(breakout, "Intervl "), blocks * 50);
}

TEST(SemiProcessedHoles, EveryHoleGetsItsOwnFilesWithItsOwnStations)
{
    SurveyRun run("multi-hole");
    ASSERT_FALSE(run.DepthFile.isEmpty());
    run.DebugOn(true);
    ASSERT_EQ(run.Open(), 0);
    // One debug file for the survey, named after the depth file, and four files per hole, named
    // after the hole.
    QStringList expected{QFileInfo(run.DepthFile).completeBaseName() + "_DEBUG.txt"};
    for (const QString hole : {"North-1", "North-2", "South-1"})
        for (const char *tag : {"_ACCEL_GYRO.txt", "_BREAKOUT.txt", "_SEMI.txt", "_Z_GYRO.txt"})
            expected << hole + QLatin1String(tag);
    expected.sort();
    EXPECT_EQ(run.Outputs(), expected);
    int total = 0;
    for (int h = 0; h < run.Holes.Count(); ++h) {
        const GYRO_HOLE_INFO_TYPE &hole = run.Holes.At(h);
        const QList<QByteArray> semi = Lines(run.Path(hole.HoleName + "_SEMI.txt"));
        ASSERT_FALSE(semi.isEmpty());
        EXPECT_EQ(semi.first(), "00 3 " + hole.HoleName.toLatin1());
        int stations = 0;
        // A hole's stations run from FirstStationIndex to LastStationIndex, both included.
        for (int i = hole.FirstStationIndex; i <= hole.LastStationIndex; ++i)
            stations += !(run.Stations.At(i).StationType & (STATION_NO_DATA | STATION_INSERTED));
        EXPECT_EQ(CountStarting(semi, "01\t"), stations) << qPrintable(hole.HoleName);
        total += CountStarting(semi, "03\t");
    }
    // The blocks are shared among the holes, with none lost or written twice.
    EXPECT_EQ(total, run.Shots.Count(INSTRUMENT_R7));
}

TEST(SemiProcessedHoles, SurveyWithoutItsOwnCalibrationWritesOnlyTheHeaderLines)
{
    SurveyRun run("r7");
    ASSERT_FALSE(run.DepthFile.isEmpty());
    QByteArray kept;
    // Drops the ":CA" lines from the depth file so its calibration cannot be read from it.
    for (const QByteArray &line : ReadAll(run.DepthFile).split('\n'))
        if (!line.startsWith(":CA"))
            kept += line + '\n';
    QFile depth(run.DepthFile);
    ASSERT_TRUE(depth.open(QIODevice::WriteOnly));
    // Leaves off the newline the loop added after the last line.
    depth.write(kept.left(kept.size() - 1));
    depth.close();
    // The tool's calibration comes from the calibration folder instead.
    ASSERT_TRUE(QFile::copy(run.Path("QX700042.cal"), TempFilesPath + "QX700042.cal"));
    run.DebugOn(true);
    ASSERT_EQ(run.Open(), 0);
    // With the calibration taken from the folder, the semi file holds only its header and the
    // other files no data lines.
    EXPECT_EQ(Lines(run.Path("A1_SEMI.txt")), QList<QByteArray>{"00 3 A1"});
    EXPECT_TRUE(Lines(run.Path("A1_ACCEL_GYRO.txt")).isEmpty());
    EXPECT_TRUE(Lines(run.Path("A1_Z_GYRO.txt")).isEmpty());
    const QList<QByteArray> breakout = Lines(run.Path("A1_BREAKOUT.txt"));
    EXPECT_EQ(CountStarting(breakout, "Station "), 0);
    EXPECT_EQ(CountStarting(breakout, "Intervl "), 0);
}

// The file-output number of the command line: 0 switches the files off
// (the debug window still gets the dumps), a number above 0 is appended.
struct NumberCase {
    bool enabled;
    int number;
    QStringList files;
};

class FileOutputNumber : public ::testing::TestWithParam<NumberCase> {};

// With FileOutputEnabled false nothing is written yet the memo still gets the dumps; with number 3
// each name takes "_3", except the debug file, which takes "3".
TEST_P(FileOutputNumber, NamesTheFiles)
{
    const NumberCase &c = GetParam();
    SurveyRun run("r7");
    run.DebugOn(true);
    run.Switches.CheckDisplayDebugWindow = true;
    run.Options.FileOutputEnabled = c.enabled;
    run.Options.OutputFileNumber = c.number;
    ASSERT_EQ(run.Open(), 0);
    EXPECT_EQ(run.Outputs(), c.files);
    EXPECT_FALSE(run.Hooks->Memo.filter(QRegularExpression("^Shot interval: ")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, FileOutputNumber,
    ::testing::Values(NumberCase{false, 0, {}},
                      NumberCase{true, 3,
                                 {"A1_ACCEL_GYRO_3.txt", "A1_BREAKOUT_3.txt", "A1_DEBUG3.txt", "A1_SEMI_3.txt",
                                  "A1_Z_GYRO_3.txt"}}));

TEST(DiagnosticSwitches, OffWritesNoFileAndLeavesTheResultsAsTheyAre)
{
    // With the switches as made, no diagnostic file appears.
    SurveyRun off("r7");
    ASSERT_EQ(off.Open(), 0);
    EXPECT_TRUE(off.Outputs().isEmpty());

    // The same survey with every diagnostic output on gives the same stations.
    SurveyRun on("r7");
    on.DebugOn(true);
    on.Switches.CheckDisplayDebugWindow = true;
    ASSERT_EQ(on.Open(), 0);
    // The results must match exactly, not within a tolerance, so turning the diagnostics on alters
    // no result.
    ASSERT_EQ(on.Stations.Count(), off.Stations.Count());
    for (int i = 0; i < on.Stations.Count(); ++i) {
        const ResultType &a = on.Stations.At(i);
        const ResultType &b = off.Stations.At(i);
        EXPECT_EQ(a.Inclination, b.Inclination) << i;
        EXPECT_EQ(a.GyroAzimuth, b.GyroAzimuth) << i;
        EXPECT_EQ(a.RotationAngle, b.RotationAngle) << i;
        EXPECT_EQ(a.Quality, b.Quality) << i;
    }
}

TEST(DiagnosticSwitches, DebugWithoutSemiWritesDebugAndBreakoutOnly)
{
    SurveyRun run("r9");
    run.DebugOn(false);
    ASSERT_EQ(run.Open(), 0);
    // Without semi-processed output only the breakout and debug files are written.
    EXPECT_EQ(run.Outputs(), QStringList({"A1_BREAKOUT.txt", "A1_DEBUG.txt"}));
}

TEST(DiagnosticSwitches, SimpleSemiKeepsOnlyThePacketLines)
{
    SurveyRun run("r8");
    run.DebugOn(true);
    // Simple semi leaves only "02" packet lines, no header, block or station lines; the accel file
    // still has one line per packet and the Z file four.
    run.Switches.CheckOutputSimpleSemi = true;
    ASSERT_EQ(run.Open(), 0);
    const QList<QByteArray> semi = Lines(run.Path("A1_SEMI.txt"));
    ASSERT_FALSE(semi.isEmpty());
    EXPECT_EQ(CountStarting(semi, "02\t"), semi.size());
    EXPECT_EQ(Lines(run.Path("A1_ACCEL_GYRO.txt")).size(), semi.size());
    EXPECT_EQ(Lines(run.Path("A1_Z_GYRO.txt")).size(), 4 * semi.size());
}

TEST(DiagnosticFailures, DebugFileThatCannotBeCreatedEndsTheOpenWith207)
{
    SurveyRun run("r7");
    run.DebugOn(true);
    run.Quiet = false;
    // A folder holding the debug file's name makes its creation fail.
    ASSERT_TRUE(QDir(run.Folder).mkdir(QStringLiteral("A1_DEBUG.txt"))); // a folder where the file should go
    // The open stops with 207 after one message box naming the path, with no results or stations,
    // and the folder stays where it was.
    EXPECT_EQ(run.Open(), 207);
    ASSERT_EQ(run.Env.Messages.Count(), 1u);
    EXPECT_TRUE(run.Env.Messages.Last().text.startsWith(QStringLiteral("Could not open debug data file ") +
                                                        run.Path(QStringLiteral("A1_DEBUG.txt"))));
    EXPECT_TRUE(run.Hooks->Results.empty());
    EXPECT_EQ(run.Stations.Count(), 0);
    EXPECT_TRUE(QFileInfo(run.Path(QStringLiteral("A1_DEBUG.txt"))).isDir());
}

// A diagnostic file that cannot be opened, for what stands in its place (a
// folder, a named pipe, a link to nothing), is said with the reason, as a
// failed write is; what stands there is left as it is.
TEST(DiagnosticFailures, AFileThatCannotBeOpenedIsSaidWithTheReason)
{
    // Each of the five files meets each of the three obstacles, 15 runs in all, each with a fresh
    // survey.
    const struct {
        const char *name;
        const char *what;
    } files[] = {
        {"A1_DEBUG.txt", "debug data file"},
        {"A1_BREAKOUT.txt", "breakout data file"},
        {"A1_SEMI.txt", "semi-processed data file"},
        {"A1_Z_GYRO.txt", "semi-processed Z data file"},
        {"A1_ACCEL_GYRO.txt", "semi-processed accel data file"},
    };
    const struct {
        const char *form;
        const char *reason;
    } forms[] = {
        {"folder", "it is a directory"},
        {"pipe", "it is a named pipe"},
        {"dangling link", "it is a link to a file that is not there"},
    };
    for (const auto &file : files) {
        for (const auto &form : forms) {
            SCOPED_TRACE(std::string(file.name) + " as a " + form.form);
            SurveyRun run("r7");
            run.DebugOn(true);
            run.Quiet = false;
            const QString path = run.Path(QString::fromLatin1(file.name));
            const QByteArray bytes = QFile::encodeName(path);
            const std::string form_ = form.form;
            // mkdir, mkfifo and symlink return 0 on success; the link points at the path plus
            // ".nowhere", which does not exist.
            if (form_ == "folder")
                ASSERT_EQ(::mkdir(bytes.constData(), 0755), 0);
            else if (form_ == "pipe")
                ASSERT_EQ(::mkfifo(bytes.constData(), 0600), 0);
            else
                ASSERT_EQ(::symlink((bytes + ".nowhere").constData(), bytes.constData()), 0);
            // The open's code is not checked here; only the message and what stands at the path
            // matter.
            run.Open();
            const QString said = QStringLiteral("Could not open ") + QString::fromLatin1(file.what) + QLatin1Char(' ')
                                 + path + QStringLiteral(": ") + QString::fromLatin1(form.reason);
            QStringList boxes;
            for (const platform::MessageRequest &box : run.Env.Messages.Shown())
                boxes.append(box.text);
            // The message names the file's kind, its path and the reason, and must appear exactly
            // once.
            EXPECT_EQ(boxes.filter(said).size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
            struct stat status {};
            // lstat reports the link itself without following it to its missing target, so the
            // kind seen is the one made.
            ASSERT_EQ(::lstat(bytes.constData(), &status), 0);
            EXPECT_EQ(status.st_mode & S_IFMT, form_ == "folder" ? S_IFDIR : form_ == "pipe" ? S_IFIFO : S_IFLNK);
        }
    }
}

// A diagnostic file that cannot be written (the earlier file of its name
// immutable, or the disk full) is said in a box that names the file and the
// system's reason; the earlier file stays as it was, the processing goes on,
// and the open tells that an output was lost.
TEST(DiagnosticFailures, AFileThatCannotBeWrittenIsSaidAndTheEarlierOneKept)
{
    // Five cases make the earlier file immutable and two run the open under a file size limit.
    const struct {
        const char *name;
        const char *what;
        bool diskFull; // else the earlier file is immutable
    } cases[] = {
        {"A1_DEBUG.txt", "debug data file", false},
        {"A1_BREAKOUT.txt", "breakout data file", false},
        {"A1_SEMI.txt", "semi-processed data file", false},
        {"A1_Z_GYRO.txt", "semi-processed Z data file", false},
        {"A1_ACCEL_GYRO.txt", "semi-processed accel data file", false},
        {"A1_SEMI.txt", "semi-processed data file", true},
        {"A1_DEBUG.txt", "debug data file", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.diskFull ? ", disk full" : ", immutable"));
        SurveyRun run("r7");
        run.DebugOn(true);
        run.Quiet = false;
        const QString path = run.Path(QString::fromLatin1(c.name));
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier file\r\n");
        earlier.close();
        QString reason;
        int opened = -1;
        if (c.diskFull) {
            // Room for a few lines: every diagnostic file outgrows it.
            testing_support::FileSizeLimit full(4096);
            ASSERT_TRUE(full.Active());
            opened = run.Open();
            reason = QString::fromLocal8Bit(std::strerror(EFBIG));
        } else {
            // Without the right to set the flag the case is skipped with a note and not failed.
            if (!testing_support::SetImmutable(path, true)) {
                std::printf("%s: skipped, no right to make a file immutable here\n", c.name);
                continue;
            }
            opened = run.Open();
            // The flag is lifted straight after the open, before the file is read back below.
            testing_support::SetImmutable(path, false);
            reason = QString::fromLocal8Bit(std::strerror(EPERM));
        }
        // The open still returns 0 and gives results, yet reports that an output was lost.
        EXPECT_EQ(opened, 0);
        EXPECT_FALSE(run.Hooks->Results.empty());
        EXPECT_TRUE(run.Hooks->OutputsLost());
        const QString said = QStringLiteral("Could not write ") + QString::fromLatin1(c.what) + QLatin1Char(' ') + path +
                             QStringLiteral(": ") + reason;
        QStringList boxes;
        for (const platform::MessageRequest &box : run.Env.Messages.Shown())
            boxes.append(box.text);
        EXPECT_EQ(boxes.filter(said).size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
        // The earlier file's bytes must be exactly as written, neither truncated nor partly
        // replaced.
        EXPECT_EQ(ReadAll(path), QByteArray("earlier file\r\n"));
        // Nothing of the writer is left beside the file.
        EXPECT_TRUE(QDir(run.Folder).entryList({QStringLiteral("*.txt.*")}, QDir::Files).isEmpty());
    }
}

TEST(DiagnosticFailures, HoleNameCannotLeadOutOfTheSurveyFolder)
{
    SurveyRun run("r7");
    run.DebugOn(true);
    QByteArray depth = ReadAll(run.DepthFile);
    ASSERT_TRUE(depth.contains("\nHN A1"));
    // The hole name now holds dots, a slash and a backslash.
    depth.replace("\nHN A1", "\nHN ../up\\A1");
    QFile file(run.DepthFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(depth);
    file.close();
    ASSERT_EQ(run.Open(), 0);
    // The hole's files are named from "__up_A1" inside the survey folder, while the debug file
    // keeps the depth file's name.
    EXPECT_EQ(run.Outputs(), QStringList({"A1_DEBUG.txt", "__up_A1_ACCEL_GYRO.txt", "__up_A1_BREAKOUT.txt",
                                          "__up_A1_SEMI.txt", "__up_A1_Z_GYRO.txt"}));
    // The semi header still carries the hole name as it stands in the depth file.
    EXPECT_EQ(Lines(run.Path("__up_A1_SEMI.txt")).value(0), QByteArray("00 3 ../up\\A1"));
    // Nothing is written into the folder above the survey folder.
    EXPECT_TRUE(QDir(run.Env.Dir.path()).entryList({QStringLiteral("*.txt")}, QDir::Files).isEmpty());
}

} // namespace

#endif
