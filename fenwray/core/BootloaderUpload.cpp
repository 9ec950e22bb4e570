/*
 * Runs the loader's side of the bootloader dialogue. SendButtonClick opens the port, reads the
 * firmware into blocks and sends 'H'. Every received chunk is appended to held_ by ForwardReceived
 * and drained into vProcessSerial, which echoes it and passes each character to Dispatch, the
 * switch that answers the tool and moves UploadState on. Each box is bracketed by
 * EnterBox/LeaveBox: chunks, a time-out or a lost line that come meanwhile wait in held_,
 * timeoutHeld_ and lineLostHeld_, and LeaveBox replays them once the outermost box closes. timer_
 * bounds each wait, and pacer_ sends paced blocks one character per tick; while Stopped is set,
 * chunks and time-outs are ignored.
 */
#include "fenwray/core/BootloaderUpload.h"

#include "lib/common/Dialogs.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char STX = 0x02;

const QString kAwaitBlockPrompt = QStringLiteral("Waiting for data buffer prompt character '&'");
const QString kAwaitComplete = QStringLiteral("Waiting for bootload complete character '*'");

using platform::MessageIcon;

} // namespace

TBootloaderUpload::TBootloaderUpload(TBootloaderLine &line, TUploadDisplay &display, QObject *parent)
    : QObject(parent), line_(line), display_(display)
{
    // Single-shot: each wait fires at most once, and ArmTimeout restarts it for the next wait.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TBootloaderUpload::TimerTimer);
    connect(&pacer_, &QTimer::timeout, this, &TBootloaderUpload::PacerTimer);
}

void TBootloaderUpload::SendButtonClick(const QString &portDevice, const QString &firmwarePath)
{
    // Both flags are cleared at every Send, so the checks below start from a fresh dialogue.
    Stopped = false;
    endMarkOverdue_ = false;
    // The error box is bracketed like the other boxes, so any chunk that comes while it is open
    // waits in held_.
    if (line_.OpenPort(portDevice, kBaudRate) != 0) {
        EnterBox();
        ShowError(QStringLiteral("Cannot open selected serial port"), false);
        UploadState = BL_IDLE;
        LeaveBox();
        return;
    }
    line_.RaiseModemLines();
    QString problem;
    // The firmware is split into blocks of Settings.BlockSize characters. Either failure leaves
    // UploadState idle and shows the problem the reader reported.
    switch (ReadFirmwareFile(firmwarePath, Settings.BlockSize, &firmware_, &problem)) {
    case FirmwareRead::CannotOpen:
        UploadState = BL_IDLE;
        Box(QStringLiteral("Error"), QStringLiteral("Cannot open source file.\n") + firmwarePath + QStringLiteral(": ") + problem,
            MessageIcon::Information);
        return;
    case FirmwareRead::BadShape:
        UploadState = BL_IDLE;
        Box(QStringLiteral("Error"), problem, MessageIcon::Error);
        return;
    case FirmwareRead::Read:
        break;
    }
    // The counters are reset before the greeting, so Where, Incomplete and ShowStopped see no
    // blocks sent.
    BlockCount = static_cast<int32_t>(firmware_.Blocks.size());
    BlocksSent = 0;
    askedPastTheEnd_ = false;
    UploadState = BL_WAIT_PROMPT;
    collectingVersion_ = false;
    // The wait is armed before the pause, so the 500 ms pause counts toward the 10 s allowed for
    // the prompt.
    ArmTimeout(kPromptTimeoutMs);
    SetStatus(QStringLiteral("Waiting for bootloader prompt character '|' or '>'"));
    // Pause keeps the program running, so a Cancel answered Yes during it sets Stopped, and then
    // no 'H' is sent.
    line_.Pause(kHelloDelayMs);
    if (!Stopped)
        line_.WriteByte('H');
}

bool TBootloaderUpload::CancelButtonClick()
{
    EnterBox();
    // While the question is open boxDepth_ is raised, so chunks that arrive wait in held_ instead
    // of being dispatched.
    const bool yes = ConfirmYesNo(QStringLiteral("Are you sure you want to cancel? If the download has started, you\n"
                                                 "could end up with a non-functioning instrument!"),
                                  nullptr, QString(), false, false);
    // The bootloader's end mark came while the question was open: the update
    // is complete, and is reported so once the question is closed.
    const bool completed = UploadState == BL_SENDING && BlocksSent >= BlockCount && held_.contains('*');
    if (yes && !Stopped && !completed) {
        Stopped = true; // before the answers held meanwhile are handled, so they are dropped
        ShowStopped(StopKind::Cancelled, BlockCount);
    }
    LeaveBox();
    return yes;
}

