// R4 and R6 survey data: the 'G' header and one record per 5-s shot.
#include "toolsim/survey/SurveyData.h"

#include <cmath>
#include <ctime>

namespace toolsim::surveydata {

namespace {

uint8_t bcd(int value)
{
    // This packs two decimal digits, so 45 becomes 0x45; a hundreds digit is dropped.
    return uint8_t(((value / 10) % 10) << 4 | (value % 10));
}

void putStamp(QByteArray &record, int offset, uint32_t time)
{
    const std::time_t t = std::time_t(time);
    std::tm f {};
    // The time is broken down in UTC. Fields go seconds first, weekday 0-6, month 1-12, two-digit
    // year.
    gmtime_r(&t, &f);
    const int fields[7] = {f.tm_sec, f.tm_min, f.tm_hour, f.tm_wday, f.tm_mday, f.tm_mon + 1, f.tm_year % 100};
    for (int i = 0; i < 7; ++i)
        record[offset + i] = char(bcd(fields[i]));
}

uint32_t countOf(double value)
{
    // The value is rounded, then negatives become 0 and values above 2^32-1 saturate.
    return uint32_t(Clamp(std::llround(value), 0, 0xFFFFFFFFll, nullptr));
}

// The one-sum layout of data format 2.0 from the 180-byte layout.
QByteArray shortRecord(const QByteArray &r)
{
    QByteArray s(64, '\0');
    // The 64-byte layout keeps the record number, the flags and the first sample's three sums from
    // bytes 0-15.
    s.replace(0, 16, r.mid(0, 16));
    s[22] = r[124];
    s[23] = r[141];
    // The static accelerometer, magnetometer, temperature and battery readings (bytes 142-169)
    // move to bytes 24-51, and the time stamp moves to byte 56.
    s.replace(24, 28, r.mid(142, 28));
    s.replace(52, 2, r.mid(170, 2));
    s.replace(56, 8, r.mid(172, 8));
    return s;
}

} // namespace

QByteArray R4File(const Design &design, const Plan &plan, const SensorModel &sensors)
{
    const ToolCalibration &cal = sensors.Calibration();
    QByteArray header(64, '\0');
    header[0] = 'G';
    const QByteArray version = QByteArray::number(design.dataFormat, 'f', 1);
    header.replace(4, 3, version.left(3));
    header.replace(7, int(std::min<qsizetype>(design.serial.size(), 8)), design.serial.left(8));
    QByteArray out = HeaderLine(header);

    // Static-reading noise has its own seed-derived stream, drawn in record order.
    Random random(design.seed ^ 0x54A4ull);
    // Each of the three channels keeps one carry across the whole survey, so the summed counts
    // keep their exact total over many samples.
    Quantizer quantize[3];
    const double dt = R4ReadingPeriod(design.generation);
    const double t0 = plan.firstShotTime;
    for (uint32_t k = 0;; ++k) {
        const uint32_t blockTime = plan.firstShotTime + 5 * k;
        // For example, with firstShotTime 1000 and dataEndTime 1012, shots 0 (ends 1005) and 1
        // (ends 1010) are written, and shot 2 (ends 1015) stops the loop.
        if (blockTime + 5 > plan.dataEndTime) // a record is written once its shot is over
            break;
        // Format 3.0 marks its records '^'; after a switch to the older
        // layout the records are marked '%'.
        const bool switched = design.formatSwitch > 0 && blockTime >= plan.firstShotTime + design.formatSwitch;
        const bool oneSum = design.dataFormat == 2.0 || switched;
        const char marker = switched ? '%' : (design.dataFormat == 3.0 ? '^' : '@');
        const int samples = oneSum ? 1 : 10;
        const double sampleSpan = 5.0 / samples;
        QByteArray record(180, '\0');
        record[0] = char(k & 0xFF);
        record[1] = char(0xFF); // data flags: all good
        for (int j = 0; j < samples; ++j) {
            // The readings that start inside this sample, at their own pace.
            const double s0 = blockTime + j * sampleSpan, s1 = s0 + sampleSpan;
            // Reading m starts at t0 + m*dt, and the sample takes those with start in [s0, s1).
            // The epsilon keeps a reading lying exactly on a boundary from slipping over through
            // rounding. With R4 dt ≈ 0.0505, the sample [0, 0.5) gives m0 = 0, m1 = 10 and n = 10.
            const int64_t m0 = int64_t(std::ceil((s0 - t0) / dt - 1e-9));
            const int64_t m1 = int64_t(std::ceil((s1 - t0) / dt - 1e-9));
            const int64_t n = m1 - m0;
            // The mean over the readings' own span, times n, is the sum of the n raw readings,
            // which is turned into counts by R4Volts.
            const std::array<double, 7> mean = sensors.GyroReadings(t0 + m0 * dt, t0 + m1 * dt);
            for (int c = 0; c < 3; ++c)
                PutU32(record, 4 + 12 * j + 4 * c,
                       uint32_t(Clamp(quantize[c](double(n) * mean[c] / scales::R4Volts), 0, 0xFFFFFFFFll, nullptr)));
            // The count byte saturates at 255.
            record[124 + j] = char(Clamp(n, 0, 255, nullptr));
        }
        const double mid = blockTime + 2.5;
        // Temperature is quantised first, so the accelerometer and magnetometer models use the
        // temperature a reader decodes from this count.
        const uint32_t tempCount = uint32_t(Clamp(std::llround(TemperatureVolts(cal, sensors.Celsius(mid)) / scales::R4Temperature), 0, 0xFFFF, nullptr));
        const double tempVolts = tempCount * scales::R4Temperature;
        const double celsius = TemperatureFromVolts(cal, tempVolts);
        const Vec3 accel = sensors.AccelerometerVoltsAt(mid, tempVolts, random);
        const Vec3 mag = sensors.MagnetometerVoltsAt(mid, celsius, random);
        for (int i = 0; i < 3; ++i) {
            // Counts are the inverse of volts = count x R4Volts - 0.06.
            PutU32(record, 142 + 4 * i, countOf((accel[i] + scales::R4VoltOffset) / scales::R4Volts));
            PutU32(record, 154 + 4 * i,
                   countOf(((mag[i] + scales::R4MagOffset) / scales::R4MagGain + scales::R4VoltOffset) / scales::R4Volts));
        }
        PutU16(record, 166, tempCount);
        PutU16(record, 168, uint32_t(std::llround(design.battery / scales::R4Battery)));
        // The stamp is the shot's start time.
        putStamp(record, 172, blockTime);
        out += RecordLine(marker, oneSum ? shortRecord(record) : record);
    }
    // The tool's '>' prompt ends the file.
    out += '>';
    return out;
}

} // namespace toolsim::surveydata
