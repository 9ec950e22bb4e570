// The relay's line faults: their text, and where a fault counted in the
// reply to a command strikes.
#include "toolsim/relay/LineDamage.h"

#include <gtest/gtest.h>

namespace {

using toolsim::LineDamage;
using toolsim::LineFaultAt;

// A rejected text fails the current test but lets it go on, and the default-constructed fault is
// returned.
LineFaultAt Fault(const char *text)
{
    LineFaultAt fault;
    QString error;
    EXPECT_TRUE(toolsim::ParseLineFault(QLatin1String(text), &fault, &error)) << text;
    return fault;
}

// The held bytes and the hold time are thrown away; these tests look only at the bytes passed at
// once.
QByteArray Pass(LineDamage &line, const QByteArray &piece)
{
    QByteArray held;
    int holdMs = 0;
    return line.Pass(piece, &held, &holdMs);
}

TEST(LineDamage, FaultTexts)
{
    // The count follows ':', the command follows '@', and the sending number follows '#'. That
    // number is stored minus one, so "#1" gives afterSkip 0. The byte offset within the reply
    // follows '+'.
    const LineFaultAt drop = Fault("drop:400@N#1+100");
    EXPECT_EQ(drop.kind, LineFaultAt::Kind::Drop);
    EXPECT_EQ(drop.count, 400);
    EXPECT_EQ(drop.after, QByteArray("N"));
    EXPECT_EQ(drop.afterSkip, 0);
    EXPECT_EQ(drop.inReply, 100);
    // "0x04" names the command byte in hex, and "#2" gives afterSkip 1.
    const LineFaultAt cut = Fault("cut@0x04#2+7");
    EXPECT_EQ(cut.kind, LineFaultAt::Kind::Cut);
    EXPECT_EQ(cut.after, QByteArray("\x04"));
    EXPECT_EQ(cut.afterSkip, 1);
    const LineFaultAt stall = Fault("stall@.#1+3:250");
    EXPECT_EQ(stall.kind, LineFaultAt::Kind::Stall);
    EXPECT_EQ(stall.after, QByteArray("."));
    EXPECT_EQ(stall.stallMs, 250);
    // With no command, the number after '@' is a plain offset. A change without '=' leaves into at
    // -1.
    EXPECT_EQ(Fault("double:2@35").offset, 35);
    EXPECT_EQ(Fault("change@35").into, -1);
    const LineFaultAt into = Fault("change:2@R#1+12=a");
    EXPECT_EQ(into.kind, LineFaultAt::Kind::Change);
    EXPECT_EQ(into.count, 2);
    EXPECT_EQ(into.after, QByteArray("R"));
    EXPECT_EQ(into.inReply, 12);
    EXPECT_EQ(into.into, 'a');
    // The value after '=' is either a two-digit hex byte or one character, which may be '='
    // itself; a '=' straight after '@' is the command.
    EXPECT_EQ(Fault("change@35=0x0D").into, 0x0D);
    EXPECT_EQ(Fault("change@35==").into, '=');
    EXPECT_EQ(Fault("change@=#1+3=0xFF").after, QByteArray("="));
    EXPECT_EQ(Fault("change@=#1+3=0xFF").into, 0xFF);
    const LineFaultAt hangUp = Fault("hangup@1200");
    EXPECT_EQ(hangUp.kind, LineFaultAt::Kind::HangUp);
    EXPECT_EQ(hangUp.offset, 1200);
    LineFaultAt fault;
    QString error;
    // Rejected texts: sending 0, no "+offset", a two-byte command, a negative offset, one-digit
    // hex, a stall without its time, '=' on a drop, and an empty or two-character value.
    for (const char *bad : {"drop@N#0+1", "drop@N#1", "drop@NN#1+2", "drop@-1", "cut@0x4#1+2", "stall@N#1+2",
                            "drop@3=a", "change@3=", "change@3=ab"})
        EXPECT_FALSE(toolsim::ParseLineFault(QLatin1String(bad), &fault, &error)) << bad;
}

// The bytes before the command and the replies to its other sendings pass whole.
TEST(LineDamage, AFaultInAReplyStrikesThatReplyOnly)
{
    struct Case {
        const char *fault;
        QByteArray first, second; // the two replies to "N" as they arrive
    };
    const Case cases[] = {
        {"drop:3@N#1+2", "N\rCDEF:>", "N\r\nABCDEF:>"},
        {"drop:3@N#2+2", "N\r\nABCDEF:>", "N\rCDEF:>"},
        {"change@N#2+0", "N\r\nABCDEF:>", ""}, // noise: only its length is known
        {"change:2@N#1+4=e", "N\r\nAeeDEF:>", "N\r\nABCDEF:>"},
        {"cut@N#1+4", "N\r\nA", ""},
        {"hangup@N#1+4", "N\r\nA", ""},
    };
    // Offsets count from the reply's first byte (N=0, \r=1, \n=2, A=3, B=4). So "drop:3@N#1+2"
    // removes "\nAB", leaving "N\rCDEF:>", and "cut@N#1+4" keeps "N\r\nA".
    const QByteArray reply = "N\r\nABCDEF:>";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        LineDamage line({Fault(c.fault)}, 7);
        // The identify text and the reply to "B" pass untouched, because the fault counts only
        // replies to "N".
        EXPECT_EQ(Pass(line, "#QX800017 r8 V3.945\r\n>"), "#QX800017 r8 V3.945\r\n>");
        line.Sent("B");
        EXPECT_EQ(Pass(line, "\r\n12.00V\r\n>"), "\r\n12.00V\r\n>");
        line.Sent("N");
        // The split at byte 5 falls inside "change:2@N#1+4=e" (bytes 4 and 5), so damage carries
        // across pieces.
        QByteArray first = Pass(line, reply.left(5)); // the reply in two pieces
        first += Pass(line, reply.mid(5));
        EXPECT_EQ(first, c.first);
        // Only a hang-up closes the line once what passed was taken.
        EXPECT_EQ(line.HungUp(), QByteArray(c.fault).startsWith("hangup"));
        line.Sent("N");
        const QByteArray second = Pass(line, reply);
        // A change without a value writes noise, so the second reply keeps its length but must
        // differ from the clean one.
        if (QByteArray(c.fault).startsWith("change") && c.second.isEmpty()) { // noise
            EXPECT_EQ(second.size(), reply.size());
            EXPECT_NE(second, reply);
        } else {
            EXPECT_EQ(second, c.second);
        }
    }
}

} // namespace
