// Saving with nine rotating backups: the rotation, saves that cannot be
// done, and the editor killed at every step of a save.
#include "dellmoor/core/DepthGridEdits.h"
#include "dellmoor/core/DepthGridReader.h"
#include "dellmoor/core/DepthGridWriter.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OwnFiles.h"
#include "tests/support/PlantedNames.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/Guard.h"
#include "tests/support/StoppedChild.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QSet>
#include <QStringList>
#include <QDateTime>
#include <chrono>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::FileSizeLimit;
using testing_support::PlantedName;
using testing_support::ReadAll;
using testing_support::SpecialFile;
using testing_support::TempDir;

namespace {

QByteArray Generation(int n)
{
    return QByteArray("HN generation ") + QByteArray::number(n) + "\r\n";
}

class BackupSaves : public ::testing::Test {
protected:
    void SetUp() override { SetDialogsBuild(DialogsBuild::Dellmoor); }
    QString path() const { return dir.file(QStringLiteral("H1.dth")); }
    // The file (generation 0 unless told) and backups 1 to `backups` as
    // generations 1 to n.
    void Lay(int backups, const QByteArray &file = Generation(0)) const
    {
        dir.write(QStringLiteral("H1.dth"), file);
        for (int n = 1; n <= backups; ++n)
            dir.write(QStringLiteral("H1.dt%1").arg(n), Generation(n));
    }
    // Removes every file from the folder.
    void Empty() const
    {
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.file(name));
    }
    // The file read, its first hole renamed "edited" and saved (by a save
    // `hook` may set up), the boxes cleared before the save.
    void SaveEdited(const std::function<void(TBackupSave &)> &hook = {})
    {
        TDepthGrid grid;
        ASSERT_TRUE(ReadDepthFile(grid, path()).opened);
        ASSERT_TRUE(ChangeName(grid, 0, QStringLiteral("edited")));
        boxes.Clear();
        TBackupSave save;
        if (hook)
            hook(save);
        ASSERT_TRUE(SaveDepthGrid(grid, path(), save));
    }
    std::vector<QByteArray> Backups() const
    {
        std::vector<QByteArray> out;
        for (int n = 1; n <= BackupGenerations; ++n)
            out.push_back(QFile::exists(BackupName(path(), n)) ? ReadAll(BackupName(path(), n)) : QByteArray("-"));
        return out;
    }
    bool Save(const QByteArray &content)
    {
        TBackupSave save;
        QString error;
        const bool done = save.Save(path(), content, &error);
        lastError = error;
        lastNotes = save.Notes;
        return done;
    }

    // A depth file of some 12 kB, so its copies take several writes.
    static QByteArray LongDepthFile()
    {
        QByteArray file = "HN K1\r\n";
        for (int i = 0; file.size() < 12000; ++i)
            file += "DG " + QByteArray::number(1765702800 + 5 * i) + "     " + QByteArray::number(i) +
                    ".00000 (2025-12-14 10:00:00) (GMT 2025-12-14 09:00:00)\r\n";
        return file;
    }
    // What the editor's save in a process of its own (StartSave) writes for
    // `file`: its first depth set to `depth`.
    static QByteArray Edited(const QByteArray &file, double depth)
    {
        TempDir other;
        other.write(QStringLiteral("H1.dth"), file);
        TDepthGrid grid;
        EXPECT_TRUE(ReadDepthFile(grid, other.file(QStringLiteral("H1.dth"))).opened);
        EXPECT_TRUE(ChangeNumber(grid, 1, ColDepth, depth));
        return FormatDepthGrid(grid);
    }
    // Starts the editor's save of the file in a process of its own, its first
    // depth set to `depth`, stopping itself at `step` (0: never); `more`:
    // further words of the stopper.
    pid_t StartSave(int step, const char *depth, const QByteArrayList &more = {}) const
    {
        return testing_support::SpawnChild(QByteArrayList {QByteArrayLiteral(SAVE_STOPPER_PATH), QFile::encodeName(path()),
                                                           QByteArray::number(step), QByteArray(depth)} +
                                           more);
    }
    // The files in the folder but the file and its backups.
    QStringList Beside() const
    {
        QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        left.removeAll(QStringLiteral("H1.dth"));
        for (int n = 1; n <= BackupGenerations; ++n)
            left.removeAll(QStringLiteral("H1.dt%1").arg(n));
        return left;
    }
    // The note of a save that left `left` as it was and used `used`.
    static QString LeftNote(const QString &left, const QString &used)
    {
        return QStringLiteral("%1 is left as it is: it has the name of a temporary file of the save, but the save "
                              "cannot take it for a copy of its own, so the save used %2.")
            .arg(left, used);
    }

