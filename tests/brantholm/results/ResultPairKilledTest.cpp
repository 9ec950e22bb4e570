// The result pair's save killed (SIGKILL) at each of its steps while the
// user keeps a second name for the tab-separated file (a hard link, as
// backup and sync tools make), then a save through the program that fails:
// the text and tab-separated files both stand at their names, whole, the old
// pair or the new one, and the user's second name still holds the old
// tab-separated file.
#include "GridFixture.h"
#include "SaveRecord.h"

#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/core/results/Resultpair.h"
#include "platform/ScriptedMessageService.h"
#include "support/FileSizeLimit.h"
#include "support/Guard.h"
#include "support/OwnFiles.h"
#include "support/StoppedChild.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace results_test;
using testing_support::FileSizeLimit;
using testing_support::SetImmutable;
using testing_support::TempDir;

namespace {

const QByteArray kOldText = "old text\r\n";
const QByteArray kOldCsv = "old csv\n";
const QByteArray kNewText = "new text\r\n";
const QByteArray kNewCsv = "new csv\n";

// How the save that is killed goes: it would succeed, or fail at the
// text file's rename (the text file immutable) and undo itself.
enum class Killed { WouldSucceed, WouldFailAtTheTextFile };
// How the save after it fails: the text file immutable (the pending copy
// cannot be renamed over it), or the disk full (no pending copy can be
// written).
enum class Later { TextFileImmutable, DiskFull };

bool IsRegularFile(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// Runs the stopper with `arguments` after its own path in a process of its
// own; true when it stopped at its step and was killed there, false when it
// ended before.
bool StopperKilled(const QByteArrayList &arguments)
{
    const pid_t pid = testing_support::SpawnChild(QByteArrayList{QByteArrayLiteral(RESULT_PAIR_STOPPER_PATH)} +
                                                  arguments);
    EXPECT_GT(pid, 0);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    if (!WIFSTOPPED(status))
        return false;
    EXPECT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return true;
}

// Runs the pair's save in a process of its own up to `step`; true when it
// stopped there and was killed, false when it ended before (every step done).
// `extra`: further arguments of the stopper ("no-hard-links").
bool SaveKilledAt(const QString &folder, int step, const QByteArrayList &extra = {})
{
    return StopperKilled(QByteArrayList{QFile::encodeName(folder), QByteArray::number(step), kNewText, kNewCsv} +
                         extra);
}

} // namespace

TEST(ResultPairKilled, AKillAtAnyStepThenAFailedSaveLeavesBothFilesWholeAtTheirNames)
{
    GridSetup g;
    const int hole = g.Data.AddHole("A1", {Station(0, 1, Tangent(0, 0))});
    const struct {
        const char *what;
        bool linked; // the user keeps "backup/A1.csv" as a hard link to the tab-separated file
        Killed killed;
        Later later;
    } cases[] = {
        {"hard link kept, text file immutable after", true, Killed::WouldSucceed, Later::TextFileImmutable},
        {"hard link kept, disk full after", true, Killed::WouldSucceed, Later::DiskFull},
        {"hard link kept, killed while undoing, text file immutable after", true, Killed::WouldFailAtTheTextFile,
         Later::TextFileImmutable},
        {"hard link kept, killed while undoing, disk full after", true, Killed::WouldFailAtTheTextFile, Later::DiskFull},
        {"no other name, text file immutable after", false, Killed::WouldSucceed, Later::TextFileImmutable},
        {"no other name, killed while undoing, disk full after", false, Killed::WouldFailAtTheTextFile,
         Later::DiskFull},
    };
    platform::ScriptedMessageService boxes;
    for (const auto &c : cases) {
        const bool immutableNeeded = c.killed == Killed::WouldFailAtTheTextFile || c.later == Later::TextFileImmutable;
        int killedSteps = 0;
        for (int step = 1;; ++step) {
            SCOPED_TRACE(std::string(c.what) + ", killed after step " + std::to_string(step));
            TempDir dir;
            const QString txt = dir.file(QStringLiteral("A1.txt"));
            const QString csv = dir.file(QStringLiteral("A1.csv"));
            const QString backup = dir.file(QStringLiteral("backup/A1.csv"));
            dir.write(QStringLiteral("A1.txt"), kOldText);
            dir.write(QStringLiteral("A1.csv"), kOldCsv);
            if (c.linked) {
                ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("backup")));
                ASSERT_EQ(::link(QFile::encodeName(csv).constData(), QFile::encodeName(backup).constData()), 0);
            }
            if (c.killed == Killed::WouldFailAtTheTextFile && !SetImmutable(txt, true)) {
                std::printf("%s: skipped, no right to make a file immutable here\n", c.what);
                break;
            }
            if (!SaveKilledAt(dir.path(), step)) {
                SetImmutable(txt, false);
                break;
            }
            ++killedSteps;

            // The save after the kill, through the program: it fails.
            TResultGrid grid = g.Build(hole);
            vSetResultFileNames(grid, dir.path(), QStringLiteral("A1"));
            boxes.Clear();
            boxes.Answer(platform::MessageButton::Yes);
            int result = SAVE_OK;
            if (c.later == Later::TextFileImmutable) {
                if (!SetImmutable(txt, true)) {
                    std::printf("%s: skipped, no right to make a file immutable here\n", c.what);
                    break;
                }
                result = SaveResultFiles(grid, g.Columns, false);
            } else {
                SetImmutable(txt, false);
                std::optional<FileSizeLimit> full(std::in_place, 4);
                ASSERT_TRUE(full->Active());
                result = SaveResultFiles(grid, g.Columns, false);
            }
            SetImmutable(txt, false);
            EXPECT_NE(result, SAVE_OK);

            // Both files at their names, whole: the old pair or the killed save's.
            ASSERT_TRUE(IsRegularFile(txt));
            ASSERT_TRUE(IsRegularFile(csv));
            const QByteArray text = dir.read(QStringLiteral("A1.txt"));
            const QByteArray tabs = dir.read(QStringLiteral("A1.csv"));
            EXPECT_TRUE((text == kOldText && tabs == kOldCsv) || (text == kNewText && tabs == kNewCsv))
                << "text: " << text.toStdString() << "tab-separated: " << tabs.toStdString();
            // The user's second name keeps the old file, and nothing of the saves is left.
            if (c.linked) {
                EXPECT_EQ(testing_support::ReadAll(backup), kOldCsv);
            }
            QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
            left.removeAll(QStringLiteral("backup"));
            EXPECT_EQ(left, QStringList({QStringLiteral("A1.csv"), QStringLiteral("A1.txt")}));
        }
        // Every step of the save was struck (the files written, the old one
        // recorded and kept, the renames, and the clearing up or undoing).
        if (!immutableNeeded || killedSteps > 0) {
            EXPECT_GE(killedSteps, 6) << c.what;
        }
    }
}

