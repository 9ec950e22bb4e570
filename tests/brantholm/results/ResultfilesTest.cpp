// The result text and tab-separated files: every print format, the row
// rules, golden files of a hand-built hole, saving with its questions and
// failures, safe file names.
#include "GridFixture.h"

#include "brantholm/core/results/Printformat.h"
#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/core/results/Resultnames.h"
#include "platform/ScriptedMessageService.h"
#include "Golden.h"
#include "SaveRecord.h"
#include "support/FileSizeLimit.h"
#include "support/OwnFiles.h"
#include "support/PlantedNames.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace results_test;
using testing_support::FileSizeLimit;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

std::string CPrintf(const char *format, auto value)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// A hole with a sighted reading, a pause, shots with edge values and a
// station without a fit.
GridSetup SampleHole(int *hole)
{
    GridSetup g;
    g.Switches.CheckDogleg = true;
    g.Display.DoglegLimit = 0.26 / g.Display.AngleFactor;
    std::vector<ResultType> stations;
    stations.push_back(Station(0, RESULT_NO_DEPTH, Tangent(0, 0), TARGET_SIGHTED_AZIMUTH | STATION_SIGHTED));
    stations.push_back(Station(1, 1.5, Tangent(2 * kDeg, 45 * kDeg)));
    stations.push_back(Station(2, 7.25, Tangent(2.5 * kDeg, 47 * kDeg), TARGET_PAUSE_START));
    stations.push_back(Station(3, 30, Tangent(4 * kDeg, 50 * kDeg)));
    stations.push_back(Station(4, 61.125, Tangent(7 * kDeg, 52.5 * kDeg)));
    stations[3].Temperature = -3.25;
    stations[4].Quality = RESULT_NO_FIT;
    stations[4].Time += 400; // a long gap before the last station
    *hole = g.Data.AddHole("Sample", stations, 100, 200, 50);
    return g;
}

TResultGrid SampleGrid(GridSetup &g, int hole)
{
    TResultGrid grid(hole, g.Columns, DEFAULT_COLUMN_DISPLAY);
    EXPECT_EQ(grid.vRecomputeAndRedisplay(g.Sources(), true), 0);
    return grid;
}


// The sample hole's grid, its result files named "Sample" in a folder of
// their own, and the boxes scripted.
struct SampleFiles {
    SampleFiles() : g(SampleHole(&hole)), grid(SampleGrid(g, hole))
    {
        vSetResultFileNames(grid, dir.path(), QStringLiteral("Sample"));
    }
    TempDir dir;
    int hole = 0;
    GridSetup g;
    TResultGrid grid;
    platform::ScriptedMessageService boxes;
};

QByteArray Utf16(const char *text)
{
    QByteArray out;
    for (const char *p = text; *p; ++p) {
        out.append(*p);
        out.append('\0');
    }
    return out;
}

} // namespace

TEST(PrintFormat, EveryFormatOfTheFilesMatchesTheCLibraryInTheCLocale)
{
    for (const char *format : {"%9.2lf ", "%9.1lf ", "%9.4lf ", "%9.3lf ", "%9.0lf ", "%.0lf\t", "=%.0lf/10\t",
                               "=%.0lf/100\t", "=%.0lf/1000\t", "=%.0lf/10000\t", "=%.0lf/100000\t"})
        for (double x : {0.0, 1.5, -12.345, 2.5, 0.125, 123456789.5, -0.04, 1e-7, 51234.4, 1150.0})
            EXPECT_EQ(PrintDouble(format, x).toStdString(), CPrintf(format, x)) << format << " " << x;
    for (const char *format : {"%9lu ", "%i\t", "%9.4lx "})
        for (int64_t n : {0, 1, 42, 31, 65535, 123456789})
            EXPECT_EQ(PrintInteger(format, n).toStdString(), CPrintf(format, static_cast<unsigned long>(n)))
                << format << " " << n;
    EXPECT_EQ(PrintInteger("%i\t", -3), "-3\t");
    for (const char *format : {"%9s ", "%19s ", "%s\t"})
        for (const char *text : {"", "N/A", "Sight", "2025-12-14 08:13:20", "Acceleration (g)"})
            EXPECT_EQ(PrintText(format, text).toStdString(), CPrintf(format, text)) << format << " " << text;
    EXPECT_EQ(PrintDouble("Debug ", 3.0), "Debug ");
}