    platform::ScriptedMessageService boxes;
    TempDir dir;
    QString lastError;
    QStringList lastNotes;
};

} // namespace

TEST_F(BackupSaves, BackupsMoveUpAndTheOldestGoes)
{
    EXPECT_EQ(BackupName(QStringLiteral("/d/H1.dth"), 1), QStringLiteral("/d/H1.dt1"));
    Lay(9);
    ASSERT_TRUE(Save("new\r\n"));
    EXPECT_EQ(ReadAll(path()), QByteArray("new\r\n"));
    const std::vector<QByteArray> expected {Generation(0), Generation(1), Generation(2), Generation(3), Generation(4),
                                            Generation(5), Generation(6), Generation(7), Generation(8)};
    EXPECT_EQ(Backups(), expected);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 10) << "no temporary file is left";
}

TEST_F(BackupSaves, NineSavesPushTheFirstVersionOut)
{
    Lay(0);
    for (int n = 1; n <= 9; ++n)
        ASSERT_TRUE(Save(Generation(100 + n)));
    EXPECT_EQ(Backups().back(), Generation(0));
    ASSERT_TRUE(Save(Generation(110)));
    for (const QByteArray &backup : Backups())
        EXPECT_NE(backup, Generation(0));
    EXPECT_EQ(Backups().front(), Generation(109));
}

TEST_F(BackupSaves, AMissingBackupIsFilledAndNothingOlderIsLost)
{
    Lay(9);
    QFile::remove(BackupName(path(), 3));
    ASSERT_TRUE(Save("new\r\n"));
    const std::vector<QByteArray> expected {Generation(0), Generation(1), Generation(2), Generation(4), Generation(5),
                                            Generation(6), Generation(7), Generation(8), Generation(9)};
    EXPECT_EQ(Backups(), expected);
    // A file not there yet gets no backup.
    QFile::remove(path());
    ASSERT_TRUE(Save("newer\r\n"));
    EXPECT_EQ(Backups()[0], Generation(0));
}

TEST_F(BackupSaves, ASaveThatCannotBeDoneLeavesEverythingAsItWas)
{
    Lay(2);
    TDepthGrid grid;
    ASSERT_TRUE(ReadDepthFile(grid, path()).opened);
    ASSERT_TRUE(ChangeName(grid, 0, QStringLiteral("changed")));
    boxes.Clear();
    // The folder went away after the read.
    TempDir other;
    const QString gone = other.file(QStringLiteral("gone/H1.dth"));
    TBackupSave save;
    EXPECT_FALSE(SaveDepthGrid(grid, gone, save));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("Problem opening new version of ") + gone));
    EXPECT_TRUE(grid.Modified);

    // A backup opened as the file would be moved by its own rotation.
    const QString backup = BackupName(path(), 2);
    boxes.Clear();
    EXPECT_FALSE(SaveDepthGrid(grid, backup, save));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(ReadAll(backup), Generation(2));
    EXPECT_EQ(ReadAll(path()), Generation(0));
    EXPECT_EQ(Backups()[0], Generation(1));

    // Nothing to save.
    TDepthGrid empty;
    boxes.Clear();
    EXPECT_FALSE(SaveDepthGrid(empty, path(), save));
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Nothing to save"));
}