void TBootloaderUpload::ForwardReceived(const QByteArray &chunk)
{
    // Appending keeps the chunks in arrival order, even when they are handled later.
    held_ += chunk;
    // A chunk answers the pending wait even while it is held.
    if (!Stopped)
        StopTimeout();
    DrainHeld();
}

void TBootloaderUpload::DrainHeld()
{
    // vProcessSerial can open boxes whose LeaveBox calls back here. The draining_ guard keeps that
    // nested call from handling later chunks ahead of the rest of the current one.
    if (boxDepth_ > 0 || draining_)
        return;
    draining_ = true;
    while (!held_.isEmpty()) {
        QByteArray chunk;
        // The swap empties held_ before handling, so chunks appended during vProcessSerial are
        // picked up on the next pass of the loop.
        chunk.swap(held_);
        vProcessSerial(chunk);
    }
    draining_ = false;
    // A line loss reported during draining runs only after every held chunk has been handled, so
    // answers received before the loss still count.
    if (lineLostHeld_) {
        lineLostHeld_ = false;
        LineLost(lostReason_);
    }
}

void TBootloaderUpload::LineLost(const QString &reason)
{
    // The loss is remembered, and DrainHeld replays it once the box closes or the draining ends.
    // Only the latest reason is kept.
    if (boxDepth_ > 0 || draining_) {
        lostReason_ = reason;
        lineLostHeld_ = true;
        return;
    }
    if (Stopped || UploadState == BL_IDLE)
        return;
    StopTimeout();
    const QString where = Where();
    Stopped = true;
    UploadState = BL_IDLE;
    // The window reports where the update stopped only once blocks have gone to the tool. The box
    // is shown in every case.
    if (BlocksSent > 0)
        ShowStopped(StopKind::Stopped, BlockCount);
    Box(QStringLiteral("Error"),
        QStringLiteral("Error: ") + where + QStringLiteral("\nThe serial line to the instrument was lost (") + reason
            + QStringLiteral(").") + Incomplete(),
        MessageIcon::Error);
}

void TBootloaderUpload::LeaveBox()
{
    // Only the close of the outermost box replays what waited. A held time-out runs first, and
    // TimerTimer drops it if a chunk came meanwhile, because ForwardReceived disarms the wait.
    if (--boxDepth_ > 0)
        return;
    if (timeoutHeld_) {
        timeoutHeld_ = false;
        TimerTimer();
    }
    DrainHeld();
}

void TBootloaderUpload::Box(const QString &caption, const QString &text, MessageIcon icon)
{
    EnterBox();
    platform::ShowMessage({.caption = caption, .text = text, .icon = icon});
    LeaveBox();
}

bool TBootloaderUpload::Confirm(const QString &text)
{
    EnterBox();
    const bool yes = ConfirmYesNo(text, nullptr, QString(), false, false);
    LeaveBox();
    return yes;
}

void TBootloaderUpload::Inform(const QString &text)
{
    EnterBox();
    ShowInformation(text, nullptr, QString(), false);
    LeaveBox();
}

void TBootloaderUpload::ArmTimeout(int32_t ms)
{
    // The timer is stopped before its interval changes, so the new wait counts from now.
    timer_.stop();
    timer_.setInterval(ms);
    TimeoutArmed = true;
    timer_.start();
}

void TBootloaderUpload::StopTimeout()
{
    timer_.stop();
    TimeoutArmed = false;
}

void TBootloaderUpload::SetStatus(const QString &text)
{
    StatusText = text;
    display_.DebugStatus(StatusText);
}

QString TBootloaderUpload::Where() const
{
    // Before any block is sent, the status set by the handshake names the character awaited.
    if (BlocksSent == 0)
        return StatusText;
    // Example: at 12 of 40 blocks this reads "Waiting for data buffer prompt character '&' after
    // block 12 of 40". At 40 of 40 it names the '*' instead.
    return (BlocksSent < BlockCount ? kAwaitBlockPrompt : kAwaitComplete)
        + QStringLiteral(" after block %1 of %2").arg(BlocksSent).arg(BlockCount);
}

