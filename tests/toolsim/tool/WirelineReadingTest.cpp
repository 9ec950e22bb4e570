// The wireline reading of the simulated tool, decoded with the converter
// factors of each revision and calibrated forward, gives back the gravity
// and field of a horizontal tool with the chosen toolface.
#include "toolsim/survey/Generator.h"
#include "toolsim/survey/Plan.h"
#include "toolsim/survey/Presets.h"
#include "toolsim/tool/WirelineReading.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace toolsim;

namespace {

// The converter voltages that Decode fills: three accelerometer axes, three magnetometer axes and
// the temperature, in the form the calibration functions take.
struct Volts {
    Vec3 accel, mag;
    double temperature;
};

// The field program's decode of the seven fields by revision.
Volts Decode(const std::array<uint32_t, 7> &raw, int revision)
{
    // Brace-initialised, so every member starts at zero before the loop sets each axis.
    Volts v {};
    for (int i = 0; i < 3; ++i) {
        const double a = raw[size_t(i)], m = raw[size_t(i) + 3];
        // From revision 7 on, the magnetometer value is the low 16 bits of fields 3 to 5 read as
        // signed. Example: raw 0xFFFF gives -1, and any bits above the low 16 are dropped.
        const double s = int16_t(uint16_t(raw[size_t(i) + 3] & 0xFFFF));
        // Below revision 7 (the r4 and r6 cases), both sensors share one scale and offset, and the
        // magnetometer is then scaled and shifted again. From 7 on, the accelerometer scale
        // differs between 7 and 8.
        if (revision < 7) {
            v.accel[size_t(i)] = a * 3.0517578125e-7 - 0.06;
            v.mag[size_t(i)] = (m * 3.0517578125e-7 - 0.06) * 2.456322435904698 - 3.658536585;
        } else {
            v.accel[size_t(i)] = a * (revision == 7 ? 2.98023223876953125e-7 : 1.9669532963462192e-7);
            v.mag[size_t(i)] = s * 5.035400390625e-5;
        }
    }
    // Field 6 is the temperature, with one factor below revision 7 and another from 7 on.
    v.temperature = raw[6] * (revision < 7 ? 0.003515625 : 0.0008056640625);
    return v;
}

} // namespace

TEST(SimulatedToolWireline, ReadingCalibratesBackToTheHorizontalTool)
{
    const struct {
        const char *preset;
        int revision;
    } cases[] = {{"r4", 4}, {"r6", 6}, {"r7", 7}, {"r8", 8}};
    for (const auto &c : cases) {
        for (const double toolface : {0.0, 1.0, -2.5}) {
            SCOPED_TRACE(testing::Message() << c.preset << " toolface " << toolface);
            Design design;
            Plan plan;
            QString error;
            ASSERT_TRUE(ParseDesign(PresetDesign(QString::fromLatin1(c.preset)), &design, &error));
            ASSERT_TRUE(MakePlan(design, &plan, &error));
            const ToolCalibration cal = DesignCalibration(design, plan);
            const Volts v = Decode(WirelineReading(design, cal, c.revision, toolface), c.revision);

            // The expected attitude: inclination pi/2 (horizontal), azimuth 0, and the toolface
            // the reading was made with.
            const Mat3 orientation = OrientationFromAngles(kPi / 2, 0, toolface);
            const Vec3 gravity = CalibratedAccelerometer(cal, v.accel, v.temperature);
            const Vec3 wantGravity = GravityInTool(orientation);
            // Temperature is calibrated first because the magnetometer calibration takes degrees
            // Celsius, while the accelerometer calibration takes the temperature voltage itself.
            const double celsius = TemperatureFromVolts(cal, v.temperature);
            EXPECT_NEAR(celsius, design.temperature, 0.2);
            const Vec3 field = CalibratedMagnetometer(cal, v.mag, celsius);
            // The expected field is the design's total field and dip at azimuth 0, turned into
            // tool axes by the same orientation.
            const Vec3 wantField = Mul(orientation, EarthField(design.totalField, design.dip, 0));
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(gravity[i], wantGravity[i], 1e-3) << "axis " << i;
                // The field may be off by 1% of the total field, while gravity must match to 1e-3
                // on each axis.
                EXPECT_NEAR(field[i], wantField[i], 0.01 * design.totalField) << "axis " << i;
            }
        }
    }
}
