// Stop and download end to end: the simulated tool runs on a pseudo-terminal
// and the survey data file it sends must be the generator's stream, byte for
// byte; failures must leave an earlier survey data file as it was.
#include "support/SimulatedTool.h"
#include "corvell/core/DownloadAgain.h"
#include "corvell/core/StopDownload.h"
#include "corvell/core/ToolIdentify.h"
#include "common/serial/PtyPeer.h"
#include "lib/common/DepthFile.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "support/Waits.h"
#include "ToolStream.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::FileSizeLimit;
using testing_support::TempDir;

namespace {

const QString kHole = QStringLiteral("NORTH-1");
const QString kNoResponse =
    QStringLiteral("Error: No response from tool. Check that tool has batteries and that correct COM port was chosen. "
                   "(StopDownload.cpp:");

using testing_support::SimulatedTool;

QByteArray ExpectedStream(const QString &preset) { return ToolSurveyStream(preset); }

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class StopDownload : public ::testing::Test {
protected:
    StopDownload()
    {
        SetDialogsBuild(DialogsBuild::Corvell);
        LogFilePath = temp.file(QStringLiteral("CorvellLog.txt"));
        surveyIni.WriteBool(QStringLiteral("CurrentSurvey"), QStringLiteral("SurveyActive"), true);
        state.DataDirectory = temp.path() + QLatin1Char('/');
        state.MasterSurveyName = kHole;
        state.SurveyRunning = true;
        state.SetupBaudRate = 9600;
        state.PauseMs = 50;
        // The simulated tool answers at once: these only bound a wait that would hang.
        state.StopTimeoutMs = testing_support::kGuardMs;
        state.RequestTimeoutMs = testing_support::kGuardMs;
        state.SilenceTimeoutMs = 10000;
        state.Hooks.OpenProgress = [this](const QString &text) { progressTexts << text; };
        state.Hooks.CloseProgress = [this] { ++progressClosed; };
        state.Hooks.SetStatus = [this](const QString &text) { statuses << text; };
    }
    ~StopDownload() override { LogFilePath.clear(); }

    void Run(const SimulatedTool &tool, bool highSpeed)
    {
        ASSERT_TRUE(tool.Path().startsWith(QStringLiteral("/dev/"))) << tool.Path().toStdString();
        link.PortDevice = tool.Path();
        link.BaudRate = 9600;
        vDownload(state, highSpeed);
    }

    bool SurveyActive() const
    {
        return surveyIni.ReadBool(QStringLiteral("CurrentSurvey"), QStringLiteral("SurveyActive"), true);
    }

    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const platform::MessageRequest &box : boxes.Shown())
            texts << box.caption + QStringLiteral(": ") + box.text;
        return texts;
    }

    // The states every outcome ends in.
    void ExpectFinished()
    {
        EXPECT_FALSE(state.CommBusy);
        EXPECT_FALSE(link.PortOpen);
        EXPECT_EQ(link.BaudRate, 9600);
        EXPECT_EQ(state.SurveyDataFile, nullptr);
    }

    QString SurveyFile() const { return temp.file(kHole + QStringLiteral(".sry")); }

    TempDir temp;
    platform::ScriptedMessageService boxes;
    platform::Settings surveyIni{temp.file(QStringLiteral("SurveyGyroProgram.ini"))};
    TFormSerial link{nullptr, [] { return std::vector<platform::SerialPortEntry>(); }};
    TDownloadState state{link, &surveyIni};
    QStringList progressTexts;
    QStringList statuses;
    int progressClosed = 0;
};

