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

using testing_support::RelayOptions;
using testing_support::SimulatedTool;
using testing_support::TempDir;

namespace {

const QString kHole = QStringLiteral("NORTH-1");
const QString kCollected = QStringLiteral("Info: Data collected. Tool has been turned off and may be disconnected.");
// Before the survey's stream the tool answers the stop and the request with a '>' each.
constexpr qsizetype kPromptsBefore = 2;

QByteArray ExpectedStream(const QString &preset = QStringLiteral("r8")) { return ToolSurveyStream(preset); }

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

    // Downloads `hole` from a tool that holds `held` of `preset`, through a
    // line with `faults`; Yes to overwrite an earlier survey data file.
    void Download(const QStringList &faults, const QString &hole = kHole, const QString &held = kHole,
                  const QString &preset = QStringLiteral("r8"))
    {
        boxes.Clear();
        if (QFileInfo::exists(SurveyFile())) {
            boxes.Answer(platform::MessageButton::Ok);  // "Connect probe to Serial port"
            boxes.Answer(platform::MessageButton::Yes); // over the earlier file
        }
        state.MasterSurveyName = hole;
        state.SurveyRunning = true;
        surveyIni.WriteBool(CurrentSurveySection(), QLatin1String(SurveyValue::SurveyActive), true);
        SimulatedTool tool({QStringLiteral("--preset"), preset, QStringLiteral("--hole"), held});
        ASSERT_FALSE(tool.Path().isEmpty());
        SimulatedTool relay(RelayOptions(tool, faults), QStringLiteral("relay"));
        ASSERT_FALSE(relay.Path().isEmpty());
        port = relay.Path();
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
    QStringList Left() const
    {
        return QDir(temp.path()).entryList({QStringLiteral("*.sry*")}, QDir::Files, QDir::Name);
    }

    TempDir temp;
    QString port; // the line of the last download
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

// The tool writes the hex digits of its stream in upper case. A digit the
// line turned into a lower-case letter keeps its record whole, and only its
// case tells: the stream is damage, kept beside and told, never collected.
TEST_F(WornLine, AHexLetterInTheOtherCaseIsDamage)
{
    struct Case {
        const char *preset;
        char into;
    };
    int kept = 0;
    for (const Case &c : {Case{"r8", 'a'}, Case{"r4", 'e'}}) {
        SCOPED_TRACE(c.preset);
        const QByteArray expected = ExpectedStream(QString::fromLatin1(c.preset));
        // A digit of a record's bytes halfway through the stream.
        qsizetype at = expected.indexOf('\n', expected.size() / 2) + 4;
        while (expected[at] < '0' || expected[at] > '9')
            ++at;
        ASSERT_TRUE(expected.left(at).contains('A') || expected.left(at).contains('B')); // the stream's own case
        QByteArray arrived = expected;
        arrived[at] = c.into;
        QFile::remove(SurveyFile());
        Download({QStringLiteral("change@%1=%2").arg(at + kPromptsBefore).arg(QLatin1Char(c.into))}, kHole, kHole,
                 QString::fromLatin1(c.preset));
        EXPECT_TRUE(LastBox().startsWith(
            QStringLiteral("Error: The survey data from the tool arrived damaged at byte %1 (line %2: the hex digit "
                           "'%3' in lower case, where the tool writes them in upper case), so ")
                .arg(at)
                .arg(expected.left(at).count('\n') + 1)
                .arg(QLatin1Char(c.into))))
            << LastBox().toStdString();
        EXPECT_TRUE(LastBox().contains(QStringLiteral("What arrived is kept in \"%1\"").arg(Damaged(kept + 1))))
            << LastBox().toStdString();
        EXPECT_FALSE(QFileInfo::exists(SurveyFile()));
        EXPECT_EQ(Due(), SurveyFile());
        EXPECT_EQ(ReadAll(Damaged(++kept)), arrived);
    }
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

// The tool ends every line of its stream with CR LF: a line end that lost
// its CR (anywhere, the last line's included, or all of them) is damage at
// that byte, and so is anything after the header on the header's line (an
// R4 header line that lost its CR LF runs into the first record).
TEST_F(WornLine, ALineEndThatDiffersFromTheStreamsIsDamage)
{
    struct Case {
        const char *preset;
        const char *what;
        std::function<qsizetype(const QByteArray &)> at; // the first byte dropped, in the stream from the '$'
        int dropped;
    };
    const auto middle = [](const QByteArray &s) { return s.indexOf('\r', s.size() / 2); };
    const auto last = [](const QByteArray &s) { return s.lastIndexOf('\r'); };
    const auto header = [](const QByteArray &s) { return s.indexOf('\r'); };
    const Case cases[] = {
        {"r8", "a CR in the middle", middle, 1}, {"r4", "a CR in the middle", middle, 1},
        {"r4", "the last CR", last, 1},          {"r9", "a CR in the middle", middle, 1},
        {"r7", "the CR before the closing prompt", last, 1},
        {"r4", "the header line's CR LF", header, 2},
    };
    int kept = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.preset) + ": " + c.what);
        const QByteArray expected = ExpectedStream(QString::fromLatin1(c.preset));
        const qsizetype at = c.at(expected);
        ASSERT_GT(at, 0);
        Download({QStringLiteral("drop:%1@%2").arg(c.dropped).arg(at + kPromptsBefore)}, kHole, kHole,
                 QString::fromLatin1(c.preset));
        EXPECT_TRUE(LastBox().startsWith(QStringLiteral("Error: The survey data from the tool arrived damaged at "
                                                        "byte %1 (")
                                             .arg(at)))
            << LastBox().toStdString();
        EXPECT_TRUE(LastBox().contains(QStringLiteral("What arrived is kept in \"%1\"").arg(Damaged(kept + 1))))
            << LastBox().toStdString();
        EXPECT_FALSE(QFileInfo::exists(SurveyFile()));
        EXPECT_EQ(Due(), SurveyFile());
        EXPECT_EQ(ReadAll(Damaged(++kept)), QByteArray(expected).remove(at, c.dropped));
    }