bool TBootloaderUpload::AwaitingEndMark() const
{
    // BlockCount > 0 keeps a dialogue with no blocks from counting as all sent.
    return UploadState == BL_SENDING && BlockCount > 0 && BlocksSent >= BlockCount;
}

QString TBootloaderUpload::Incomplete() const
{
    if (BlocksSent == 0)
        return {};
    return AwaitingEndMark() ? QStringLiteral(" The update may be incomplete.") : QStringLiteral(" The update is incomplete.");
}

void TBootloaderUpload::ShowStopped(StopKind kind, int32_t total, bool atLeast)
{
    // A refused block, and one no answer followed, is not known to be the
    // instrument's: only the blocks it confirmed are counted.
    const int32_t taken = kind == StopKind::Refused || kind == StopKind::Unanswered ? BlocksSent - 1 : BlocksSent;
    // The bar is full only for an update the tool has confirmed with its '*'.
    const int32_t percent = total > 0 && taken > 0 ? std::min(taken * 100 / total, 99) : 0;
    // Example: the tool refuses block 10 of 40, so taken is 9 and the bar shows 9*100/40 = 22%.
    // With 40 of 40 blocks stopped, the cap keeps the bar at 99%.
    const QString of = QStringLiteral(" of %1%2 (%3%).")
                           .arg(atLeast ? QStringLiteral("at least ") : QString())
                           .arg(total)
                           .arg(percent);
    if (BlocksSent == 0) {
        // Indexed by StopKind in its declared order: Stopped, Cancelled, Unanswered, Refused.
        static const char *const before[] = {"Stopped", "Cancelled", "No answer", "Stopped"};
        display_.ShowProgress(0, QLatin1String(before[static_cast<int>(kind)]) + QStringLiteral(" before block 1")
                                     + of);
        return;
    }
    // Same order as StopKind. Refused names the block the tool answered with an error.
    static const char *const how[] = {"Stopped after block", "Cancelled after block", "No answer after block",
                                      "The instrument refused block"};
    const QString held = kind == StopKind::Unanswered
        ? QStringLiteral(" of %1; the instrument confirmed %2 of %1 blocks (%3%).").arg(total).arg(taken).arg(percent)
        : of;
    // Silence after the last block: the end mark may have been lost on the line.
    const QString firmware = kind == StopKind::Unanswered && AwaitingEndMark()
        ? QStringLiteral(" The instrument may hold an incomplete firmware.")
        : QStringLiteral(" The instrument holds an incomplete firmware.");
    // Example: no answer after block 12 of 40 shows "No answer after block 12 of 40; the
    // instrument confirmed 11 of 40 blocks (27%)." followed by the firmware sentence.
    display_.ShowProgress(percent, QLatin1String(how[static_cast<int>(kind)]) + QStringLiteral(" %1").arg(BlocksSent)
                                       + held + firmware);
}

void TBootloaderUpload::Refused(const QString &text, bool idle)
{
    // The window shows where the update stopped before the box opens. Only '$' and '_' also make
    // the dialogue idle; '!' leaves UploadState at BL_SENDING.
    ShowStopped(StopKind::Refused, BlockCount);
    Box(QStringLiteral("ERROR"), text, MessageIcon::Error);
    if (idle)
        UploadState = BL_IDLE;
    Stopped = true;
}

void TBootloaderUpload::vProcessSerial(const QByteArray &chunk)
{
    // Once stopped, the whole chunk is dropped and nothing more goes to the line.
    if (Stopped)
        return;
    // The current wait's length is kept, so a chunk that does not move the dialogue on rearms a
    // wait of the same length.
    const int interval = timer_.interval();
    StopTimeout();
    display_.EchoReceived(chunk);
    for (const char c : chunk) {
        // Version characters also go through Dispatch. In BL_WAIT_PROMPT, digits and '.' do
        // nothing there.
        if (collectingVersion_ && !CollectVersion(c))
            return; // the version was refused: the rest of the chunk is dropped
        Dispatch(c);
    }
    // Characters that did not move the dialogue on (the first '.', stray
    // bytes) leave it waiting: the wait starts again rather than running unbounded.
    if (!Stopped && UploadState != BL_IDLE && !TimeoutArmed)
        ArmTimeout(interval);
}

