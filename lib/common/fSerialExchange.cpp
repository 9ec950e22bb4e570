// The exchange side of the serial link: writing, the receive path, the waits
// and captures, and the echo.
#include "lib/common/fSerial.h"

#include "lib/common/Dialogs.h"
#include "platform/Cp1252.h"

#include <QIODevice>
#include <QThread>
#include <cstdio>
#include <cstring>

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

// A character of a request line: itself, or "[x" + its signed value in
// upper-case hexadecimal + "]" when that value is below 32 (NUL: "[x00]",
// 0x80: "[xFFFFFF80]").
QString CharText(char c)
{
    const int value = static_cast<signed char>(c);
    if (value >= 32)
        return platform::FromCp1252(QByteArray(1, c));
    char text[16];
    std::snprintf(text, sizeof text, "[x%02X]", static_cast<unsigned>(value));
    return QString::fromLatin1(text);
}

QString Quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// The log tells only what goes to the tool: once the operator has stopped
// the work with it (`stopped`), a command is not sent and not named as sent.
QString CommandPart(const QByteArray &command, int32_t ms, bool stopped)
{
    const QString sent = stopped && !command.isEmpty()
        ? QStringLiteral("; no command sent: the work with the tool was stopped")
        : QStringLiteral("; Command: ") + platform::FromCp1252(command);
    return sent + QStringLiteral(" (delay ") + QString::number(ms) + QLatin1Char(')');
}

// Room that fits the caller's buffer with its closing NUL.
int32_t RoomIn(std::span<char> buffer, int32_t wanted)
{
    // The limit is computed in 64 bits, so a span size beyond the int range cannot wrap. Example:
    // a 64-byte buffer with 100 wanted gives 63, and the last byte holds the NUL after the last
    // stored byte. An empty buffer or a negative wish gives 0, so nothing is stored.
    const int64_t fits = static_cast<int64_t>(buffer.size()) - 1;
    return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(wanted, fits)));
}

} // namespace