    // Every CR of an R4 stream lost: its lines all end alike, but not as the
    // tool ends them, from the header line on.
    const QByteArray r4 = ExpectedStream(QStringLiteral("r4"));
    QStringList everyCr;
    for (qsizetype at = r4.indexOf('\r'); at >= 0; at = r4.indexOf('\r', at + 1))
        everyCr << QStringLiteral("drop@%1").arg(at + kPromptsBefore);
    ASSERT_GT(everyCr.size(), 100);
    Download(everyCr, kHole, kHole, QStringLiteral("r4"));
    EXPECT_TRUE(LastBox().startsWith(
        QStringLiteral("Error: The survey data from the tool arrived damaged at byte %1 (").arg(r4.indexOf('\r'))))
        << LastBox().toStdString();
    EXPECT_FALSE(QFileInfo::exists(SurveyFile()));
    EXPECT_EQ(Due(), SurveyFile());
    EXPECT_EQ(ReadAll(Damaged(++kept)), QByteArray(r4).replace('\r', QByteArray()));
}

// A stream that does not end whole (cut in a line or between lines, its
// closing prompt lost or changed, the request's prompt changed so that no
// stream begins): after the silence time-out the no-response error and how
// far the stream came; the survey data file is never made of it, an earlier
// one stays as it was, and every byte that came is kept beside it under a
// number of its own.
TEST_F(WornLine, AStreamThatDoesNotEndWholeIsKeptBeside)
{
    // Nothing comes after these faults: the time-outs end the download
    // (long enough for the stream before them to arrive on a busy machine).
    state.SilenceTimeoutMs = 2000;
    state.RequestTimeoutMs = 2000;
    const QByteArray expected = ExpectedStream();
    const qsizetype n = expected.size() - 1 + kPromptsBefore; // the closing prompt's byte
    const qsizetype lineStart = expected.indexOf('\n', expected.size() / 3) + 1;
    struct Case {
        QString fault;
        qsizetype arrived; // bytes of the stream that come; -1: all of it, its prompt turned to noise
    };
    const Case cases[] = {
        {QStringLiteral("cut@%1").arg(n / 2), n / 2 - kPromptsBefore},
        {QStringLiteral("cut@%1").arg(lineStart + kPromptsBefore), lineStart},
        {QStringLiteral("drop@%1").arg(n), expected.size() - 1},
        {QStringLiteral("change@%1").arg(n), -1},
        {QStringLiteral("change@1"), 0},
    };
    const QByteArray earlier("an earlier survey data file");
    int kept = 0;
    for (const bool hadEarlier : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.fault.toStdString() + (hadEarlier ? ", earlier file" : ""));
            QFile::remove(SurveyFile());
            if (hadEarlier) {
                QFile file(SurveyFile());
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(earlier);
            }
            Download({c.fault});
            const QString told = LastBox();
            const QString head = QStringLiteral("Error: No response from tool. Check that tool has batteries and that "
                                                "correct COM port was chosen.\n");
            const QString what = hadEarlier ? QStringLiteral("was left as it was") : QStringLiteral("was not written");
            EXPECT_EQ(QFileInfo::exists(SurveyFile()), hadEarlier);
            if (hadEarlier) {
                EXPECT_EQ(ReadAll(SurveyFile()), earlier);
            }
            EXPECT_EQ(Due(), SurveyFile());
            EXPECT_FALSE(SurveyActive());
            if (c.arrived == 0) {
                EXPECT_TRUE(told.startsWith(head + QStringLiteral("No survey data arrived, so \"%1\" ")
                                                       .arg(SurveyFile())
                                                + what))
                    << told.toStdString();
                EXPECT_FALSE(QFileInfo::exists(Damaged(kept + 1)));
                continue;
            }
            const QByteArray came = ReadAll(Damaged(++kept));
            if (c.arrived < 0) {
                ASSERT_EQ(came.size(), expected.size());
                EXPECT_EQ(came.chopped(1), expected.chopped(1));
                EXPECT_NE(came.back(), '>');
            } else {
                EXPECT_EQ(came, expected.left(c.arrived));
            }
            EXPECT_TRUE(told.startsWith(head + QStringLiteral("The survey data stopped after %1 bytes (%2 records), so "
                                                              "\"%3\" %4. What arrived is kept in \"%5\".")
                                                   .arg(came.size())
                                                   .arg(std::max<qsizetype>(0, came.count('\n') - 1))
                                                   .arg(SurveyFile(), what, Damaged(kept))))
                << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("Download Again"))) << told.toStdString();
        }
    }
    // Nothing but the earlier file and what came, each beside the other.
    QStringList left {kHole + QStringLiteral(".sry")};
    for (int k = 1; k <= kept; ++k)
        left << QFileInfo(Damaged(k)).fileName();
    left.sort();
    EXPECT_EQ(Left(), left);
}