TEST_F(StopDownload, StopsTheToolAndStoresItsStreamUnchanged)
{
    const QByteArray expected = ExpectedStream(QStringLiteral("r8"));
    for (const bool highSpeed : {false, true}) {
        SCOPED_TRACE(highSpeed ? "high speed" : "setup rate");
        boxes.Clear();
        progressTexts.clear();
        progressClosed = 0;
        state.SurveyRunning = true;
        state.HardwareRevision = 8;
        QFile::remove(SurveyFile());
        surveyIni.WriteBool(QStringLiteral("CurrentSurvey"), QStringLiteral("SurveyActive"), true);
        SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--hole"), kHole});
        Run(tool, highSpeed);

        EXPECT_EQ(ReadAll(SurveyFile()), expected);
        EXPECT_EQ(state.RecordCount, expected.count('@'));
        EXPECT_GT(state.RecordCount, 0);
        EXPECT_FALSE(state.SurveyRunning);
        EXPECT_FALSE(SurveyActive());
        EXPECT_EQ(state.DownloadMode, CAPTURE_SURVEY_DATA);
        EXPECT_EQ(progressTexts, QStringList {QStringLiteral("Each record represents 0.1s survey time.")});
        EXPECT_EQ(progressClosed, 1);
        EXPECT_TRUE(statuses.contains(QStringLiteral("Data collection done...")));
        EXPECT_EQ(BoxTexts(), (QStringList {QStringLiteral("Info: Connect probe to Serial port"),
                                            QStringLiteral("Info: Data collected. Tool has been turned off and may "
                                                           "be disconnected.")}));
        ExpectFinished();
    }
    // Only the survey data file and the settings are left in the folder.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).filter(QStringLiteral(".sry")),
              QStringList {kHole + QStringLiteral(".sry")});
}

TEST_F(StopDownload, AnEarlierSurveyDataFileIsReplacedOnlyWhenAllowed)
{
    const QByteArray earlier("earlier survey");
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "overwrite" : "keep");
        boxes.Clear();
        WriteAll(SurveyFile(), earlier);
        boxes.Answer(platform::MessageButton::Ok);
        boxes.Answer(allow ? platform::MessageButton::Yes : platform::MessageButton::No);
        SimulatedTool tool({QStringLiteral("--hole"), kHole});
        Run(tool, false);

        ASSERT_GE(boxes.Count(), 2u);
        EXPECT_EQ(boxes.Shown()[1].text,
                  QStringLiteral("Data file \"") + SurveyFile() + QStringLiteral("\" already exists. OK to overwrite?"));
        EXPECT_EQ(ReadAll(SurveyFile()) == earlier, !allow);
        EXPECT_FALSE(SurveyActive()); // the tool was stopped before the question
        ExpectFinished();
    }
}

TEST_F(StopDownload, ASilentToolLeavesSurveyAndFileAsTheyWere)
{
    const QByteArray earlier("earlier survey");
    WriteAll(SurveyFile(), earlier);
    SimulatedTool tool({QStringLiteral("--silent"), QStringLiteral("--hole"), kHole});
    state.StopTimeoutMs = 300; // nothing answers, however long the wait
    Run(tool, false);

    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_TRUE(BoxTexts()[1].startsWith(kNoResponse)) << BoxTexts()[1].toStdString();
    EXPECT_EQ(ReadAll(SurveyFile()), earlier);
    EXPECT_TRUE(state.SurveyRunning);
    EXPECT_TRUE(SurveyActive());
    EXPECT_TRUE(progressTexts.isEmpty());
    ExpectFinished();
}

