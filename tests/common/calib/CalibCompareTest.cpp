// Comparing two calibrations: the four outcomes and what takes part.
#include "CalibFixtures.h"

#include <cmath>
#include <limits>

using calib_test::GoldenRecord;

// The cases pin the tolerance between 1e-8 and 1e-6 relative. 1.0 against 1.0 + 1e-8 counts as
// equal and 1.0 + 1e-6 as different. 5e-4 against 5.0000001e-4, a relative step of 2e-8, is equal,
// while 5.001e-4 (2e-4) differs. Zero matches only itself, and NaN differs from any number but not
// from another NaN.
TEST(ValuesDiffer, RelativeToleranceOfOneInTenMillion)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, b;
        bool differ;
    } cases[] = {
        {1.0, 1.0, false},           {1.0, 1.0 + 1e-8, false},  {1.0, 1.0 + 1e-6, true},
        {0.0, 0.0, false},           {0.0, 1e-300, true},       {1e-9, -1e-9, true}, // sum 0, difference not
        {-2.0, -2.0 * (1 + 1e-8), false}, {5e-4, 5.0000001e-4, false}, {5e-4, 5.001e-4, true},
        {nan, 1.0, true},            {1.0, nan, true},          {nan, nan, false},
    };
    // The streamed pair names the failing case, which the loop alone would not show.
    for (const Case &c : cases)
        EXPECT_EQ(ValuesDiffer(c.a, c.b), c.differ) << c.a << " vs " << c.b;
}

// Each case takes a fresh golden record and changes only the first one. It then compares that
// record with an untouched golden second. A stamp change gives older or newer. A change to any
// compared value, with stamps equal, gives CALIBRATIONS_DIFFER_SAME_STAMP. Fields outside the
// comparison give CALIBRATIONS_SAME.
TEST(CompareCalibrations, FourOutcomes)
{
    struct Case {
        const char *name;
        // A captureless lambda converts to this function pointer, so the table stays a plain
        // aggregate.
        void (*change)(CALIBRATION_RECORD_TYPE &first);
        int expected;
    } cases[] = {
        {"identical", [](CALIBRATION_RECORD_TYPE &) {}, CALIBRATIONS_SAME},
        {"first older", [](CALIBRATION_RECORD_TYPE &r) { r.TimeStamp -= 1; }, CALIBRATION_FIRST_OLDER},
        {"first newer", [](CALIBRATION_RECORD_TYPE &r) { r.TimeStamp += 1; }, CALIBRATION_FIRST_NEWER},
        // Stamps at or beyond 2^31 are still later ones (unsigned, as stored).
        {"newer beyond 2^31", [](CALIBRATION_RECORD_TYPE &r) { r.TimeStamp = 0x80000001u; }, CALIBRATION_FIRST_NEWER},
        {"matrix off by 1e-6", [](CALIBRATION_RECORD_TYPE &r) { r.AccelMatrix[1][2] *= 1 + 1e-6; },
         CALIBRATIONS_DIFFER_SAME_STAMP},
        {"matrix off by 1e-8", [](CALIBRATION_RECORD_TYPE &r) { r.AccelMatrix[1][2] *= 1 + 1e-8; }, CALIBRATIONS_SAME},
        {"temperature offset", [](CALIBRATION_RECORD_TYPE &r) { r.TempOffset += 10; }, CALIBRATIONS_SAME},
        {"temperature scale", [](CALIBRATION_RECORD_TYPE &r) { r.TempScale += 10; }, CALIBRATIONS_SAME},
        {"kind, serial, version, marker",
         [](CALIBRATION_RECORD_TYPE &r) {
             // The identity and format fields take no part, so changing all four at once still
             // compares as the same.
             r.Kind = 'A';
             r.SerialNumber[0] = 'Z';
             r.FormatVersion = 1.0f;
             r.TextMarker = 255;
         },
         CALIBRATIONS_SAME},
        {"reserved bytes", [](CALIBRATION_RECORD_TYPE &r) { r.Reserved592[3] ^= 1; }, CALIBRATIONS_SAME},
        {"flags", [](CALIBRATION_RECORD_TYPE &r) { r.Flags ^= CALIBRATION_R_AXES; }, CALIBRATIONS_DIFFER_SAME_STAMP},
        {"axis map", [](CALIBRATION_RECORD_TYPE &r) { r.MagAxisMap[2] = 1; }, CALIBRATIONS_DIFFER_SAME_STAMP},
        {"axis sign", [](CALIBRATION_RECORD_TYPE &r) { r.MagAxisSign[0] = -1.0; }, CALIBRATIONS_DIFFER_SAME_STAMP},
        {"magnetometer scale", [](CALIBRATION_RECORD_TYPE &r) { r.MagScale = 51000; },
         CALIBRATIONS_DIFFER_SAME_STAMP},
        {"magnetometer reference temperature", [](CALIBRATION_RECORD_TYPE &r) { r.MagRefTemperature = 26; },
         CALIBRATIONS_DIFFER_SAME_STAMP},
        {"bias temperature coefficient", [](CALIBRATION_RECORD_TYPE &r) { r.MagBiasTempCo[2] = 0; },
         CALIBRATIONS_DIFFER_SAME_STAMP},
        {"temperature polynomial", [](CALIBRATION_RECORD_TYPE &r) { r.AccelTempPoly[2][0] = 0; },
         CALIBRATIONS_DIFFER_SAME_STAMP},
        {"cubic term", [](CALIBRATION_RECORD_TYPE &r) { r.AccelCubic[0][0] = 0; }, CALIBRATIONS_DIFFER_SAME_STAMP},
        {"gyro cosine", [](CALIBRATION_RECORD_TYPE &r) { r.GyroCosines[5][2] = 0.6; }, CALIBRATIONS_DIFFER_SAME_STAMP},
        {"seventh gyro of a six-sensor record", [](CALIBRATION_RECORD_TYPE &r) { r.GyroScale[6] = 9; },
         CALIBRATIONS_SAME},
        {"gyro section only in one", [](CALIBRATION_RECORD_TYPE &r) { r.NoGyroSection = 1; },
         CALIBRATIONS_DIFFER_SAME_STAMP},
        {"NaN coefficient", [](CALIBRATION_RECORD_TYPE &r) { r.MagGain[0] = std::nan(""); },
         CALIBRATIONS_DIFFER_SAME_STAMP},
    };
    // Built once and never changed, so every case compares against identical values.
    const CALIBRATION_RECORD_TYPE second = GoldenRecord();
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one case's change from leaking into the next.
        CALIBRATION_RECORD_TYPE first = GoldenRecord();
        c.change(first);
        EXPECT_EQ(CompareCalibrations(first, second), c.expected) << c.name;
    }
}

