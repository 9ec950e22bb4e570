/*
 * Models the bootloader as a state machine fed one byte at a time. Receive hands each byte to
 * Take, which walks the handshake Start, Prompted, Queried, Ready, BaudPrompted and Receiving;
 * each step answers only its one expected byte and ignores any other. In Receiving, TakeBlockByte
 * gathers bytes up to the expected block's length and compares them. Silent decides at each step
 * whether a fault withholds the answer, loses the line or holds it back. Held answers collect in
 * held_ until Release. A differing block, a reported fault or completion sends the model back to
 * Start.
 */
#include "toolsim/boot/BootloaderModel.h"

#include "toolsim/files/NamedFile.h"

#include <utility>

namespace toolsim {

namespace {

// Start-of-text byte, the one the loader sends at the prompt step and the ready step.
constexpr char STX = 0x02;

} // namespace

BootloaderModel::BootloaderModel(BootSetup setup, Log log) : setup_(std::move(setup)), log_(std::move(log)) {}

// With holds set, it returns false so the step answers and advances, and Receive diverts the
// answer to held_. Otherwise it returns true, the caller returns before changing state, and the
// same byte at that step meets silence again.
bool BootloaderModel::Silent(BootStep step, const QByteArray &name)
{
    if (setup_.faults.silentAt != step)
        return false;
    if (setup_.faults.holds) {
        holding_ = true;
        Note("holding " + name);
        return false; // the answer is given, and held back
    }
    gone_ = setup_.faults.lineGoes;
    Note((gone_ ? "line gone " : "silent ") + name);
    return true;
}

void BootloaderModel::Note(const QByteArray &line) const
{
    if (log_)
        log_(line);
}

QList<QByteArray> BootloaderModel::Receive(QByteArrayView bytes)
{
    QList<QByteArray> out;
    // Once the line is gone, the rest of this chunk and every later chunk are dropped unanswered.
    for (const char c : bytes) {
        if (gone_)
            break;
        QList<QByteArray> answer;
        Take(c, answer);
        (holding_ ? held_ : out) += answer;
    }
    return out;
}

QList<QByteArray> BootloaderModel::Release()
{
    if (holding_)
        Note("released");
    holding_ = false;
    // The held answers go out and held_ is left empty, so a second Release gives nothing.
    return std::exchange(held_, {});
}

void BootloaderModel::Take(char c, QList<QByteArray> &out)
{
    // A byte in the middle of a block goes to the block before the '!' test, so a '!' inside
    // firmware data is data. Only a '!' between blocks, or during the handshake, is an abort.
    if (state_ == State::Receiving && !block_.isEmpty()) {
        TakeBlockByte(c, out);
        return;
    }
    if (c == '!') { // the loader gave up waiting
        Note("abort from the loader");
        // With "stay" the state is kept, and the dialogue goes on from the step it was at.
        if (setup_.faults.abortRestarts) {
            state_ = State::Start;
            block_.clear();
        }
        return;
    }
    switch (state_) {
    case State::Start:
        if (c != 'H' || Silent(BootStep::Hello, "at hello"))
            return;
        // Example: version "3.3" split gives the pieces "V", "3", ".", "3" and ">". Unsplit, it
        // gives the single piece "V3.3>".
        if (setup_.version.isEmpty()) {
            out.append(">");
        } else if (setup_.splitVersion) {
            for (const char v : QByteArray("V" + setup_.version + ">"))
                out.append(QByteArray(1, v));
        } else {
            out.append("V" + setup_.version + ">");
        }
        state_ = State::Prompted;
        return;
    case State::Prompted:
        if (c != STX || Silent(BootStep::Prompt, "at prompt"))
            return;
        out.append("?");
        state_ = State::Queried;
        return;
    case State::Queried:
        if (c != 'Y' || Silent(BootStep::Query, "at query"))
            return;
        out.append("|");
        state_ = State::Ready;
        return;
    case State::Ready:
        if (c != STX || Silent(BootStep::Ready, "at ready"))
            return;
        out.append("...");
        state_ = State::BaudPrompted;
        return;
    case State::BaudPrompted:
        // Only baud codes '1' and '2' pass. The code is echoed and followed by '&', which asks for
        // the first block. The verified count is reset for the new transfer.
        if ((c != '1' && c != '2') || Silent(BootStep::Baud, "at baud"))
            return;
        out.append(QByteArray(1, c));
        out.append("&");
        state_ = State::Receiving;
        verified_ = 0;
        Note("baud code " + QByteArray(1, c));
        return;
    case State::Receiving:
        TakeBlockByte(c, out);
        return;
    }
}

void BootloaderModel::TakeBlockByte(char c, QList<QByteArray> &out)
{
    block_ += c;
    // verified_ doubles as the index of the block due next. Past the file's last block the
    // expected block is empty, so the first byte already completes a comparison that fails with
    // '_'.
    const int index = verified_; // 0-based index of the block being received
    const QByteArray expected = index < setup_.blocks.size() ? setup_.blocks[index] : QByteArray();
    // A block ends by length alone, not at a line feed. Example: with "AB\n" expected, nothing is
    // answered until the third byte arrives.
    if (block_.size() < expected.size())
        return;
    const int number = index + 1;
    const bool same = block_ == expected;
    block_.clear();
    if (!same) {
        Note("block " + QByteArray::number(number) + " differs from the firmware file");
        out.append("_");
        state_ = State::Start;
        return;
    }
    ++verified_;
    Note("block " + QByteArray::number(number) + " verified");
    const BootFaults &faults = setup_.faults;
    // The fault is checked only after the block has been verified, so verified_ already counts
    // block k when its error character is sent.
    if (faults.failAtBlock == number) {
        Note("reporting " + QByteArray(1, faults.failWith) + " at block " + QByteArray::number(number));
        out.append(QByteArray(1, faults.failWith));
        state_ = State::Start;
        return;
    }
    // Silence here withholds the '&' or '*' for this block. The state stays Receiving.
    if (faults.silentBlock == number && Silent(BootStep::Block, "after block " + QByteArray::number(number)))
        return;
    if (verified_ == setup_.blocks.size()) {
        Note("complete: " + QByteArray::number(verified_) + " blocks verified");
        out.append("*");
        state_ = State::Start;
        return;
    }
    // '&' asks the loader for the next block.
    out.append("&");
}

bool ReadFirmwareBlocks(const QString &path, QList<QByteArray> *blocks, QString *reason)
{
    QByteArray image;
    if (!ReadNamedFile(path, FIRMWARE_FILE, &image, reason))
        return false;
    blocks->clear();
    // Example: "a\r\nb\n" splits into "a\r", "b" and "", which become "a\n", "b\n" and "\n".
    for (QByteArray line : image.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        blocks->append(line + '\n');
    }
    // The text after the last line feed is no line.
    blocks->removeLast();
    return true;
}

} // namespace toolsim