// A tool that stops but then fails: it does not answer "V", or its stream
// breaks off before the closing '>'. The survey data file is never made of
// what came: an earlier one stays as it was, and what arrived is kept beside
// it under a number of its own; the operator is told how far it came.
TEST_F(StopDownload, AToolThatFailsAfterTheStopNeverCostsAnEarlierFile)
{
    struct Case {
        const char *name;
        bool answersRequest;
        bool earlierFile;
        const char *told; // after the no-response text
    };
    const QByteArray earlier("earlier survey");
    const QByteArray partial("$%@\r\n@01\r\n@02\r\n@0");
    const Case cases[] = {
        {"no answer to V", false, false, "No survey data arrived, so \"%1\" was not written. The survey is still"},
        {"no answer to V, earlier file", false, true,
         "No survey data arrived, so \"%1\" was left as it was. The survey is still"},
        {"stream breaks off", true, false,
         "The survey data stopped after 17 bytes (2 records), so \"%1\" was not written. What arrived is kept in "
         "\"%2\". The survey is still"},
        {"stream breaks off, earlier file", true, true,
         "The survey data stopped after 17 bytes (2 records), so \"%1\" was left as it was. What arrived is kept in "
         "\"%2\". The survey is still"},
    };
    // The stream breaks off: the silence time-out ends the download, long
    // enough for the partial stream to arrive on a busy machine.
    state.SilenceTimeoutMs = 2000;
    int kept = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Waits for an answer that comes end on it; an unanswered one is short.
        state.RequestTimeoutMs = c.answersRequest ? testing_support::kGuardMs : 300;
        boxes.Clear();
        QFile::remove(SurveyFile());
        if (c.earlierFile) {
            WriteAll(SurveyFile(), earlier);
            boxes.Answer(platform::MessageButton::Ok);
            boxes.Answer(platform::MessageButton::Yes);
        }
        testing_support::PtyPeer peer;
        QByteArray heard;
        peer.OnReceived([&](const QByteArray &piece) {
            heard += piece;
            if (heard == "!")
                peer.Send(">");
            else if (heard == "!V" && c.answersRequest)
                peer.Send(">");
            else if (heard.size() == 2 + kHoleNameBlockSize && c.answersRequest)
                peer.Send(partial);
        });
        link.PortDevice = peer.device();
        link.BaudRate = 9600;
        vDownload(state, false);

        // The line hands the closing command over a moment after it was written.
        EXPECT_TRUE(testing_support::WaitUntil([&] { return heard.endsWith('R'); }));
        EXPECT_EQ(heard, "!V" + (c.answersRequest ? HoleNameBlock(kHole) : QByteArray()) + "R");
        EXPECT_EQ(QFileInfo::exists(SurveyFile()), c.earlierFile);
        if (c.earlierFile) {
            EXPECT_EQ(ReadAll(SurveyFile()), earlier);
        }
        const QString keptFile = temp.file(kHole + QStringLiteral("-damaged-%1.sry").arg(kept + 1));
        if (c.answersRequest) {
            EXPECT_EQ(ReadAll(temp.file(kHole + QStringLiteral("-damaged-%1.sry").arg(++kept))), partial);
        }
        EXPECT_FALSE(QFileInfo::exists(temp.file(kHole + QStringLiteral("-damaged-%1.sry").arg(kept + 1))));
        QString told = QString::fromLatin1(c.told);
        told.replace(QStringLiteral("%1"), SurveyFile()).replace(QStringLiteral("%2"), keptFile);
        EXPECT_TRUE(BoxTexts().last().startsWith(QStringLiteral("Error: ") + NoResponseText() + QLatin1Char('\n') + told))
            << BoxTexts().last().toStdString();
        EXPECT_EQ(surveyIni.ReadString(QStringLiteral("CurrentSurvey"), QStringLiteral("DownloadDue"), QString()),
                  SurveyFile());
        EXPECT_FALSE(SurveyActive());
        ExpectFinished();
    }
    EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
}

// A download the operator stops (his confirmed close ends the link's waits)
// once part of the stream came: what came is kept beside the survey data file
// under a name that says he stopped it, never as a damaged stream.
TEST_F(StopDownload, WhatCameBeforeTheOperatorsStopIsKeptAsStopped)
{
    const QByteArray partial("$%@\r\n@01\r\n@02\r\n@0");
    testing_support::PtyPeer peer;
    QByteArray heard;
    peer.OnReceived([&](const QByteArray &piece) {
        heard += piece;
        if (heard == "!" || heard == "!V")
            peer.Send(">");
        else if (heard.size() == 2 + kHoleNameBlockSize)
            peer.Send(partial); // and nothing more: only the operator ends the wait
    });
    // The operator's stop, once what the tool sent is in the capture file.
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        for (const QFileInfo &part : QDir(temp.path()).entryInfoList({QStringLiteral("*.part")}, QDir::Files))
            if (part.size() == partial.size()) {
                stop.stop();
                link.AbandonWaits();
            }
    });
    stop.start(10);
    state.SilenceTimeoutMs = testing_support::kGuardMs;
    link.PortDevice = peer.device();
    link.BaudRate = 9600;
    vDownload(state, false);

    const QString keptFile = StoppedStreamPath(temp.path() + QLatin1Char('/'), kHole, 1);
    EXPECT_EQ(keptFile, temp.file(kHole + QStringLiteral("-stopped-1.sry")));
    EXPECT_EQ(ReadAll(keptFile), partial);
    EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("*-damaged-*"), QStringLiteral("*.part")}, QDir::Files),
              QStringList());
    EXPECT_FALSE(QFileInfo::exists(SurveyFile()));
    EXPECT_EQ(BoxTexts().last(),
              QStringLiteral("Info: The download was stopped by the operator.\nThe survey data stopped after 17 bytes "
                             "(2 records), so \"%1\" was not written. What arrived is kept in \"%2\". The survey is "
                             "still in the tool: download it again (Tools|Operation|Download Again).")
                  .arg(SurveyFile(), keptFile));
    EXPECT_EQ(surveyIni.ReadString(QStringLiteral("CurrentSurvey"), QStringLiteral("DownloadDue"), QString()),
              SurveyFile());
    ExpectFinished();
}