bool TBootloaderUpload::CollectVersion(char c)
{
    versionText_ += c;
    // The version is exactly three characters. Example: "3.3" continues, "3.2" (at most 3.25)
    // needs a Yes, and "3.0" (below 3.05) is refused.
    if (versionText_.size() < 3)
        return true;
    collectingVersion_ = false;
    firmwareVersion_ = 0;
    // Text that does not parse as a number counts as version 0, below 3.05, so the tool is
    // refused.
    if (std::sscanf(versionText_.constData(), "%lf", &firmwareVersion_) != 1)
        firmwareVersion_ = 0;
    if (firmwareVersion_ < 3.05) {
        Inform(QStringLiteral("This tool does not support bootloading. Cannot update firmware"));
        Stopped = true;
        UploadState = BL_IDLE;
        return false;
    }
    if (firmwareVersion_ <= 3.25
        && !Confirm(QStringLiteral(
            "This tool has pre-3.3 firmware. As such, the firmware can only be updated once.\n"
            "We do not recommend updating this instrument as there is no way to detect a second\n"
            "firmware update attempt. Upgrade to firmware 3.3 or higher can be done by Tarnwick Tools.\n"
            "Should I continue?"))) {
        Stopped = true;
        UploadState = BL_IDLE;
        return false;
    }
    return true;
}

