#pragma once
// The serial link of the control program: the one object through which every
// part of the program reaches the tool's serial port.
//
// Port side: which port and rate are selected, opening, closing and reopening
// the port, the port list for a combo box, ports that come and go, and the
// cooperative delay and time-out timers. Exchange side: writing commands byte
// by byte, the receive path, the waits and the captures that every exchange
// with the tool is made of, and the echo into the debug and terminal windows.
//
// Ports are named by their device path (/dev/ttyUSB0, /dev/ttyACM0, a
// pseudo-terminal, ...): `PortDevice` holds the selected one, "" for none,
// and every text that names a port names it by that path ("Unable to open
// /dev/ttyUSB0.", list items "/dev/ttyUSB0", "/dev/ttyUSB0 *",
// "/dev/ttyUSB0 (connected)").
//
// Everything runs on the GUI thread. A wait or a delay does not block: it
// processes the application's events until a flag set by a timer or by the
// receive path ends it, so timers, user input and port notices run inside it.
// Callers must not start a second exchange while one runs.
//
// An exchange: set what is awaited, write the command (1 ms after each byte;
// an empty command only waits), arm the time-out, process events until the
// end condition, ResetWaitState. Only the buffer captures purge the port first.
// A write to a closed port does nothing and the exchange runs into its
// time-out; on a port that failed while open it ends at once.
//
// The firmware loader uses an older build of the link (SerialLinkBuild): the
// same ports and devices, failures reported as 1, the port notices always
// shown, and every received chunk handed whole to a receiver (the loader's
// bootloader dialogue) instead of the waits and captures.
#include "lib/common/PortNotices.h"
#include "platform/SerialPort.h"
#include "platform/SerialPortList.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QIODevice;

namespace platform {
class ChoiceField;
}

// Where a capture to file writes, by the main window's DownloadMode, and what
// steps its progress: a chunk holding a line feed, a chunk holding ':', every '@'.
enum : int32_t { CAPTURE_EVENT_LOG = 100, CAPTURE_RAW_DATA = 101, CAPTURE_SURVEY_DATA = 102 };

// What the link uses of the program's windows. The control program's main
// window provides it; without one nothing is captured or echoed.
class TSerialLinkHost {
public:
    virtual ~TSerialLinkHost() = default;
    virtual int32_t DownloadMode() const = 0;
    // The open capture file of a DownloadMode value; nullptr writes nowhere.
    virtual QIODevice *CaptureFile(int32_t downloadMode) = 0;
    // One step of the download progress form.
    virtual void CountRecord() = 0;
    // The debug window shows and its memo is visible.
    virtual bool DebugEchoVisible() const = 0;
    // Sent text for the debug memo (AppendRich, red, regular).
    virtual void EchoSentToDebug(const QString &text) = 0;
    // Received bytes, NUL-terminated, for the debug memo (EchoToRich, green,
    // regular) and for the terminal memo (EchoToMemo); lib/common/ui/fSerialEcho.h.
    virtual void EchoReceivedToDebug(const char *bytes) = 0;
    // The terminal window shows (TerminalEcho).
    virtual bool TerminalEcho() const = 0;
    virtual void EchoReceivedToTerminal(const char *bytes) = 0;
};

// Received bytes as the echo shows them: decoded as UTF-8 up to the first NUL,
// every character below 32 but line feed and carriage return replaced by its
// control picture (U+2400 + code).
QString EchoText(const char *bytes);

enum class SerialLinkBuild { Corvell, Fenwray };

// What sets the builds of the link apart; one implementation reads these switches.
struct SerialLinkProfile {
    int32_t failure;            // OpenPort and CloseComm on failure
    bool changeBaudReportsOpen; // ChangeBaud returns OpenPort's result (else always 0)
    bool noticesSwitchable;     // ShowPortNotices decides (else the notices always show)
};
const SerialLinkProfile &SerialLinkProfileOf(SerialLinkBuild build);

