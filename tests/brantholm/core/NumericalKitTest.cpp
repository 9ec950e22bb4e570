/*
 * Checks the numeric helpers of NumericalKit against known values: 24-bit little-endian decoding
 * with its bounds, angle wrapping into [0, period), vector normalising and the frame change, and
 * quaternion construction, rotation, product and axis–angle recovery. Most tests run table cases
 * or built quaternions and compare within a tolerance; exact equality is asked where the result
 * must be exact, as for zero angles, identity products and the two axis–angle constructions.
 * Quaternions are laid out w first, then x, y, z, as the identity {1, 0, 0, 0} and the product i j
 * = k show.
 */
#include "brantholm/core/data/NumericalKit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double TwoPi = 2 * std::numbers::pi;

// Compares component by component so a failure names the component; a tolerance of 0 asks for
// exact equality.
void ExpectNear(const Vector3 &actual, const Vector3 &expected, double tolerance = 1e-12)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

} // namespace

TEST(Decode24, SignEdgesAndOffsets)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t expected;
    };
    // The expected values put the lowest byte first and make bit 23 the sign: {0x34, 0x12, 0x00}
    // is 0x1234, and {0x00, 0x00, 0x80} is the most negative value.
    const Case cases[] = {
        {{0xFF, 0xFF, 0x7F}, 8388607}, {{0x00, 0x00, 0x80}, -8388608}, {{0xFF, 0xFF, 0xFF}, -1},
        {{0x00, 0x00, 0x00}, 0},       {{0x01, 0x00, 0x00}, 1},        {{0x34, 0x12, 0x00}, 0x1234},
        {{0x00, 0x00, 0x01}, 65536},   {{0xFE, 0xFF, 0xFF}, -2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Decode24(c.bytes, 0), c.expected);

    const std::vector<uint8_t> three = {1, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0x80};
    // The second argument is a sample index read at byte 3 × index: index 1 reads bytes 3 to 5,
    // all 0xFF, giving -1, and index 3 would need bytes 9 to 11 of a 9-byte buffer, so it must
    // throw.
    EXPECT_EQ(Decode24(three, 0), 1);
    EXPECT_EQ(Decode24(three, 1), -1);
    EXPECT_EQ(Decode24(three, 2), -8388608);
    EXPECT_THROW(Decode24(three, 3), std::out_of_range);
    EXPECT_THROW(Decode24(three, -1), std::out_of_range);
    // A sample index whose offset passes 16 bits reads the right bytes, or fails.
    std::vector<uint8_t> large(3 * 22000, 0);
    // Sample 21900 starts at byte 65700, above 65535, so an offset held in 16 bits would read
    // other bytes; sample 22000 starts at byte 66000, the buffer's end.
    large[3 * 21900 + 2] = 0x80;
    EXPECT_EQ(Decode24(large, 21900), -8388608);
    EXPECT_THROW(Decode24(large, 22000), std::out_of_range);
}

TEST(WrapAngle, TableOfAngles)
{
    struct Case {
        double x, period, expected;
    };
    const Case cases[] = {
        {-0.5, TwoPi, TwoPi - 0.5},
        {7.0, TwoPi, 7.0 - TwoPi},
        {0.0, TwoPi, 0.0},
        {1.0, TwoPi, 1.0},
        {TwoPi, TwoPi, 0.0},
        {-TwoPi, TwoPi, 0.0},
        {3 * TwoPi + 0.25, TwoPi, 0.25},
        {-25 * TwoPi - 0.25, TwoPi, TwoPi - 0.25}, // far below -10 periods
        {-1e-18, TwoPi, 0.0},                      // would round up to the period
        {-90.0, 360.0, 270.0},
        {400.0, 400.0, 0.0},
        {725.0, 360.0, 5.0},
    };
    // Every result must lie in [0, period), so -1e-18, whose sum with 2π rounds to exactly 2π, has
    // to come back as 0 and not as the period.
    for (const Case &c : cases) {
        const double r = WrapAngle(c.x, c.period);
        EXPECT_NEAR(r, c.expected, 1e-12) << "x " << c.x;
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, c.period);
    }
}