void TBootloaderUpload::Dispatch(char c)
{
    // Each case first checks UploadState, so a character arriving out of turn changes nothing.
    switch (c) {
    case 'V':
        if (UploadState == BL_WAIT_PROMPT) {
            versionText_.clear();
            collectingVersion_ = true;
        }
        break;
    case '>':
        display_.DebugMessage(QStringLiteral("Detected > character\r\n"));
        if (UploadState != BL_WAIT_PROMPT || Stopped)
            break;
        // The next wait is armed before STX is written, so a fast '?' finds it running.
        ArmTimeout(kPromptTimeoutMs);
        StatusText = QStringLiteral("Waiting for prompt character '?'");
        // With the port closed the dialogue goes idle, and vProcessSerial then arms no new wait.
        if (!line_.PortOpen()) {
            UploadState = BL_IDLE;
            break;
        }
        line_.WriteByte(STX);
        UploadState = BL_WAIT_QUERY;
        display_.DebugStatus(StatusText);
        break;
    case '?':
        display_.DebugMessage(QStringLiteral("Detected ? character\r\n"));
        if (UploadState != BL_WAIT_QUERY || Stopped)
            break;
        StatusText = QStringLiteral("Waiting for prompt character '|'");
        if (!line_.PortOpen()) {
            UploadState = BL_IDLE;
            break;
        }
        ArmTimeout(kPromptTimeoutMs);
        line_.WriteByte('Y');
        UploadState = BL_WAIT_READY;
        display_.DebugStatus(StatusText);
        break;
    case '|':
        if (UploadState != BL_WAIT_READY)
            break;
        display_.DebugMessage(QStringLiteral("Detected | character\r\n"));
        if (Stopped)
            break;
        // Without echo waiting, the baud exchange is skipped and every block goes out at once
        // after '|'.
        if (!Settings.WaitForEcho) {
            UploadState = BL_SENDING;
            SendAllBlocks();
            break;
        }
        ArmTimeout(kBaudPromptTimeoutMs);
        StatusText = QStringLiteral("Waiting for baud rate prompt character '.'");
        dotCount_ = 0;
        UploadState = BL_WAIT_BAUD_PROMPT;
        if (line_.PortOpen())
            line_.WriteByte(STX);
        display_.DebugStatus(StatusText);
        break;
    case '.':
        // Short-circuit evaluation counts dots only in BL_WAIT_BAUD_PROMPT. The first '.' is
        // ignored and the second is answered.
        if (UploadState != BL_WAIT_BAUD_PROMPT || ++dotCount_ < 2)
            break;
        display_.DebugMessage(QStringLiteral("Detected . character\r\n"));
        if (Stopped)
            break;
        ArmTimeout(kBaudPromptTimeoutMs);
        if (line_.PortOpen()) {
            line_.WriteByte('1');
            display_.DebugMessage(QStringLiteral("Sent baud speed code\r\n"));
        }
        UploadState = BL_WAIT_BAUD_ECHO;
        SetStatus(QStringLiteral("Waiting for baud rate confirmation echo"));
        break;
    // Either echo is accepted. The data phase then waits up to kBlockTimeoutMs for the first '&'.
    case '1':
    case '2':
        if (UploadState != BL_WAIT_BAUD_ECHO)
            break;
        SetStatus(kAwaitBlockPrompt);
        UploadState = BL_SENDING;
        ArmTimeout(kBlockTimeoutMs);
        break;
    case '&': {
        // A '&' is also accepted before the baud echo came. It is then answered with a block while
        // the state stays BL_WAIT_BAUD_ECHO.
        if (UploadState != BL_WAIT_BAUD_ECHO && UploadState != BL_SENDING)
            break;
        display_.DebugMessage(QStringLiteral("Detected & character; "));
        if (Stopped)
            break;
        if (BlocksSent >= BlockCount) {
            // More asked than the file holds, or a request doubled on the
            // line: the bootloader's end mark tells which, else its silence.
            askedPastTheEnd_ = true;
            // Only TimerTimer reads askedPastTheEnd_; a '*' before this wait runs out completes
            // the update normally.
            ArmTimeout(kBlockTimeoutMs);
            break;
        }
        SendABlock();
        if (Stopped)
            break;
        // Example: after block 12 of 40, 1200/40 gives 30%. The bar reaches 100% only with the
        // last block.
        const int32_t percent = BlocksSent * 100 / BlockCount;
        StatusText = QStringLiteral("Progress: %1/%2 (%3%)").arg(BlocksSent).arg(BlockCount).arg(percent);
        ArmTimeout(kBlockTimeoutMs);
        display_.ShowProgress(percent, StatusText);
        display_.DebugStatus(StatusText);
        break;
    }
    case '*':
        if (UploadState != BL_SENDING)
            break;
        if (BlocksSent < BlockCount) {
            // The tool took fewer blocks than the file holds and reset: it
            // expected another firmware, and is left with part of this one.
            ShowStopped(StopKind::Stopped, BlockCount);
            Box(QStringLiteral("ERROR"),
                QStringLiteral("The instrument ended the update and reset after block %1 of %2, before the end of "
                               "the firmware file. The file may not be the one for this instrument. The update is "
                               "incomplete.")
                    .arg(BlocksSent)
                    .arg(BlockCount),
                MessageIcon::Error);
            Stopped = true;
            UploadState = BL_IDLE;
            break;
        }
        // Reached only when every block was sent. Stopped is set after the box, so nothing that
        // follows the '*' is handled.
        display_.ShowCompleted();
        Box(QStringLiteral("DONE!"), QStringLiteral("Bootload complete. Instrument has reset."),
            MessageIcon::Information);
        Stopped = true;
        UploadState = BL_IDLE;
        // The window closes only if the user checked automatic close.
        if (display_.CloseOnCompletion())
            display_.CloseMainWindow();
        break;
    case '!':
        // A flash write error leaves UploadState at BL_SENDING, but Stopped still ends the
        // dialogue.
        if (UploadState == BL_SENDING)
            Refused(QStringLiteral("FLASH write error."), false);
        break;
    case '$':
        if (UploadState == BL_SENDING)
            Refused(QStringLiteral("Timeout - no response or incorrect response from instrument."), true);
        break;
    case '_':
        if (UploadState == BL_SENDING)
            Refused(QStringLiteral("Checksum error. Firmware may be corrupt and instrument may need to be returned to "
                                   "manufacturer."),
                    true);
        break;
    default:
        break;
    }
}

void TBootloaderUpload::Fail(const QString &text)
{
    // Fail stops the wait and sets Stopped but leaves UploadState as it was.
    StopTimeout();
    Box(QStringLiteral("ERROR"), text, MessageIcon::Error);
    Stopped = true;
}

