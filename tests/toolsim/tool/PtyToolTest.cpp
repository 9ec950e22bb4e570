// The simulated tool on a pseudo-terminal, end to end: the toolsim command
// is started, and the tests' raw terminal client talks to it the way the
// field program does.
#include "support/RawClient.h"
#include "support/SimulatedTool.h"
#include "toolsim/survey/Design.h"
#include "toolsim/survey/Generator.h"
#include "toolsim/survey/Plan.h"
#include "toolsim/survey/Presets.h"
#include "toolsim/survey/SensorModel.h"
#include "toolsim/survey/SurveyData.h"
#include "toolsim/tool/WirelineReading.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

using testing_support::RawClient;
using testing_support::SimulatedTool;

struct Identity {
    QByteArray serial;
    double firmware = 0;
    int revision = -1;
};

// The identify reply read as the field program reads it: '#' and eight
// characters, the number after the first 'V', the number after the 'r' that
// stands at most six characters before it.
Identity ReadIdentity(const QByteArray &reply)
{
    Identity id;
    const qsizetype hash = reply.indexOf('#');
    const qsizetype v = reply.indexOf('V');
    if (hash < 0 || v < 0)
        return id;
    id.serial = reply.mid(hash + 1, 8);
    const qsizetype r = reply.indexOf('r', std::max<qsizetype>(0, v - 6));
    id.firmware = std::strtod(reply.constData() + v + 1, nullptr);
    if (r >= 0)
        id.revision = int(std::strtoul(reply.constData() + r + 1, nullptr, 10));
    return id;
}

struct Dump {
    QByteArray record;
    bool sumsMatch = false;
};

// The calibration dump checked on its own terms: the echo line, hex pairs
// broken by CR LF, then ':' with the Adler-32 sums of the bytes.
Dump ReadDump(const QByteArray &reply)
{
    Dump dump;
    qsizetype at = reply.indexOf('\n') + 1;
    while (at < reply.size() && reply[at] != ':') {
        if (reply[at] == '\r' || reply[at] == '\n') {
            ++at;
            continue;
        }
        bool ok = false;
        dump.record += char(reply.mid(at, 2).toUInt(&ok, 16));
        if (!ok)
            return {};
        at += 2;
    }
    uint32_t s1 = 1, s2 = 0;
    for (const char c : dump.record) {
        s1 = (s1 + uint8_t(c)) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    bool ok1 = false, ok2 = false;
    dump.sumsMatch = reply.mid(at + 1, 4).toUInt(&ok1, 16) == s1 && reply.mid(at + 5, 4).toUInt(&ok2, 16) == s2 && ok1
                     && ok2;
    return dump;
}

struct Preset {
    toolsim::Design design;
    toolsim::Plan plan;
    toolsim::ToolCalibration calibration;
};

Preset MakePreset(const QString &name)
{
    Preset p;
    QString error;
    EXPECT_TRUE(toolsim::ParseDesign(toolsim::PresetDesign(name), &p.design, &error)) << error.toStdString();
    EXPECT_TRUE(toolsim::MakePlan(p.design, &p.plan, &error)) << error.toStdString();
    p.calibration = toolsim::DesignCalibration(p.design, p.plan);
    return p;
}

QByteArray Block(const QByteArray &name)
{
    return name.leftJustified(32, ' ', true);
}

} // namespace