class TFormSerial : public QObject {
    Q_OBJECT
public:
    // Room of RxBuffer; a received chunk holds at most one byte less.
    static constexpr int32_t kRxBufferSize = 131072;

    enum class DeviceChange { Arrival, Removal };

    // Without a port the machine's serial device is used; `ports` lists the
    // machine's ports (tests give their own) for ListPorts and the watcher.
    explicit TFormSerial(std::unique_ptr<platform::SerialPort> port = nullptr,
                         platform::SerialPortEnumerator ports = platform::ListSerialDevices,
                         QObject *parent = nullptr);
    ~TFormSerial() override;

    void SetHost(TSerialLinkHost *host) { host_ = host; }
    // The build this link behaves as (the control program's until set).
    void SetBuild(SerialLinkBuild build) { profile_ = &SerialLinkProfileOf(build); }
    // Received chunks go to `receiver` whole (ForwardReceived) instead of the
    // waits, captures and the received echo; an empty function restores those.
    void SetReceiver(std::function<void(const QByteArray &)> receiver) { receiver_ = std::move(receiver); }

    // --- ports and devices ---
    // Closes, probes and opens PortDevice at BaudRate, purges both directions
    // and settles 250 ms before and after: 0 opened, else the build's failure
    // (-1; 1 in the older build) with a message shown ("The serial port
    // failed (...)." when the port failed and went, none being chosen since).
    int32_t OpenPort();
    // Closes an open port and settles 100 ms: 0, or the build's failure with
    // no port selected (said in a box unless a port event tells it).
    int32_t CloseComm();
    // While `kept` holds (a survey runs in the tool), the port stays claimed
    // for this program between its exchanges too, so that no other program
    // reaches the tool (platform/PortLock.h); looked at at every close.
    void KeepClaimWhile(std::function<bool()> kept) { claimKept_ = std::move(kept); }
    // Claims PortDevice now when the claim is to be kept, and lets go of a
    // claim that is not (or of another port): each step logged.
    void FollowClaim();
    // Reopens the port at BaudRate: OpenPort's result (the older build: 0).
    int32_t ChangeBaud();
    void Delay(int32_t ms);
    void StartTimeout(int32_t ms);
    // Ends any wait state (also called by the start of a survey).
    void ResetWaitState();
    // The operator stopped the work with the tool to close the program (or
    // the form that holds the work): the running wait or delay ends now as a
    // time-out, and so does every later one, without waiting (WaitsAbandoned
    // tells the two apart); nothing more is written to the port.
    void AbandonWaits();
    bool WaitsAbandoned() const { return abandoned_; }
    // The work stopped for a form's close has returned and the program goes
    // on: the next exchange waits and writes again.
    void ResumeWaits() { abandoned_ = false; }
    // The port that failed since it was last opened and why ("/dev/ttyUSB0:
    // the line hung up; ..."), "" when none did. Every exchange ends at once
    // while it is set (with its failure result, as a time-out), so no wait
    // runs into its time-out on a port that is gone.
    const QString &LineFailure() const { return lineFailure_; }
    // A wait or delay is running (events are being processed inside it), or
    // a write to the port.
    bool Waiting() const { return waitDepth_ > 0; }
    // 0 free, 1 in use by another program, 2 other failure.
    int32_t ProbePort(const QString &device);
    // Fills the combo with the machine's ports; a port the system refuses is
    // marked " (connected)" when it is ours and open, else " *". PortDevice,
    // when the machine's list lacks it (a path the user typed: a
    // pseudo-terminal, an adapter the list does not find), follows while it
    // exists.
    void ListPorts(platform::ChoiceField &combo);
    // Lists the ports and selects the current one (else the first one not
    // marked '*') as PortDevice: 0, or 1 when there is no port (warning shown).
    // A current port that no longer exists is reported ("Com port ... not
    // found; ... selected.") and stays followed: its return is told and
    // makes it the port again. The port chosen is followed from here on.
    int32_t SelectPort(platform::ChoiceField &combo);
    // Lists the ports and shows the chosen one selected in the combo (none
    // while no port is chosen), PortDevice left as it is: the list after a
    // port came or went, which never chooses a port the operator was not told of.
    void ShowPorts(platform::ChoiceField &combo);
    // The operator's choice: takes the combo's port (the selected item's
    // device, or a path typed into it, whole) as PortDevice and as the port
    // the settings keep; returns (and sets `deviceName` to) what the system
    // tells of the device behind it ("" when nothing).
    QString PortFromCombo(platform::ChoiceField &combo, QString &deviceName);
    // The port the settings keep, taken at start: selected, and kept as the
    // operator's choice while another port stands in for it.
    void TakeStoredPort(const QString &device);
    void vPumpMessages();
    // A port came or went (the notices obey ShowPortNotices where the build
    // lets them): told in one box with what the windows say of it.
    void vOnDeviceChange(DeviceChange event, const QString &device);
    // Tells the operator a text of a port event (the main window's words on
    // a port removed or failed) in the box of the event being handled, never
    // over a running wait (PortNotices).
    void TellPortEvent(const QString &text, platform::MessageIcon icon) { notices_.Tell(text, icon); }
    // Polls the port list every second from construction on, following
    // PortDevice where the list lacks it, and calls vOnDeviceChange; other
    // windows may connect to it as well.
    platform::SerialPortWatcher &Watcher() { return *watcher_; }
    // The port the operator chose (stored or picked in the setup), whatever
    // stands in for it this run; without one, PortDevice, or while none is
    // selected because the chosen one went away, that one (awaited: its
    // return makes it the port again). What the settings keep.
    QString ChosenPort() const
    {
        return !chosen_.isEmpty() ? chosen_ : PortDevice.isEmpty() ? watcher_->Followed() : PortDevice;
    }

