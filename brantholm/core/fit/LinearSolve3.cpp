/*
 * Solves and inverts 3×3 double matrices. LuDecompose factors a matrix in place into a unit lower
 * and an upper triangle with scaled partial pivoting, recording the row swaps in index.
 * LuBackSubstitute then solves one right-hand side per call from that unchanged factor and index.
 * InvertMatrix3 works on its own, by Gauss-Jordan elimination with full pivoting.
 */
#include "brantholm/core/fit/LinearSolve3.h"

#include <algorithm>
#include <cmath>
#include <utility>

bool LuDecompose(double (&a)[3][3], int32_t (&index)[3], double &d)
{
    constexpr int n = 3;
    // Each row's 1/largest magnitude, so a pivot is judged by its size relative to its own row.
    double scale[n];
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            big = std::max(big, std::fabs(a[i][j]));
        // Returns before any write, leaving a and d untouched.
        if (big == 0.0)
            return false;
        scale[i] = 1.0 / big;
    }
    // Ends as +1 or -1 by the parity of the swaps, so the determinant is d times the product of
    // the diagonal.
    d = 1.0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int pivot = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double weight = scale[i] * std::fabs(sum);
            if (weight >= big) { // on equal weights the later row wins
                big = weight;
                pivot = i;
            }
        }
        if (pivot != j) {
            std::swap(a[pivot], a[j]);
            d = -d;
            scale[pivot] = scale[j];
        }
        index[j] = pivot;
        // A zero pivot becomes 1e-20, so a singular matrix still factors and only fails to solve
        // accurately.
        if (a[j][j] == 0.0)
            a[j][j] = 1e-20;
        if (j != n - 1) {
            // Turns the entries below the diagonal into L's multipliers; L's unit diagonal is not
            // stored.
            const double inverse = 1.0 / a[j][j];
            for (int i = j + 1; i < n; ++i)
                a[i][j] *= inverse;
        }
    }
    return true;
}

void LuBackSubstitute(const double (&a)[3][3], const int32_t (&index)[3], std::span<double, 3> b)
{
    constexpr int n = 3;
    // Sums stay zero until the first non-zero permuted entry, so later rows subtract only from
    // that index on.
    int first = -1; // first non-zero element of the permuted b
    for (int i = 0; i < n; ++i) {
        const int32_t ip = index[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (first >= 0) {
            for (int j = first; j < i; ++j)
                sum -= a[i][j] * b[j];
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }
    // Back substitution through U leaves the solution in b.
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j)
            sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

bool InvertMatrix3(double (&a)[3][3])
{
    constexpr int n = 3;
    // A copy, so a keeps its values when the inversion fails.
    double m[n][n];
    std::copy(&a[0][0], &a[0][0] + n * n, &m[0][0]);
    int used[n] = {0, 0, 0};
    int rowOf[n];
    int columnOf[n];
    for (int step = 0; step < n; ++step) {
        double big = 0.0;
        int row = 0;
        int column = 0;
        for (int j = 0; j < n; ++j) {
            if (used[j])
                continue;
            for (int k = 0; k < n; ++k) {
                if (!used[k] && std::fabs(m[j][k]) >= big) { // on equal values the later element wins
                    big = std::fabs(m[j][k]);
                    row = j;
                    column = k;
                }
            }
        }
        used[column] = 1;
        if (row != column)
            std::swap(m[row], m[column]);
        rowOf[step] = row;
        columnOf[step] = column;
        // Every remaining candidate was zero, so the matrix is singular.
        if (m[column][column] == 0.0)
            return false;
        const double inverse = 1.0 / m[column][column];
        // Set to 1 before scaling, so this slot ends up holding the pivot's inverse.
        m[column][column] = 1.0;
        for (double &value : m[column])
            value *= inverse;
        for (int r = 0; r < n; ++r) {
            if (r == column)
                continue;
            const double t = m[r][column];
            m[r][column] = 0.0;
            for (int k = 0; k < n; ++k)
                m[r][k] -= m[column][k] * t;
        }
    }
    // The row swaps are undone as column swaps, in reverse order.
    for (int step = n - 1; step >= 0; --step)
        if (rowOf[step] != columnOf[step])
            for (auto &r : m)
                std::swap(r[rowOf[step]], r[columnOf[step]]);
    std::copy(&m[0][0], &m[0][0] + n * n, &a[0][0]);
    return true;
}