namespace {

// What became of the record of the kept file between the kill and the next
// save: the file system mounted again (the files have another device; the
// old file's recorded inode is changed too), a record of the file as it was before, one naming another
// file, or one whose numbers cannot be read.
enum class Record { MountedAgain, Stale, NamingAnotherFile, Unreadable };

// Rewrites the record the killed save left (if any) as `record` says.
void ChangeRecord(const TempDir &dir, Record record)
{
    const QString path = dir.file(QStringLiteral("A1.csv.record"));
    if (!IsRegularFile(path))
        return;
    // Its first line names it; the old file's identity follows, then the
    // lines of what the save made ("pending csv <identity>", "kept
    // <identity>"), whose device the mounting changes too.
    QList<QByteArray> lines = testing_support::ReadAll(path).split('\n');
    ASSERT_GE(lines.size(), 3);
    QList<QByteArray> fields = lines[1].split(' ');
    ASSERT_EQ(fields.size(), 5);
    const auto shifted = [](const QByteArray &field, long long by) { return QByteArray::number(field.toLongLong() + by); };
    switch (record) {
    case Record::MountedAgain:
        fields[0] = shifted(fields[0], 7);
        fields[1] = shifted(fields[1], 1000);
        for (qsizetype i = 2; i < lines.size(); ++i) {
            if (lines[i].startsWith("pending ") || lines[i].startsWith("kept ")) {
                QList<QByteArray> made = lines[i].split(' ');
                const qsizetype device = lines[i].startsWith("kept ") ? 1 : 2;
                made[device] = shifted(made[device], 7);
                lines[i] = made.join(' ');
            }
        }
        break;
    case Record::Stale:
        fields[2] = shifted(fields[2], -3);
        fields[3] = shifted(fields[3], -3600);
        break;
    case Record::NamingAnotherFile: {
        struct stat other {};
        ASSERT_EQ(::lstat(QFile::encodeName(dir.file(QStringLiteral("A1.txt"))).constData(), &other), 0);
        fields = {QByteArray::number(other.st_dev), QByteArray::number(other.st_ino), QByteArray::number(other.st_size),
                  QByteArray::number(other.st_mtim.tv_sec), QByteArray::number(other.st_mtim.tv_nsec)};
        break;
    }
    case Record::Unreadable:
        fields = {QByteArray("\x01\xfe?", 3)};
        break;
    }
    lines[1] = fields.join(' ');
    dir.write(QStringLiteral("A1.csv.record"), lines.join('\n'));
}

// Every regular file under `folder` that holds `bytes`.
QStringList FilesHolding(const QString &folder, const QByteArray &bytes)
{
    QStringList holding;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (IsRegularFile(path) && testing_support::ReadAll(path) == bytes)
            holding.append(path);
    }
    return holding;
}

// One way the record comes to no longer tell the kept file.
struct Mismatch {
    const char *what;
    Record record;
    bool linked;      // the user keeps "backup/A1.csv" as a hard link to the tab-separated file
    bool noHardLinks; // the killed save's file system has none
};

const Mismatch kMismatches[] = {
    {"mounted again", Record::MountedAgain, false, false},
    {"stale record", Record::Stale, false, false},
    {"record naming another file", Record::NamingAnotherFile, false, false},
    {"unreadable record, hard link kept", Record::Unreadable, true, false},
    {"no hard links, mounted again", Record::MountedAgain, false, true},
    {"no hard links, record naming another file", Record::NamingAnotherFile, false, true},
    {"no hard links, unreadable record", Record::Unreadable, false, true},
};

// A case is named by its mismatch in the test's name.
void PrintTo(const Mismatch &c, std::ostream *out) { *out << c.what; }