    // --- sending, receiving, waits and captures ---
    // 1 target1 came, 2 target2 came (1 wins), -1 time-out or failure.
    // Targets 0 await nothing: the call is a pause.
    int32_t iWaitForChar(const QByteArray &command, char target1, char target2, int32_t ms);
    // Streams every received chunk into the host's capture file until the
    // terminator; the time-out bounds the silence between chunks. 0 terminator, 1 time-out.
    int32_t iCaptureDataToFileUntilTermination(const QByteArray &command, char terminator, int32_t ms);
    // Stores every received byte (terminator included) into `buffer` until
    // `maxChars` are stored, each followed by a NUL, and waits for the
    // terminator: 0 it came, 1 time-out. Never stores beyond the buffer.
    int32_t iCaptureNCharsToBufferUntilTermination(const QByteArray &command, char terminator, int32_t ms,
                                                   std::span<char> buffer, int32_t maxChars);
    // Stores `count` bytes beginning with the start character (an end
    // character stops the storing): 0 all stored, 1 time-out.
    int32_t CaptureBetween(const QByteArray &command, char start, char end, int32_t ms, std::span<char> buffer,
                           int32_t count);
    // 0 written, 1 port not open or the work stopped (AbandonWaits), -1
    // failure. Echoed even when the port is not open.
    int32_t WriteByte(char byte);
    // Writes the bytes in one piece and returns once the driver has them all
    // (not echoed): false when the port is closed, the work stopped or the
    // write fails.
    bool WriteBlock(const QByteArray &bytes);
    // Raises DTR and RTS on the open port.
    void RaiseModemLines();
    int32_t WriteString(const QByteArray &text);
    // Discards the driver's input, then its output.
    void PurgePort();

    // --- state ---
    bool TimedOut = false;
    bool DelayDone = false;
    bool Target1Seen = false;
    bool Target2Seen = false;
    bool Target1Found = false;
    bool Target2Found = false;
    bool CaptureToFile = false;
    int32_t Room = 0;
    int32_t WaitMode = -1; // -1 none, 0 capture to file, 1 wait for a character, 2 and 3 buffer captures
    char Target1 = 0;
    char Target2 = 0;
    char *CaptureCursor = nullptr;
    std::array<char, kRxBufferSize> RxBuffer{};
    int32_t RxLength = 0;
    bool ShowPortNotices = true;
    QString PortDevice;   // the selected port; "" none
    int32_t BaudRate = 0; // rate of the next open
    bool PortOpen = false;