TEST(ResultFiles, RowRulesGiveTheExpectedPieces)
{
    int hole = 0;
    GridSetup g = SampleHole(&hole);
    const TResultGrid grid = SampleGrid(g, hole);
    const QByteArray text = BuildResultText(grid, g.Columns);
    const QByteArray csv = BuildResultCsv(grid, g.Columns);
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 7); // header, five rows, nothing after the last line end
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(lines[i].endsWith('\r')) << i;
    EXPECT_TRUE(lines[0].startsWith("  Station      Time stamp UTC     Depth       Dip "));
    EXPECT_TRUE(lines[0].contains("   Mag Az "));
    EXPECT_FALSE(lines[0].contains("Total Rot"));
    EXPECT_FALSE(lines[0].contains("Debug"));
    EXPECT_TRUE(lines[1].startsWith("        1 2025-12-14 08:13:20     Sight "));
    EXPECT_TRUE(lines[2].startsWith("        2 2025-12-14 08:14:20      1.50 "));
    EXPECT_TRUE(lines[1].contains("      N/A "));
    // 37 pieces of ten characters, the time piece twenty.
    EXPECT_EQ(lines[2].size(), 36 * 10 + 20 + 1);

    EXPECT_TRUE(csv.startsWith("\xFF\xFE"));
    EXPECT_TRUE(csv.contains(Utf16("Station\tTime_stamp_UTC\tDepth\tDip\tGyro_Az\t")));
    EXPECT_TRUE(csv.contains(Utf16("Mag_Az\t")));
    EXPECT_TRUE(csv.contains(Utf16("2\t2025-12-14 08:14:20\t=150/100\t=20/10\t")));
    EXPECT_TRUE(csv.contains(Utf16("1\t2025-12-14 08:13:20\tSight\t")));
    EXPECT_TRUE(csv.contains(Utf16("\tN/A\t")));
    EXPECT_TRUE(csv.contains(Utf16("\t51234\t"))); // precision 0: a plain number
    EXPECT_TRUE(csv.contains(Utf16("\t=-33/10\t"))); // -3.25 shows as -3.3
    EXPECT_FALSE(csv.contains(Utf16("\r")));
    EXPECT_TRUE(csv.endsWith(Utf16("\t\n")));
}

TEST(ResultFiles, GoldenFilesOfAHandBuiltHole)
{
    int hole = 0;
    GridSetup g = SampleHole(&hole);
    const TResultGrid grid = SampleGrid(g, hole);
    CheckGolden(BuildResultText(grid, g.Columns), QStringLiteral("Sample.txt"));
    CheckGolden(BuildResultCsv(grid, g.Columns), QStringLiteral("Sample.csv"));
}

TEST(ResultFiles, EmptyGridRowGivesBlankPiecesAndTabs)
{
    GridSetup g;
    const int hole = g.Data.AddHole("H", {});
    const TResultGrid grid = g.Build(hole);
    const QList<QByteArray> lines = BuildResultText(grid, g.Columns).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], QByteArray(10 + 20 + 35 * 10, ' ') + '\r');
    const QByteArray csv = BuildResultCsv(grid, g.Columns);
    EXPECT_TRUE(csv.endsWith(Utf16("\n") + QByteArray(Utf16("\t")).repeated(37) + Utf16("\n")));
}

TEST(ResultFiles, SaveWritesBothFilesAndSetsSaved)
{
    SampleFiles s;
    EXPECT_EQ(s.grid.TxtFileName, s.dir.file("Sample.txt"));
    EXPECT_EQ(s.grid.CsvFileName, s.dir.file("Sample.csv"));
    EXPECT_EQ(SaveResultFiles(s.grid, s.g.Columns, false), SAVE_OK);
    EXPECT_TRUE(s.grid.Saved);
    EXPECT_EQ(s.boxes.Count(), 0u);
    EXPECT_EQ(ReadAll(s.grid.TxtFileName), BuildResultText(s.grid, s.g.Columns));
    EXPECT_EQ(ReadAll(s.grid.CsvFileName), BuildResultCsv(s.grid, s.g.Columns));
    EXPECT_EQ(QDir(s.dir.path()).entryList(QDir::Files).size(), 2); // no temporary files left

    // Existing text file: No keeps both files and says so.
    s.dir.write("Sample.txt", "old text");
    s.dir.write("Sample.csv", "old csv");
    s.grid.Saved = false;
    s.boxes.Answer(platform::MessageButton::No);
    EXPECT_EQ(SaveResultFiles(s.grid, s.g.Columns, false), SAVE_DECLINED);
    ASSERT_EQ(s.boxes.Count(), 2u);
    EXPECT_EQ(s.boxes.Shown()[0].text,
              "Output data file " + s.grid.TxtFileName + " already exists. OK to overwrite?");
    EXPECT_TRUE(s.boxes.Shown()[1].text.startsWith("Data not saved!"));
    EXPECT_EQ(s.dir.read("Sample.txt"), "old text");
    EXPECT_EQ(s.dir.read("Sample.csv"), "old csv");
    EXPECT_FALSE(s.grid.Saved);
    // Quiet: the question answers yes by itself.
    EXPECT_EQ(SaveResultFiles(s.grid, s.g.Columns, true), SAVE_OK);
    EXPECT_EQ(s.boxes.Count(), 2u);
    EXPECT_EQ(ReadAll(s.grid.TxtFileName), BuildResultText(s.grid, s.g.Columns));
}