// The old pair in `dir`, a save of the new one killed after `step` and the
// record changed as `c` says; false when the save ended before that step.
// Sets `skipped` when files cannot be made immutable here.
bool KilledSave(const TempDir &dir, const Mismatch &c, Killed killed, int step, bool *skipped)
{
    const QString txt = dir.file(QStringLiteral("A1.txt"));
    const QString csv = dir.file(QStringLiteral("A1.csv"));
    dir.write(QStringLiteral("A1.txt"), kOldText);
    dir.write(QStringLiteral("A1.csv"), kOldCsv);
    if (c.linked) {
        EXPECT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("backup")));
        EXPECT_EQ(::link(QFile::encodeName(csv).constData(),
                         QFile::encodeName(dir.file(QStringLiteral("backup/A1.csv"))).constData()),
                  0);
    }
    *skipped = !SetImmutable(txt, killed == Killed::WouldFailAtTheTextFile);
    if (*skipped)
        return false;
    const QByteArrayList extra = c.noHardLinks ? QByteArrayList{QByteArrayLiteral("no-hard-links")} : QByteArrayList{};
    const bool stopped = SaveKilledAt(dir.path(), step, extra);
    SetImmutable(txt, false);
    if (stopped)
        ChangeRecord(dir, c.record);
    return stopped;
}

// Whether the repair, run in a process of its own, stopped after its
// `step`-th change of a name and was killed there (false: it ended before).
bool RepairKilledAt(const QString &folder, int step)
{
    return StopperKilled({QFile::encodeName(folder), QByteArray::number(step), QByteArrayLiteral("repair")});
}

// A save through the program that fails (the text file immutable), then:
// both files whole at their names and matching, the old tab-separated file
// still somewhere when it was (`oldCsvThere`), and nothing of the saves
// left but the old file set aside under a name a message gives.
void FailedSaveKeepsEverything(GridSetup &g, int hole, const TempDir &dir, const Mismatch &c, bool oldCsvThere,
                               platform::ScriptedMessageService &boxes)
{
    const QString txt = dir.file(QStringLiteral("A1.txt"));
    const QString csv = dir.file(QStringLiteral("A1.csv"));
    TResultGrid grid = g.Build(hole);
    vSetResultFileNames(grid, dir.path(), QStringLiteral("A1"));
    boxes.Clear();
    ASSERT_TRUE(SetImmutable(txt, true));
    const int result = SaveResultFiles(grid, g.Columns, false);
    SetImmutable(txt, false);
    EXPECT_NE(result, SAVE_OK);

    EXPECT_TRUE(IsRegularFile(txt));
    EXPECT_TRUE(IsRegularFile(csv));
    const QByteArray text = IsRegularFile(txt) ? dir.read(QStringLiteral("A1.txt")) : "(none)\n";
    const QByteArray tabs = IsRegularFile(csv) ? dir.read(QStringLiteral("A1.csv")) : "(none)\n";
    EXPECT_TRUE((text == kOldText && tabs == kOldCsv) || (text == kNewText && tabs == kNewCsv))
        << "text: " << text.toStdString() << "tab-separated: " << tabs.toStdString();
    if (oldCsvThere) {
        EXPECT_FALSE(FilesHolding(dir.path(), kOldCsv).isEmpty()) << "the old tab-separated file is lost";
    }
    if (c.linked) {
        EXPECT_EQ(testing_support::ReadAll(dir.file(QStringLiteral("backup/A1.csv"))), kOldCsv);
    }
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    left.removeAll(QStringLiteral("backup"));
    left.removeAll(QStringLiteral("A1.csv"));
    left.removeAll(QStringLiteral("A1.txt"));
    for (const QString &name : left) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("A1.csv.previous."))) << name.toStdString();
        EXPECT_EQ(dir.read(name), kOldCsv) << name.toStdString();
    }
}

// Every box with a Yes is answered Yes.
void AnswerYesWhereAsked(platform::ScriptedMessageService &boxes)
{
    boxes.OnShow = [&boxes](const platform::MessageRequest &request) {
        if (std::find(request.buttons.begin(), request.buttons.end(), platform::MessageButton::Yes) !=
            request.buttons.end())
            boxes.Answer(platform::MessageButton::Yes);
    };
}

// The next save of `hole`'s results into `dir` succeeds and leaves its
// pair there and nothing else.
void ExpectTheNextSaveLeavesOnlyItsPair(GridSetup &g, int hole, platform::ScriptedMessageService &boxes,
                                        const TempDir &dir)
{
    TResultGrid grid = g.Build(hole);
    vSetResultFileNames(grid, dir.path(), QStringLiteral("A1"));
    boxes.Clear();
    EXPECT_EQ(SaveResultFiles(grid, g.Columns, false), SAVE_OK) << (boxes.Count() ? boxes.Last().text.toStdString() : "");
    EXPECT_EQ(dir.read(QStringLiteral("A1.txt")), BuildResultText(grid, g.Columns));
    EXPECT_EQ(dir.read(QStringLiteral("A1.csv")), BuildResultCsv(grid, g.Columns));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList({QStringLiteral("A1.csv"), QStringLiteral("A1.txt")}));
}

