/*
 * Produces the tool's reply to the calibration command: the record bytes as upper-case hex pairs
 * broken into lines, then, if asked, the tool's block-reduced Adler-32 sums, then the prompt.
 * ToolAdler32 computes those sums, and AppendHex writes both the bytes and the sums as fixed-width
 * upper-case hex, most significant digit first.
 */
#include "toolsim/tool/CalibrationDump.h"

#include <algorithm>

namespace toolsim {

namespace {

void AppendHex(QByteArray &out, uint32_t value, int digits)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out.append(Digits[(value >> shift) & 0xF]);
}

} // namespace

// For the single byte 'a' (0x61): s1 = 1 + 97 = 98 and s2 = 98, giving 0x00620062. An empty input
// gives 1.
uint32_t ToolAdler32(QByteArrayView bytes)
{
    // The firmware's form: sums reduced once per block of bytes small enough
    // that s2 cannot overflow 32 bits in between.
    constexpr uint32_t Modulus = 65521;
    constexpr qsizetype Block = 5552;
    uint32_t s1 = 1;
    uint32_t s2 = 0;
    for (qsizetype start = 0; start < bytes.size(); start += Block) {
        const qsizetype end = std::min(bytes.size(), start + Block);
        for (qsizetype i = start; i < end; ++i) {
            s1 += static_cast<uint8_t>(bytes[i]);
            s2 += s1;
        }
        s1 %= Modulus;
        s2 %= Modulus;
    }
    return s2 << 16 | s1;
}

QByteArray CalibrationDumpReply(QByteArrayView record, const CalibrationDumpLayout &layout)
{
    // A bytesPerLine of zero or less is taken as 1, which also keeps the modulo below from
    // dividing by zero.
    const qsizetype perLine = std::max(1, layout.bytesPerLine);
    QByteArray reply("N\r\n");
    for (qsizetype i = 0; i < record.size(); ++i) {
        AppendHex(reply, static_cast<uint8_t>(record[i]), 2);
        // A line ends after every perLine bytes and after the last byte. 3280 bytes at 40 per line
        // make 82 full lines, and an empty record makes no body lines.
        if ((i + 1) % perLine == 0 || i + 1 == record.size())
            reply.append("\r\n");
    }
    if (layout.withChecksum) {
        const uint32_t adler = ToolAdler32(record);
        reply.append(':');
        // The low half (s1) is written before the high half (s2), four digits each.
        AppendHex(reply, adler & 0xFFFF, 4);
        AppendHex(reply, adler >> 16, 4);
        reply.append("\r\n");
    }
    reply.append('>');
    return reply;
}

} // namespace toolsim
