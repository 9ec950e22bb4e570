// toolsim takes the names on its command line by their bytes: beside a
// folder "lat\xE9" (Latin-1, no UTF-8) lies "laté" (UTF-8), the look-alike a
// decoding of the name gives. The survey the generator writes, the design it
// reads, the firmware the bootloader compares with and the design,
// calibration and clock files of the simulated tool are all found in
// "lat\xE9", and nothing is read from or written into "laté".
#include "support/RawClient.h"
#include "support/TempDir.h"
#include "toolsim/survey/Presets.h"

#include "platform/FileNames.h"

#include <QByteArrayList>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// toolsim run with `args` (bytes, as a shell gives them); killed when the
// object goes, unless it has ended by then.
class Toolsim {
public:
    explicit Toolsim(const QByteArrayList &args)
    {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        QByteArrayList all{QByteArray(TOOLSIM_BINARY)};
        all += args;
        std::vector<char *> argv;
        for (QByteArray &arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Toolsim()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }
    Toolsim(const Toolsim &) = delete;
    Toolsim &operator=(const Toolsim &) = delete;

    bool Started() const { return pid_ > 0; }
    // Its standard output up to the first line feed (the port of a verb
    // that serves one), or up to its end.
    QByteArray FirstLine() { return ReadFrom(out_, true); }
    // Waits until it ends: its exit code (-1 when it did not end by itself),
    // what it printed on standard output and on standard error.
    int Finish(QByteArray *out, QByteArray *err)
    {
        *out = ReadFrom(out_, false);
        *err = ReadFrom(err_, false);
        int status = 0;
        const bool ended = pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static QByteArray ReadFrom(int fd, bool line)
    {
        QByteArray bytes;
        char c = 0;
        while (::read(fd, &c, 1) == 1) {
            bytes += c;
            if (line && c == '\n')
                break;
        }
        return bytes;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

void WriteBytes(const QByteArray &name, const QByteArray &bytes)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name.constData();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

bool IsFile(const QByteArray &name)
{
    struct stat status {};
    return ::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// The names in the folder `name`, "." and ".." left out.
QByteArrayList NamesIn(const QByteArray &name)
{
    QByteArrayList names;
    if (DIR *folder = ::opendir(name.constData())) {
        while (const dirent *entry = ::readdir(folder))
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << entry->d_name;
        ::closedir(folder);
    }
    return names;
}

class ToolsimNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(Latin.constData(), 0755), 0);
        ASSERT_EQ(::mkdir(LookAlike.constData(), 0755), 0);
    }

    testing_support::TempDir Dir;
    const QByteArray Root = platform::FileNameBytes(Dir.path());
    const QByteArray Latin = Root + "/lat\xE9";
    const QByteArray LookAlike = Root + "/lat\xC3\xA9";
};

// The generator writes the survey of a design it reads from "lat\xE9" into
// "lat\xE9", and names the files it wrote by their bytes.
TEST_F(ToolsimNames, GenReadsTheDesignAndWritesTheSurveyInTheFolderOfThoseBytes)
{
    const QByteArray design = Latin + "/survey.design";
    WriteBytes(design, toolsim::PresetDesign(QStringLiteral("r8")));
    Toolsim gen({"gen", "--design", design, "--out", Latin});
    ASSERT_TRUE(gen.Started());
    QByteArray out, err;
    EXPECT_EQ(gen.Finish(&out, &err), 0) << err.constData();
    QByteArrayList written = out.split('\n');
    written.removeAll(QByteArray());
    EXPECT_EQ(written.size(), 4) << out.constData();
    for (const QByteArray &file : written) {
        EXPECT_TRUE(file.startsWith(Latin + '/')) << file.constData();
        EXPECT_TRUE(IsFile(file)) << file.constData();
    }
    EXPECT_EQ(NamesIn(Latin).size(), 5) << "the design and the four survey files";
    EXPECT_TRUE(NamesIn(LookAlike).isEmpty());
    EXPECT_EQ(NamesIn(Root).size(), 2) << "nothing beside the two folders";
}

// The bootloader and the simulated tool read the files they are named in
// "lat\xE9" and serve their port; nothing lies in "laté" for them.
TEST_F(ToolsimNames, BootAndToolReadTheirFilesFromTheFolderOfThoseBytes)
{
    WriteBytes(Latin + "/fw.gbl", "AAAA\r\nBBBB\r\n");
    WriteBytes(Latin + "/tool.design", toolsim::PresetDesign(QStringLiteral("r7")));
    WriteBytes(Latin + "/tool.calb", QByteArray(3280, '\x5A'));
    const struct {
        const char *what;
        QByteArrayList args;
    } cases[] = {
        {"boot --firmware", {"boot", "--firmware", Latin + "/fw.gbl"}},
        {"tool --design", {"tool", "--design", Latin + "/tool.design"}},
        {"tool --calibration", {"tool", "--calibration", Latin + "/tool.calb"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Toolsim served(c.args);
        ASSERT_TRUE(served.Started());
        const QByteArray port = served.FirstLine();
        QByteArray out, err;
        EXPECT_TRUE(port.startsWith("/dev/")) << "no port: " << (served.Finish(&out, &err), err.constData());
    }
    EXPECT_EQ(NamesIn(Latin).size(), 3);
    EXPECT_TRUE(NamesIn(LookAlike).isEmpty());
}

// The simulated tool's clock is the one the clock file in "lat\xE9" holds:
// its event log stamps the power-off with that time.
TEST_F(ToolsimNames, TheToolKeepsTheTimeOfTheClockFileInTheFolderOfThoseBytes)
{
    WriteBytes(Latin + "/clock", "1700000000\n"); // 2023-11-14 22:13:20 UTC
    Toolsim tool({"tool", "--clock-file", Latin + "/clock"});
    ASSERT_TRUE(tool.Started());
    testing_support::RawClient line(tool.FirstLine().trimmed());
    ASSERT_TRUE(line.IsOpen());
    line.SetSpeed(B9600);
    line.Send("P\x0C");
    EXPECT_EQ(line.ReadUntil('?'), "?");
    line.Send("Y");
    EXPECT_EQ(line.ReadUntil('>'), "23/11/14 22:13:20 Power off\r\n>");
    EXPECT_TRUE(NamesIn(LookAlike).isEmpty());
}

} // namespace
