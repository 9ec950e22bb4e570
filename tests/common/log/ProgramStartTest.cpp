/*
 * Checks ProgramStartAt, which sets the program, temporary-files and log paths, writes three start
 * lines and picks a data folder. On a first start it also copies calibration and log files from
 * the program folder into the per-user folder, and a settings flag stops later starts from copying
 * again. ProgramStartTest points VORTREL_ROOT at a private folder so that settings and folders
 * stay within one test, and Start runs the whole sequence with a fixed log name. The flag
 * CompatibilityFileCopyDone becomes 1 only when no copy failed, and a failure brings a box at
 * every start. CopyMatchingFiles is also checked on its own for its result bits.
 */
#include "LogFixture.h"

#include "lib/common/Utils.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

using platform::MessageIcon;
using platform::Settings;
using testing_support::TempDir;

namespace {

// A private VORTREL_ROOT and program folder per test, so the settings keys and
// folders of one test never reach another.
class ProgramStartTest : public LogFixture {
protected:
    void SetUp() override
    {
        LogFixture::SetUp();
        // The previous value is kept so that TearDown can restore it; everything derived from
        // VORTREL_ROOT then lands inside root.
        savedRoot = qgetenv("VORTREL_ROOT");
        qputenv("VORTREL_ROOT", root.path().toUtf8());
        rootPath = QDir(root.path()).absolutePath() + QLatin1Char('/');
        // This is the per-user folder that TempFilesPath and LogFilePath are expected to point to.
        appFolder = rootPath + "appdata/Tarnwick/Vortrel/";
    }
    void TearDown() override
    {
        qputenv("VORTREL_ROOT", savedRoot);
        // ProgramStartAt sets ProgramPath, so it is cleared here; LogFixture's TearDown clears the
        // other paths.
        ProgramPath.clear();
        LogFixture::TearDown();
    }
    QString Start(bool quiet = false)
    {
        QString data;
        // quiet suppresses the copy box but still logs its text.
        ProgramStartAt(program.path(), QStringLiteral("BrantholmLog.txt"), data, quiet);
        return data;
    }
    QString Flag(const char *key = "Software\\Tarnwick\\Vortrel\\CommonGyroProgram\\") const
    {
        // The default "missing" tells an absent flag apart from any value that was written.
        return Settings(Settings::RegistryKeyFile(QString::fromLatin1(key)))
            .ReadString(QString(), QStringLiteral("CompatibilityFileCopyDone"), QStringLiteral("missing"));
    }
    // A file that is listed but cannot be read. Root reads any plain file, so
    // root gets a link to a write-only kernel attribute instead.
    void Unreadable(const QString &name) const
    {
        const QString path = program.file(name);
        // For a non-root user, owner-write-only permission is enough to make opening for reading
        // fail.
        if (::geteuid() != 0) {
            program.write(name, "x");
            QFile::setPermissions(path, QFileDevice::WriteOwner);
            return;
        }
        const char *writeOnly = "/sys/bus/pci/rescan";
        // The test is skipped when that kernel file is absent or is readable after all. ASSERT and
        // GTEST_SKIP return only from this helper, so callers check HasFatalFailure and IsSkipped
        // themselves.
        if (!QFileInfo(QString::fromLatin1(writeOnly)).isFile() || QFile(QString::fromLatin1(writeOnly)).open(QIODevice::ReadOnly))
            GTEST_SKIP() << "no unreadable file available";
        ASSERT_EQ(::symlink(writeOnly, path.toLocal8Bit().constData()), 0);
    }

    TempDir root;
    TempDir program;
    QByteArray savedRoot;
    QString rootPath;
    QString appFolder;
};

} // namespace

