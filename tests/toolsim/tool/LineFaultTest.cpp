// The simulated tool's line faults: their switch text and what each does to
// the answer it strikes.
#include "toolsim/tool/LineFault.h"

#include <gtest/gtest.h>

namespace {

using toolsim::FaultyLine;
using toolsim::LineFault;
using toolsim::LineFaultKind;

TEST(LineFault, SwitchText)
{
    LineFault fault;
    QString error;
    ASSERT_TRUE(toolsim::ParseLineFault(QStringLiteral("garble@3"), &fault, &error));
    EXPECT_EQ(fault.kind, LineFaultKind::Garble);
    EXPECT_EQ(fault.exchange, 3);
    ASSERT_TRUE(toolsim::ParseLineFault(QStringLiteral("stall@2:750"), &fault, &error));
    EXPECT_EQ(fault.kind, LineFaultKind::Stall);
    EXPECT_EQ(fault.stallMs, 750);
    for (const char *bad : {"garble", "garble@0", "melt@1", "cut@2:10", "stall@x", "stop@1:"})
        EXPECT_FALSE(toolsim::ParseLineFault(QLatin1String(bad), &fault, &error)) << bad;
}

// The second answer (to "H") struck by each fault; the first and third pass.
TEST(LineFault, EachFaultStrikesItsAnswerOnly)
{
    const QByteArray identify = "#QX400123 r8 V3.945\r\n>";
    struct Case {
        LineFaultKind kind;
        QByteArray second; // what of the identify answer goes on the line
        QByteArray third;  // the answer to "B"
    };
    const Case cases[] = {
        {LineFaultKind::Stop, "", ""},
        {LineFaultKind::Cut, identify.left(11), "\r\n12.00V\r\n>"},
        {LineFaultKind::Lose, "", "\r\n12.00V\r\n>"},
        {LineFaultKind::Stall, identify.left(11), "\r\n12.00V\r\n>"},
        {LineFaultKind::Vanish, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toolsim::LineFaultName(c.kind).toStdString());
        toolsim::ProtocolModel model(toolsim::ToolState{}, [] { return int64_t(0); });
        FaultyLine line(model, LineFault{c.kind, 2, 100});
        EXPECT_EQ(line.Receive("!", 9600).now, ">");
        const toolsim::LineAnswer second = line.Receive("H", 9600);
        EXPECT_EQ(second.now, c.second);
        EXPECT_EQ(second.held, c.kind == LineFaultKind::Stall ? identify.mid(11) : QByteArray());
        EXPECT_EQ(second.vanish, c.kind == LineFaultKind::Vanish);
        EXPECT_TRUE(line.Struck());
        EXPECT_EQ(line.Receive("B", 9600).now, c.third);
    }
    toolsim::ProtocolModel model(toolsim::ToolState{}, [] { return int64_t(0); });
    FaultyLine line(model, LineFault{LineFaultKind::Garble, 2, 0});
    line.Receive("!", 9600);
    const QByteArray noise = line.Receive("H", 9600).now;
    ASSERT_EQ(noise.size(), identify.size());
    for (const char c : noise)
        EXPECT_GE(uint8_t(c), 0x80);
}

// A hold sends half of its answer and keeps the rest, and every later
// answer after it, until it is let go.
TEST(LineFault, AHoldKeepsTheRestUntilLetGo)
{
    LineFault fault;
    QString error;
    ASSERT_TRUE(toolsim::ParseLineFault(QStringLiteral("hold@2"), &fault, &error));
    EXPECT_EQ(fault.kind, LineFaultKind::Hold);
    toolsim::ProtocolModel model(toolsim::ToolState{}, [] { return int64_t(0); });
    FaultyLine line(model, fault);
    const QByteArray identify = "#QX400123 r8 V3.945\r\n>";
    EXPECT_EQ(line.Receive("!", 9600).now, ">");
    const toolsim::LineAnswer second = line.Receive("H", 9600);
    EXPECT_EQ(second.now, identify.left(11));
    EXPECT_TRUE(second.held.isEmpty());
    EXPECT_TRUE(line.Receive("B", 9600).now.isEmpty());
    EXPECT_EQ(line.Release(), QList<QByteArray>{identify.mid(11) + "\r\n12.00V\r\n>"});
    EXPECT_EQ(line.Receive("!", 9600).now, ">");
}

// Answers are numbered byte by byte, however the bytes arrive.
TEST(LineFault, NumberingDoesNotDependOnThePieces)
{
    for (const bool together : {false, true}) {
        toolsim::ProtocolModel model(toolsim::ToolState{}, [] { return int64_t(0); });
        FaultyLine line(model, LineFault{LineFaultKind::Stop, 3, 0});
        QByteArray out;
        if (together)
            out = line.Receive("!\x1bHB", 9600).now;
        else
            for (const char c : QByteArray("!\x1bHB"))
                out += line.Receive(QByteArrayView(&c, 1), 9600).now;
        EXPECT_EQ(out, ">#QX400123 r8 V3.945\r\n>");
        EXPECT_EQ(line.Exchanges(), 3);
    }
}

} // namespace
