// The simulated bootloader's answers, in process: the dialogue, the block
// comparison and the faults.
#include "support/TempDir.h"
#include "toolsim/boot/BootloaderModel.h"

#include <gtest/gtest.h>

namespace {

using toolsim::BootloaderModel;
using toolsim::BootSetup;
using toolsim::BootStep;

// kStx is the single byte 0x02; the greeting sends it twice, after "H" and after "Y", and the
// model answers each with a different reply.
const QByteArray kStx(1, 0x02);

// Three blocks of five bytes, each ending in '\n'; every case below starts from this setup and
// changes only its version, blocks or faults.
BootSetup ThreeBlocks()
{
    BootSetup setup;
    setup.blocks = {"AAAA\n", "BBBB\n", "CCCC\n"};
    return setup;
}

// Sends each piece in turn and returns the answers, pieces joined by '|'.
QByteArray Exchange(BootloaderModel &model, const QList<QByteArray> &sent)
{
    // Answers to one piece are joined by '|' and answers to separate pieces by a space, so a piece
    // that draws nothing shows as a doubled space, as in "V3.3>  ?" for an unanswered "!".
    QList<QByteArray> answers;
    for (const QByteArray &bytes : sent)
        answers.append(model.Receive(bytes).join('|'));
    return answers.join(' ');
}

// The greeting's fifth piece is the baud code, which the model echoes before an '&'; that '&'
// comes even with no block sent, as the "baud code 2" case shows with nothing verified.
const QList<QByteArray> kGreeting{"H", kStx, "Y", kStx, "1"};

TEST(BootloaderModel, Dialogue)
{
    struct Case {
        const char *name;
        BootSetup setup;
        QList<QByteArray> sent;
        QByteArray answers;
        int verified;
    };
    BootSetup split = ThreeBlocks();
    split.splitVersion = true;
    BootSetup noVersion = ThreeBlocks();
    noVersion.version.clear();
    BootSetup failing = ThreeBlocks();
    failing.faults.failAtBlock = 2;
    failing.faults.failWith = '$';
    BootSetup silent = ThreeBlocks();
    silent.faults.silentAt = BootStep::Query;
    BootSetup silentBlock = ThreeBlocks();
    silentBlock.faults.silentAt = BootStep::Block;
    silentBlock.faults.silentBlock = 1;
    BootSetup bang = ThreeBlocks();
    bang.blocks = {"A!AA\n"};
    BootSetup restarts = ThreeBlocks();
    restarts.faults.abortRestarts = true;
    // The second and third blocks straddle pieces ("BBBB\nCC" then "CC\n"), so blocks are found by
    // their '\n' and not by how the bytes arrive; in the "whole upload" case the last block draws
    // '*'.
    const QList<QByteArray> all = kGreeting + QList<QByteArray>{"AAAA\n", "BBBB\nCC", "CC\n"};
    // In "differing block" the mismatching "BBBx\n" draws '_', only the first block counts as
    // verified, and a following "H" is answered with the version again.
    const Case cases[] = {
        {"whole upload", ThreeBlocks(), all, "V3.3> ? | ... 1|& & & *", 3},
        {"version split", split, {"H"}, "V|3|.|3|>", 0},
        {"no version", noVersion, {"H"}, ">", 0},
        {"baud code 2", ThreeBlocks(), {"H", kStx, "Y", kStx, "2"}, "V3.3> ? | ... 2|&", 0},
        {"differing block", ThreeBlocks(), kGreeting + QList<QByteArray>{"AAAA\n", "BBBx\n", "H"}, "V3.3> ? | ... 1|& & _ V3.3>", 1},
        {"error at block 2", failing, all, "V3.3> ? | ... 1|& & $ ", 2},
        {"silent at query", silent, {"H", kStx, "Y", "Y"}, "V3.3> ?  ", 0},
        {"silent after block 1", silentBlock, kGreeting + QList<QByteArray>{"AAAA\n"}, "V3.3> ? | ... 1|& ", 1},
        {"abort stays", ThreeBlocks(), {"H", "!", kStx}, "V3.3>  ?", 0},
        {"abort restarts", restarts, {"H", "!", kStx, "H"}, "V3.3>   V3.3>", 0},
        {"'!' inside a block is data", bang, kGreeting + QList<QByteArray>{"A!AA\n"}, "V3.3> ? | ... 1|& *", 1},
        {"wrong characters are not answered", ThreeBlocks(), {"x", "H", "Y", kStx}, " V3.3>  ?", 0},
    };
    // A fresh model for each case, so no verified count or fault state carries from one case to
    // the next.
    for (const Case &c : cases) {
        BootloaderModel model(c.setup);
        EXPECT_EQ(Exchange(model, c.sent), c.answers) << c.name;
        EXPECT_EQ(model.BlocksVerified(), c.verified) << c.name;
    }
}

TEST(BootloaderModel, TheLineGoesAwayAtItsStepAndNothingIsHeardAfter)
{
    struct Case {
        const char *name;
        BootStep step;
        int block;
        QList<QByteArray> sent; // the last piece meets the step
        QByteArray answers;
    };
    const Case cases[] = {
        {"at query", BootStep::Query, 0, {"H", kStx, "Y"}, "V3.3> ? "},
        {"after block 2", BootStep::Block, 2, kGreeting + QList<QByteArray>{"AAAA\n", "BBBB\n"}, "V3.3> ? | ... 1|& & "},
    };
    for (const Case &c : cases) {
        BootSetup setup = ThreeBlocks();
        setup.faults.silentAt = c.step;
        setup.faults.silentBlock = c.block;
        // With lineGoes the silent step also drops the line, which the model then reports through
        // LineGone.
        setup.faults.lineGoes = true;
        BootloaderModel model(setup);
        EXPECT_EQ(Exchange(model, c.sent), c.answers) << c.name;
        EXPECT_TRUE(model.LineGone()) << c.name;
        // Once the line is gone, even the "H" that normally draws the version gets no answer at
        // all.
        EXPECT_TRUE(model.Receive("H").isEmpty()) << c.name;
    }
}

TEST(BootloaderModel, AHeldAnswerAndEveryOneAfterItWaitForTheRelease)
{
    BootSetup setup = ThreeBlocks();
    setup.faults.silentAt = BootStep::Block;
    setup.faults.silentBlock = 1;
    setup.faults.holds = true;
    QList<QByteArray> notes;
    // The second constructor argument receives the model's note lines, which is how the test sees
    // the hold start and end.
    BootloaderModel model(setup, [&notes](const QByteArray &line) { notes.append(line); });
    // The block-2 answer is held, so the trailing "!" is answered with nothing and the verified
    // count stays at 1.
    EXPECT_EQ(Exchange(model, kGreeting + QList<QByteArray>{"AAAA\n", "!"}), "V3.3> ? | ... 1|&  ");
    EXPECT_EQ(model.BlocksVerified(), 1);
    EXPECT_TRUE(notes.contains("holding after block 1"));
    // The '&' for block 2 comes now; the abort heard meanwhile changed nothing.
    EXPECT_EQ(model.Release(), QList<QByteArray>{"&"});
    EXPECT_TRUE(notes.contains("released"));
    EXPECT_EQ(Exchange(model, {"BBBB\n", "CCCC\n"}), "& *");
    // With nothing held, Release returns an empty list.
    EXPECT_TRUE(model.Release().isEmpty());
}

TEST(BootloaderModel, ReadsFirmwareLinesWithEitherLineEnd)
{
    testing_support::TempDir dir;
    // Lines ending in "\r\n" and in "\n" both come back ending in a bare '\n'.
    dir.write(QStringLiteral("fw.gbl"), "AAAA\r\nBBBB\nCCCC\r\n");
    QList<QByteArray> blocks;
    QString reason;
    ASSERT_TRUE(toolsim::ReadFirmwareBlocks(dir.file(QStringLiteral("fw.gbl")), &blocks, &reason)) << reason.toStdString();
    EXPECT_EQ(blocks, (QList<QByteArray>{"AAAA\n", "BBBB\n", "CCCC\n"}));
    // A missing file makes ReadFirmwareBlocks return false and sets the reason text to "no such
    // file".
    EXPECT_FALSE(toolsim::ReadFirmwareBlocks(dir.file(QStringLiteral("missing.gbl")), &blocks, &reason));
    EXPECT_EQ(reason, QStringLiteral("no such file"));
}

} // namespace