// The case's name: the record's mismatch, and whether the save was killed
// while undoing.
std::string CaseName(const Mismatch &c, Killed killed)
{
    return std::string(c.what) + (killed == Killed::WouldFailAtTheTextFile ? ", killed while undoing" : "");
}

} // namespace

// The save killed at each of its steps, then the record of the kept file no
// longer telling it (the disk mounted again, a stale record, one naming
// another file, an unreadable one with the user's hard link), on a file
// system with hard links and on one without; then a save through the
// program that fails (the text file immutable). The old tab-separated file
// is never lost: it stands at its name, at the user's second name, or set
// aside under a name of its own that a message names; the pair matches.
TEST(ResultPairKilled, AKeptFileTheRecordNoLongerTellsIsNeverTheOnlyCopyRemoved)
{
    GridSetup g;
    const int hole = g.Data.AddHole("A1", {Station(0, 1, Tangent(0, 0))});
    platform::ScriptedMessageService boxes;
    AnswerYesWhereAsked(boxes);
    for (const Mismatch &c : kMismatches) {
        for (const Killed killed : {Killed::WouldSucceed, Killed::WouldFailAtTheTextFile}) {
            const std::string what = CaseName(c, killed);
            int killedSteps = 0;
            for (int step = 1;; ++step) {
                SCOPED_TRACE(what + ", killed after step " + std::to_string(step));
                TempDir dir;
                bool skipped = false;
                if (!KilledSave(dir, c, killed, step, &skipped)) {
                    if (skipped)
                        GTEST_SKIP() << "no right to make a file immutable here";
                    break;
                }
                ++killedSteps;
                // Whether the old tab-separated file was still to be had
                // (the killed save had not yet completed and removed it).
                const bool oldCsvThere = !FilesHolding(dir.path(), kOldCsv).isEmpty();
                FailedSaveKeepsEverything(g, hole, dir, c, oldCsvThere, boxes);
                for (const QString &aside : QDir(dir.path()).entryList({QStringLiteral("A1.csv.previous.*")})) {
                    EXPECT_TRUE(std::any_of(boxes.Shown().begin(), boxes.Shown().end(),
                                            [&](const platform::MessageRequest &box) {
                                                return box.text.contains(dir.file(aside));
                                            }))
                        << aside.toStdString() << " set aside without a word";
                }
            }
            EXPECT_GE(killedSteps, 6) << what;
        }
    }
}

// As above, with the repair itself killed after each of its changes of a
// name before the failed save: the next repair finishes its work, and
// nothing is lost either.
// One case a test, so that each has the whole time-out on a loaded machine:
// the repair is killed at every step of every killed save.
class ResultPairRepairKilled : public ::testing::TestWithParam<Mismatch> {};

