/*
 * Supplies start-simplex offset tables, each flat with n + 1 rows of n columns. The regular tables
 * are computed by BuildRegularSimplex on first request and kept in function-local statics. R4 is a
 * literal table, and R9 is assembled from two coefficient lists. Every returned span points at
 * storage that lasts for the whole program.
 */
#include "brantholm/core/fit/Simplextables.h"

#include <array>
#include <cmath>

void BuildRegularSimplex(int n, std::span<double> out)
{
    // h[k] is the diagonal entry of row k, and g[k] is the entry of column k in every later row.
    // The fixed arrays require n ≤ 32.
    double h[32];
    double g[32];
    h[0] = 1;
    g[0] = -1.0 / n;
    for (int k = 1; k < n; ++k) {
        double sum = 0;
        for (int i = 0; i < k; ++i)
            sum += g[i] * g[i];
        // h[k] makes row k unit length, and g[k] = -h[k] / (n - k) makes its scalar products -1/n.
        // For n = 2: h0 = 1, g0 = -0.5, h1 = √0.75 ≈ 0.866, g1 = -0.866, giving rows (1, 0),
        // (-0.5, 0.866) and (-0.5, -0.866).
        h[k] = std::sqrt(1 - sum);
        g[k] = -h[k] / (n - k);
    }
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c < n; ++c) {
            double v = 0;
            if (c < r)
                v = g[c];
            else if (c == r && r < n)
                v = h[r];
            // Row n takes g in every column because its diagonal test fails on r < n.
            out[static_cast<std::size_t>(r * n + c)] = v;
        }
}

namespace {

template <int N>
std::array<double, (N + 1) * N> Regular()
{
    // Sized (N + 1) * N, exactly the entries that BuildRegularSimplex writes for N.
    std::array<double, (N + 1) * N> table{};
    BuildRegularSimplex(N, table);
    return table;
}

std::array<double, 18 * 17> BuildR9()
{
    static constexpr double D[16] = {0.998271384, 0.996313325, 0.994108017, 0.991558906, 0.988631815, 0.985185484,
                                     0.981120478, 0.976185206, 0.970151892, 0.962535199, 0.952667955, 0.939325746,
                                     0.92035742,  0.891118145, 0.840160111, 0.727608693};
    static constexpr double C[16] = {-0.062396624, -0.06642547,  -0.071006565, -0.076270613,
                                     -0.082382047, -0.089557876, -0.098107898, -0.108471475,
                                     -0.121269432, -0.137504573, -0.158772204, -0.187864046,
                                     -0.230088576, -0.297039522, -0.420082684, -0.727608693};
    std::array<double, 18 * 17> table{};
    // Row 0 stays zero. Row k (1..16) holds C[0..k-2] followed by D[k-1], so row 1 is (D[0], 0,
    // ...) and row 2 is (C[0], D[1], 0, ...). Column 16 is never written, so it stays zero.
    for (int k = 1; k <= 16; ++k) {
        for (int c = 0; c < k - 1; ++c)
            table[static_cast<std::size_t>(k * 17 + c)] = C[c];
        table[static_cast<std::size_t>(k * 17 + k - 1)] = D[k - 1];
    }
    // The last row, 17, holds all of C in columns 0..15.
    for (int c = 0; c < 16; ++c)
        table[static_cast<std::size_t>(17 * 17 + c)] = C[c];
    return table;
}

// Row 0 is 1 in column 3 and 0 elsewhere, and every other row has -0.1 in column 3.
constexpr double R4[11 * 10] = {
    0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
    0, -0.381594749, -0.130484306, -0.1, -0.284103598, 0.206771724, -0.413029466, -0.694049412, -0.099515997, 0.204179401,
    -0.387861022, 0.055038024, -0.031961985, -0.1, 0.393872618, 0.563739721, 0.106268274, -0.090483757, 0.477728107, -0.338926595,
    0.208070467, -0.21738421, -0.096027375, -0.1, -0.053063688, -0.326334341, 0.737168415, -0.311352761, -0.094229863, -0.362881844,
    -0.10214793, -0.294477194, -0.681764023, -0.1, -0.076999826, -0.094152233, 0.067201857, 0.492289569, 0.185672579, 0.363200354,
    0.164185036, -0.242469471, 0.707497456, -0.1, -0.106601081, -0.126038255, 0.060849691, 0.161826338, 0.476911422, 0.345131181,
    0.345507115, 0.13809201, 0.122397829, -0.1, -0.098336068, 0.638937463, 0.201587351, 0.284131798, -0.52972033, 0.12919678,
    -0.455136279, 0.250606271, 0.125475195, -0.1, -0.668464617, -0.151250414, -0.158300087, 0.217824272, -0.092201522, -0.391886572,
    0.551097926, -0.031992912, -0.072863428, -0.1, 0.277354874, -0.196139111, -0.541802109, 0.193557957, 0.033934691, -0.482076058,
    -0.46701182, -0.092604562, 0.215490049, -0.1, 0.553794208, -0.311315907, -0.082227139, 0.026111697, -0.523188655, 0.179203333,
    0.143291745, 0.816770138, -0.157753578, -0.1, 0.062569676, -0.204208674, 0.022294192, -0.27984851, 0.164607256, 0.35488661,
};

} // namespace

std::span<const double> SimplexTableR4()
{
    return R4;
}

std::span<const double> SimplexTableR7()
{
    // A function-local static is built once, and the language makes its initialisation
    // thread-safe, so later calls return the same storage.
    static const auto table = Regular<15>();
    return table;
}

std::span<const double> SimplexTableR7Linear()
{
    static const auto table = Regular<9>();
    return table;
}

std::span<const double> SimplexTableR9()
{
    static const auto table = BuildR9();
    return table;
}

std::span<const double> SimplexTableR9Linear()
{
    static const auto table = Regular<10>();
    return table;
}
