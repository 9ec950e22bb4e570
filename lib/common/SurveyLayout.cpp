// The survey data file's header and record lines.
#include "lib/common/SurveyLayout.h"

#include "lib/common/Utils.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>

namespace surveylayout {

namespace {

int Hex(char c)
{
    return HexDigit(c);
}

int Bcd(uint8_t b)
{
    return (b >> 4) > 9 || (b & 0x0F) > 9 ? -1 : (b >> 4) * 10 + (b & 0x0F);
}

// The first column from `from` on that is no hex digit, or the line's length.
int FirstNonHex(std::string_view line, int from)
{
    for (int i = from; i < static_cast<int>(line.size()); ++i)
        if (Hex(line[static_cast<size_t>(i)]) < 0)
            return i;
    return static_cast<int>(line.size());
}

QString Printable(char c)
{
    const auto u = static_cast<uint8_t>(c);
    return u >= 0x20 && u < 0x7F ? QStringLiteral("'%1'").arg(QLatin1Char(c))
                                 : QStringLiteral("byte 0x%1").arg(u, 2, 16, QLatin1Char('0'));
}

} // namespace

namespace {

// The tool's serial number in a header image: at most 8 bytes from `at`, up to a NUL.
QByteArray HeaderSerial(const uint8_t *image, int at)
{
    QByteArray serial(reinterpret_cast<const char *>(image + at), 8);
    const qsizetype nul = serial.indexOf('\0');
    return nul < 0 ? serial : serial.left(nul);
}

} // namespace

QString LayoutOfHeader(const uint8_t *image, int count, TLayout *layout)
{
    if (count < 1)
        return QStringLiteral("the header holds no image");
    if (image[0] == 'G') {
        if (count != kGHeaderBytes)
            return QStringLiteral("an R4 header of %1 bytes instead of %2").arg(count).arg(kGHeaderBytes);
        layout->generation = Generation::R4;
        layout->samplingRate = 20;
        const char *digits = reinterpret_cast<const char *>(image + 4);
        layout->formatVersion = 0;
        std::from_chars(digits, digits + 3, layout->formatVersion);
        layout->serialNumber = HeaderSerial(image, 7);
        return {};
    }
    if (image[0] != 'H')
        return QStringLiteral("a header of kind %1").arg(Printable(static_cast<char>(image[0])));
    if (count != kHHeaderBytes)
        return QStringLiteral("an R7-R9 header of %1 bytes instead of %2").arg(count).arg(kHHeaderBytes);
    const uint8_t code = image[2];
    layout->serialNumber = HeaderSerial(image, 6);
    layout->formatVersion = (image[14] | (image[15] << 8)) * 0.001;
    if (image[3] == 17) {
        layout->generation = Generation::R7;
        layout->samplingRate = 10;
    } else if (image[3] == 18) {
        if (static_cast<int16_t>(image[26] | (image[27] << 8)) == 9) {
            static constexpr int rates[] = {10, 20, 50, 62, 100, 242, 470, 120, 240, 480};
            layout->generation = Generation::R9;
            layout->samplingRate = code >= 1 && code <= 9 ? rates[code] : 10;
        } else {
            static constexpr int rates[] = {50, 62, 100, 242, 470};
            layout->generation = Generation::R8;
            layout->samplingRate = code >= 4 && code <= 8 ? rates[code - 4] : 10;
        }
    } else {
        return QStringLiteral("instrument type %1").arg(image[3]);
    }
    return {};
}

QString CheckRecordLine(const TLayout &layout, TLineState &state, std::string_view line, TRecordLine *record,
                        int *column)
{
    *column = 0;
    if (line.empty())
        return QStringLiteral("an empty line");
    const char marker = line[0];
    const int end = FirstNonHex(line, 1);
    int bytes = 0;
    int type = 0;
    if (layout.generation == Generation::R4) {
        // Data format 3.0 marks its records '^', and '%' from the first one
        // in the older size on; other versions mark them with any character
        // that is no hex digit (a missing marker would shift the record).
        if (layout.formatVersion == 3.0 && !state.r4OldRecords) {
            if (marker == '%')
                state.r4OldRecords = true;
            else if (marker != '^')
                return QStringLiteral("the record marker %1 where '^' or '%' stands").arg(Printable(marker));
        } else if (Hex(marker) >= 0 || static_cast<uint8_t>(marker) < 0x20 || static_cast<uint8_t>(marker) >= 0x7F) {
            return QStringLiteral("the record marker %1").arg(Printable(marker));
        }
        bytes = layout.formatVersion < 2.5 || state.r4OldRecords ? kR4OldBytes : kR4Bytes;
    } else {
        if (marker != '@')
            return QStringLiteral("the record marker %1 where '@' stands").arg(Printable(marker));
        if (end < 3) {
            *column = end;
            return end < static_cast<int>(line.size()) ? QStringLiteral("%1 in the record type").arg(Printable(line[end]))
                                                         : QStringLiteral("a record without its type");
        }
        type = Hex(line[1]) * 16 + Hex(line[2]);
        const bool r9 = layout.generation == Generation::R9;
        if (type == 'S')
            bytes = kSlowBytes;
        else if (type == (r9 ? 'e' : 'd') || type == (r9 ? 'E' : 'D'))
            bytes = kPacketBytes;
        else
            return QStringLiteral("a record of type 0x%1, which this tool generation does not write")
                .arg(type, 2, 16, QLatin1Char('0'));
    }
    const int digits = 2 * bytes;
    if (end < static_cast<int>(line.size()) && end <= digits) {
        *column = end;
        return QStringLiteral("%1 inside a record").arg(Printable(line[static_cast<size_t>(end)]));
    }
    if (static_cast<int>(line.size()) != 1 + digits) {
        *column = std::min(static_cast<int>(line.size()), 1 + digits);
        return QStringLiteral("a record of %1 hex digits instead of %2").arg(static_cast<int>(line.size()) - 1).arg(digits);
    }
    record->type = type;
    record->bytes = bytes;
    return {};
}

void DecodeRecord(std::string_view line, uint8_t *out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(Hex(line[static_cast<size_t>(1 + 2 * i)]) * 16 +
                                      Hex(line[static_cast<size_t>(2 + 2 * i)]));
}

bool IsBadR4Stamp(const uint8_t stamp[7])
{
    for (int i = 0; i < 7; ++i)
        if (stamp[i] != 0xFF)
            return false;
    return true;
}

int64_t R4StampSeconds(const uint8_t stamp[7])
{
    const int second = Bcd(stamp[0]), minute = Bcd(stamp[1]), hour = Bcd(stamp[2]);
    const int day = Bcd(stamp[4]), month = Bcd(stamp[5]), year = Bcd(stamp[6]);
    if (second < 0 || second > 59 || minute < 0 || minute > 59 || hour < 0 || hour > 23 || day < 1 || day > 31 ||
        month < 1 || month > 12 || year < 0)
        return -1;
    std::tm t{};
    t.tm_sec = second;
    t.tm_min = minute;
    t.tm_hour = hour;
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_year = (year < 80 ? 2000 + year : 1900 + year) - 1900;
    return CalendarToUtcSeconds(t);
}

} // namespace surveylayout
