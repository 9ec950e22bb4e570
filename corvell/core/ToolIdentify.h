#pragma once
// Waking and identifying the survey tool.
//
// The tool sleeps while it is not in use and may listen at another rate than
// the one last used. Every action that needs it first wakes it ("!" + ESC,
// answered with the prompt '>'), stepping the port through 38400, 9600 and
// 1200 baud when it stays silent, then asks for its identity ("H") and reads
// the serial number ('#' + 8 characters), the firmware version ('V' + decimal
// number) and the hardware revision ('r' + unsigned decimal) from the reply.
//
// TToolContact holds what the main window keeps of this: the last reply, the
// identity read from it, and the serial link the exchanges run over.
#include "lib/common/fSerial.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <functional>

// Room of the main window's reply buffer, its NUL included.
inline constexpr int32_t kReplyBufferSize = 8192;
// The reply to "H" is captured up to this many characters.
inline constexpr int32_t kIdentifyReplyMax = 300;
inline constexpr int32_t kIdentifyTimeoutMs = 1000;

// The message shown when the tool does not answer on the program's serial
// link (NoAnswerText of FormSerial): the no-response error; or, once the
// operator has stopped the exchanges with the tool (a close he confirmed
// while the tool worked, which ends every wait of the link), that the
// operator stopped it; or, once the port has failed, the port and why: a
// wait he ended or a line that went away is never blamed on the tool.
QString NoResponseText();
// What an exchange the operator stopped says.
QString StoppedByOperatorText();
// Why an exchange on `serial` got no answer: the operator stopped it, its
// port failed (the port and the system's reason), else NoResponseText.
QString NoAnswerText(const TFormSerial &serial);
// Tells `text`, what an exchange on `serial` ended with, in an error box
// (ShowErrorAt of `source` and `line`); once the operator has stopped the
// exchanges of `serial` (he chose to), the log alone says it.
void ShowExchangeErrorAt(const TFormSerial *serial, const QString &text, const QString &source, unsigned line);

// How long the wake sequence waits (milliseconds).
struct TWakeTimes {
    int32_t answerMs = 90000;  // for the prompt after "!" + ESC
    int32_t settleMs = 500;    // for a further prompt after the answer (result unused)
    int32_t rateStepMs = 2000; // pause after "R" at a new rate
    int32_t identifyMs = kIdentifyTimeoutMs; // for the reply to "H"
};

struct TToolContact {
    explicit TToolContact(TFormSerial &serial) : Serial(serial) {}

    TFormSerial &Serial;
    // Asked to close the main window after a rate change failed; may be empty.
    std::function<void()> CloseMainWindow;
    TWakeTimes WakeTimes;

    std::array<char, kReplyBufferSize> ReplyBuffer{}; // last captured tool reply, NUL-terminated
    std::array<char, 9> ToolSerialNo{};               // 8 characters and a NUL
    double FirmwareVersion = 0.0;
    uint16_t HardwareRevision = 0;
};

// Wakes the tool: at most two attempts of "!" + ESC awaiting '>', the first at
// the port's current rate, each failed one followed by "R" at 38400 and at
// 9600 baud and a change to 1200 baud. 0 go on (the tool answered, or both
// attempts went unanswered); 1, 2 or 3 the change to 38400, 9600 or 1200 baud
// failed (an error was shown and the main window asked to close); 4 the
// operator stopped the work with the tool (no rate changed after); -1 an
// exception was reported.
int32_t iContactProbe(TToolContact &tool);

// Reads serial number, firmware version and hardware revision from the reply
// in ReplyBuffer: 0 parsed, 1 invalid reply (an error was shown; the fields
// read before the failing one keep their new values). The serial number is
// the eight characters after '#' (fewer where the reply ends) and must be 1 to
// 8 letters, digits, '-' or '_': it names files and settings sections.
int32_t bParseProbeIdentity(TToolContact &tool);

// How an action gets its port before the wake: the start of a survey and the
// toolface measurement reopen it, the upkeep actions use an open port as it is.
enum class PortOpening { Reopen, UseOpen };

// The steps of WakeAndIdentifyTool, told as each begins (Identified: done).
enum class WakeStage { OpenPort, Contact, Identify, Identified };

// The stage notices of an action that shows its progress: status "Open serial
// port", then a step and "Contact probe", a step and "Identify probe" (both
// blinking).
std::function<void(WakeStage)> WakeStageStatus(std::function<void(const QString &text, bool blink)> setStatus,
                                               std::function<void()> step);

// What every action that needs the tool does first: the port, the wake, the
// identify exchange into ReplyBuffer and its parse. True when the tool is
// identified; false when the action must stop (a message was shown).
// `onStage` (may be empty) hears each step as it begins.
bool WakeAndIdentifyTool(TToolContact &tool, PortOpening opening,
                         const std::function<void(WakeStage)> &onStage = {});
