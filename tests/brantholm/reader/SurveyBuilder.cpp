#include "SurveyBuilder.h"

#include "lib/common/DepthFile.h"

#include <ctime>

namespace reader_test {

QByteArray Hex(const QByteArray &bytes)
{
    return bytes.toHex().toUpper();
}

void PutU16(QByteArray &bytes, int offset, uint32_t value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void PutU32(QByteArray &bytes, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

namespace {
uint8_t ToBcd(int v)
{
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}
} // namespace

SurveyBuilder::SurveyBuilder(int generation, int rateCode) : generation_(generation), rateCode_(rateCode)
{
    static constexpr int r8Rates[] = {50, 62, 100, 242, 470};
    static constexpr int r9Rates[] = {10, 20, 50, 62, 100, 242, 470, 120, 240, 480};
    if (generation == 101)
        rate_ = 20;
    else if (generation == 102)
        rate_ = 10;
    else if (generation == 103)
        rate_ = rateCode >= 4 && rateCode <= 8 ? r8Rates[rateCode - 4] : 10;
    else
        rate_ = rateCode >= 1 && rateCode <= 9 ? r9Rates[rateCode] : 10;
}

QByteArray SurveyBuilder::Data() const
{
    QByteArray header;
    if (generation_ == 101) {
        header = QByteArray(64, '\0');
        header[0] = 'G';
        header.replace(4, 3, r4Version.left(3));
        header.replace(7, 8, "QX400123");
    } else {
        header = QByteArray(84, '\0');
        header[0] = 'H';
        header[2] = static_cast<char>(rateCode_);
        header[3] = static_cast<char>(generation_ == 102 ? 17 : 18);
        header.replace(6, 8, "QX700456");
        PutU16(header, 14, 1500);
        PutU16(header, 26, generation_ == 104 ? 9 : 0);
    }
    return "Download of survey\r\n%" + Hex(header) + "@ end of header\r\n" + data_ + ">\r\n";
}

QByteArray SurveyBuilder::R4Record(uint32_t utc, uint8_t flagsByte, bool badStamp) const
{
    QByteArray r(180, '\0');
    r[1] = static_cast<char>(flagsByte);
    for (int i = 0; i < 10; ++i) {
        PutU32(r, 4 + 12 * i, 1000 + i);
        PutU32(r, 8 + 12 * i, 2000 + i);
        PutU32(r, 12 + 12 * i, 3000 + i);
        r[124 + i] = 10;
    }
    for (int a = 0; a < 3; ++a) {
        PutU32(r, 142 + 4 * a, readings.accel[a]);
        PutU32(r, 154 + 4 * a, static_cast<uint32_t>(readings.mag[a] + 500000));
    }
    PutU16(r, 166, readings.temperature);
    PutU16(r, 168, readings.battery);
    if (badStamp) {
        for (int i = 0; i < 7; ++i)
            r[172 + i] = static_cast<char>(0xFF);
    } else {
        const std::time_t t = utc;
        std::tm tm{};
        gmtime_r(&t, &tm);
        const int fields[7] = {tm.tm_sec, tm.tm_min, tm.tm_hour, 0, tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100};
        for (int i = 0; i < 7; ++i)
            r[172 + i] = static_cast<char>(ToBcd(fields[i]));
    }
    return r;
}

// The 64-byte layout: one gyro sample and the static readings.
QByteArray SurveyBuilder::ShortR4Record(const QByteArray &r)
{
    QByteArray s(64, '\0');
    s.replace(0, 16, r.mid(0, 16));
    s.replace(16, 6, r.mid(134, 6));
    s[22] = r[124];
    s[23] = r[141];
    s.replace(24, 28, r.mid(142, 28));
    s.replace(52, 2, r.mid(170, 2));
    s.replace(56, 7, r.mid(172, 7));
    s[63] = r[179];
    return s;
}

QByteArray SurveyBuilder::Packet(char type, int index) const
{
    QByteArray p(34, '\0');
    p[0] = type;
    if (generation_ == 104) {
        for (int j = 0; j < 7; ++j) {
            const int32_t v = 1000 * (j + 1) + index;
            p[2 + 3 * j] = static_cast<char>(v & 0xFF);
            p[3 + 3 * j] = static_cast<char>((v >> 8) & 0xFF);
            p[4 + 3 * j] = static_cast<char>((v >> 16) & 0xFF);
        }
        p[24] = 0x7F; // every channel valid
    } else {
        for (int j = 0; j < 6; ++j)
            PutU16(p, 2 + 2 * j, static_cast<uint32_t>(1000 * (j + 1) + index));
        for (int z = 0; z < 3; ++z)
            PutU16(p, 14 + 2 * z, static_cast<uint32_t>(900 + 10 * z + index));
    }
    PutU16(p, 26, 100 + index);
    PutU16(p, 28, 200 + index);
    PutU16(p, 30, 300 + index);
    return p;
}

QByteArray SurveyBuilder::Slow(uint32_t utc) const
{
    QByteArray s(102, '\0');
    s[0] = 'S';
    PutU32(s, 4, utc);
    for (int a = 0; a < 3; ++a) {
        PutU32(s, 16 + 4 * a, readings.accel[a]);
        PutU16(s, 42 + 2 * a, static_cast<uint16_t>(static_cast<int16_t>(readings.mag[a])));
    }
    PutU16(s, 40, readings.temperature);
    PutU16(s, 88, readings.battery);
    return s;
}

void SurveyBuilder::AddRecord(uint32_t utc, uint8_t flagsByte, bool badStamp)
{
    if (generation_ == 101) {
        const QByteArray record = R4Record(utc, flagsByte, badStamp);
        data_ += r4Marker + Hex(r4ShortLayout ? ShortR4Record(record) : record) + "\r\n";
        return;
    }
    const bool r9 = generation_ == 104;
    data_ += '@' + Hex(Packet(r9 ? 'e' : 'd', 0)) + "\r\n";
    if (!omitSlowRecord)
        data_ += '@' + Hex(Slow(utc)) + "\r\n";
    for (int i = 1; i < 5 * rate_; ++i)
        data_ += '@' + Hex(Packet(r9 ? 'E' : 'D', i)) + "\r\n";
}

void SurveyBuilder::AddRecords(uint32_t first, uint32_t last)
{
    for (uint32_t t = first; t <= last; t += 5)
        AddRecord(t);
}

DepthBuilder &DepthBuilder::Line(const QByteArray &line)
{
    text_ += line + "\r\n";
    return *this;
}

DepthBuilder &DepthBuilder::Hole(const QByteArray &name, bool master)
{
    return Line((master ? "HN " : "NN ") + name);
}


DepthBuilder &DepthBuilder::Station(uint32_t utc, double depth)
{
    return Timed("DG", utc, depth);
}

DepthBuilder &DepthBuilder::Timed(const char *tag, uint32_t utc, double value)
{
    return Line(depthfile::TimedRecordHead(tag, utc, value) + depthfile::TimeComment(utc));
}

} // namespace reader_test