TEST(CompareCalibrations, FlagsAndSectionsThatNarrowTheComparison)
{
    // Either record with bit 4: only the linear bit of the flags must agree.
    CALIBRATION_RECORD_TYPE first = GoldenRecord();
    CALIBRATION_RECORD_TYPE second = GoldenRecord();
    // The flag words differ in CALIBRATION_NO_NEGATION and CALIBRATION_R_AXES yet compare as the
    // same. Only adding CALIBRATION_LINEAR to one of them makes them differ.
    first.Flags = CALIBRATION_NO_NEGATION | CALIBRATION_SIX_GYROS;
    second.Flags = CALIBRATION_R_AXES | CALIBRATION_SIX_GYROS;
    EXPECT_EQ(CompareCalibrations(first, second), CALIBRATIONS_SAME);
    second.Flags |= CALIBRATION_LINEAR;
    EXPECT_EQ(CompareCalibrations(first, second), CALIBRATIONS_DIFFER_SAME_STAMP);

    // Linear first record: the higher-order terms take no part.
    first = GoldenRecord();
    second = GoldenRecord();
    first.Flags |= CALIBRATION_LINEAR;
    second.Flags |= CALIBRATION_LINEAR;
    // AccelQuadratic is one of the higher-order terms, so a value of 7 here goes unnoticed.
    second.AccelQuadratic[1][1] = 7;
    EXPECT_EQ(CompareCalibrations(first, second), CALIBRATIONS_SAME);

    // Neither has a gyro section: the gyro values take no part.
    first = GoldenRecord();
    second = GoldenRecord();
    first.NoGyroSection = 1;
    // 1 and 255 both mark a record without a gyro section, and the two markers are not compared
    // with each other.
    second.NoGyroSection = 255;
    second.GyroScale[0] = 99;
    EXPECT_EQ(CompareCalibrations(first, second), CALIBRATIONS_SAME);

    // Three-sensor form: GyroOffset3 and GyroCosines3 are compared.
    first = GoldenRecord();
    // Without CALIBRATION_SIX_GYROS the record takes the three-sensor form. second copies first,
    // so the one value changed after it is the only difference.
    first.Flags = CALIBRATION_R_AXES;
    second = first;
    second.GyroCosines3[2][2] = 0.5;
    EXPECT_EQ(CompareCalibrations(first, second), CALIBRATIONS_DIFFER_SAME_STAMP);
    // Resetting second from first before each change keeps the three checks independent.
    second = first;
    second.GyroOffset3[2] = 0.5;
    EXPECT_EQ(CompareCalibrations(first, second), CALIBRATIONS_DIFFER_SAME_STAMP);
    second = first;
    second.GyroCosines[2][2] = 0.5; // six-sensor cosines are not the three-sensor ones
    EXPECT_EQ(CompareCalibrations(first, second), CALIBRATIONS_SAME);
}
