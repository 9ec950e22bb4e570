#pragma once
// Small linear solvers for 3 x 3 systems: LU decomposition with implicit
// pivoting (Crout) and its back substitution, and an in-place inverse.
#include <cstdint>
#include <span>

// Decomposes a in place (rows permuted, L below the diagonal with unit
// diagonal, U on and above), writes the row permutation to index and the
// determinant sign of the permutation to d. Returns false, leaving a
// untouched, when a row is all zeros. A zero pivot met later (a singular
// matrix without a zero row) is replaced by 1e-20, as the decomposition
// always did.
bool LuDecompose(double (&a)[3][3], int32_t (&index)[3], double &d);

// Solves A x = b for the matrix that LuDecompose turned into (a, index);
// b becomes x.
void LuBackSubstitute(const double (&a)[3][3], const int32_t (&index)[3], std::span<double, 3> b);

// Replaces a by its inverse (Gauss-Jordan with full pivoting). Returns false,
// leaving a untouched, when a is singular.
bool InvertMatrix3(double (&a)[3][3]);