// A download onto a full disk: the survey data file is made, but the disk
// takes only part of the stream. The operator is told that writing failed
// and why (not that the file could not be opened), that the survey data file
// stays as it was, that the survey is still in the tool and what to do. The
// process's file size limit stands in for a full disk (writes fail with
// EFBIG, "File too large", where a full disk gives ENOSPC).
TEST_F(StopDownload, ADiskThatFillsDuringTheDownloadIsToldAsAFailedWrite)
{
    const QByteArray expected = ExpectedStream(QStringLiteral("r8"));
    const QByteArray earlier("earlier survey");
    ASSERT_GT(expected.size(), 8000);
    for (const bool earlierFile : {false, true}) {
        SCOPED_TRACE(earlierFile ? "an earlier survey data file" : "no survey data file yet");
        boxes.Clear();
        state.SurveyRunning = true;
        state.HardwareRevision = 8;
        QFile::remove(SurveyFile());
        surveyIni.WriteBool(QStringLiteral("CurrentSurvey"), QStringLiteral("SurveyActive"), true);
        boxes.Answer(platform::MessageButton::Ok); // "Connect probe to Serial port"
        if (earlierFile) {
            WriteAll(SurveyFile(), earlier);
            boxes.Answer(platform::MessageButton::Yes); // overwrite it
        }
        SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--hole"), kHole});
        // Room for the settings and half the survey (the tool, started before, has no limit).
        {
            const FileSizeLimit full(rlim_t(expected.size() / 2));
            ASSERT_TRUE(full.Active());
            Run(tool, false);
        }

        const QString told = QStringLiteral("Error: Writing the survey data failed (")
                             + QString::fromLocal8Bit(std::strerror(EFBIG)) + QStringLiteral("), so \"") + SurveyFile()
                             + (earlierFile ? QStringLiteral("\" was left as it was. ")
                                            : QStringLiteral("\" was not written. "))
                             + QStringLiteral("The survey is still in the tool: make room on the disk of the data "
                                              "folder, or choose another folder, and download again "
                                              "(Tools|Operation|Download Again). (StopDownload.cpp:");
        ASSERT_FALSE(boxes.Shown().empty());
        EXPECT_TRUE(BoxTexts().last().startsWith(told)) << BoxTexts().last().toStdString();
        EXPECT_FALSE(BoxTexts().join(QLatin1Char('\n')).contains(QStringLiteral("Cannot open")))
            << BoxTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(QFileInfo::exists(SurveyFile()), earlierFile);
        if (earlierFile) {
            EXPECT_EQ(ReadAll(SurveyFile()), earlier);
        }
        // Nothing half-written is left behind, and the survey is still owed.
        EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("*.part"), QStringLiteral("*-damaged-*")}, QDir::Files),
                  QStringList());
        EXPECT_EQ(surveyIni.ReadString(QStringLiteral("CurrentSurvey"), QStringLiteral("DownloadDue"), QString()),
                  SurveyFile());
        EXPECT_FALSE(SurveyActive());
        ExpectFinished();
    }
    // The log keeps the system's reason too.
    const QByteArray log = ReadAll(LogFilePath);
    const QByteArray logged = "Writing the survey data failed after ";
    const qsizetype line = log.indexOf(logged);
    ASSERT_GE(line, 0);
    const QByteArray reason = log.mid(line, log.indexOf('\n', line) - line);
    EXPECT_TRUE(reason.contains(": " + QByteArray(std::strerror(EFBIG)))) << reason.toStdString();
}

TEST_F(StopDownload, PortThatCannotOpenSendsNothing)
{
    link.PortDevice = temp.file(QStringLiteral("no-such-port"));
    link.BaudRate = 9600;
    vDownload(state, false);

    ASSERT_FALSE(boxes.Shown().empty());
    EXPECT_EQ(BoxTexts().last(), QStringLiteral("Error: Download not started"));
    EXPECT_TRUE(state.SurveyRunning);
    EXPECT_TRUE(SurveyActive());
    ExpectFinished();
}