TEST_P(ResultPairRepairKilled, ARepairKilledAtAnyStepLosesNothingEither)
{
    GridSetup g;
    const int hole = g.Data.AddHole("A1", {Station(0, 1, Tangent(0, 0))});
    platform::ScriptedMessageService boxes;
    AnswerYesWhereAsked(boxes);
    const Mismatch &c = GetParam();
    {
        for (const Killed killed : {Killed::WouldSucceed, Killed::WouldFailAtTheTextFile}) {
            const std::string what = CaseName(c, killed);
            int repairsKilled = 0;
            for (int step = 1;; ++step) {
                bool saveKilled = true;
                for (int repairStep = 1; saveKilled; ++repairStep) {
                    SCOPED_TRACE(what + ", killed after step " + std::to_string(step) + ", the repair after " +
                                 std::to_string(repairStep));
                    TempDir dir;
                    bool skipped = false;
                    saveKilled = KilledSave(dir, c, killed, step, &skipped);
                    if (skipped)
                        GTEST_SKIP() << "no right to make a file immutable here";
                    if (!saveKilled)
                        break;
                    const bool oldCsvThere = !FilesHolding(dir.path(), kOldCsv).isEmpty();
                    if (!RepairKilledAt(dir.path(), repairStep))
                        break;
                    ++repairsKilled;
                    FailedSaveKeepsEverything(g, hole, dir, c, oldCsvThere, boxes);
                }
                if (!saveKilled)
                    break;
            }
            EXPECT_GT(repairsKilled, 0) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mismatches, ResultPairRepairKilled,
                         ::testing::Values(kMismatches[0], kMismatches[3], kMismatches[4]),
                         [](const ::testing::TestParamInfo<Mismatch> &param) {
                             return std::to_string(param.index);
                         });

// A save that finds a file under the kept name does not replace it. Left
// there by a save whose repair never ran (its record beside it, listing the
// kept name as made) and not its bytes anywhere else, it is set aside, whole,
// under a name a message gives. Otherwise it is a person's own and stays as
// it is, byte for byte, the save refusing and naming it: with no record of a
// save beside it, and beside a record of a save killed before it made the
// kept name (the person's file came there after the kill).
TEST(ResultPairKilled, ASaveSetsAsideWhatASaveLeftUnderTheKeptNameAndLeavesAPersonsFile)
{
    GridSetup g;
    const int hole = g.Data.AddHole("A1", {Station(0, 1, Tangent(0, 0))});
    platform::ScriptedMessageService boxes;
    AnswerYesWhereAsked(boxes);
    const QByteArray older("older csv\n\0\xff", 12);
    enum class Beside { RecordListingIt, NoRecord, RecordNotListingIt };
    const struct {
        const char *what;
        Beside beside;
    } cases[] = {
        {"left by a save", Beside::RecordListingIt},
        {"a person's own", Beside::NoRecord},
        {"a person's own, beside a record that does not list it", Beside::RecordNotListingIt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write(QStringLiteral("A1.txt"), kOldText);
        dir.write(QStringLiteral("A1.csv"), kOldCsv);
        dir.write(QStringLiteral("A1.csv.previous"), older);
        const QString csv = dir.file(QStringLiteral("A1.csv"));
        if (c.beside == Beside::RecordListingIt)
            dir.write(QStringLiteral("A1.csv.record"),
                      SaveRecordText(csv, {dir.file(QStringLiteral("A1.csv.pending")),
                                           dir.file(QStringLiteral("A1.txt.pending")),
                                           dir.file(QStringLiteral("A1.csv.previous"))}));
        if (c.beside == Beside::RecordNotListingIt)
            dir.write(QStringLiteral("A1.csv.record"), SaveRecordText(csv));
        QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        before.removeAll(QStringLiteral("A1.csv.record"));
        TResultGrid grid = g.Build(hole);
        vSetResultFileNames(grid, dir.path(), QStringLiteral("A1"));
        boxes.Clear();
        const int result = SaveResultFiles(grid, g.Columns, false);
        const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        if (c.beside == Beside::RecordListingIt) {
            EXPECT_EQ(result, SAVE_OK);
            EXPECT_EQ(dir.read(QStringLiteral("A1.txt")), BuildResultText(grid, g.Columns));
            EXPECT_EQ(dir.read(QStringLiteral("A1.csv")), BuildResultCsv(grid, g.Columns));
            const QString aside = dir.file(QStringLiteral("A1.csv.previous.1"));
            EXPECT_EQ(FilesHolding(dir.path(), older), QStringList{aside});
            EXPECT_TRUE(std::any_of(boxes.Shown().begin(), boxes.Shown().end(),
                                    [&](const platform::MessageRequest &box) { return box.text.contains(aside); }));
            EXPECT_EQ(left, QStringList({QStringLiteral("A1.csv"), QStringLiteral("A1.csv.previous.1"),
                                         QStringLiteral("A1.txt")}));
        } else {
            EXPECT_EQ(result, SAVE_OPEN_FAILED);
            EXPECT_EQ(dir.read(QStringLiteral("A1.csv.previous")), older);
            EXPECT_EQ(dir.read(QStringLiteral("A1.txt")), kOldText);
            EXPECT_EQ(dir.read(QStringLiteral("A1.csv")), kOldCsv);
            EXPECT_TRUE(boxes.Last().text.contains(dir.file(QStringLiteral("A1.csv.previous")) + " is in the way"))
                << boxes.Last().text.toStdString();
            for (const platform::MessageRequest &box : boxes.Shown())
                EXPECT_FALSE(box.text.contains(QStringLiteral("interrupted save"))) << box.text.toStdString();
            EXPECT_EQ(left, before);
        }
    }
}

// A first save of a hole (no earlier results) killed at each of its steps
// leaves its record beside what it wrote: the next save takes all of it for
// the save's own, ends it and saves; nothing but the pair is left.
TEST(ResultPairKilled, AFirstSaveKilledAtAnyStepIsEndedByTheNextSave)
{
    GridSetup g;
    const int hole = g.Data.AddHole("A1", {Station(0, 1, Tangent(0, 0))});
    platform::ScriptedMessageService boxes;
    AnswerYesWhereAsked(boxes);
    int killedSteps = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step));
        TempDir dir;
        if (!SaveKilledAt(dir.path(), step))
            break;
        ++killedSteps;
        ExpectTheNextSaveLeavesOnlyItsPair(g, hole, boxes, dir);
    }
    // The record, both copies, both renames and the record's end.
    EXPECT_GE(killedSteps, 5);
}

// A save killed while writing its record or a copy (before the first, second
// and third writes into a file) leaves no record cut short under its name:
// the next save ends what it left and saves; nothing but the pair is left.
TEST(ResultPairKilled, ASaveKilledWhileWritingLeavesNoRecordCutShort)
{
    GridSetup g;
    const int hole = g.Data.AddHole("A1", {Station(0, 1, Tangent(0, 0))});
    platform::ScriptedMessageService boxes;
    AnswerYesWhereAsked(boxes);
    for (int write = 1; write <= 3; ++write) {
        SCOPED_TRACE("killed before write " + std::to_string(write));
        TempDir dir;
        dir.write(QStringLiteral("A1.txt"), kOldText);
        dir.write(QStringLiteral("A1.csv"), kOldCsv);
        ASSERT_TRUE(StopperKilled({QFile::encodeName(dir.path()), "write:" + QByteArray::number(write), kNewText,
                                   kNewCsv}));
        ExpectTheNextSaveLeavesOnlyItsPair(g, hole, boxes, dir);
    }
}

