#include "toolsim/tool/WirelineReading.h"

#include "toolsim/survey/SurveyData.h"

#include <algorithm>
#include <cmath>

namespace toolsim {

namespace {

uint32_t Count(double value)
{
    return uint32_t(std::clamp<long long>(std::llround(value), 0, 0xFFFFFF));
}

uint32_t Signed16(double value)
{
    return uint32_t(std::clamp<long long>(std::llround(value), -32768, 32767)) & 0xFFFF;
}

} // namespace

std::array<uint32_t, 7> WirelineReading(const Design &design, const ToolCalibration &calibration, int revision,
                                        double toolface)
{
    const Mat3 orientation = OrientationFromAngles(kPi / 2, 0, toolface);
    const double celsius = design.temperature;
    const double tempVolts = TemperatureVolts(calibration, celsius);
    const Vec3 accel = AccelerometerVolts(calibration, GravityInTool(orientation), tempVolts);
    const Vec3 mag = MagnetometerVolts(calibration, Mul(orientation, EarthField(design.totalField, design.dip, 0)),
                                       celsius);
    std::array<uint32_t, 7> raw {};
    if (revision < 7) {
        for (int i = 0; i < 3; ++i) {
            raw[size_t(i)] = Count((accel[size_t(i)] + scales::R4VoltOffset) / scales::R4Volts);
            raw[size_t(i) + 3] = Count(((mag[size_t(i)] + scales::R4MagOffset) / scales::R4MagGain + scales::R4VoltOffset)
                                       / scales::R4Volts);
        }
        raw[6] = Count(tempVolts / scales::R4Temperature);
        return raw;
    }
    const double accelScale = revision == 7 ? scales::R7Accel : scales::R8R9Accel;
    for (int i = 0; i < 3; ++i) {
        raw[size_t(i)] = Count(accel[size_t(i)] / accelScale);
        raw[size_t(i) + 3] = Signed16(mag[size_t(i)] / scales::SlowMag);
    }
    raw[6] = Count(tempVolts / scales::SlowTemperature);
    return raw;
}

} // namespace toolsim
