#include "brantholm/core/fit/LinearSolve3.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using Matrix = double[3][3];

void Copy(const Matrix &from, Matrix &to)
{
    std::memcpy(to, from, sizeof(Matrix));
}

} // namespace

TEST(LinearSolve3, LuSolvesAKnownSystem)
{
    // 2x + y - z = 8; -3x - y + 2z = -11; -2x + y + 2z = -3  ->  (2, 3, -1)
    const Matrix a = {{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}};
    Matrix lu;
    Copy(a, lu);
    int32_t index[3];
    double d = 0;
    ASSERT_TRUE(LuDecompose(lu, index, d));
    std::array<double, 3> b = {8, -11, -3};
    LuBackSubstitute(lu, index, b);
    EXPECT_NEAR(b[0], 2.0, 1e-12);
    EXPECT_NEAR(b[1], 3.0, 1e-12);
    EXPECT_NEAR(b[2], -1.0, 1e-12);
    // The determinant is d times the product of the diagonal: here -1.
    EXPECT_NEAR(d * lu[0][0] * lu[1][1] * lu[2][2], -1.0, 1e-12);

    // The same decomposition serves another right-hand side, one with leading zeros.
    std::array<double, 3> e = {0, 0, 1};
    LuBackSubstitute(lu, index, e);
    // Check A e = (0, 0, 1).
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i][0] * e[0] + a[i][1] * e[1] + a[i][2] * e[2], i == 2 ? 1.0 : 0.0, 1e-12);
}

TEST(LinearSolve3, LuRefusesAZeroRowAndSurvivesARankDeficientMatrix)
{
    Matrix zeroRow = {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}};
    const Matrix before = {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}};
    int32_t index[3];
    double d = 0;
    EXPECT_FALSE(LuDecompose(zeroRow, index, d));
    EXPECT_EQ(std::memcmp(zeroRow, before, sizeof(Matrix)), 0);

    // Singular without a zero row: the zero pivot becomes 1e-20, nothing faults.
    Matrix singular = {{1, 2, 4}, {2, 4, 8}, {1, 3, 5}};
    EXPECT_TRUE(LuDecompose(singular, index, d));
    EXPECT_EQ(singular[2][2], 1e-20);
}

TEST(LinearSolve3, InverseOfAKnownMatrix)
{
    const Matrix a = {{4, 7, 2}, {3, 6, 1}, {2, 5, 3}};
    Matrix inverse;
    Copy(a, inverse);
    ASSERT_TRUE(InvertMatrix3(inverse));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += a[i][k] * inverse[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
        }
    // det = 9: element (0,0) of the inverse is (6*3 - 1*5) / 9.
    EXPECT_NEAR(inverse[0][0], 13.0 / 9.0, 1e-14);

    // A rotation matrix inverts to its transpose (pivots away from the diagonal).
    Matrix rotation = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    ASSERT_TRUE(InvertMatrix3(rotation));
    const Matrix transpose = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(rotation[i][j], transpose[i][j], 1e-15);
}

TEST(LinearSolve3, InverseRefusesASingularMatrix)
{
    Matrix singular = {{1, 2, 4}, {2, 4, 8}, {1, 3, 5}};
    const Matrix before = {{1, 2, 4}, {2, 4, 8}, {1, 3, 5}};
    EXPECT_FALSE(InvertMatrix3(singular));
    EXPECT_EQ(std::memcmp(singular, before, sizeof(Matrix)), 0);
    Matrix zero = {};
    EXPECT_FALSE(InvertMatrix3(zero));
}
