/*
 * Holds the pieces both survey layouts share. It gives the per-generation reading period and rate
 * code, and dispatches to the R4/R6 or R7-R9 writer. It also has little-endian byte packers, a
 * clamp that can report saturation, and the hex text framing of header and record lines.
 */
#include "toolsim/survey/SurveyData.h"

#include "toolsim/survey/NumberText.h"

namespace toolsim {

double R4ReadingPeriod(Generation generation)
{
    // An R6 reads 16 times as often as an R4: about 0.00316 s against 0.0505 s, so a 0.5-s sample
    // holds about 158 R6 readings against about 10.
    return generation == Generation::R6 ? 207.0 / 65536.0 : 207.0 / 4096.0;
}

int RateCode(Generation generation, int rate)
{
    // The code is a base plus the rate's index in the generation's table, and 0 when the rate is
    // not listed. For example, 242 gives 4+3 = 7 on an R8 and 1+4 = 5 on an R9.
    if (generation == Generation::R8) {
        const int rates[] = {50, 62, 100, 242, 470};
        for (int i = 0; i < 5; ++i)
            if (rates[i] == rate)
                return 4 + i;
        return 0;
    }
    if (generation == Generation::R9) {
        const int rates[] = {20, 50, 62, 100, 242, 470, 120, 240, 480};
        for (int i = 0; i < 9; ++i)
            if (rates[i] == rate)
                return 1 + i;
        return 0;
    }
    return 0;
}

QByteArray SurveyDataFile(const Design &design, const Plan &plan, const SensorModel &sensors)
{
    // Every other generation, R7 included, goes to the block layout.
    if (design.generation == Generation::R4 || design.generation == Generation::R6)
        return surveydata::R4File(design, plan, sensors);
    return surveydata::R7R9File(design, plan, sensors);
}

namespace surveydata {

void PutU16(QByteArray &bytes, int offset, uint32_t value)
{
    // The least significant byte comes first, and the caller must have sized bytes to hold
    // offset+2.
    bytes[offset] = char(value & 0xFF);
    bytes[offset + 1] = char((value >> 8) & 0xFF);
}

void PutU32(QByteArray &bytes, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
}

void PutS24(QByteArray &bytes, int offset, int32_t value)
{
    // This keeps the low three bytes of the two's-complement value, so -1 becomes FF FF FF.
    const uint32_t u = uint32_t(value);
    for (int i = 0; i < 3; ++i)
        bytes[offset + i] = char((u >> (8 * i)) & 0xFF);
}

int64_t Clamp(int64_t value, int64_t low, int64_t high, bool *clamped)
{
    // *clamped is only ever set to true, never reset, so the caller initialises it and can collect
    // saturation over several calls.
    if (value < low || value > high) {
        if (clamped)
            *clamped = true;
        return value < low ? low : high;
    }
    return value;
}

QByteArray HeaderLine(const QByteArray &image)
{
    // The header line is the marker '%', the image as hex, and the terminator '@'.
    return '%' + HexText(image) + "@\r\n";
}

QByteArray RecordLine(char marker, const QByteArray &record)
{
    return marker + HexText(record) + "\r\n";
}

} // namespace surveydata

} // namespace toolsim
