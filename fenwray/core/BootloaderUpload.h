#pragma once
// The firmware loader's dialogue with the tool's bootloader: a state machine
// driven by the characters the tool sends, a time-out timer and a pacing
// timer. The main window owns one and forwards its Send and Cancel buttons and
// every received chunk to it; what the dialogue shows goes back through
// TUploadDisplay, and the serial line is reached through TBootloaderLine.
//
// The dialogue (PC -> tool, tool -> PC):
//   'H' -> 'V' + three version characters, then '>'
//   STX -> '?'        'Y' -> '|'        STX -> '.' '.' (the second is answered)
//   '1' (baud code) -> its echo '1' or '2'
//   then per '&' one block of the firmware file, until '*' (done, the tool
//   has reset) or '!' (flash write error), '$' (time-out or bad data), '_'
//   (checksum error).
// Every wait has a time-out; when it runs out the user is told that the tool
// stopped answering and what was awaited (in the data phase: after which
// block), and '!' goes to the tool, while a late answer still continues. A
// greeting nothing answered ends the upload with that report instead, and
// nothing more is sent: no bootloader listens there.
// A '*' before the file's last block was sent, a request for more blocks than
// the file holds that no '*' follows within the block time-out (a '*' makes
// it a request doubled on the line) and a line that goes away end the upload
// as errors that say where it stopped. A '*' that came while the Cancel
// question was open completes the update whatever the answer. Silence after a
// block counts it as not taken; after the last one the window and the box
// say the instrument may hold an incomplete firmware (its '*' may have been
// lost): no more than that is known. Whatever ends an update before its '*' (those, an error
// answer to any block, the last one too, a Cancel) and a wait that runs out
// in the data phase leave the window showing where the update stopped and
// that the instrument holds an incomplete firmware, never a full bar.
//
// One upload per run: once an upload has ended (done, error, refused version,
// cancel) Stopped stays set and the program must be started again.
//
// A chunk that arrives while one of the dialogue's boxes is open waits until
// the box is closed, and is then handled in order.
#include "fenwray/core/FirmwareFile.h"
#include "platform/MessageService.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

// The serial line as the dialogue uses it.
class TBootloaderLine {
public:
    virtual ~TBootloaderLine() = default;
    // Opens `device` at `baud`: 0, else nonzero after the line's own message.
    virtual int32_t OpenPort(const QString &device, int32_t baud) = 0;
    virtual bool PortOpen() const = 0;
    virtual void RaiseModemLines() = 0;
    // One character, echoed in the debug window even when the port is closed:
    // 0 sent, 1 port closed.
    virtual int32_t WriteByte(char byte) = 0;
    // A whole block at once; returns once it is handed to the line.
    virtual bool WriteBlock(const QByteArray &block) = 0;
    // Waits `ms` while the program keeps running.
    virtual void Pause(int32_t ms) = 0;
};

// What the dialogue shows in the windows.
class TUploadDisplay {
public:
    virtual ~TUploadDisplay() = default;
    // Appends to the debug window's message memo.
    virtual void DebugMessage(const QString &text) = 0;
    // The debug window's status bar.
    virtual void DebugStatus(const QString &text) = 0;
    // A received chunk for the debug window's echo memo.
    virtual void EchoReceived(const QByteArray &chunk) = 0;
    // The progress bar (0..100) and the status text of the main window.
    virtual void ShowProgress(int32_t percent, const QString &text) = 0;
    // The upload has completed: the picture of success shows.
    virtual void ShowCompleted() = 0;
    // "Automatic close on completion" is checked.
    virtual bool CloseOnCompletion() const = 0;
    virtual void CloseMainWindow() = 0;
};

enum : int32_t {
    BL_IDLE = 0,
    BL_WAIT_PROMPT = 1,
    BL_WAIT_BAUD_ECHO = 2,
    BL_SENDING = 3,
    BL_WAIT_QUERY = 4,
    BL_WAIT_READY = 5,
    BL_WAIT_BAUD_PROMPT = 6,
};

// Settings of the dialogue; the window shows them but lets no one change them.
struct TUploadSettings {
    int32_t BlockSize = 149; // characters per block, line feed included
    uint32_t PaceMs = 0;     // between characters; 0 = a whole block in one write
    bool WaitForEcho = true; // one block per '&' (else every block at once after '|')
};

class TBootloaderUpload : public QObject {
    Q_OBJECT
public:
    static constexpr int32_t kBaudRate = 9600;
    static constexpr int32_t kPromptTimeoutMs = 10000;
    static constexpr int32_t kBaudPromptTimeoutMs = 6000;
    static constexpr int32_t kBlockTimeoutMs = 10000;
    static constexpr int32_t kHelloDelayMs = 500;

