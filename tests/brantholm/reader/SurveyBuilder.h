#pragma once
// Small hand-made surveys for the reader tests: a depth/time file and a text
// survey data file of one generation, with records or blocks at chosen times.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace reader_test {

// 2026-12-14 15:00:00 UTC, the first record time of the built surveys.
inline constexpr uint32_t kStart = 1797260400u;

QByteArray Hex(const QByteArray &bytes);
void PutU16(QByteArray &bytes, int offset, uint32_t value);
void PutU32(QByteArray &bytes, int offset, uint32_t value);

// Static readings every record or block carries (counts as the layouts store them).
struct Readings {
    uint32_t accel[3] = {1000000, 2000000, 3000000};
    int32_t mag[3] = {100, -200, 300};
    uint32_t temperature = 1234;
    uint32_t battery = 1400;
};

class SurveyBuilder {
public:
    // generation: 101 R4, 102 R7, 103 R8, 104 R9.
    explicit SurveyBuilder(int generation, int rateCode = 0);

    // Appends one R4 record or one block at `utc`. `flagsByte` is the R4 data
    // flags byte (0xFF good); a bad stamp writes seven 0xFF bytes.
    void AddRecord(uint32_t utc, uint8_t flagsByte = 0xFF, bool badStamp = false);
    // Appends records or blocks every 5 s from `first` to `last`.
    void AddRecords(uint32_t first, uint32_t last);
    // Raw text appended to the survey data file as it is.
    void AddRawLine(const QByteArray &line) { data_ += line; }

    // The survey data file text.
    QByteArray Data() const;
    int SamplingRate() const { return rate_; }

    Readings readings;
    // R4: data format version in the header, the marker of the next records
    // and whether they are written in the 64-byte layout of versions below 2.5.
    QByteArray r4Version = "2.5";
    char r4Marker = '@';
    bool r4ShortLayout = false;
    // R7-R9: leave the slow record out of the next blocks.
    bool omitSlowRecord = false;

private:
    QByteArray R4Record(uint32_t utc, uint8_t flagsByte, bool badStamp) const;
    static QByteArray ShortR4Record(const QByteArray &record);
    QByteArray Packet(char type, int index) const;
    QByteArray Slow(uint32_t utc) const;

    int generation_;
    int rate_;
    int rateCode_;
    QByteArray data_;
};

// Depth/time file lines: "HN<name>", "DG<time> <depth>", ...
class DepthBuilder {
public:
    DepthBuilder &Line(const QByteArray &line);
    DepthBuilder &Hole(const QByteArray &name, bool master);
    DepthBuilder &Station(uint32_t utc, double depth);
    DepthBuilder &Timed(const char *tag, uint32_t utc, double value);
    QByteArray Text() const { return text_; }

private:
    QByteArray text_;
};

} // namespace reader_test