// The last rename of a save, the new file over the file, fails after every
// backup has moved up: the rotation is undone, and the file and all nine
// backups are as they were, byte for byte, with nothing of the save left.
TEST_F(BackupSaves, AFailedLastRenameLeavesTheFileAndAllNineBackups)
{
    const QString fresh = path() + QStringLiteral(".saving");
    const struct {
        const char *what;
        std::function<bool()> block;           // before the save; false: not possible here
        std::function<void(TBackupSave &)> hook; // during it
    } cases[] = {
        {"file immutable", [&] { return testing_support::SetImmutable(path(), true); }, [](TBackupSave &) {}},
        // A backup that cannot move: those moved before it move back.
        {"oldest backup immutable", [&] { return testing_support::SetImmutable(BackupName(path(), 9), true); },
         [](TBackupSave &) {}},
        {"a middle backup immutable", [&] { return testing_support::SetImmutable(BackupName(path(), 5), true); },
         [](TBackupSave &) {}},
        {"newest backup immutable", [&] { return testing_support::SetImmutable(BackupName(path(), 1), true); },
         [](TBackupSave &) {}},
        // Taken away after the backups moved and the copy became backup 1.
        {"new version gone before its rename", [] { return true; },
         [&](TBackupSave &save) {
             save.Step = [&](int) {
                 if (QFile::exists(fresh) && !QFile::exists(BackupName(path(), 1) + QStringLiteral(".saving"))
                     && ReadAll(BackupName(path(), 1)) == Generation(0))
                     QFile::remove(fresh);
             };
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Empty();
        Lay(9);
        TDepthGrid grid;
        ASSERT_TRUE(ReadDepthFile(grid, path()).opened);
        ASSERT_TRUE(ChangeName(grid, 0, QStringLiteral("changed")));
        if (!c.block()) {
            std::printf("%s: skipped, no right to make a file immutable here\n", c.what);
            continue;
        }
        const std::vector<QByteArray> backups = Backups();
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        TBackupSave save;
        c.hook(save);
        boxes.Clear();
        const bool saved = SaveDepthGrid(grid, path(), save);
        testing_support::SetImmutable(path(), false);
        for (int n = 1; n <= BackupGenerations; ++n)
            testing_support::SetImmutable(BackupName(path(), n), false);
        EXPECT_FALSE(saved);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("Problem opening new version of ") + path()));
        EXPECT_TRUE(grid.Modified);
        EXPECT_EQ(ReadAll(path()), Generation(0));
        EXPECT_EQ(Backups(), backups);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
        // The next save, with nothing in its way, rotates as ever.
        TBackupSave again;
        ASSERT_TRUE(SaveDepthGrid(grid, path(), again));
        EXPECT_EQ(Backups()[0], Generation(0));
        EXPECT_EQ(Backups()[8], Generation(8));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 10) << "no temporary file is left";
    }
}

// The file is read for its backup before it is replaced: one that became a
// named pipe or a device since it was opened is refused at once, not read
// without end.
TEST_F(BackupSaves, AFileThatIsNoLongerADepthFileIsNotSavedOver)
{
    for (const SpecialFile &special : testing_support::SpecialFiles(DEPTH_TIME_FILE)) {
        if (special.Made == SpecialFile::DanglingLink) // nothing there to keep: saved as a new file
            continue;
        SCOPED_TRACE(special.What);
        Lay(1);
        TDepthGrid grid;
        ASSERT_TRUE(ReadDepthFile(grid, path()).opened);
        ASSERT_TRUE(ChangeName(grid, 0, QStringLiteral("changed")));
        ASSERT_TRUE(MakeSpecialFile(special, DEPTH_TIME_FILE, path()));
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        boxes.Clear();
        TBackupSave save;
        EXPECT_FALSE(SaveDepthGrid(grid, path(), save));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Last().text, QStringLiteral("Problem opening new version of ") + path()
                                         + QStringLiteral("\nCannot read ") + path() + QStringLiteral(": ")
                                         + special.Reason);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
        EXPECT_EQ(Backups()[0], Generation(1));
        EXPECT_TRUE(grid.Modified);
        QDir(path()).removeRecursively();
        QFile::remove(path());
    }
}

