#pragma once
// Start-simplex tables of the block fits: offsets of the start vertices from
// the base vertex, n + 1 rows of n columns, row by row.
#include <span>

std::span<const double> SimplexTableR4();        // 11 x 10, row 0 the unit vector of the angle
std::span<const double> SimplexTableR7();        // 16 x 15, regular
std::span<const double> SimplexTableR7Linear();  // 10 x 9, regular
std::span<const double> SimplexTableR9();        // 18 x 17, row 0 zero, column 16 zero
std::span<const double> SimplexTableR9Linear();  // 11 x 10, regular

// The regular simplex of n + 1 unit rows in n dimensions with pairwise
// scalar products -1/n: row k (k < n) is (g_0 .. g_(k-1), h_k, 0 ..), row n
// is (g_0 .. g_(n-1)).
void BuildRegularSimplex(int n, std::span<double> out);
