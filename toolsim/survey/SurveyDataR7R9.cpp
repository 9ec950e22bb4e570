// R7, R8 and R9 survey data: the 'H' header and 5-s blocks of a sync packet,
// the slow record and data packets at the sampling rate.
#include "toolsim/survey/SurveyData.h"

#include <cmath>

namespace toolsim::surveydata {

namespace {

// Times of the three extra Z readings of an R7/R8 packet before its main
// reading, and the span each reading covers.
constexpr double kZStep = 0.025;

} // namespace

QByteArray R7R9File(const Design &design, const Plan &plan, const SensorModel &sensors)
{
    const ToolCalibration &cal = sensors.Calibration();
    const bool r9 = design.generation == Generation::R9;
    const bool r7 = design.generation == Generation::R7;
    const double accelScale = r7 ? scales::R7Accel : scales::R8R9Accel;
    const int rate = design.rate;
    const int packets = 5 * rate;
    const double period = 1.0 / rate;

    QByteArray header(84, '\0');
    header[0] = 'H';
    header[2] = char(RateCode(design.generation, rate));
    header[3] = char(r7 ? 17 : 18);
    header.replace(6, int(std::min<qsizetype>(design.serial.size(), 8)), design.serial.left(8));
    PutU16(header, 14, uint32_t(std::llround(design.dataFormat * 1000)));
    PutU16(header, 26, r9 ? 9 : 0);
    QByteArray out = HeaderLine(header);

    Random random(design.seed ^ 0x7A9ull);
    Quantizer quantize[7];
    const int channels = r9 ? 7 : 6;
    const int64_t gyroLimit = r9 ? 0x7FFFFF : 0x7FFF;

    for (uint32_t k = 0;; ++k) {
        const uint32_t blockTime = plan.firstShotTime + 5 * k;
        if (blockTime >= plan.dataEndTime)
            break;
        // Slow record: the block's time and its static readings.
        const double mid = blockTime + 2.5;
        const double celsiusTrue = sensors.Celsius(mid);
        const uint32_t tempCount = uint32_t(
            Clamp(std::llround(TemperatureVolts(cal, celsiusTrue) / scales::SlowTemperature), 0, 0xFFFF, nullptr));
        const double tempVolts = tempCount * scales::SlowTemperature;
        const double celsius = TemperatureFromVolts(cal, tempVolts);
        const Vec3 accel = sensors.AccelerometerVoltsAt(mid, tempVolts, random);
        const Vec3 mag = sensors.MagnetometerVoltsAt(mid, celsius, random);
        QByteArray slow(102, '\0');
        slow[0] = 'S';
        PutU16(slow, 2, k & 0xFFFF);
        PutU32(slow, 4, blockTime);
        for (int i = 0; i < 3; ++i) {
            PutU32(slow, 16 + 4 * i, uint32_t(Clamp(std::llround(accel[i] / accelScale), 0, 0xFFFFFFFFll, nullptr)));
            PutU16(slow, 42 + 2 * i,
                   uint32_t(int32_t(Clamp(std::llround(mag[i] / scales::SlowMag), -32768, 32767, nullptr))));
        }
        // Gyro temperatures: 530 + 11/4 per degree (R9: the first as the temperature sensor).
        for (int i = 0; i < 6; ++i)
            PutU16(slow, 28 + 2 * i, (r9 && i == 0) ? tempCount : uint32_t(530 + std::lround(celsius * 2.75)));
        PutU16(slow, 40, tempCount);
        PutU16(slow, 88, uint32_t(std::llround(design.battery / scales::SlowBattery)));

        // A packet is written once its span is over: a survey stopped
        // within a block ends with the packets taken until the stop.
        const int64_t taken = int64_t(plan.dataEndTime - blockTime) * rate;
        for (int j = 0; j < packets && j < taken; ++j) {
            const double t = blockTime + j * period;
            QByteArray packet(34, '\0');
            packet[0] = char(j == 0 ? (r9 ? 'e' : 'd') : (r9 ? 'E' : 'D'));
            uint8_t overRange = 0;
            const std::array<double, 7> mean = sensors.GyroReadings(t, t + period);
            if (r9) {
                for (int c = 0; c < channels; ++c) {
                    bool clamped = false;
                    PutS24(packet, 2 + 3 * c, int32_t(Clamp(quantize[c](mean[c]), -gyroLimit - 1, gyroLimit, &clamped)));
                    if (clamped)
                        overRange |= uint8_t(1u << c);
                }
                packet[24] = char(0x7F); // every channel valid
                packet[25] = char(overRange);
            } else {
                // Z (channel 0): three readings 75, 50 and 25 ms before the main one.
                for (int i = 0; i < 3; ++i) {
                    const double zt = t - (3 - i) * kZStep;
                    const double z = sensors.GyroReadings(zt, zt + kZStep)[0];
                    bool clamped = false;
                    PutU16(packet, 14 + 2 * i, uint32_t(int32_t(Clamp(quantize[0](z), -gyroLimit - 1, gyroLimit, &clamped))));
                    overRange |= clamped ? 1 : 0;
                }
                const double zMain = sensors.GyroReadings(t, t + kZStep)[0];
                for (int c = 0; c < channels; ++c) {
                    bool clamped = false;
                    const double value = c == 0 ? zMain : mean[c];
                    PutU16(packet, 2 + 2 * c, uint32_t(int32_t(Clamp(quantize[c](value), -gyroLimit - 1, gyroLimit, &clamped))));
                    if (clamped)
                        overRange |= uint8_t(1u << c);
                }
                for (int c = 0; c < 6; ++c)
                    packet[20 + c] = char((overRange >> c) & 1);
            }
            // Packet accelerometer: the reading over the packet's sample
            // period (noisier than the block's static reading), in units of
            // 256 slow counts.
            const Vec3 a = sensors.AccelerometerVoltsAt(t, tempVolts, random, period);
            for (int i = 0; i < 3; ++i)
                PutU16(packet, 26 + 2 * i, uint32_t(Clamp(std::llround(a[i] / accelScale / 256.0), 0, 0xFFFF, nullptr)));
            out += RecordLine('@', packet);
            if (j == 0)
                out += RecordLine('@', slow);
        }
    }
    out += '>';
    return out;
}

} // namespace toolsim::surveydata