// Example: with a 40-block file, the window shows "Stopped after block 40 of at least 41 (97%)",
// from 40*100/41.
void TBootloaderUpload::AskedPastTheEnd()
{
    // The tool wants more than the file holds: never report this as done,
    // nor show the file's last block as the end of the update.
    ShowStopped(StopKind::Stopped, BlocksSent + 1, true);
    Fail(QStringLiteral("The instrument asked for more data than the firmware file holds (%1 blocks). "
                        "The update is incomplete.")
             .arg(BlockCount));
}

void TBootloaderUpload::SendABlock()
{
    // The block is taken before BlocksSent is incremented, so BlocksSent counts blocks handed to
    // the line or to the pacer. Callers keep BlocksSent < BlockCount.
    const QByteArray &block = firmware_.Blocks[BlocksSent];
    ++BlocksSent;
    display_.DebugMessage(QStringLiteral("In SendABlock; "));
    // A paced block counts as sent as soon as it is queued. Blocks queued while the pacer runs
    // join the same queue.
    if (Settings.PaceMs > 0) {
        display_.DebugMessage(QStringLiteral("Paced; "));
        paced_ += block;
        if (!pacer_.isActive()) {
            pacer_.setInterval(static_cast<int>(Settings.PaceMs));
            pacer_.start();
        }
    } else if (line_.PortOpen() && !line_.WriteBlock(block)) {
        Fail(QStringLiteral("Block %1 of %2 could not be written to the serial port. The update is incomplete.")
                 .arg(BlocksSent)
                 .arg(BlockCount));
        return;
    }
    display_.DebugMessage(QStringLiteral("\r\n"));
}

void TBootloaderUpload::SendAllBlocks()
{
    // A failed write sets Stopped through Fail, which ends the loop and skips the final report.
    while (!Stopped && BlocksSent < BlockCount)
        SendABlock();
    if (Stopped)
        return;
    display_.ShowProgress(100, QStringLiteral("Progress: %1/%1 (100%)").arg(BlockCount));
    ArmTimeout(kBlockTimeoutMs);
    SetStatus(kAwaitComplete);
}

void TBootloaderUpload::PacerTimer()
{
    // The pacer stops itself once its queue is empty.
    if (paced_.isEmpty()) {
        pacer_.stop();
        return;
    }
    if (line_.PortOpen())
        line_.WriteByte(paced_.front());
    paced_.remove(0, 1);
    if (paced_.isEmpty())
        pacer_.stop();
}

void TBootloaderUpload::TimerTimer()
{
    // A time-out that arrives after its wait was disarmed or the upload stopped does nothing.
    if (Stopped || !TimeoutArmed)
        return;
    if (boxDepth_ > 0) {
        timeoutHeld_ = true; // told once the open box is closed
        return;
    }
    timer_.stop();
    // The tool asked for a block past the file's end and no '*' followed within the block
    // time-out.
    if (askedPastTheEnd_ && AwaitingEndMark()) {
        AskedPastTheEnd();
        return;
    }
    // Nothing answered the greeting: no bootloader listens on this line (a
    // tool at work answers its own prompt to the abort). The upload ends with
    // the report, and nothing more goes to the line.
    const bool unheard = UploadState == BL_WAIT_PROMPT;
    if (unheard) {
        Stopped = true;
        UploadState = BL_IDLE;
    }
    if (BlocksSent > 0) // a late answer still goes on, and shows its progress again
        ShowStopped(StopKind::Unanswered, BlockCount);
    // After the last block the silence may be an end mark lost on the line:
    // the instrument may have finished, which the loader cannot know.
    endMarkOverdue_ = AwaitingEndMark();
    // Silence after the greeting says only that nothing answered.
    const QString what = endMarkOverdue_
        ? QStringLiteral("\nNo end mark came after the last block. The instrument may hold an incomplete firmware.")
        : unheard ? QStringLiteral("\nThe instrument did not answer.")
                  : QStringLiteral("\nThe instrument has stopped answering.") + Incomplete();
    // The box is open while '!' is written, so answers arriving meanwhile wait and are handled
    // only after LeaveBox.
    EnterBox();
    platform::ShowMessage({.caption = QStringLiteral("Error"),
                           .text = QStringLiteral("Error: ") + Where() + what,
                           .icon = MessageIcon::Error});
    if (!unheard)
        line_.WriteByte('!'); // before any answer that came meanwhile is handled
    LeaveBox();
}