    // Said by a receiver of PortFailed that has told the operator of the
    // failure: the removal of its device, seen later, is part of what it
    // told. A failure no receiver tells leaves the removal to be told.
    void FailureTold() { failureTold_ = true; }

signals:
    // The open port failed (its peer vanished) and is closed now: the port
    // and why (LineFailure). A removal of the port seen with it follows.
    void PortFailed(const QString &reason);
    // The selected port went away; the link has closed it and selects none.
    void SelectedPortRemoved(const QString &device);
    // Characters arrived on the open port (once per chunk read).
    void CharactersReceived();

private:
    void FormCreate();
    void SerialComRxChar();
    void ForwardReceived(const QByteArray &chunk);
    void ScanReceived();
    void CaptureChunkToFile();
    void EchoSentString(const QByteArray &text);
    void EchoSentByte(char byte);
    void EchoReceived();
    // The open port failed and is closed: said to PortFailed's receivers,
    // and the ports looked at again unless its device was seen gone already.
    void OnPortFailed(const QString &reason, bool deviceSeenGone);
    enum class Ends { WhenDone, AlsoOnLineFailure };
    // Processes events until `done` holds; an exchange's wait also ends, as a
    // time-out, once the port has failed (LineFailure).
    void PumpUntil(const std::function<bool()> &done, Ends ends);
    // Sets the state every exchange starts from.
    void BeginExchange(int32_t mode, char target1, char target2);
    void SendCommand(const QByteArray &command);

    // The device of the combo's selected item as ListPorts put it there (its
    // marks are no part of it), else the text typed, whole.
    QString ComboDevice(const platform::ChoiceField &combo) const;
    // Takes the combo's port as PortDevice, followed from now on.
    void TakeComboPort(platform::ChoiceField &combo);

    std::unique_ptr<platform::SerialPort> SerialCom;
    std::vector<platform::SerialPortEntry> listed_; // the ports behind the combo's items, as last listed
    QString chosen_; // the operator's port ("" none chosen)
    platform::SerialPortEnumerator ports_;
    std::unique_ptr<platform::SerialPortWatcher> watcher_;
    QTimer SerialTimer;
    QTimer DelayTimer;
    TSerialLinkHost *host_ = nullptr;
    const SerialLinkProfile *profile_ = &SerialLinkProfileOf(SerialLinkBuild::Corvell);
    std::function<void(const QByteArray &)> receiver_;
    TPortNotices notices_{[this] { return Waiting(); }};
    QString lineFailure_;
    QString openedDevice_; // the port the last successful open opened
    std::function<bool()> claimKept_;
    QString claimed_;      // the port claimed between exchanges ("" none)
    QString hungUpTold_;   // the port whose hang-up was told, until it is opened, seen gone or comes back
    // How long after a hang-up the ports are looked at again (a device on its way out).
    static constexpr int kHangUpLookMs = 1000;
    QTimer hangUpLook_;
    bool receiving_ = false;
    bool abandoned_ = false;
    bool failureTold_ = false;
    int waitDepth_ = 0;

    // While it lives the link is busy with the tool (a wait, a write): a
    // notice of the port's events is held until the outermost one ends, so
    // no box stands over the exchange it would end.
    class LinkBusy {
    public:
        explicit LinkBusy(TFormSerial &link) : link_(link) { ++link_.waitDepth_; }
        ~LinkBusy()
        {
            if (--link_.waitDepth_ == 0)
                link_.notices_.WaitEnded();
        }
        LinkBusy(const LinkBusy &) = delete;
        LinkBusy &operator=(const LinkBusy &) = delete;

    private:
        TFormSerial &link_;
    };
};

// The program's serial link, created at start-up and kept to the end.
extern TFormSerial *FormSerial;