TEST(SimulatedToolOnPty, WakeIdentifyCalibrationAndDownload)
{
    const Preset preset = MakePreset(QStringLiteral("r7"));
    SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r7"), QStringLiteral("--hole"),
                        QStringLiteral("NORTH-1")});
    ASSERT_TRUE(tool.Path().startsWith(QStringLiteral("/dev/"))) << tool.Path().toStdString();
    RawClient line(tool.Path().toUtf8());
    ASSERT_TRUE(line.IsOpen());
    line.SetSpeed(B9600);

    line.Send("!\x1b");
    EXPECT_EQ(line.ReadUntil('>'), ">");

    line.Send("H");
    const Identity id = ReadIdentity(line.ReadUntil('>'));
    EXPECT_EQ(id.serial, preset.design.serial);
    EXPECT_EQ(id.revision, 7);
    EXPECT_DOUBLE_EQ(id.firmware, 3.9);

    line.Send("N");
    const Dump dump = ReadDump(line.ReadUntil('>'));
    EXPECT_TRUE(dump.sumsMatch);
    EXPECT_EQ(dump.record, toolsim::CalibrationRecord(preset.calibration));

    // Download: "V", the name block, then the stream up to the closing '>'.
    line.Send("V");
    EXPECT_EQ(line.ReadUntil('>'), ">");
    line.Send(Block("NORTH-1"));
    const QByteArray stream = line.ReadUntil('>');
    const toolsim::SensorModel sensors(preset.design, preset.plan, preset.calibration);
    EXPECT_EQ(stream, '$' + toolsim::SurveyDataFile(preset.design, preset.plan, sensors));

    // Wireline mode: the reading of the tool lying with its scope up.
    line.Send("W7R");
    const QByteArray wireline = line.ReadUntil('\n');
    ASSERT_TRUE(wireline.startsWith(">>%")) << wireline.constData();
    EXPECT_EQ(wireline.size() - 2, 61);
    const auto want = toolsim::WirelineReading(preset.design, preset.calibration, 7, preset.design.toolfaceOffset);
    const QList<QByteArray> fields = wireline.mid(wireline.indexOf('=') + 1).simplified().split(' ');
    ASSERT_EQ(fields.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(fields[i].toUInt(nullptr, 16), want[size_t(i)]) << "field " << i;
    line.Send("\x1b!");
    EXPECT_EQ(line.ReadUntil('>'), ">");

    // A survey started here and stopped again is in memory under its name.
    line.Send(QByteArray("G") + Block("SOUTH-2"));
    EXPECT_EQ(line.ReadUntil('.'), ">.");
    line.Send("!");
    EXPECT_EQ(line.ReadUntil('>'), ">");
    line.Send(QByteArray("V") + Block("SOUTH-2"));
    const QByteArray second = line.ReadUntil('>');
    EXPECT_TRUE(second.startsWith(">$%")) << second.left(16).constData();
}

TEST(SimulatedToolOnPty, OptionsAndTheLineRate)
{
    SimulatedTool tool({QStringLiteral("--preset"), QStringLiteral("r4"), QStringLiteral("--serial"),
                        QStringLiteral("QX4V0001"), QStringLiteral("--revision"), QStringLiteral("6"),
                        QStringLiteral("--firmware"), QStringLiteral("3.805"), QStringLiteral("--calibration"),
                        QStringLiteral("none"), QStringLiteral("--listen-baud"), QStringLiteral("1200")});
    RawClient line(tool.Path().toUtf8());
    ASSERT_TRUE(line.IsOpen());
    // The tool hears the rate the client set on the line (what it does not hear
    // at another rate is told by the in-process tests: a pseudo-terminal cannot
    // say at which rate a byte was sent once the rate has changed).
    line.SetSpeed(B1200);
    line.Send("!\x1b");
    EXPECT_EQ(line.ReadUntil('>'), ">");

    line.Send("H");
    const QByteArray reply = line.ReadUntil('>');
    EXPECT_EQ(reply, "#QX4V0001 r6 V3.805\r\n>");
    // The 'V' inside the serial number is taken as the version mark, as the field program takes it.
    const Identity id = ReadIdentity(reply);
    EXPECT_EQ(id.serial, "QX4V0001");
    EXPECT_DOUBLE_EQ(id.firmware, 1.0);
    EXPECT_EQ(id.revision, 6);

    line.Send("N");
    const Dump dump = ReadDump(line.ReadUntil('>'));
    EXPECT_TRUE(dump.sumsMatch);
    EXPECT_EQ(dump.record, QByteArray(3280, '\xFF'));
}

TEST(SimulatedToolOnPty, AnswersEveryNewSessionOnThePort)
{
    SimulatedTool tool({});
    for (int session = 0; session < 3; ++session) {
        RawClient line(tool.Path().toUtf8());
        ASSERT_TRUE(line.IsOpen());
        line.SetSpeed(B9600);
        line.Send("!\x1b");
        EXPECT_EQ(line.ReadUntil('>'), ">") << "session " << session;
        line.Send("B");
        EXPECT_EQ(line.ReadUntil('>'), "\r\n12.00V\r\n>");
    }
}