TEST(Vectors, NormalizeAndWorldFrame)
{
    Vector3 v = {3.0, 0.0, 4.0};
    // NormalizeVector returns the length before scaling; a zero vector returns 0 and is left as
    // zeros.
    EXPECT_EQ(NormalizeVector(v), 5.0);
    ExpectNear(v, {0.6, 0.0, 0.8});
    Vector3 zero = {0.0, 0.0, 0.0};
    EXPECT_EQ(NormalizeVector(zero), 0.0);
    ExpectNear(zero, {0.0, 0.0, 0.0});

    // Tool axes: x -> north, y -> west, z -> up (a 90 degree turn about z).
    const double m[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    // Each expectation is the sum of m's rows weighted by the vector's components, then
    // normalised: (1, 1, 0) gives row 0 plus row 1, (-1, 1, 0), scaled to length 1.
    ExpectNear(ToWorldFrame(m, Vector3{1, 0, 0}), {0, 1, 0});
    ExpectNear(ToWorldFrame(m, Vector3{0, 2, 0}), {-1, 0, 0}); // normalised
    ExpectNear(ToWorldFrame(m, Vector3{1, 1, 0}), {-std::sqrt(0.5), std::sqrt(0.5), 0});
}

TEST(Quaternions, RotateQuarterTurnAboutZ)
{
    const Quaternion q = QuatFromAxisAngle(Vector3{0, 0, 1}, Pi / 2);
    // With the flag true the quarter turn about z takes y to -x, the right-hand sense; with false
    // it turns the other way, which a later test uses to undo a rotation.
    ExpectNear(QuatRotate(q, Vector3{0, 1, 0}, false), {1, 0, 0});
    ExpectNear(QuatRotate(q, Vector3{0, 1, 0}, true), {-1, 0, 0});
    ExpectNear(QuatRotate(q, Vector3{0, 0, 1}, true), {0, 0, 1});
}

TEST(Quaternions, AxisAngleRoundTrips)
{
    struct Case {
        Vector3 axis;
        double angle;
        double axisTolerance; // the arc cosine loses digits for very small angles
    };
    const double r = 1 / std::sqrt(3.0);
    const Case cases[] = {{{1, 0, 0}, 0.3, 1e-12},  {{0, 1, 0}, 2.5, 1e-12}, {{r, -r, r}, 1e-6, 1e-4},
                          {{0, 0, 1}, Pi, 1e-12},    {{r, r, -r}, 6.0, 1e-12}};
    for (const Case &c : cases) {
        const Quaternion q = QuatFromAxisAngle(c.axis, c.angle);
        Vector3 axis;
        EXPECT_NEAR(QuatToAxisAngle(q, axis), c.angle, 1e-10);
        ExpectNear(axis, c.axis, c.axisTolerance);

        Vector3 rotationVector = {c.axis[0] * c.angle, c.axis[1] * c.angle, c.axis[2] * c.angle};
        Quaternion fromVector;
        // The returned angle is the rotation vector's length, and the quaternion must match the
        // axis–angle one to within 1e-15.
        EXPECT_NEAR(QuatFromRotationVector(rotationVector, fromVector), c.angle, 1e-15);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(fromVector[i], q[i], 1e-15);
    }
}

TEST(Quaternions, NoRotationAndRoundingAboveOne)
{
    Vector3 axis = {9, 9, 9};
    // With no rotation the axis has no direction; the angle must be exactly 0 and the axis exactly
    // z, overwriting the 9s.
    EXPECT_EQ(QuatToAxisAngle({1, 0, 0, 0}, axis), 0.0);
    ExpectNear(axis, {0, 0, 1}, 0);

    // w a hair above 1 (products of unit quaternions do this): no NaN.
    axis = {9, 9, 9};
    // The arc cosine of anything above 1 is NaN, so w just over 1 must still give angle 0 and the
    // z axis.
    const double angle = QuatToAxisAngle({1.0 + 4e-16, 0, 0, 0}, axis);
    EXPECT_EQ(angle, 0.0);
    ExpectNear(axis, {0, 0, 1}, 0);
    axis = {9, 9, 9};
    EXPECT_FALSE(std::isnan(QuatToAxisAngle({-1.0 - 4e-16, 0, 1e-9, 0}, axis)));
    EXPECT_FALSE(std::isnan(axis[1]));

    Quaternion q = {5, 5, 5, 5};
    // A zero rotation vector must give the identity quaternion exactly, replacing every 5.
    EXPECT_EQ(QuatFromRotationVector(Vector3{0, 0, 0}, q), 0.0);
    EXPECT_EQ(q, (Quaternion{1, 0, 0, 0}));
}

TEST(Quaternions, ProductComposesRotations)
{
    const Quaternion a = QuatFromAxisAngle(Vector3{0, 0, 1}, 0.4);
    const Quaternion b = QuatFromAxisAngle(Vector3{1, 0, 0}, -1.1);
    const Quaternion ab = QuatMultiply(a, b);
    const Vector3 v = {0.3, -0.7, 0.2};
    // Rotating by a b is rotating by b, then by a.
    ExpectNear(QuatRotate(ab, v, true), QuatRotate(a, QuatRotate(b, v, true), true));
    // The conjugate undoes the rotation.
    ExpectNear(QuatRotate(ab, QuatRotate(ab, v, true), false), v);
    // Identity and inverse.
    EXPECT_EQ(QuatMultiply({1, 0, 0, 0}, b), b);
    // The product with the conjugate of a unit quaternion is the identity, to rounding.
    const Quaternion inverse = QuatMultiply(a, {a[0], -a[1], -a[2], -a[3]});
    EXPECT_NEAR(inverse[0], 1.0, 1e-15);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(inverse[i], 0.0, 1e-15);
    // Same axis: angles add.
    const Quaternion twice = QuatMultiply(a, a);
    Vector3 axis;
    EXPECT_NEAR(QuatToAxisAngle(twice, axis), 0.8, 1e-12);
    // Hamilton product order: i j = k.
    EXPECT_EQ(QuatMultiply({0, 1, 0, 0}, {0, 0, 1, 0}), (Quaternion{0, 0, 0, 1}));
    // Swapping the factors flips the sign of k, so the argument order of QuatMultiply matters.
    EXPECT_EQ(QuatMultiply({0, 0, 1, 0}, {0, 1, 0, 0}), (Quaternion{0, 0, 0, -1}));
}

TEST(Quaternions, C4VariantIsTheSameRotation)
{
    const Vector3 axis = {0, 0.6, 0.8};
    // Exact equality: both constructions must give the same bits for the same axis and angle.
    EXPECT_EQ(QuatFromAxisAngleC4(axis, 0.7), QuatFromAxisAngle(axis, 0.7));
}