QString EchoText(const char *bytes)
{
    QString text = QString::fromUtf8(bytes, static_cast<qsizetype>(std::strlen(bytes)));
    // Each UTF-16 unit is tested, so surrogates and other characters of 32 and above stay as they
    // are. Example: a bell (7) becomes U+2407.
    for (QChar &c : text)
        if (c.unicode() < 32 && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            c = QChar(static_cast<char16_t>(0x2400 + c.unicode()));
    return text;
}

void TFormSerial::BeginExchange(int32_t mode, char target1, char target2)
{
    // Every flag of the previous exchange is cleared, so a target found then cannot end the new
    // wait at once. CaptureCursor is left alone; the buffer captures set it after this call.
    Target1 = target1;
    Target2 = target2;
    Target1Seen = Target2Seen = false;
    Target1Found = Target2Found = false;
    CaptureToFile = false;
    Room = 0;
    WaitMode = mode;
}

void TFormSerial::SendCommand(const QByteArray &command)
{
    // An empty command writes nothing, so the call only waits. WriteString's result is dropped: a
    // closed or failed port shows as a time-out or a line failure.
    if (!command.isEmpty())
        WriteString(command);
}

int32_t TFormSerial::iWaitForChar(const QByteArray &command, char target1, char target2, int32_t ms)
{
    try {
        Log(QStringLiteral("iWaitForChar to ") + Quoted(CharText(target1)) + QStringLiteral(" or ")
                + Quoted(CharText(target2)) + CommandPart(command, ms, abandoned_),
            __LINE__);
        BeginExchange(1, target1, target2);
        SendCommand(command);
        if (!abandoned_)
            Log(QStringLiteral("Command sent"), __LINE__);
        // The time-out is armed only after the command is written, so the 1 ms spent after each
        // byte does not count against `ms`.
        StartTimeout(ms);
        PumpUntil([this] { return TimedOut || Target1Found || Target2Found; }, Ends::AlsoOnLineFailure);
        if (abandoned_)
            Log(QStringLiteral("Wait ended: the work with the tool was stopped"), __LINE__);
        else if (TimedOut)
            Log(QStringLiteral("Timeout in WaitForChar"), __LINE__);
        else if (Target1Found)
            Log(QStringLiteral("Target 1 found (in WaitForChar)"), __LINE__);
        else
            Log(QStringLiteral("Target 2 found (in WaitForChar)"), __LINE__);
        ResetWaitState();
        // TimedOut is tested first. A chunk holding both targets returns 1, because Target1Found
        // is tested before Target2Found.
        return TimedOut ? -1 : Target1Found ? 1 : 2;
    }
    VORTREL_CATCH("", return -1)
}

int32_t TFormSerial::iCaptureDataToFileUntilTermination(const QByteArray &command, char terminator, int32_t ms)
{
    try {
        Log(QStringLiteral("iCaptureDataToFileUntilTermination to ") + Quoted(CharText(terminator))
                + CommandPart(command, ms, abandoned_),
            __LINE__);
        // The terminator is placed as Target2 and Target1 is 0, which never matches. Mode 0 stores
        // nothing in a buffer; CaptureToFile sends each chunk to the host's file instead.
        BeginExchange(0, 0, terminator);
        CaptureToFile = true;
        SendCommand(command);
        StartTimeout(ms);
        PumpUntil([this] { return TimedOut || Target2Seen; }, Ends::AlsoOnLineFailure);
        ResetWaitState();
        return TimedOut ? 1 : 0;
    }
    VORTREL_CATCH("", return 1)
}

int32_t TFormSerial::iCaptureNCharsToBufferUntilTermination(const QByteArray &command, char terminator, int32_t ms,
                                                            std::span<char> buffer, int32_t maxChars)
{
    try {
        Log(QStringLiteral("iCaptureNCharsToBufferUntilTermination ") + QString::number(maxChars)
                + QStringLiteral(" chars to ") + Quoted(CharText(terminator)) + CommandPart(command, ms, abandoned_),
            __LINE__);
        // Purging first drops bytes left from earlier traffic, so the capture begins with the
        // reply to this command.
        PurgePort();
        BeginExchange(2, 0, terminator);
        Room = RoomIn(buffer, maxChars);
        // ScanReceived writes each byte and then a NUL after it, so the cursor always rests on the
        // closing NUL of what was stored.
        CaptureCursor = buffer.data();
        SendCommand(command);
        StartTimeout(ms);
        // The wait ends on the terminator, not when Room reaches 0. Bytes beyond the room are
        // dropped while the wait goes on.
        PumpUntil([this] { return TimedOut || Target2Seen; }, Ends::AlsoOnLineFailure);
        ResetWaitState();
        return TimedOut ? 1 : 0;
    }
    VORTREL_CATCH("", return 1)
}

int32_t TFormSerial::CaptureBetween(const QByteArray &command, char start, char end, int32_t ms,
                                    std::span<char> buffer, int32_t count)
{
    try {
        // A printable end character is logged right after the start ("$#"). A control character is
        // logged as " or [x0D]".
        const QString endText = static_cast<signed char>(end) >= 32
            ? CharText(end)
            : QStringLiteral(" or ") + CharText(end);
        Log(QStringLiteral("iWaitForChar to ") + Quoted(CharText(start) + endText) + CommandPart(command, ms, abandoned_),
            __LINE__);
        PurgePort();
        // The start character becomes Target1 and the end character Target2. Storing begins with
        // the start byte itself and stops before the end byte. The wait ends only when Room
        // reaches 0, so an end byte that comes first leads to a time-out (1). Example: start '$',
        // count 5, input "xx$abcd" stores "$abcd" and returns 0.
        BeginExchange(3, start, end);
        Room = RoomIn(buffer, count);
        CaptureCursor = buffer.data();
        SendCommand(command);
        StartTimeout(ms);
        PumpUntil([this] { return TimedOut || Room == 0; }, Ends::AlsoOnLineFailure);
        ResetWaitState();
        return TimedOut ? 1 : 0;
    }
    VORTREL_CATCH("", return 1)
}

int32_t TFormSerial::WriteByte(char byte)
{
    try {
        // When the work was stopped, the byte is neither echoed nor written.
        if (abandoned_)
            return 1; // the operator stopped the work with the tool: nothing more goes to it
        EchoSentByte(byte);
        if (!PortOpen)
            return 1;
        const LinkBusy busy(*this);
        // LinkBusy holds port notices until the write returns.
        return SerialCom->Write(QByteArray(1, byte)) ? 0 : -1;
    }
    VORTREL_CATCH("", return -1)
}

int32_t TFormSerial::WriteString(const QByteArray &text)
{
    try {
        if (abandoned_)
            return 1;
        EchoSentString(text);
        if (!PortOpen)
            return 1;
        const LinkBusy busy(*this);
        // The command is written one byte per Write, with 1 ms after each. msleep blocks the GUI
        // thread, so a 10-byte command takes at least 10 ms with no events processed. A failed
        // byte returns -1 and the rest is not sent.
        for (const char byte : text) {
            if (!SerialCom->Write(QByteArray(1, byte)))
                return -1;
            QThread::msleep(1);
        }
        return 0;
    }
    VORTREL_CATCH("", return -1)
}

bool TFormSerial::WriteBlock(const QByteArray &bytes)
{
    if (!PortOpen || abandoned_)
        return false;
    const LinkBusy busy(*this);
    return SerialCom->WriteBlock(bytes);
}

void TFormSerial::RaiseModemLines()
{
    if (PortOpen)
        SerialCom->RaiseModemLines();
}

void TFormSerial::PurgePort()
{
    SerialCom->PurgeInput();
    SerialCom->PurgeOutput();
}

void TFormSerial::SerialComRxChar()
{
    // A handler below that processes events must not overwrite the chunk being
    // scanned: the outer call drains what arrives meanwhile.
    if (receiving_)
        return;
    receiving_ = true;
    try {
        // Drain everything waiting, one chunk at a time: what arrives while
        // this runs is not announced again. What arrives while the port
        // settles after its open belongs to no exchange and is dropped; left
        // unread it would fill the port's bounded buffer, and a full buffer
        // announces nothing more.
        for (;;) {
            // The read is limited to one byte less than the buffer, so the closing NUL always
            // fits. Example: 131071 bytes put their NUL in the last slot, 131071.
            const QByteArray chunk = SerialCom->Read(kRxBufferSize - 1);
            // While the port is closed, RxLength stays 0, and the chunk read is dropped two lines
            // below.
            RxLength = PortOpen ? static_cast<int32_t>(chunk.size()) : 0;
            if (chunk.isEmpty())
                break;
            if (!PortOpen)
                continue;
            emit CharactersReceived();
            // A receiver gets the chunk as it was read. RxBuffer, the targets, the captures and
            // the echo are all left untouched.
            if (receiver_) {
                ForwardReceived(chunk);
                continue;
            }
            // The NUL lets the echo and the line-feed test read the chunk as text. An embedded NUL
            // shortens that text, while the scan below goes by RxLength.
            std::memcpy(RxBuffer.data(), chunk.constData(), static_cast<size_t>(chunk.size()));
            RxBuffer[static_cast<size_t>(chunk.size())] = 0;
            ScanReceived();
        }
    }
    VORTREL_CATCH("")
    receiving_ = false;
}

void TFormSerial::ForwardReceived(const QByteArray &chunk) { receiver_(chunk); }

void TFormSerial::ScanReceived()
{
    EchoReceived();
    for (int32_t i = 0; i < RxLength; ++i) {
        const char byte = RxBuffer[static_cast<size_t>(i)];
        // Targets are tested before storing, so mode 3 stores its start byte and mode 2 stores its
        // terminator. Both modes then stop storing: mode 2 because the wait ends, mode 3 because
        // Target2Seen blocks it.
        if (Target1 != 0 && byte == Target1)
            Target1Seen = Target1Found = true;
        if (Target2 != 0 && byte == Target2)
            Target2Seen = Target2Found = true;
        if (Room > 0 && (WaitMode == 2 || (WaitMode == 3 && Target1Seen && !Target2Seen))) {
            *CaptureCursor++ = byte;
            *CaptureCursor = 0;
            --Room;
        }
    }
    // The whole chunk goes to the file, including any bytes after the terminator.
    if (CaptureToFile)
        CaptureChunkToFile();
}

void TFormSerial::CaptureChunkToFile()
{
    // Restarting the timer on every chunk makes the time-out measure the silence since the last
    // chunk.
    SerialTimer.stop();
    SerialTimer.start();
    if (!host_)
        return;
    const int32_t mode = host_->DownloadMode();
    // Any other DownloadMode writes and counts nothing, though the timer was still restarted.
    if (mode != CAPTURE_EVENT_LOG && mode != CAPTURE_RAW_DATA && mode != CAPTURE_SURVEY_DATA)
        return;
    if (QIODevice *file = host_->CaptureFile(mode))
        file->write(RxBuffer.data(), RxLength);
    // strchr stops at the first NUL, and each chunk counts at most one record in these two modes.
    // Example: "a\nb\n" counts 1. In survey mode every '@' counts, up to RxLength.
    const char *text = RxBuffer.data(); // the line-feed and ':' tests read it as NUL-terminated text
    switch (mode) {
    case CAPTURE_EVENT_LOG:
        if (std::strchr(text, '\n'))
            host_->CountRecord();
        break;
    case CAPTURE_RAW_DATA:
        if (std::strchr(text, ':'))
            host_->CountRecord();
        break;
    default:
        for (int32_t i = 0; i < RxLength; ++i)
            if (RxBuffer[static_cast<size_t>(i)] == '@')
                host_->CountRecord();
        break;
    }
}

void TFormSerial::EchoSentString(const QByteArray &text)
{
    // Sent bytes are decoded as code page 1252, while received bytes are echoed through EchoText
    // as UTF-8.
    if (host_ && host_->DebugEchoVisible())
        host_->EchoSentToDebug(platform::FromCp1252(text));
}

void TFormSerial::EchoSentByte(char byte) { EchoSentString(QByteArray(1, byte)); }

void TFormSerial::EchoReceived()
{
    if (!host_)
        return;
    if (host_->DebugEchoVisible())
        host_->EchoReceivedToDebug(RxBuffer.data());
    if (host_->TerminalEcho())
        host_->EchoReceivedToTerminal(RxBuffer.data());
}