    TBootloaderUpload(TBootloaderLine &line, TUploadDisplay &display, QObject *parent = nullptr);

    // Send: opens the port, reads and checks the firmware file and greets the bootloader.
    void SendButtonClick(const QString &portDevice, const QString &firmwarePath);
    // Cancel: asks, and Yes ends the upload (nothing is sent to the tool).
    // True when the upload ended, false when the user let it run.
    bool CancelButtonClick();
    // Every chunk the line receives, in order.
    void ForwardReceived(const QByteArray &chunk);
    // The line failed (its device went away) and is closed: a running upload
    // ends as an error. Told after the chunks received before it.
    void LineLost(const QString &reason);

    // The handlers of the two timers (also called by tests in virtual time).
    void TimerTimer();
    void PacerTimer();

    // Send may start an upload (the idle enabling of Send and Browse).
    bool SendAllowed() const { return UploadState == BL_IDLE && !Stopped; }
    // Send stays off until the program is started again: the upload ended,
    // or no end mark came after its last block (a late one still completes it).
    bool SendOffForGood() const { return Stopped || endMarkOverdue_; }
    // An upload runs and can be cancelled (not once it has been reported
    // ended: a late end mark after the last block needs nothing of the user).
    bool CancelAllowed() const { return UploadState != BL_IDLE && !Stopped && !endMarkOverdue_; }
    // The firmware version the bootloader reported, 0 before.
    double FirmwareVersion() const { return firmwareVersion_; }
    // A box of the dialogue is open.
    bool BoxOpen() const { return boxDepth_ > 0; }
    const QTimer &Timer() const { return timer_; }
    const QTimer &Pacer() const { return pacer_; }

    TUploadSettings Settings;
    int32_t UploadState = BL_IDLE;
    bool Stopped = false;
    bool TimeoutArmed = false;
    QString StatusText;
    int32_t BlockCount = 0;
    int32_t BlocksSent = 0;

private:
    void vProcessSerial(const QByteArray &chunk);
    // Takes one character of the version after 'V': false when the dialogue ends here.
    bool CollectVersion(char c);
    void Dispatch(char c);
    void SendABlock();
    void SendAllBlocks();
    void ArmTimeout(int32_t ms);
    void StopTimeout();
    void SetStatus(const QString &text);
    // What the dialogue waits for, in the data phase with the last block sent.
    QString Where() const;
    // " The update is incomplete." once blocks have gone to the tool ("may
    // be" while the end mark is awaited after the last block).
    QString Incomplete() const;
    // Every block is sent; the bootloader's end mark is awaited.
    bool AwaitingEndMark() const;
    // A block past the file's end was asked for and no end mark came.
    void AskedPastTheEnd();
    // How an update that did not complete stopped, as the window says it.
    enum class StopKind { Stopped, Cancelled, Unanswered, Refused };
    // The window shows where an update that did not complete stopped: at
    // block BlocksSent of `total` (`atLeast`: the tool wants at least that
    // many), the bar at the blocks the instrument confirmed (a refused block not
    // counted) and never full, and that the firmware is incomplete.
    void ShowStopped(StopKind kind, int32_t total, bool atLeast = false);
    // The tool answered the last block sent with an error: the window shows
    // it, then the box; the upload ends.
    void Refused(const QString &text, bool idle);
    void Fail(const QString &text);
    // Shows a box; chunks and time-outs that come meanwhile wait for it.
    void Box(const QString &caption, const QString &text, platform::MessageIcon icon);
    bool Confirm(const QString &text);
    void Inform(const QString &text);
    void EnterBox() { ++boxDepth_; }
    void LeaveBox();
    void DrainHeld();

    TBootloaderLine &line_;
    TUploadDisplay &display_;
    QTimer timer_;
    QTimer pacer_;
    TFirmwareFile firmware_;
    QByteArray paced_; // characters the pacer has still to send
    bool collectingVersion_ = false;
    QByteArray versionText_;
    double firmwareVersion_ = 0;
    int32_t dotCount_ = 0;
    QByteArray held_;        // received, not yet handled
    int32_t boxDepth_ = 0;   // boxes of the dialogue open now
    bool draining_ = false;  // held chunks are being handled
    bool timeoutHeld_ = false; // the time-out ran out while a box was open
    bool lineLostHeld_ = false; // the line failed while a box was open or chunks were handled
    QString lostReason_;
    bool askedPastTheEnd_ = false; // a '&' came after the last block
    bool endMarkOverdue_ = false;  // the wait for the end mark after the last block ran out
};