// The line hangs up in the middle of the stream (a USB adapter pulled): the
// port notices it at once, and the download ends then (the silence time-out
// only guards the test) with the port's name and the real reason, what came
// kept beside, and the survey still owed.
TEST_F(WornLine, ALineThatHangsUpEndsTheDownloadAtOnce)
{
    QStringList failures;
    QObject::connect(&link, &TFormSerial::PortFailed, [&](const QString &reason) { failures << reason; });
    const QByteArray expected = ExpectedStream();
    const qsizetype at = expected.size() / 2 + kPromptsBefore;
    QFile::remove(SurveyFile());
    Download({QStringLiteral("hangup@%1").arg(at)});
    const QString failure = port + QStringLiteral(": ") + QLatin1String(platform::kHungUp);
    EXPECT_EQ(failures, QStringList {failure});
    const QByteArray came = ReadAll(Damaged(1));
    EXPECT_EQ(came, expected.left(at - kPromptsBefore));
    const QString told = LastBox();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Error: The serial port failed (") + failure
                                + QStringLiteral(").\nThe survey data stopped after %1 bytes (%2 records), so \"%3\" "
                                                 "was not written. What arrived is kept in \"%4\".")
                                      .arg(came.size())
                                      .arg(std::max<qsizetype>(0, came.count('\n') - 1))
                                      .arg(SurveyFile(), Damaged(1))))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Download Again"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("No response from tool"))) << told.toStdString();
    EXPECT_FALSE(QFileInfo::exists(SurveyFile()));
    EXPECT_EQ(Due(), SurveyFile());
    EXPECT_FALSE(SurveyActive());
    EXPECT_FALSE(link.PortOpen);
}