// Two saves of the pair at once (two batch runs): while one is stopped at any
// step of its save, the second waits for it instead of taking its files for
// an interrupted save's or moving them; once the first goes on, both succeed
// and the second's pair stands, whole and matching, with nothing beside it.
TEST(ResultPairTogether, ASecondSaveWaitsForOneUnderWayAndBothSucceed)
{
    const QByteArray secondText = "second text\r\n";
    const QByteArray secondCsv = "second csv\n";
    int stoppedSteps = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("first save stopped after step " + std::to_string(step));
        TempDir dir;
        dir.write(QStringLiteral("A1.txt"), kOldText);
        dir.write(QStringLiteral("A1.csv"), kOldCsv);
        const QByteArray folder = QFile::encodeName(dir.path());
        const pid_t first = testing_support::SpawnChild(
            {QByteArrayLiteral(RESULT_PAIR_STOPPER_PATH), folder, QByteArray::number(step), kNewText, kNewCsv});
        ASSERT_GT(first, 0);
        int status = 0;
        ASSERT_EQ(waitpid(first, &status, WUNTRACED), first);
        if (!WIFSTOPPED(status)) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            break;
        }
        ++stoppedSteps;
        const pid_t second = testing_support::SpawnChild(
            {QByteArrayLiteral(RESULT_PAIR_STOPPER_PATH), folder, "0", secondText, secondCsv});
        ASSERT_GT(second, 0);
        // The second save waits for the lock, or (had it none) ends.
        int secondStatus = 0;
        bool ended = false;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing_support::kGuardMs);
        while (!(ended = waitpid(second, &secondStatus, WNOHANG) == second) && !testing_support::WaitsForALock(second) &&
               std::chrono::steady_clock::now() < guard)
            ::usleep(2000);
        EXPECT_FALSE(ended) << "the second save did not wait, status " << secondStatus;
        ASSERT_EQ(kill(first, SIGCONT), 0);
        ASSERT_EQ(waitpid(first, &status, 0), first);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        if (!ended) {
            ASSERT_EQ(waitpid(second, &secondStatus, 0), second);
        }
        EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondStatus;
        EXPECT_EQ(dir.read(QStringLiteral("A1.txt")), secondText);
        EXPECT_EQ(dir.read(QStringLiteral("A1.csv")), secondCsv);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList({QStringLiteral("A1.csv"), QStringLiteral("A1.txt")}));
    }
    EXPECT_GE(stoppedSteps, 6);
}

// A person's file that appears under the name of a copy the save is about
// to write (after the save found the name free) is neither removed nor
// written over: the save refuses, undoes what it did and leaves the file and
// the old pair as they were.
TEST(ResultPairTogether, APersonsFileAppearingUnderACopysNameMeanwhileIsLeft)
{
    const struct {
        const char *name;
        const char *stop; // before the write of the file before it
    } cases[] = {{"A1.csv.pending", "write:1"}, {"A1.txt.pending", "write:2"}};
    const QByteArray own = "a person's own file\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write(QStringLiteral("A1.txt"), kOldText);
        dir.write(QStringLiteral("A1.csv"), kOldCsv);
        const pid_t save = testing_support::SpawnChild(
            {QByteArrayLiteral(RESULT_PAIR_STOPPER_PATH), QFile::encodeName(dir.path()), c.stop, kNewText, kNewCsv});
        ASSERT_GT(save, 0);
        int status = 0;
        ASSERT_EQ(waitpid(save, &status, WUNTRACED), save);
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        dir.write(QString::fromLatin1(c.name), own);
        ASSERT_EQ(kill(save, SIGCONT), 0);
        ASSERT_EQ(waitpid(save, &status, 0), save);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(dir.read(QString::fromLatin1(c.name)), own);
        EXPECT_EQ(dir.read(QStringLiteral("A1.txt")), kOldText);
        EXPECT_EQ(dir.read(QStringLiteral("A1.csv")), kOldCsv);
        QStringList expected = {QStringLiteral("A1.csv"), QStringLiteral("A1.txt"), QString::fromLatin1(c.name)};
        expected.sort();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), expected);
    }
}

// A person's file that comes under a name of the save while it is under way,
// at each of its steps where the name is free: the file stays byte for byte.
// A save that still needs the name refuses and says which file is in its way
// (not the result file's name with the system's "File exists"), and leaves
// the old pair and nothing else; one past that name succeeds beside it.
TEST(ResultPairTogether, AFileComingUnderANameOfTheSaveMeanwhileIsNamedInTheRefusal)
{
    const QByteArray own = "a person's own file\n";
    for (const char *name : {"A1.csv.pending", "A1.txt.pending", "A1.csv.previous"}) {
        int refused = 0;
        for (int step = 1;; ++step) {
            SCOPED_TRACE(std::string(name) + ", put there after step " + std::to_string(step));
            TempDir dir;
            dir.write(QStringLiteral("A1.txt"), kOldText);
            dir.write(QStringLiteral("A1.csv"), kOldCsv);
            const QString path = dir.file(QString::fromLatin1(name));
            int steps = 0;
            bool put = false;
            QString failedPath, reason;
            const int result = CommitResultPair(dir.file(QStringLiteral("A1.txt")), kNewText,
                                                dir.file(QStringLiteral("A1.csv")), kNewCsv, &failedPath, &reason,
                                                [&] {
                                                    struct stat status {};
                                                    if (++steps == step &&
                                                        ::lstat(QFile::encodeName(path).constData(), &status) != 0) {
                                                        dir.write(QString::fromLatin1(name), own);
                                                        put = true;
                                                    }
                                                });
            if (steps < step)
                break;
            if (!put)
                continue;
            EXPECT_EQ(dir.read(QString::fromLatin1(name)), own);
            QStringList expected = {QStringLiteral("A1.csv"), QStringLiteral("A1.txt"), QString::fromLatin1(name)};
            expected.sort();
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), expected);
            if (result == SAVE_OK) {
                EXPECT_EQ(dir.read(QStringLiteral("A1.txt")), kNewText);
                EXPECT_EQ(dir.read(QStringLiteral("A1.csv")), kNewCsv);
                continue;
            }
            ++refused;
            EXPECT_EQ(result, SAVE_OPEN_FAILED);
            EXPECT_TRUE(reason.startsWith(path + " is in the way: ")) << reason.toStdString();
            EXPECT_TRUE(reason.contains(QStringLiteral("while the save was under way"))) << reason.toStdString();
            EXPECT_EQ(dir.read(QStringLiteral("A1.txt")), kOldText);
            EXPECT_EQ(dir.read(QStringLiteral("A1.csv")), kOldCsv);
        }
        EXPECT_GT(refused, 0) << name;
    }
}