// The save's temporary files are made new: a link or a named pipe planted
// under their names is neither written through nor waited on, and the file
// and its backup come out as regular files of their own. What was planted
// stays as it is: the save takes the next name and says so.
TEST_F(BackupSaves, NothingPlantedUnderATemporaryNameIsWrittenThrough)
{
    for (const char *temporary : {"H1.dth.saving", "H1.dt1.saving"}) {
        for (const PlantedName::Form form : PlantedName::Forms) {
            SCOPED_TRACE(std::string(temporary) + ": " + PlantedName::What(form));
            Lay(1);
            const PlantedName planted(form, dir.file(QString::fromLatin1(temporary)));
            ASSERT_TRUE(planted.Planted());
            EXPECT_TRUE(Save("HN saved\r\n")) << lastError.toStdString();
            EXPECT_EQ(planted.Damage(), "");
            for (const QString &name : {path(), BackupName(path(), 1)}) {
                struct stat status {};
                ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &status), 0);
                EXPECT_TRUE(S_ISREG(status.st_mode)) << name.toStdString();
            }
            EXPECT_EQ(ReadAll(path()), QByteArray("HN saved\r\n"));
            EXPECT_EQ(Backups()[0], Generation(0));
            EXPECT_EQ(Backups()[1], Generation(1));
            EXPECT_EQ(QFileInfo(dir.file(QString::fromLatin1(temporary))).isSymLink(),
                      form == PlantedName::LinkToVictim);
            const QString left = dir.file(QString::fromLatin1(temporary));
            EXPECT_EQ(lastNotes, QStringList({LeftNote(left, left + QStringLiteral(".1"))}));
            for (const QString &name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
                if (!name.endsWith(QStringLiteral(".victim")))
                    QFile::remove(dir.file(name));
        }
    }
}

// A person's own file under a name the save gives a temporary file stays as
// it is, byte for byte: the save takes another name and says why. A copy of
// the file there (as a save cut short leaves it) goes.
TEST_F(BackupSaves, APersonsFileUnderATemporaryNameIsLeftAndTheSaveSaysWhy)
{
    const QByteArray own = "my own notes\r\n";
    const struct {
        const char *name;
        QByteArray bytes;
        bool kept;
    } cases[] = {
        {"H1.dth.saving", own, true},
        {"H1.dt1.saving", own, true},
        {"H1.dt9.saving", own, true},
        {"H1.dth.saving", Generation(0), false},
        {"H1.dt1.saving", Generation(0), false},
        // The oldest backup steps aside where a copy of backup 1 stands.
        {"H1.dt9.saving", Generation(1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.kept ? ", a person's" : ", a copy of the file"));
        Empty();
        Lay(BackupGenerations);
        const QString temporary = dir.file(QString::fromLatin1(c.name));
        dir.write(QString::fromLatin1(c.name), c.bytes);
        ASSERT_NO_FATAL_FAILURE(SaveEdited());
        EXPECT_EQ(ReadAll(path()), QByteArray("HN edited\r\n"));
        const std::vector<QByteArray> expected {Generation(0), Generation(1), Generation(2), Generation(3), Generation(4),
                                                Generation(5), Generation(6), Generation(7), Generation(8)};
        EXPECT_EQ(Backups(), expected);
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        left.removeAll(QStringLiteral("H1.dth"));
        for (int n = 1; n <= BackupGenerations; ++n)
            left.removeAll(QStringLiteral("H1.dt%1").arg(n));
        if (c.kept) {
            EXPECT_EQ(ReadAll(temporary), own);
            EXPECT_EQ(left, QStringList({QString::fromLatin1(c.name)}));
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_TRUE(boxes.Last().text.contains(temporary + QStringLiteral(" is left as it is"))) << boxes.Last().text.toStdString();
        } else {
            EXPECT_EQ(left, QStringList());
            EXPECT_EQ(boxes.Count(), 0u);
        }
    }

    // With fewer than nine backups no oldest one steps aside: the save says
    // which names it took for the files it wrote, and no others.
    Empty();
    Lay(3);
    const QStringList persons {QStringLiteral("H1.dth.saving"), QStringLiteral("H1.dt1.saving"),
                               QStringLiteral("H1.dt9.saving")};
    for (const QString &name : persons)
        dir.write(name, own);
    ASSERT_NO_FATAL_FAILURE(SaveEdited());
    for (const QString &name : persons)
        EXPECT_EQ(ReadAll(dir.file(name)), own) << name.toStdString();
    ASSERT_EQ(boxes.Count(), 1u);
    const QString said = boxes.Last().text;
    EXPECT_TRUE(said.contains(dir.file(QStringLiteral("H1.dth.saving.1")))) << said.toStdString();
    EXPECT_TRUE(said.contains(dir.file(QStringLiteral("H1.dt1.saving.1")))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("H1.dt9.saving"))) << said.toStdString();
}