TEST(ResultFiles, ASaveStoppedBetweenItsRenamesIsCompletedByTheNextSave)
{
    SampleFiles s;
    const struct {
        const char *what;
        const char *csvNow;          // the tab-separated file as the save left it (nullptr: none)
        bool txtPending, csvPending; // the pending copies it left
        const char *kept;            // the old tab-separated file kept (nullptr: none)
        const char *txt, *csv;       // the pair the repair leaves
        int copiesMade = 2;          // the copies the record lists: the tab-separated file's, then the text file's
    } cases[] = {
        // Stopped between the renames: the new tab-separated file is in
        // place, the text file follows.
        {"between the renames", "new csv", true, false, nullptr, "new text", "new csv"},
        {"between the renames, the old file kept", "new csv", true, false, "old csv", "new text", "new csv"},
        // Stopped before the renames (or while writing): the old pair stands.
        {"before the renames", "old csv", true, true, nullptr, "old text", "old csv"},
        {"while writing the second copy", "old csv", false, true, nullptr, "old text", "old csv", 1},
        {"after keeping the old file by a link", "old csv", true, true, "old csv", "old text", "old csv"},
        {"after keeping the old file by a rename", nullptr, true, true, "old csv", "old text", "old csv"},
        // A failed save stopped while putting the renamed old file back
        // (its copies already removed): the old file still goes back.
        {"putting back the old file kept by a rename", nullptr, false, false, "old csv", "old text", "old csv"},
        // Stopped after the renames: the kept file goes.
        {"before removing the kept file", "new csv", false, false, "old csv", "old text", "new csv"},
        {"nothing made", "old csv", false, false, nullptr, "old text", "old csv", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        s.dir.write("Sample.txt", "old text");
        QFile::remove(s.dir.file("Sample.csv"));
        if (c.csvNow)
            s.dir.write("Sample.csv", c.csvNow);
        if (c.txtPending)
            s.dir.write("Sample.txt.pending", "new text");
        if (c.csvPending)
            s.dir.write("Sample.csv.pending", "new csv");
        if (c.kept)
            s.dir.write("Sample.csv.previous", c.kept);
        const SaveMade made{c.copiesMade > 0 ? s.dir.file("Sample.csv.pending") : QString(),
                            c.copiesMade > 1 ? s.dir.file("Sample.txt.pending") : QString(),
                            c.kept ? s.dir.file("Sample.csv.previous") : QString()};
        s.dir.write("Sample.csv.record",
                    SaveRecordText(c.kept ? s.dir.file("Sample.csv.previous") : QString(), made));
        EXPECT_TRUE(RepairResultPair(s.grid.TxtFileName, s.grid.CsvFileName));
        EXPECT_EQ(s.dir.read("Sample.txt"), c.txt);
        EXPECT_EQ(s.dir.read("Sample.csv"), c.csv);
        EXPECT_EQ(QDir(s.dir.path()).entryList(QDir::Files).size(), 2);
    }
    // A save that the user declines still leaves a matching pair.
    s.dir.write("Sample.csv", "new csv");
    s.dir.write("Sample.txt.pending", "new text");
    const SaveMade betweenTheRenames{s.dir.file("Sample.csv.pending"), s.dir.file("Sample.txt.pending")};
    s.dir.write("Sample.csv.record", SaveRecordText({}, betweenTheRenames));
    s.boxes.Answer(platform::MessageButton::No);
    EXPECT_EQ(SaveResultFiles(s.grid, s.g.Columns, false), SAVE_DECLINED);
    EXPECT_EQ(s.dir.read("Sample.txt"), "new text");
    EXPECT_EQ(s.dir.read("Sample.csv"), "new csv");
    // A pending text file that cannot be put in place takes the new
    // tab-separated file back out: never a pair that does not match.
    s.dir.write("Sample.txt.pending", "newer text");
    s.dir.write("Sample.csv", "newer csv");
    s.dir.write("Sample.csv.record", SaveRecordText({}, betweenTheRenames));
    ASSERT_TRUE(QFile::remove(s.dir.file("Sample.txt")));
    ASSERT_TRUE(QDir(s.dir.path()).mkdir(QStringLiteral("Sample.txt")));
    ASSERT_TRUE(QFile::copy(s.dir.file("Sample.csv"), s.dir.file("Sample.txt/keep")));
    EXPECT_FALSE(RepairResultPair(s.grid.TxtFileName, s.grid.CsvFileName));
    EXPECT_FALSE(QFile::exists(s.dir.file("Sample.csv")));
    EXPECT_FALSE(QFile::exists(s.dir.file("Sample.txt.pending")));
    // With the old tab-separated file kept, that one goes back instead.
    s.dir.write("Sample.txt.pending", "newer text");
    s.dir.write("Sample.csv", "newer csv");
    s.dir.write("Sample.csv.previous", "old csv");
    s.dir.write("Sample.csv.record",
                SaveRecordText(s.dir.file("Sample.csv.previous"),
                               {s.dir.file("Sample.csv.pending"), s.dir.file("Sample.txt.pending"),
                                s.dir.file("Sample.csv.previous")}));
    EXPECT_FALSE(RepairResultPair(s.grid.TxtFileName, s.grid.CsvFileName));
    EXPECT_EQ(s.dir.read("Sample.csv"), "old csv");
    EXPECT_FALSE(QFile::exists(s.dir.file("Sample.csv.previous")));
    EXPECT_FALSE(QFile::exists(s.dir.file("Sample.txt.pending")));
}

// A save stopped between its renames after someone wrote to the old
// tab-separated file in place (its kept second name is the same file, whose
// size and time moved on): the kept file is still the save's, and the text
// file follows the new tab-separated file, never a pair that does not match.
TEST(ResultFiles, AKeptFileWrittenToInPlaceIsStillTheSavesBetweenTheRenames)
{
    TempDir dir;
    dir.write("Sample.txt", "old text");
    dir.write("Sample.csv.previous", "old csv");
    dir.write("Sample.csv", "new csv");
    dir.write("Sample.txt.pending", "new text");
    dir.write("Sample.csv.record",
              SaveRecordText(dir.file("Sample.csv.previous"),
                             {dir.file("Sample.csv.pending"), dir.file("Sample.txt.pending"),
                              dir.file("Sample.csv.previous")}));
    {
        QFile kept(dir.file("Sample.csv.previous"));
        ASSERT_TRUE(kept.open(QIODevice::Append));
        kept.write("# a note\n");
    }
    EXPECT_TRUE(RepairResultPair(dir.file("Sample.txt"), dir.file("Sample.csv")));
    EXPECT_EQ(dir.read("Sample.txt"), "new text");
    EXPECT_EQ(dir.read("Sample.csv"), "new csv");
}

// A hard link to another file planted as the kept old tab-separated file
// beside a save that kept none is a regular file too, but never one a save
// kept: it is never put in place, neither when a save stopped before the
// tab-separated file was replaced nor when the text file cannot follow.
TEST(ResultFiles, AHardLinkPlantedAsTheKeptFileIsNeverPutInPlace)
{
    TempDir dir;
    const QString txt = dir.file("Sample.txt");
    const QString csv = dir.file("Sample.csv");
    const struct {
        const char *what;
        bool textCannotFollow;
    } cases[] = {{"stopped before the tab-separated file was replaced", false},
                 {"the text file cannot follow", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("victim", "someone else's");
        QFile::remove(csv);
        if (c.textCannotFollow) {
            QFile::remove(txt);
            ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Sample.txt/keep")));
            dir.write("Sample.csv", "new csv");
        } else {
            dir.write("Sample.txt", "old text");
            dir.write("Sample.csv.pending", "new csv");
        }
        dir.write("Sample.txt.pending", "new text");
        ASSERT_EQ(::link(QFile::encodeName(dir.file("victim")).constData(),
                         QFile::encodeName(dir.file("Sample.csv.previous")).constData()),
                  0);
        // Even a record that lists it as the kept file.
        dir.write("Sample.csv.record", SaveRecordText({}, {dir.file("Sample.csv.pending"), dir.file("Sample.txt.pending"),
                                                           dir.file("Sample.csv.previous")}));
        EXPECT_EQ(RepairResultPair(txt, csv), !c.textCannotFollow);
        EXPECT_NE(QFile::exists(csv) ? dir.read("Sample.csv") : QByteArray(), "someone else's");
        EXPECT_EQ(dir.read("victim"), "someone else's");
        QFile::remove(dir.file("Sample.csv.previous"));
        QDir(dir.file("Sample.txt")).removeRecursively();
    }
}

namespace {

struct FileState {
    QByteArray bytes;
    mode_t mode = 0;
    ino_t inode = 0;
    bool operator==(const FileState &) const = default;
};

FileState StateOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {"(missing)"};
    return {S_ISREG(status.st_mode) ? ReadAll(path) : QByteArray("(not a file)"), status.st_mode, status.st_ino};
}

// What a result file is made so that a save cannot replace it.
enum class Blocked { Folder, NamedPipe, Immutable };

} // namespace

// A save that fails at any step, before or after the tab-separated file is
// in place, leaves both old files exactly as they were (bytes, permissions,
// the very file) and nothing of its own beside them.
TEST(ResultFiles, AFailedSaveLeavesBothOldFilesAsTheyWere)
{
    using testing_support::SetImmutable;
    int hole = 0;
    GridSetup g = SampleHole(&hole);
    platform::ScriptedMessageService boxes;
    const struct {
        const char *what;
        const char *blocked; // the file made so that it cannot be replaced
        Blocked made;
        const char *message; // what the box says after the names
    } cases[] = {
        // Refused before anything is written.
        {"text file a folder", "Sample.txt", Blocked::Folder, "it is a directory"},
        {"text file a named pipe", "Sample.txt", Blocked::NamedPipe, "it is a named pipe"},
        {"tab-separated file a folder", "Sample.csv", Blocked::Folder, "it is a directory"},
        // The text file's rename fails after the tab-separated file is in place.
        {"text file immutable", "Sample.txt", Blocked::Immutable, "Operation not permitted"},
        // The tab-separated file cannot be kept or renamed over.
        {"tab-separated file immutable", "Sample.csv", Blocked::Immutable, "Operation not permitted"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TResultGrid grid = SampleGrid(g, hole);
        vSetResultFileNames(grid, dir.path(), QStringLiteral("Sample"));
        dir.write("Sample.txt", "old text\r\n");
        dir.write("Sample.csv", "old csv\n");
        ASSERT_EQ(::chmod(QFile::encodeName(grid.CsvFileName).constData(), 0640), 0);
        const QString blocked = dir.file(QString::fromLatin1(c.blocked));
        if (c.made == Blocked::Folder) {
            ASSERT_TRUE(QFile::remove(blocked));
            ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
        } else if (c.made == Blocked::NamedPipe) {
            ASSERT_TRUE(QFile::remove(blocked));
            ASSERT_EQ(::mkfifo(QFile::encodeName(blocked).constData(), 0600), 0);
        } else if (!SetImmutable(blocked, true)) {
            std::printf("%s: skipped, no right to make a file immutable here\n", c.what);
            continue;
        }
        const FileState txt = StateOf(grid.TxtFileName);
        const FileState csv = StateOf(grid.CsvFileName);
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

        boxes.Clear();
        boxes.Answer(platform::MessageButton::Yes);
        const int result = SaveResultFiles(grid, g.Columns, false);
        TResultGrid *grids[] = {&grid};
        const int batch = SaveAllResultFiles(grids, g.Columns, true);
        SetImmutable(blocked, false);

        EXPECT_NE(result, SAVE_OK);
        EXPECT_EQ(batch, EXIT_RESULTS_NOT_SAVED);
        EXPECT_FALSE(grid.Saved);
        EXPECT_TRUE(boxes.Last().text.contains(": " + QString::fromLatin1(c.message))) << boxes.Last().text.toStdString();
        EXPECT_TRUE(boxes.Last().text.contains(blocked)) << boxes.Last().text.toStdString();
        EXPECT_EQ(StateOf(grid.TxtFileName), txt);
        EXPECT_EQ(StateOf(grid.CsvFileName), csv);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
    }
}

// A result file that is a link is written where the link points (the link
// stays as it is), and every result file keeps its permissions, as every
// other file the programs replace does.
TEST(ResultFiles, LinksAreWrittenThroughAndPermissionsKept)
{
    int hole = 0;
    GridSetup g = SampleHole(&hole);
    platform::ScriptedMessageService boxes;
    const struct {
        const char *what;
        bool txtLinked, csvLinked; // a link into another folder instead of the file
        mode_t txtMode, csvMode;
    } cases[] = {
        {"text file a link", true, false, 0644, 0644},
        {"tab-separated file a link", false, true, 0644, 0644},
        {"both links, files of their own permissions", true, true, 0600, 0640},
        {"files of their own permissions", false, false, 0640, 0600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TResultGrid grid = SampleGrid(g, hole);
        vSetResultFileNames(grid, dir.path(), QStringLiteral("Sample"));
        ASSERT_TRUE(QDir().mkpath(dir.file("elsewhere")));
        // Each result file: the file itself, or a link to "elsewhere/<name>".
        const auto lay = [&](const QString &name, bool linked, mode_t mode) {
            const QString real = linked ? dir.file("elsewhere/" + name) : dir.file(name);
            dir.write(linked ? "elsewhere/" + name : name, "old " + name.toLatin1());
            EXPECT_EQ(::chmod(QFile::encodeName(real).constData(), mode), 0);
            if (linked) {
                EXPECT_TRUE(QFile::link("elsewhere/" + name, dir.file(name)));
            }
            return real;
        };
        const QString txt = lay(QStringLiteral("Sample.txt"), c.txtLinked, c.txtMode);
        const QString csv = lay(QStringLiteral("Sample.csv"), c.csvLinked, c.csvMode);

        boxes.Answer(platform::MessageButton::Yes);
        ASSERT_EQ(SaveResultFiles(grid, g.Columns, false), SAVE_OK) << boxes.Last().text.toStdString();
        EXPECT_EQ(ReadAll(txt), BuildResultText(grid, g.Columns));
        EXPECT_EQ(ReadAll(csv), BuildResultCsv(grid, g.Columns));
        EXPECT_EQ(QFileInfo(grid.TxtFileName).isSymLink(), c.txtLinked);
        EXPECT_EQ(QFileInfo(grid.CsvFileName).isSymLink(), c.csvLinked);
        if (c.txtLinked) {
            EXPECT_EQ(QFileInfo(grid.TxtFileName).symLinkTarget(), QFileInfo(txt).absoluteFilePath());
        }
        if (c.csvLinked) {
            EXPECT_EQ(QFileInfo(grid.CsvFileName).symLinkTarget(), QFileInfo(csv).absoluteFilePath());
        }
        EXPECT_EQ(StateOf(txt).mode & 07777, c.txtMode);
        EXPECT_EQ(StateOf(csv).mode & 07777, c.csvMode);
        // Nothing of the save left in either folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 3);
        EXPECT_EQ(QDir(dir.file("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
                  int(c.txtLinked) + int(c.csvLinked));
    }
}

// A link or a named pipe planted under the name of a pending copy, the kept
// file or the record, with no record of a save beside it, is neither written
// through nor waited on, nor taken for something an interrupted save left:
// it stays as it is, and the save refuses naming it (the user keeping the
// files as they are is never asked about it).
TEST(ResultFiles, NothingPlantedUnderAPendingNameIsWrittenThroughOrPutInPlace)
{
    using testing_support::PlantedName;
    SampleFiles s;
    const auto regular = [&](const char *name) {
        struct stat status {};
        return ::lstat(QFile::encodeName(s.dir.file(QString::fromLatin1(name))).constData(), &status) == 0 &&
               S_ISREG(status.st_mode);
    };
    for (const char *pending : {"Sample.txt.pending", "Sample.csv.pending", "Sample.csv.previous", "Sample.csv.record"}) {
        for (const PlantedName::Form form : PlantedName::Forms) {
            for (const bool kept : {false, true}) {
                SCOPED_TRACE(std::string(pending) + ": " + PlantedName::What(form) + (kept ? ", files kept" : ""));
                s.dir.write("Sample.txt", "old text");
                s.dir.write("Sample.csv", "old csv");
                const QString name = s.dir.file(QString::fromLatin1(pending));
                const PlantedName planted(form, name);
                ASSERT_TRUE(planted.Planted());
                s.boxes.Clear();
                s.boxes.Answer(kept ? platform::MessageButton::No : platform::MessageButton::Yes);
                EXPECT_EQ(SaveResultFiles(s.grid, s.g.Columns, false), kept ? SAVE_DECLINED : SAVE_OPEN_FAILED);
                EXPECT_EQ(planted.Damage(), "");
                if (!kept) {
                    EXPECT_TRUE(s.boxes.Last().text.contains(name + " is in the way")) << s.boxes.Last().text.toStdString();
                }
                EXPECT_TRUE(regular("Sample.txt"));
                EXPECT_TRUE(regular("Sample.csv"));
                EXPECT_EQ(s.dir.read("Sample.txt"), "old text");
                EXPECT_EQ(s.dir.read("Sample.csv"), "old csv");
                struct stat status {};
                EXPECT_EQ(::lstat(QFile::encodeName(name).constData(), &status), 0);
                EXPECT_TRUE(form == PlantedName::LinkToVictim ? S_ISLNK(status.st_mode) : S_ISFIFO(status.st_mode));
                EXPECT_EQ(QDir(s.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
                          form == PlantedName::LinkToVictim ? 4 : 3);
                QFile::remove(name);
            }
        }
    }
}

TEST(ResultFiles, ResultFileNamesAreUniqueWithinASurvey)
{
    TempDir dir;
    TResultFileNames names;
    const QString longName(120, QLatin1Char('L'));
    platform::ScriptedMessageService boxes;
    EXPECT_EQ(names.Claim(dir.path(), QStringLiteral("X/1"), true), "X_1");
    EXPECT_EQ(names.Claim(dir.path(), QStringLiteral("X_1"), true), "X_1_2");
    EXPECT_EQ(names.Claim(dir.path(), QStringLiteral("X\\1"), true), "X_1_3");
    EXPECT_EQ(names.Claim(dir.path(), QStringLiteral("X_1_2"), true), "X_1_2_2");
    EXPECT_EQ(names.Claim(dir.path(), longName + "1", true), QString(100, QLatin1Char('L')));
    EXPECT_EQ(names.Claim(dir.path(), longName + "2", true), QString(98, QLatin1Char('L')) + "_2");
    // Another folder, or a new survey, starts again.
    EXPECT_EQ(names.Claim(dir.file("other"), QStringLiteral("X_1"), true), "X_1");
    names.Clear();
    EXPECT_EQ(names.Claim(dir.path(), QStringLiteral("X_1"), true), "X_1");
    // Shown when not quiet.
    EXPECT_EQ(names.Claim(dir.path(), QStringLiteral("X/1"), false), "X_1_2");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.contains("X_1_2")) << boxes.Last().text.toStdString();
}

TEST(ResultFiles, OpenFailureReportsAndLeavesSavedClear)
{
    TempDir dir;
    GridSetup g;
    TResultGrid grid = g.Build(g.Data.AddHole("H", {Station(0, 1, Tangent(0, 0))}));
    grid.Saved = true;
    grid.TxtFileName = dir.file("missing/H.txt");
    grid.CsvFileName = dir.file("H.csv");
    platform::ScriptedMessageService boxes;
    EXPECT_EQ(SaveResultFiles(grid, g.Columns, false), SAVE_OPEN_FAILED);
    EXPECT_FALSE(grid.Saved);
    ASSERT_EQ(boxes.Count(), 1u);
    // The system's reason follows the name.
    EXPECT_TRUE(boxes.Last().text.startsWith("Could not open result data file " + grid.TxtFileName + ": " +
                                             QString::fromLocal8Bit(std::strerror(ENOENT)) + " ("))
        << boxes.Last().text.toStdString();
    EXPECT_FALSE(QFile::exists(grid.CsvFileName));
    // Save all reports the failure for batch mode.
    TResultGrid good = g.Build(0);
    vSetResultFileNames(good, dir.path(), QStringLiteral("Good"));
    TResultGrid *grids[] = {&good, &grid};
    EXPECT_EQ(SaveAllResultFiles(grids, g.Columns, true), EXIT_RESULTS_NOT_SAVED);
    EXPECT_TRUE(good.Saved);
    TResultGrid *onlyGood[] = {&good};
    EXPECT_EQ(SaveAllResultFiles(onlyGood, g.Columns, true), 0);
}

TEST(ResultFiles, WriteFailureLeavesTheOldFilesIntact)
{
    SampleFiles s;
    s.dir.write("Sample.txt", "old text");
    s.dir.write("Sample.csv", "old csv");
    // A file size limit makes the second file's write fail part-way.
    const auto room = static_cast<rlim_t>(BuildResultText(s.grid, s.g.Columns).size() + 100);
    std::optional<FileSizeLimit> full(std::in_place, room);
    ASSERT_TRUE(full->Active());
    s.boxes.Answer(platform::MessageButton::Yes); // overwrite the earlier files
    const int result = SaveResultFiles(s.grid, s.g.Columns, false);
    full.reset();
    EXPECT_EQ(result, SAVE_WRITE_FAILED);
    EXPECT_FALSE(s.grid.Saved);
    // The message says why, as the system tells it (a full disk's "No space
    // left on device"; the size limit's "File too large" here).
    ASSERT_EQ(s.boxes.Count(), 2u);
    EXPECT_TRUE(s.boxes.Last().text.startsWith("Error writing to result data file " + s.grid.TxtFileName + " or " +
                                             s.grid.CsvFileName + ": " + QString::fromLocal8Bit(std::strerror(EFBIG)) +
                                             " ("))
        << s.boxes.Last().text.toStdString();
    EXPECT_EQ(s.dir.read("Sample.txt"), "old text");
    EXPECT_EQ(s.dir.read("Sample.csv"), "old csv");
    EXPECT_EQ(QDir(s.dir.path()).entryList(QDir::Files).size(), 2);
    TResultGrid *grids[] = {&s.grid};
    full.emplace(room);
    ASSERT_TRUE(full->Active());
    const int batch = SaveAllResultFiles(grids, s.g.Columns, true);
    full.reset();
    EXPECT_EQ(batch, EXIT_RESULTS_NOT_SAVED);
}

TEST(ResultFiles, HoleNamesBecomeSafeFileNamesInsideTheDataFolder)
{
    struct Case {
        const char *name;
        const char *stem;
    };
    for (const Case &c : {Case{"Hole 1", "Hole 1"}, Case{"../../etc/passwd", "____etc_passwd"},
                          Case{"a\\b/c", "a_b_c"}, Case{"tab\there\x01", "tabhere"}, Case{"..", "_"},
                          Case{".", "_"}, Case{"", "_"}, Case{"  ", "_"}, Case{"...x", "_.x"}, Case{"Bohrung Ä", "Bohrung Ä"}}) {
        EXPECT_EQ(SafeFileStem(QString::fromUtf8(c.name)), QString::fromUtf8(c.stem)) << c.name;
        const QString path = ResultFilePath("/data/gyro/", QString::fromUtf8(c.name), ".txt");
        EXPECT_EQ(path, "/data/gyro/" + QString::fromUtf8(c.stem) + ".txt");
    }
    EXPECT_EQ(ResultFilePath("/data/gyro", "H", ".csv"), "/data/gyro/H.csv");
    EXPECT_EQ(SafeFileStem(QString(300, QLatin1Char('a'))).size(), MAX_FILE_STEM);
    EXPECT_TRUE(ResultFilePath("", "H", ".csv").isEmpty());
}

TEST(ResultFiles, LongStemsAreCutByTheirBytesOnACharacterBoundary)
{
    // "井" and "€" are three bytes each in the file system's encoding, "𝄞"
    // four (two UTF-16 units): each stem keeps whole characters within the
    // byte limit, and a name that fits is kept whole.
    struct Case {
        QString character;
        int bytes;
    };
    for (const Case &c : {Case{QStringLiteral("井"), 3}, Case{QStringLiteral("€"), 3}, Case{QStringLiteral("𝄞"), 4},
                          Case{QStringLiteral("a"), 1}}) {
        QString name;
        for (int i = 0; i < 300; ++i)
            name += c.character;
        const QString stem = SafeFileStem(name);
        const int count = std::min(MAX_FILE_STEM / static_cast<int>(c.character.size()), MAX_FILE_STEM_BYTES / c.bytes);
        EXPECT_EQ(stem, name.left(count * c.character.size())) << c.character.toStdString();
        EXPECT_LE(QFile::encodeName(stem).size(), MAX_FILE_STEM_BYTES);
    }
    EXPECT_EQ(SafeFileStem(QString(40, QChar(0x4E95))), QString(40, QChar(0x4E95)));
    // A cut for a number suffix keeps the same rules.
    EXPECT_EQ(CutFileStem(QStringLiteral("a𝄞b"), 2, 100), QStringLiteral("a"));
    EXPECT_EQ(CutFileStem(QStringLiteral("a𝄞b"), 3, 5), QStringLiteral("a𝄞"));
    EXPECT_EQ(CutFileStem(QStringLiteral("a𝄞b"), 3, 4), QStringLiteral("a"));
}

TEST(ResultFiles, FilesDoNotDependOnTheDisplayLocale)
{
    int hole = 0;
    GridSetup c = SampleHole(&hole);
    const TResultGrid cGrid = SampleGrid(c, hole);
    GridSetup german = SampleHole(&hole);
    german.Display.Locale = QLocale(QLocale::German, QLocale::Germany);
    const TResultGrid germanGrid = SampleGrid(german, hole);
    EXPECT_EQ(Cell(germanGrid, 1, COL_DEPTH), "1,50");
    EXPECT_EQ(BuildResultText(germanGrid, german.Columns), BuildResultText(cGrid, c.Columns));
    EXPECT_EQ(BuildResultCsv(germanGrid, german.Columns), BuildResultCsv(cGrid, c.Columns));
}