TEST_F(StopDownload, ANameThatIsNoFileNameWritesNothing)
{
    for (const QString &name : {QStringLiteral("../outside"), QStringLiteral(".."), QStringLiteral("a\nb")}) {
        SCOPED_TRACE(name.toStdString());
        boxes.Clear();
        state.MasterSurveyName = name;
        SimulatedTool tool({QStringLiteral("--hole"), name});
        Run(tool, false);
        EXPECT_TRUE(BoxTexts().last().startsWith(QStringLiteral("Error: Cannot open output data file ")))
            << BoxTexts().last().toStdString();
        // The refusal says why.
        EXPECT_TRUE(BoxTexts().last().contains(QStringLiteral(".sry: The survey name ")))
            << BoxTexts().last().toStdString();
        // And, as every failed download does, that the survey is still in the tool and what to do.
        EXPECT_TRUE(BoxTexts().last().contains(QStringLiteral("\nThe survey is still in the tool: check that the data "
                                                              "folder can take the file, or choose another folder, "
                                                              "and download again (Tools|Operation|Download Again).")))
            << BoxTexts().last().toStdString();
        ExpectFinished();
    }
    EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/../outside.sry")));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).filter(QStringLiteral(".sry")), QStringList());
}

TEST_F(StopDownload, DownloadAgainWritesAMinimalDepthFileForANamedSurvey)
{
    state.PackedVersion = 0x01020003;
    state.ProgramVersion = QStringLiteral("1.2.0.3");
    state.DataDirectory = QStringLiteral("/elsewhere/");
    const QString folder = temp.path() + QLatin1Char('/');
    SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--hole"), QStringLiteral("HOLE7")});
    link.PortDevice = tool.Path();
    link.BaudRate = 9600;
    boxes.Answer(platform::MessageButton::No); // no depth/time file here
    QStringList asked;
    TDepthFile depthFile;
    ActionDownloadAgainExecute(state, depthFile, [&](const QString &initial, bool mustExist) {
        asked << initial + (mustExist ? QStringLiteral(" existing") : QStringLiteral(" new"));
        return folder + QStringLiteral("HOLE7");
    }, false);

    EXPECT_EQ(asked, QStringList {QStringLiteral("/elsewhere/ new")});
    EXPECT_EQ(state.DataDirectory, folder);
    EXPECT_EQ(state.MasterSurveyName, QStringLiteral("HOLE7"));
    EXPECT_EQ(depthFile.DepthFilePath, folder + QStringLiteral("HOLE7.dth"));
    uint32_t bias = 0;
    bool daylight = false;
    depthfile::CurrentTimeZone(&bias, &daylight);
    EXPECT_EQ(ReadAll(folder + QStringLiteral("HOLE7.dth")),
              depthfile::ProgramVersionLine(0x01020003, QStringLiteral("1.2.0.3")) + "\r\n" + depthfile::TimeZoneLine(bias)
                  + "\r\n" + depthfile::DaylightLine(daylight) + "\r\nHN HOLE7\r\n");
    EXPECT_EQ(ReadAll(folder + QStringLiteral("HOLE7.sry")), ExpectedStream(QStringLiteral("r8")));
    ASSERT_GE(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Shown()[1].text,
              QStringLiteral("In the open dialog, select the desired data directory and type in the name of the "
                             "survey.\nDo not add \".dth\" to the name. The survey name is case-sensitive."));
    ExpectFinished();
}