// A person's file that comes under a temporary name after the save looked
// at the name (nothing there, or a spare copy the save would remove) stays
// as it is, byte for byte: the save takes the next name and says why.
TEST_F(BackupSaves, APersonsFileThatCameAfterTheLookIsLeftAndTheSaveSaysWhy)
{
    const QByteArray own = "my own notes\r\n";
    const struct {
        const char *name;
        QByteArray spare; // there when the save looks; none: nothing there
    } cases[] = {
        {"H1.dth.saving", {}},
        {"H1.dt1.saving", {}},
        {"H1.dt9.saving", {}},
        {"H1.dth.saving", Generation(0)},
        {"H1.dt1.saving", Generation(0)},
        {"H1.dt9.saving", Generation(1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.spare.isEmpty() ? ", nothing there" : ", a spare copy there"));
        Empty();
        Lay(BackupGenerations);
        const QString temporary = dir.file(QString::fromLatin1(c.name));
        if (!c.spare.isEmpty())
            dir.write(QString::fromLatin1(c.name), c.spare);
        // The person's file takes the name (in place of the spare copy) the
        // moment the save has looked at it.
        int came = 0;
        ASSERT_NO_FATAL_FAILURE(SaveEdited([&](TBackupSave &save) {
            save.Chosen = [&](const QString &name) {
                if (name != temporary || came++ > 0)
                    return;
                dir.write(QStringLiteral("person"), own);
                ASSERT_EQ(std::rename(QFile::encodeName(dir.file(QStringLiteral("person"))).constData(),
                                      QFile::encodeName(temporary).constData()),
                          0);
            };
        }));
        EXPECT_EQ(came, 1);
        EXPECT_EQ(ReadAll(temporary), own);
        EXPECT_EQ(ReadAll(path()), QByteArray("HN edited\r\n"));
        const std::vector<QByteArray> expected {Generation(0), Generation(1), Generation(2), Generation(3), Generation(4),
                                                Generation(5), Generation(6), Generation(7), Generation(8)};
        EXPECT_EQ(Backups(), expected);
        QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        left.removeAll(QStringLiteral("H1.dth"));
        for (int n = 1; n <= BackupGenerations; ++n)
            left.removeAll(QStringLiteral("H1.dt%1").arg(n));
        EXPECT_EQ(left, QStringList({QString::fromLatin1(c.name)}));
        EXPECT_EQ(boxes.Count(), 1u);
        EXPECT_TRUE(boxes.Count() == 1 &&
                    boxes.Last().text.contains(LeftNote(temporary, temporary + QStringLiteral(".1"))));
    }
}

TEST_F(BackupSaves, SavesWithoutAChangeWriteNothingAndKeepTheVersionBeforeTheEdit)
{
    Lay(3);
    TDepthGrid grid;
    ASSERT_TRUE(ReadDepthFile(grid, path()).opened);
    ASSERT_TRUE(ChangeName(grid, 0, QStringLiteral("edited")));
    TBackupSave save;
    ASSERT_TRUE(SaveDepthGrid(grid, path(), save));
    const std::vector<QByteArray> after = Backups();
    ASSERT_EQ(after[0], Generation(0));
    const QDateTime written = QFileInfo(path()).lastModified();
    for (int n = 0; n < 9; ++n) {
        ASSERT_TRUE(SaveDepthGrid(grid, path(), save));
        EXPECT_FALSE(grid.Modified);
    }
    EXPECT_EQ(Backups(), after);
    EXPECT_EQ(ReadAll(path()), QByteArray("HN edited\r\n"));
    EXPECT_EQ(QFileInfo(path()).lastModified(), written);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 5) << "no temporary file is left";
}

TEST_F(BackupSaves, ADiskThatFillsDuringTheSaveLeavesTheFileAndEveryBackup)
{
    // The file is larger than its new content: a size limit between the two
    // lets the new file be written and stops the copy that becomes backup 1;
    // a smaller one stops the new file itself. The process's file size limit
    // stands in for a full disk (writes fail with EFBIG instead of ENOSPC).
    QByteArray old = "HN K1\r\n";
    while (old.size() < 20000)
        old += "; a comment line that makes the file long\r\n";
    const QByteArray fresh = "HN K1\r\n";
    for (const rlim_t room : {rlim_t(4), rlim_t(4096)}) {
        Empty();
        Lay(BackupGenerations, old);
        bool saved = true;
        {
            const FileSizeLimit full(room);
            ASSERT_TRUE(full.Active());
            saved = Save(fresh);
        }
        EXPECT_FALSE(saved) << room;
        EXPECT_TRUE(lastError.startsWith(QStringLiteral("Cannot write"))) << lastError.toStdString();
        EXPECT_EQ(ReadAll(path()), old) << room;
        const std::vector<QByteArray> expected {Generation(1), Generation(2), Generation(3), Generation(4), Generation(5),
                                                Generation(6), Generation(7), Generation(8), Generation(9)};
        EXPECT_EQ(Backups(), expected) << room;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 10) << "no temporary file is left";
    }
}