TEST_F(ProgramStartTest, FixesFoldersLogAndDataFolder)
{
    const QString data = Start();
    EXPECT_EQ(ProgramPath, QDir(program.path()).absolutePath() + "/");
    EXPECT_EQ(TempFilesPath, appFolder);
    EXPECT_EQ(LogFilePath, appFolder + "BrantholmLog.txt");
    // MaxLogSize stays 0 for the build set by the fixture, so this log is never trimmed.
    EXPECT_EQ(MaxLogSize, 0);
    // With nothing in the way, the data folder is a folder under the root's Desktop, and it is
    // created.
    EXPECT_EQ(data, rootPath + "Desktop/Gyro Data/");
    EXPECT_TRUE(QFileInfo(data).isDir());
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QString::fromUtf8(":____________________:00000) ***** Program Start (程序启动) *****").toUtf8()));
    EXPECT_TRUE(lines[1].endsWith(("Program path: " + ProgramPath).toUtf8()));
    EXPECT_TRUE(lines[2].endsWith(("Temporary files path: " + appFolder).toUtf8()));
    EXPECT_EQ(Flag(), "1");
    // Having nothing to copy still sets the flag and shows no box.
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ProgramStartTest, FirstStartCopiesOnceAndTellsSo)
{
    program.write("1234.cal", "text calibration");
    program.write("OldCorvellLog.txt", "old log");
    program.write("notes.txt", "not copied");
    // The calibration file and the old log are copied, while notes.txt is not.
    Start();
    EXPECT_EQ(testing_support::ReadAll(appFolder + "1234.cal"), "text calibration");
    EXPECT_EQ(testing_support::ReadAll(appFolder + "OldCorvellLog.txt"), "old log");
    EXPECT_FALSE(QFileInfo::exists(appFolder + "notes.txt"));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().caption, "Info");
    EXPECT_EQ(boxes.Last().icon, MessageIcon::Information);
    EXPECT_EQ(boxes.Last().text, "Calibration and log files copied to\n" + appFolder
                                     + "\nas part of functional improvement for late-version operating systems.");
    EXPECT_EQ(Flag(), "1");

    // The next start neither copies nor tells.
    program.write("5678.calb", "new");
    // The flag is 1, so this start skips copying even though a new calibration file is waiting.
    Start();
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_FALSE(QFileInfo::exists(appFolder + "5678.calb"));
}

TEST_F(ProgramStartTest, ExistingTargetIsNeitherCopiedNorAFailure)
{
    program.write("1234.calb", "program folder copy");
    QDir().mkpath(appFolder);
    QFile f(appFolder + "1234.calb");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("newer copy");
    f.close();
    // A target that already exists is kept as it is and counts as no failure: no box, and the flag
    // is set.
    Start();
    EXPECT_EQ(testing_support::ReadAll(appFolder + "1234.calb"), "newer copy");
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(Flag(), "1");
}

TEST_F(ProgramStartTest, FailedCopyIsReportedAtEveryStartUntilItSucceeds)
{
    Unreadable("bad.bin");
    if (HasFatalFailure() || IsSkipped())
        return;
    // Only the unreadable file is present, so the box reports problems and the flag stays unset.
    Start();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, "Encountered problems copying calibration and log files to\n" + appFolder
                                     + "\nPlease report to Tarnwick Tools Corporation");
    EXPECT_EQ(Flag(), "missing");
    program.write("good.cal", "ok");
    // good.cal copies but bad.bin still fails, so the text changes to partial success and the flag
    // stays unset.
    Start();
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Last().text,
              "Some calibration and log files moved (or copied) to\n" + appFolder
                  + "\n(as part of functional improvement for late-version operating systems),\n"
                    "but problems were encountered moving/copying files, so not all files were transferred.");
    EXPECT_EQ(Flag(), "missing");
    QFile::remove(program.file("bad.bin"));
    // good.cal already exists at the target and bad.bin is gone, so nothing fails and the flag is
    // finally set.
    Start();
    EXPECT_EQ(boxes.Count(), 2u) << "nothing left to copy: no message";
    EXPECT_EQ(Flag(), "1");
}

TEST_F(ProgramStartTest, QuietStartShowsNoMigrationMessageButLogsIt)
{
    program.write("1234.cal", "x");
    Start(true);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(Lines().last().contains(") Calibration and log files copied to "));
    EXPECT_EQ(Flag(), "1");
}

TEST_F(ProgramStartTest, SameFolderMeansNothingToCopy)
{
    QDir().mkpath(appFolder);
    QFile(appFolder + "x.cal").open(QIODevice::WriteOnly);
    QString data;
    // Program folder equal to the data folder up to letter case.
    EXPECT_EQ(CopyCalibrationAndLogFiles(appFolder, appFolder.toUpper(), false), 0);
    // Starting from the per-user folder itself likewise copies nothing and shows no box.
    ProgramStartAt(appFolder, QStringLiteral("CorvellLog.txt"), data);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(Flag(), "1");
}