// A survey folder whose name is no UTF-8 (made on another system): the depth
// file and the survey data file are written in it, reached by its bytes.
TEST_F(StopDownload, DownloadAgainWritesIntoAFolderNamedInNoUtf8)
{
    const QByteArray folderBytes = QFile::encodeName(temp.path()) + "/lat\xe9 gui";
    ASSERT_EQ(::mkdir(folderBytes.constData(), 0755), 0);
    const QString folder = platform::FileNameFromBytes(folderBytes) + QLatin1Char('/');
    const auto readBytes = [&](const char *name) {
        QFile file;
        const int fd = ::open((folderBytes + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
        return fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ? file.readAll()
                                                                                             : QByteArray("(none)");
    };
    SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--hole"), QStringLiteral("HOLE7")});
    link.PortDevice = tool.Path();
    link.BaudRate = 9600;
    boxes.Answer(platform::MessageButton::No); // no depth/time file here
    TDepthFile depthFile;
    ActionDownloadAgainExecute(state, depthFile, [&](const QString &, bool) { return folder + QStringLiteral("HOLE7"); },
                               false);

    EXPECT_TRUE(readBytes("HOLE7.dth").endsWith("\r\nHN HOLE7\r\n")) << readBytes("HOLE7.dth").toStdString();
    EXPECT_EQ(readBytes("HOLE7.sry"), ExpectedStream(QStringLiteral("r8")));
    EXPECT_EQ(BoxTexts().filter(QStringLiteral("Error")), QStringList());
    ExpectFinished();
}

TEST_F(StopDownload, DownloadAgainTakesTheNameOfAChosenDepthFile)
{
    const QString chosen = temp.file(QStringLiteral("A.B.dth"));
    WriteAll(chosen, "HN A.B\r\n");
    SimulatedTool tool({QStringLiteral("--hole"), QStringLiteral("A.B")});
    link.PortDevice = tool.Path();
    link.BaudRate = 9600;
    TDepthFile depthFile;
    ActionDownloadAgainExecute(state, depthFile, [&](const QString &, bool mustExist) {
        EXPECT_TRUE(mustExist);
        return chosen;
    }, false);

    EXPECT_EQ(state.MasterSurveyName, QStringLiteral("A.B"));
    EXPECT_TRUE(depthFile.DepthFilePath.isEmpty());
    EXPECT_EQ(ReadAll(chosen), "HN A.B\r\n");
    EXPECT_TRUE(ReadAll(temp.file(QStringLiteral("A.B.sry"))).startsWith('$'));
    ExpectFinished();
}

TEST_F(StopDownload, DownloadAgainDeclinedOrCancelledDownloadsNothing)
{
    const QString existing = temp.file(QStringLiteral("OLD.dth"));
    WriteAll(existing, "earlier survey");
    struct Case {
        const char *name;
        QString chosen;
        std::vector<platform::MessageButton> answers;
    };
    const Case cases[] = {
        {"cancelled", QString(), {platform::MessageButton::Yes}},
        {"overwrite declined", temp.file(QStringLiteral("OLD")),
         {platform::MessageButton::No, platform::MessageButton::Ok, platform::MessageButton::No}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        for (const platform::MessageButton answer : c.answers)
            boxes.Answer(answer);
        TDepthFile depthFile;
        ActionDownloadAgainExecute(state, depthFile, [&](const QString &, bool) { return c.chosen; }, false);
        EXPECT_EQ(boxes.PendingAnswers(), 0u);
        EXPECT_EQ(boxes.Count(), c.answers.size()); // no "Connect probe" box: no download
        EXPECT_EQ(ReadAll(existing), "earlier survey");
    }
}

TEST(HoleNameBlock, PadsTrimsAndCutsToThirtyTwoBytes)
{
    struct Case {
        QString name;
        QByteArray block;
    };
    const QByteArray blanks(32, ' ');
    const Case cases[] = {
        {QStringLiteral("HOLE7"), "HOLE7" + blanks.left(27)},
        {QStringLiteral("  HOLE7 "), "HOLE7" + blanks.left(27)},
        {QString(), blanks},
        {QString(40, QLatin1Char('A')), QByteArray(32, 'A')},
        // 'é' is two bytes: 17 of them are 34 bytes, cut at 32.
        {QString(17, QChar(0xE9)), QString(17, QChar(0xE9)).toUtf8().left(32)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(HoleNameBlock(c.name), c.block);
        EXPECT_EQ(HoleNameBlock(c.name).size(), 32);
    }
}

TEST(DownloadProgressText, ByHardwareRevision)
{
    const QString slow = QStringLiteral("Each record represents 5s survey time.");
    const QString fast = QStringLiteral("Each record represents 0.1s survey time.");
    const std::pair<uint16_t, QString> cases[] = {{0, slow}, {4, slow}, {6, slow}, {7, fast}, {8, fast}};
    for (const auto &[revision, text] : cases)
        EXPECT_EQ(DownloadProgressText(revision), text) << revision;
}

} // namespace
