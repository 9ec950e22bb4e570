// Stop and download over a worn line: `toolsim relay` between the download
// and the simulated tool drops, doubles, changes, cuts or stalls the tool's
// bytes. A survey is collected only when its stream came whole; otherwise
// the download stays due, no survey data file is made of the damaged stream
// and every byte that came is kept beside it.
#include "support/SimulatedTool.h"
#include "corvell/core/StopDownload.h"
#include "corvell/core/SurveyState.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "support/TempDir.h"
#include "ToolStream.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using testing_support::SimulatedTool;
using testing_support::TempDir;

namespace {

const QString kHole = QStringLiteral("NORTH-1");
const QString kCollected = QStringLiteral("Info: Data collected. Tool has been turned off and may be disconnected.");
// Before the survey's stream the tool answers the stop and the request with a '>' each.
constexpr qsizetype kPromptsBefore = 2;

QByteArray ExpectedStream() { return ToolSurveyStream(QStringLiteral("r8")); }

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class WornLine : public ::testing::Test {
protected:
    WornLine()
    {
        SetDialogsBuild(DialogsBuild::Corvell);
        LogFilePath = temp.file(QStringLiteral("CorvellLog.txt"));
        state.DataDirectory = temp.path() + QLatin1Char('/');
        state.SetupBaudRate = 9600;
        state.HardwareRevision = 8;
        state.PauseMs = 50;
        // The tool answers at once: these only bound a wait that would hang.
        state.StopTimeoutMs = SimulatedTool::kGuardMs;
        state.RequestTimeoutMs = SimulatedTool::kGuardMs;
        state.SilenceTimeoutMs = SimulatedTool::kGuardMs;
    }
    ~WornLine() override { LogFilePath.clear(); }

    // Downloads `hole` from a tool that holds `held`, through a line with `faults`.
    void Download(const QStringList &faults, const QString &hole = kHole, const QString &held = kHole)
    {
        boxes.Clear();
        state.MasterSurveyName = hole;
        state.SurveyRunning = true;
        surveyIni.WriteBool(CurrentSurveySection(), QLatin1String(SurveyValue::SurveyActive), true);
        SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--hole"), held});
        ASSERT_FALSE(tool.Path().isEmpty());
        QStringList options {QStringLiteral("--to"), tool.Path()};
        for (const QString &fault : faults)
            options << QStringLiteral("--fault") << fault;
        SimulatedTool relay(options, QStringLiteral("relay"));
        ASSERT_FALSE(relay.Path().isEmpty());
        link.PortDevice = relay.Path();
        link.BaudRate = 9600;
        vDownload(state, false);
    }

    QString LastBox() const
    {
        const platform::MessageRequest &box = boxes.Last();
        return box.caption + QStringLiteral(": ") + box.text;
    }
    QString Due() const
    {
        return surveyIni.ReadString(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue), QString());
    }
    bool SurveyActive() const
    {
        return surveyIni.ReadBool(CurrentSurveySection(), QLatin1String(SurveyValue::SurveyActive), true);
    }
    QString SurveyFile() const { return temp.file(kHole + QStringLiteral(".sry")); }
    QString Damaged(int n) const { return temp.file(kHole + QStringLiteral("-damaged-%1.sry").arg(n)); }

    TempDir temp;
    platform::ScriptedMessageService boxes;
    platform::Settings surveyIni {temp.file(QStringLiteral("SurveyGyroProgram.ini"))};
    TFormSerial link {nullptr, [] { return std::vector<platform::SerialPortEntry>(); }};
    TDownloadState state {link, &surveyIni};
};

TEST_F(WornLine, AWholeStreamThroughTheLineIsCollectedByteForByte)
{
    for (const QStringList &faults : {QStringList(), QStringList {QStringLiteral("stall@200000:1500")}}) {
        SCOPED_TRACE(faults.join(' ').toStdString());
        QFile::remove(SurveyFile());
        Download(faults);
        EXPECT_EQ(ReadAll(SurveyFile()), ExpectedStream());
        EXPECT_EQ(LastBox(), kCollected);
        EXPECT_EQ(Due(), QString());
    }
    EXPECT_FALSE(QFileInfo::exists(Damaged(1)));
}

// Each damage: the survey stays owed, no survey data file is made of it, the
// bytes that came are kept beside as they came, and the operator is told
// where the stream broke and to download again.
TEST_F(WornLine, ADamagedStreamIsNeverCollected)
{
    const QByteArray expected = ExpectedStream();
    struct Case {
        QString fault;
        std::function<QByteArray(QByteArray)> arrived; // what the kept file holds; none: only its size is known
    };
    const auto dropped = [](qsizetype at, qsizetype n) {
        return [=](QByteArray s) { return s.remove(at - kPromptsBefore, n); };
    };
    const Case cases[] = {
        {QStringLiteral("drop@1000"), dropped(1000, 1)},
        {QStringLiteral("drop:100@200000"), dropped(200000, 100)},
        {QStringLiteral("drop@2"), dropped(2, 1)}, // the '$'
        {QStringLiteral("double:50@300000"),
         [](QByteArray s) { return s.insert(300000 - kPromptsBefore + 50, s.mid(300000 - kPromptsBefore, 50)); }},
        {QStringLiteral("change:16@300000"), nullptr},
        {QStringLiteral("change@5000"), nullptr},
    };
    int kept = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault.toStdString());
        Download({c.fault});
        EXPECT_TRUE(LastBox().startsWith(QStringLiteral("Error: The survey data from the tool arrived damaged at byte ")))
            << LastBox().toStdString();
        EXPECT_TRUE(LastBox().contains(QStringLiteral("Download Again"))) << LastBox().toStdString();
        EXPECT_FALSE(QFileInfo::exists(SurveyFile()));
        EXPECT_EQ(Due(), SurveyFile());
        EXPECT_FALSE(SurveyActive());
        const QByteArray keptBytes = ReadAll(Damaged(++kept));
        if (c.arrived)
            EXPECT_EQ(keptBytes, c.arrived(expected));
        else
            EXPECT_EQ(keptBytes.size(), expected.size());
        EXPECT_NE(keptBytes, expected);
        EXPECT_TRUE(LastBox().contains(Damaged(kept))) << LastBox().toStdString();
    }
    // Download Again over a sound line: the survey at last, and every damaged stream still there.
    Download({});
    EXPECT_EQ(ReadAll(SurveyFile()), expected);
    EXPECT_EQ(LastBox(), kCollected);
    EXPECT_EQ(Due(), QString());
    for (int n = 1; n <= kept; ++n)
        EXPECT_TRUE(QFileInfo::exists(Damaged(n))) << n;
}

// The tool holds no survey under the name asked for (as when a byte of the
// name was changed on its way to the tool at the start, which the tool does
// not echo): it answers '>' alone.
TEST_F(WornLine, ANameTheToolDoesNotHoldIsNoDownload)
{
    QFile::remove(SurveyFile());
    Download({}, kHole, QStringLiteral("NORTH-7"));
    EXPECT_TRUE(LastBox().startsWith(QStringLiteral("Error: The tool holds no survey named \"NORTH-1\"")))
        << LastBox().toStdString();
    EXPECT_TRUE(LastBox().contains(QStringLiteral("Download Again")));
    EXPECT_FALSE(QFileInfo::exists(SurveyFile()));
    EXPECT_EQ(Due(), SurveyFile());
    EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("*.sry*")}, QDir::Files), QStringList());
}

} // namespace