TEST_F(ProgramStartTest, NoAppDataFolderKeepsEverythingInTheProgramFolder)
{
    // A file named appdata blocks the per-user folder, so the temporary and log paths fall back to
    // the program folder.
    root.write("appdata", "in the way");
    Start();
    EXPECT_EQ(TempFilesPath, ProgramPath);
    EXPECT_EQ(LogFilePath, ProgramPath + "BrantholmLog.txt");
    EXPECT_EQ(Flag(), "1");
}

TEST_F(ProgramStartTest, DataFolderFallsBackToDocumentsThenProgramFolder)
{
    root.write("Desktop", "in the way");
    // With Desktop blocked the data folder moves under Documents; with Documents blocked as well
    // it becomes the program folder.
    EXPECT_EQ(Start(), rootPath + "Documents/Tarnwick/Vortrel/");
    QDir(rootPath + "Documents").removeRecursively();
    root.write("Documents", "in the way too");
    EXPECT_EQ(Start(), ProgramPath);
}

TEST_F(ProgramStartTest, BuildDifferences)
{
    SetDialogsBuild(DialogsBuild::Dellmoor);
    MaxLogSize = 0;
    program.write("1234.cal", "x");
    QString data;
    ProgramStartAt(program.path(), QStringLiteral("DellmoorLog.txt"), data);
    // This build sets the cap to 200000, writes a banner without a source field, and keeps its
    // flag under the shorter key, so the common key stays unset.
    EXPECT_EQ(MaxLogSize, 200000);
    EXPECT_EQ(AfterTime(Lines().at(0)), "(1.2.3.4:00000) ***** Program Start *****");
    EXPECT_EQ(Flag("Software\\Tarnwick\\Vortrel\\"), "1");
    EXPECT_EQ(Flag(), "missing");

    SetDialogsBuild(DialogsBuild::Corvell);
    QFile::remove(program.file("1234.cal"));
    // Deleting the common key's settings file makes the next start try to copy again.
    QFile::remove(Settings::RegistryKeyFile("Software\\Tarnwick\\Vortrel\\CommonGyroProgram\\"));
    Unreadable("bad.bin");
    if (HasFatalFailure() || IsSkipped())
        return;
    ProgramStartAt(program.path(), QStringLiteral("CorvellLog.txt"), data);
    // This build ends its failure text with a different last sentence.
    EXPECT_TRUE(boxes.Last().text.endsWith("\nPlease report to manufacturer."));
    EXPECT_TRUE(boxes.Last().text.startsWith("Encountered problems copying"));
    EXPECT_EQ(MaxLogSize, 200000);
}

TEST(CopyMatchingFiles, ResultBits)
{
    TempDir from, to, toNot;
    from.write("a.cal", "a");
    from.write("B.CAL", "b");
    from.write("c.calb", "c");
    QDir(from.path()).mkdir("dir.cal");
    to.write("a.cal", "kept");
    // a.cal already exists at the target and is kept, B.CAL matches "*.cal" despite its case, and
    // c.calb and the folder dir.cal are skipped.
    EXPECT_EQ(CopyMatchingFiles(from.path(), to.path(), "*.cal", false), kFilesCopied);
    EXPECT_EQ(to.read("a.cal"), "kept");
    EXPECT_EQ(to.read("B.CAL"), "b");
    EXPECT_FALSE(QFileInfo::exists(to.file("c.calb")));
    EXPECT_FALSE(QFileInfo::exists(to.file("dir.cal")));
    // Overwrite replaces.
    EXPECT_EQ(CopyMatchingFiles(from.path(), to.path(), "a.cal", true), kFilesCopied);
    EXPECT_EQ(to.read("a.cal"), "a");
    // No match.
    EXPECT_EQ(CopyMatchingFiles(from.path(), to.path(), "*.bin", false), 0);
    // A target folder that is a file: every copy fails.
    toNot.write("file", "x");
    // When the target is a file, every copy fails and only kCopyFailed is returned.
    EXPECT_EQ(CopyMatchingFiles(from.path(), toNot.file("file"), "*.cal", false), kCopyFailed);
    EXPECT_EQ(CopyCalibrationAndLogFiles(from.path(), toNot.file("file"), false), kCopyFailed);
}