// A save killed at any of its steps, then a person's file put under a name
// the save uses that is free after the kill (one it had not made yet, or had
// done with): its own text, or a copy of the tab-separated file as it stands
// (a person's backup of it). The next save ends the killed one without
// touching that file, which stays byte for byte and is never called the
// save's; the save refuses naming it, and the pair stands whole and
// matching, the old one or the killed save's.
TEST(ResultPairKilled, APersonsFileUnderAFreeNameAfterAKillIsLeftAndNamed)
{
    GridSetup g;
    const int hole = g.Data.AddHole("A1", {Station(0, 1, Tangent(0, 0))});
    platform::ScriptedMessageService boxes;
    AnswerYesWhereAsked(boxes);
    for (const auto &[copy, earlier] :
         {std::pair{false, true}, std::pair{false, false}, std::pair{true, true}, std::pair{true, false}}) {
        for (const char *name : {"A1.txt.pending", "A1.csv.pending", "A1.csv.previous"}) {
            int tried = 0;
            for (int step = 1;; ++step) {
                SCOPED_TRACE(std::string(copy ? "a copy of A1.csv, " : "its own text, ") +
                             (earlier ? "earlier results, " : "first save, ") + name + ", killed after step " +
                             std::to_string(step));
                TempDir dir;
                if (earlier) {
                    dir.write(QStringLiteral("A1.txt"), kOldText);
                    dir.write(QStringLiteral("A1.csv"), kOldCsv);
                }
                if (!SaveKilledAt(dir.path(), step))
                    break;
                const QString path = dir.file(QString::fromLatin1(name));
                struct stat status {};
                if (::lstat(QFile::encodeName(path).constData(), &status) == 0 ||
                    (copy && !IsRegularFile(dir.file(QStringLiteral("A1.csv")))))
                    continue;
                ++tried;
                const QByteArray own = copy ? dir.read(QStringLiteral("A1.csv")) : "a person's own file\n";
                dir.write(QString::fromLatin1(name), own);
                TResultGrid grid = g.Build(hole);
                vSetResultFileNames(grid, dir.path(), QStringLiteral("A1"));
                boxes.Clear();
                EXPECT_EQ(SaveResultFiles(grid, g.Columns, false), SAVE_OPEN_FAILED);
                EXPECT_EQ(dir.read(QString::fromLatin1(name)), own);
                ASSERT_GT(boxes.Count(), 0u);
                EXPECT_TRUE(boxes.Last().text.contains(path + " is in the way")) << boxes.Last().text.toStdString();
                for (const platform::MessageRequest &box : boxes.Shown())
                    EXPECT_FALSE(box.text.contains(QStringLiteral("interrupted save"))) << box.text.toStdString();
                const bool txt = IsRegularFile(dir.file(QStringLiteral("A1.txt")));
                const bool csv = IsRegularFile(dir.file(QStringLiteral("A1.csv")));
                const QByteArray text = txt ? dir.read(QStringLiteral("A1.txt")) : QByteArray();
                const QByteArray tabs = csv ? dir.read(QStringLiteral("A1.csv")) : QByteArray();
                EXPECT_TRUE((text == kNewText && tabs == kNewCsv) ||
                            (earlier ? text == kOldText && tabs == kOldCsv : !txt && !csv))
                    << "text: " << text.toStdString() << "tab-separated: " << tabs.toStdString();
                QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
                left.removeAll(QStringLiteral("A1.txt"));
                left.removeAll(QStringLiteral("A1.csv"));
                EXPECT_EQ(left, QStringList{QString::fromLatin1(name)});
            }
            EXPECT_GT(tried, 0) << name;
        }
    }
}

