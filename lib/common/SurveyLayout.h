#pragma once
// The survey data file's text form, line by line, as the tool sends it and
// the processing program reads it: a header line ('%', the header image as
// hex pairs, '@') whose image names the tool generation, then one record a
// line: a marker character and the record's bytes as two hex digits each.
//
// A line that is not a whole record of its generation's layout cannot come
// from the tool: its firmware writes every record whole. Such a line is
// damage on the way (a dropped, doubled or changed byte), so the field
// program checks a download line by line before it calls it complete, and
// the processing program checks every line it reads.
#include "platform/Text.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <string_view>

namespace surveylayout {

namespace detail {
constexpr std::array<int8_t, 256> HexDigitTable()
{
    std::array<int8_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<int8_t>(platform::HexDigitValue(static_cast<char>(c)));
    return table;
}
inline constexpr std::array<int8_t, 256> kHexDigits = HexDigitTable();
} // namespace detail

// The value of a hex digit, -1 for any other character (a table: the lines
// of a fast survey are millions of digits).
inline int HexDigit(char c)
{
    return detail::kHexDigits[static_cast<uint8_t>(c)];
}

enum class Generation { R4, R7, R8, R9 };

// The time one R4 record or one R7-R9 block stands for.
inline constexpr int kRecordSeconds = 5;
inline constexpr int kPacketBytes = 34;   // R7-R9 sync and data records
inline constexpr int kSlowBytes = 102;    // R7-R9 slow record
inline constexpr int kR4Bytes = 180;      // R4 record from data format 2.5 on
inline constexpr int kR4OldBytes = 64;    // R4 record below 2.5 (and 3.0 lines marked '%')
inline constexpr int kGHeaderBytes = 64;  // 'G' header image of a text file
inline constexpr int kHHeaderBytes = 84;  // 'H' header image
// Where an R4 record's seven time-stamp bytes lie, by record size.
inline constexpr int kR4StampAt = 172;
inline constexpr int kR4OldStampAt = 56;
// Where an R7-R9 slow record holds its block's time (unsigned 32-bit seconds).
inline constexpr int kSlowTimeAt = 4;
// How the tool ends every line of its stream, the header line included: the
// firmware of every generation writes CR LF.
inline constexpr std::string_view kLineEnd = "\r\n";

struct TLayout {
    Generation generation = Generation::R4;
    int samplingRate = 0;      // Hz
    double formatVersion = 0;  // data format version of the header
    QByteArray serialNumber;   // of the tool that wrote the survey (at most 8 bytes)
    // Sync and data records of an R7-R9 block.
    int BlockRecords() const { return kRecordSeconds * samplingRate; }
};

// The layout the header image names (`count` bytes decoded from the hex
// after '%'); "" when it names one, else why not.
QString LayoutOfHeader(const uint8_t *image, int count, TLayout *layout);

// What carries from one record line to the next: an R4 file of data format
// 3.0 switches to the older record size at its first line marked '%'.
struct TLineState {
    bool r4OldRecords = false;
};

// A record line that passed the check.
struct TRecordLine {
    int type = -1;  // R7-R9: the record's type byte ('d', 'D', 'e', 'E', 'S'); R4: 0
    int bytes = 0;  // the record's size
};

// Checks one record line, its line end (LF or CR LF) taken off: "" when it is
// a whole record of the layout, else what is wrong with it; `column` (from
// 0) tells where the line stops being one.
QString CheckRecordLine(const TLayout &layout, TLineState &state, std::string_view line, TRecordLine *record,
                        int *column);

// Decodes `count` record bytes from a line that passed the check.
void DecodeRecord(std::string_view line, uint8_t *out, int count);

// The UTC seconds of an R4 time stamp (seven binary-coded decimal bytes:
// second, minute, hour, unused, day, month, two-digit year); -1 when the
// digits are no time. The stamp of seven 0xFF bytes is the tool's own
// "bad time stamp" (IsBadR4Stamp).
int64_t R4StampSeconds(const uint8_t stamp[7]);
bool IsBadR4Stamp(const uint8_t stamp[7]);

} // namespace surveylayout