// Crews swap tools on one adapter: the line of the survey's port goes to
// another tool that holds a survey of the same name. Its stream is no survey
// of this survey's tool (the ":SN" line of the depth/time file): it is kept
// beside, said, the survey data file is not written and the download stays
// owed; with the survey's own tool back on the line it comes whole.
TEST_F(WornLine, AStreamFromAnotherToolOnTheLineIsNotTakenForTheSurvey)
{
    {
        QFile depthFile(temp.file(kHole + QStringLiteral(".dth")));
        ASSERT_TRUE(depthFile.open(QIODevice::WriteOnly));
        depthFile.write(":SN QX800017\r\n:FW 8 3.945\r\n");
    }
    SimulatedTool own({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--hole"), kHole});
    SimulatedTool other({QStringLiteral("--preset"), QStringLiteral("r8"), QStringLiteral("--hole"), kHole,
                         QStringLiteral("--serial"), QStringLiteral("QX800099")});
    ASSERT_FALSE(own.Path().isEmpty());
    ASSERT_FALSE(other.Path().isEmpty());
    // The other tool on the line first; a line on the relay's input puts the survey's own back.
    SimulatedTool line({QStringLiteral("--to"), other.Path(), QStringLiteral("--to"), own.Path()},
                       QStringLiteral("relay"));
    ASSERT_FALSE(line.Path().isEmpty());
    link.PortDevice = line.Path();
    link.BaudRate = 9600;
    state.MasterSurveyName = kHole;
    state.SurveyRunning = true;
    surveyIni.WriteBool(CurrentSurveySection(), QLatin1String(SurveyValue::SurveyActive), true);
    vDownload(state, false);

    const QString kept = temp.file(kHole + QStringLiteral("-other-tool-1.sry"));
    EXPECT_EQ(LastBox(), QStringLiteral("Error: The survey data came from the tool QX800099, not from this survey's "
                                        "tool QX800017 (the tool on the port may have been changed), so \"")
                             + SurveyFile()
                             + QStringLiteral("\" was not written. What arrived is kept in \"") + kept
                             + QStringLiteral("\". The survey is still in the tool: connect the tool QX800017 and "
                                              "download it again (Tools|Operation|Download Again)."));
    EXPECT_FALSE(QFileInfo::exists(SurveyFile()));
    const QByteArray otherStream = ReadAll(kept);
    EXPECT_TRUE(otherStream.startsWith('$'));
    EXPECT_NE(otherStream, ExpectedStream());
    EXPECT_EQ(Due(), SurveyFile());
    EXPECT_FALSE(SurveyActive());

    // The survey's own tool back on the line: Download Again brings its survey.
    line.Tell(QByteArray());
    boxes.Clear();
    vDownload(state, false);
    EXPECT_EQ(LastBox(), kCollected);
    EXPECT_EQ(ReadAll(SurveyFile()), ExpectedStream());
    EXPECT_EQ(ReadAll(kept), otherStream);
    EXPECT_EQ(Due(), QString());
}

} // namespace