// A kept file that cannot be removed once the pair is in place (made
// immutable meanwhile): the save has succeeded, and its record stays beside
// the kept file, so that the next save takes that file for the save's own
// and ends it rather than refusing it as a person's. The record tells the
// pair was in place: the repair only ends the kept file, and never puts it
// back, not even with the tab-separated file gone meanwhile.
TEST(ResultPairKilled, AKeptFileThatCannotGoIsEndedByTheNextSave)
{
    GridSetup g;
    const int hole = g.Data.AddHole("A1", {Station(0, 1, Tangent(0, 0))});
    platform::ScriptedMessageService boxes;
    AnswerYesWhereAsked(boxes);
    TempDir dir;
    dir.write(QStringLiteral("A1.txt"), kOldText);
    dir.write(QStringLiteral("A1.csv"), kOldCsv);
    const QString kept = dir.file(QStringLiteral("A1.csv.previous"));
    bool locked = false;
    QString failedPath, reason;
    // Locked once the text file is in place: the last step that needs the kept file.
    const int result = CommitResultPair(dir.file(QStringLiteral("A1.txt")), kNewText, dir.file(QStringLiteral("A1.csv")),
                                        kNewCsv, &failedPath, &reason, [&] {
                                            if (!locked && IsRegularFile(kept) &&
                                                dir.read(QStringLiteral("A1.txt")) == kNewText)
                                                locked = SetImmutable(kept, true);
                                        });
    if (!locked)
        GTEST_SKIP() << "no right to make a file immutable here";
    EXPECT_EQ(result, SAVE_OK) << reason.toStdString();
    EXPECT_TRUE(IsRegularFile(kept));
    EXPECT_TRUE(IsRegularFile(dir.file(QStringLiteral("A1.csv.record"))));
    ASSERT_TRUE(SetImmutable(kept, false));
    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("A1.csv"))));
    EXPECT_TRUE(RepairResultPair(dir.file(QStringLiteral("A1.txt")), dir.file(QStringLiteral("A1.csv"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("A1.csv"))));
    EXPECT_EQ(dir.read(QStringLiteral("A1.txt")), kNewText);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{QStringLiteral("A1.txt")});
    ExpectTheNextSaveLeavesOnlyItsPair(g, hole, boxes, dir);
}

// A save of the pair killed at any step, then a save that comes to it with
// no repair before it (one run repaired, another was killed meanwhile, then
// the first saves): the save ends what the killed one left under its own
// lock, instead of refusing the killed save's record, and saves.
TEST(ResultPairKilled, ASaveEndsWhatASaveKilledSinceTheLastRepairLeft)
{
    int killedSteps = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step));
        TempDir dir;
        dir.write(QStringLiteral("A1.txt"), kOldText);
        dir.write(QStringLiteral("A1.csv"), kOldCsv);
        if (!SaveKilledAt(dir.path(), step))
            break;
        ++killedSteps;
        const QByteArray newer = "newer csv\n";
        QString failedPath, reason;
        EXPECT_EQ(CommitResultPair(dir.file(QStringLiteral("A1.txt")), "newer text\r\n",
                                   dir.file(QStringLiteral("A1.csv")), newer, &failedPath, &reason),
                  SAVE_OK)
            << reason.toStdString();
        EXPECT_EQ(dir.read(QStringLiteral("A1.csv")), newer);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList({QStringLiteral("A1.csv"), QStringLiteral("A1.txt")}));
    }
    EXPECT_GE(killedSteps, 6);
}

// A save in a window while another save of the folder is under way (a batch
// run held at any step of its save) does not wait for it, which would leave
// the window without answer: it writes nothing and says why. Once the other
// has ended, saving again succeeds.
TEST(ResultPairTogether, AWindowSaveWhileAnotherIsUnderWaySaysSoInsteadOfWaiting)
{
    GridSetup g;
    const int hole = g.Data.AddHole("A1", {Station(0, 1, Tangent(0, 0))});
    platform::ScriptedMessageService boxes;
    AnswerYesWhereAsked(boxes);
    int stoppedSteps = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("the other save stopped after step " + std::to_string(step));
        TempDir dir;
        dir.write(QStringLiteral("A1.txt"), kOldText);
        dir.write(QStringLiteral("A1.csv"), kOldCsv);
        const pid_t other = testing_support::SpawnChild({QByteArrayLiteral(RESULT_PAIR_STOPPER_PATH),
                                                         QFile::encodeName(dir.path()), QByteArray::number(step),
                                                         kNewText, kNewCsv});
        ASSERT_GT(other, 0);
        int status = 0;
        ASSERT_EQ(waitpid(other, &status, WUNTRACED), other);
        if (!WIFSTOPPED(status)) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            break;
        }
        ++stoppedSteps;
        TResultGrid grid = g.Build(hole);
        vSetResultFileNames(grid, dir.path(), QStringLiteral("A1"));
        boxes.Clear();
        EXPECT_EQ(SaveResultFiles(grid, g.Columns, false), SAVE_OPEN_FAILED);
        ASSERT_GT(boxes.Count(), 0u);
        EXPECT_TRUE(boxes.Last().text.contains(
            QStringLiteral("another save of files in this folder is under way; nothing was written")))
            << boxes.Last().text.toStdString();
        ASSERT_EQ(kill(other, SIGCONT), 0);
        ASSERT_EQ(waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(dir.read(QStringLiteral("A1.csv")), kNewCsv);
        ExpectTheNextSaveLeavesOnlyItsPair(g, hole, boxes, dir);
    }
    EXPECT_GE(stoppedSteps, 6);
}