TEST_F(BackupSaves, KilledAtAnyStepTheFileAndEveryBackupStayWhole)
{
    const QByteArray old = LongDepthFile();
    // What the stopped process writes: its first depth set to 77.
    const QByteArray fresh = Edited(old, 77);
    ASSERT_NE(fresh, old);

    // Runs the editor's save; true when it stopped at `step` (then killed).
    const auto run = [&](int step) {
        const pid_t pid = StartSave(step, "77");
        EXPECT_GT(pid, 0);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        if (WIFSTOPPED(status)) {
            kill(pid, SIGKILL);
            EXPECT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status));
            return true;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << step;
        return false;
    };
    const auto contents = [&] {
        QSet<QByteArray> out {ReadAll(path())};
        for (const QByteArray &backup : Backups())
            out.insert(backup);
        return out;
    };

    int killed = 0;
    for (int step = 1;; ++step) {
        Empty();
        Lay(BackupGenerations, old);
        if (!run(step))
            break;
        ++killed;
        const QByteArray now = ReadAll(path());
        ASSERT_TRUE(now == old || now == fresh) << "step " << step;
        // Every generation is still there (the oldest, 9, goes with the save).
        const QSet<QByteArray> present = contents();
        EXPECT_TRUE(present.contains(old)) << "step " << step;
        for (int n = 1; n <= 8; ++n)
            EXPECT_TRUE(present.contains(Generation(n))) << "step " << step << " generation " << n;
        for (const QByteArray &backup : Backups())
            EXPECT_TRUE(backup == "-" || backup == old || backup.startsWith("HN generation")) << "step " << step;
        if (now == fresh) {
            EXPECT_EQ(Backups()[0], old) << "step " << step;
        }

        // The next save goes through and loses nothing more than a save does
        // (a file that already holds the new content is left as it is): the
        // nine backups are the nine newest generations, none lost, none
        // twice (a backup 1 that already holds the file is not moved up).
        ASSERT_FALSE(run(0));
        EXPECT_EQ(ReadAll(path()), fresh) << "step " << step;
        EXPECT_EQ(Backups()[0], now == fresh ? old : now) << "step " << step;
        const std::vector<QByteArray> newest {old, Generation(1), Generation(2), Generation(3), Generation(4),
                                              Generation(5), Generation(6), Generation(7), Generation(8)};
        EXPECT_EQ(Backups(), newest) << "step " << step;
        const QSet<QByteArray> after = contents();
        EXPECT_TRUE(after.contains(old)) << "step " << step;
        for (int n = 1; n <= 7; ++n)
            EXPECT_TRUE(after.contains(Generation(n))) << "step " << step << " generation " << n;
    }
    EXPECT_GE(killed, 20);
    std::printf("save killed at %d steps\n", killed);
    // Uninterrupted: the plain rotation.
    EXPECT_EQ(ReadAll(path()), fresh);
    EXPECT_EQ(Backups()[0], old);
    EXPECT_EQ(Backups()[8], Generation(8));
}

