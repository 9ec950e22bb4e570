// The result pair's save killed (SIGKILL) at each of its steps while the
// user keeps a second name for the tab-separated file (a hard link, as
// backup and sync tools make), then a save through the program that fails:
// the text and tab-separated files both stand at their names, whole, the old
// pair or the new one, and the user's second name still holds the old
// tab-separated file.
#include "GridFixture.h"

#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/core/results/Resultpair.h"
#include "platform/ScriptedMessageService.h"
#include "support/FileSizeLimit.h"
#include "support/OwnFiles.h"
#include "support/StoppedChild.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs the pair's save in a process of its own up to `step`; true when it
// stopped there and was killed, false when it ended before (every step done).
bool SaveKilledAt(const QString &folder, int step)
{
    const pid_t pid = testing_support::SpawnChild({QByteArrayLiteral(RESULT_PAIR_STOPPER_PATH), QFile::encodeName(folder),
                                                   QByteArray::number(step), kNewText, kNewCsv});
    EXPECT_GT(pid, 0);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    if (!WIFSTOPPED(status))
        return false;
    EXPECT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return true;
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