// Two editors saving the file at once: while one is stopped at any step of
// its save, the second does not wait (its window would stop answering) and
// writes nothing, saying so; the first goes on and its version stands. The
// second saved again then takes it as its backup 1: neither version is lost,
// and nothing is left beside the file and its backups.
TEST_F(BackupSaves, ASecondSaveMeanwhileWritesNothingAndNeitherVersionIsLost)
{
    const QByteArray old = LongDepthFile();
    const QByteArray first = Edited(old, 77);
    const QByteArray second = Edited(old, 88);
    int stopped = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("first save stopped at step " + std::to_string(step));
        Empty();
        Lay(BackupGenerations, old);
        const pid_t one = StartSave(step, "77");
        ASSERT_GT(one, 0);
        int status = 0;
        ASSERT_EQ(waitpid(one, &status, WUNTRACED), one);
        if (!WIFSTOPPED(status)) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            break;
        }
        ++stopped;
        const QByteArray before = ReadAll(path());
        const pid_t two = StartSave(0, "88");
        ASSERT_GT(two, 0);
        int twoStatus = 0;
        ASSERT_EQ(waitpid(two, &twoStatus, 0), two);
        EXPECT_TRUE(WIFEXITED(twoStatus) && WEXITSTATUS(twoStatus) == 1) << twoStatus;
        EXPECT_EQ(ReadAll(path()), before);
        ASSERT_EQ(kill(one, SIGCONT), 0);
        ASSERT_EQ(waitpid(one, &status, 0), one);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(ReadAll(path()), first);
        const pid_t again = StartSave(0, "88");
        ASSERT_GT(again, 0);
        ASSERT_EQ(waitpid(again, &twoStatus, 0), again);
        EXPECT_TRUE(WIFEXITED(twoStatus) && WEXITSTATUS(twoStatus) == 0) << twoStatus;
        EXPECT_EQ(ReadAll(path()), second);
        const std::vector<QByteArray> expected {first, old, Generation(1), Generation(2), Generation(3),
                                                Generation(4), Generation(5), Generation(6), Generation(7)};
        EXPECT_EQ(Backups(), expected);
        EXPECT_EQ(Beside(), QStringList());
    }
    EXPECT_GE(stopped, 10);
}

// Where the file system cannot rename without replacing, the oldest backup
// still steps aside only to a name nothing has: a person's file that came
// under its temporary name after the save looked at it stays as it is.
// Without hard links either, the save still goes through.
TEST_F(BackupSaves, WithoutRenamesThatKeepANameTheOldestBackupStepsAsideOnlyToAFreeName)
{
    const QByteArray old = LongDepthFile();
    const QByteArray fresh = Edited(old, 77);
    const QByteArray own = "my own notes\r\n";
    const struct {
        const char *what;
        QByteArrayList emulated;
        bool personComes; // to "H1.dt9.saving", once the save looked at it
    } cases[] = {
        {"no renames that keep a name", {"no-noreplace", "chosen:H1.dt9.saving"}, true},
        {"no such renames nor hard links", {"no-noreplace", "no-hard-links"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Empty();
        Lay(BackupGenerations, old);
        const pid_t save = StartSave(0, "77", c.emulated);
        ASSERT_GT(save, 0);
        int status = 0;
        ASSERT_EQ(waitpid(save, &status, WUNTRACED), save);
        if (c.personComes) {
            ASSERT_TRUE(WIFSTOPPED(status)) << status;
            dir.write(QStringLiteral("H1.dt9.saving"), own);
            ASSERT_EQ(kill(save, SIGCONT), 0);
            ASSERT_EQ(waitpid(save, &status, 0), save);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(ReadAll(path()), fresh);
        const std::vector<QByteArray> expected {old, Generation(1), Generation(2), Generation(3), Generation(4),
                                                Generation(5), Generation(6), Generation(7), Generation(8)};
        EXPECT_EQ(Backups(), expected);
        if (c.personComes) {
            EXPECT_EQ(Beside(), QStringList({QStringLiteral("H1.dt9.saving")}));
            EXPECT_EQ(ReadAll(dir.file(QStringLiteral("H1.dt9.saving"))), own);
        } else {
            EXPECT_EQ(Beside(), QStringList());
        }
    }
}

// Several temporary names taken: the save names every file it left there,
// and the name it used.
TEST_F(BackupSaves, EveryFileLeftUnderATemporaryNameIsNamed)
{
    Lay(1);
    dir.write(QStringLiteral("H1.dth.saving"), "my own notes\r\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("H1.dth.saving.1")));
    dir.write(QStringLiteral("H1.dth.saving.2"), "more notes\r\n");
    ASSERT_TRUE(Save("HN saved\r\n")) << lastError.toStdString();
    const QString used = dir.file(QStringLiteral("H1.dth.saving.3"));
    QStringList expected;
    for (const char *left : {"H1.dth.saving", "H1.dth.saving.1", "H1.dth.saving.2"})
        expected.append(LeftNote(dir.file(QString::fromLatin1(left)), used));
    EXPECT_EQ(lastNotes, expected);
    EXPECT_EQ(ReadAll(path()), QByteArray("HN saved\r\n"));
    EXPECT_EQ(Backups()[0], Generation(0));
}
