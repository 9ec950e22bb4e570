/*
 * Runs a downhill-simplex (Nelder-Mead) minimisation in place on a Simplex whose ndim + 1 vertices
 * sit row by row in one flat vector beside their costs. The caller fills every row and cost first,
 * for example with EvaluateAll. Minimise reaches the simplex's storage through NelderMeadAccess
 * and wraps it in a Walker. Each pass ranks the vertices and tests the stopping rules, then
 * reflects the worst vertex through the opposite face and expands, contracts or shrinks. Walker
 * keeps psum, the column sums of all vertices, in step with every vertex it replaces, so a trial
 * point needs no fresh summing.
 */
#include "brantholm/core/fit/NelderMead.h"

#include "brantholm/core/data/RecordTable.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

Simplex::Simplex(int ndim)
    : Ndim(ndim)
{
    // The upper bound exists because Walker's psum and ptry are fixed arrays of
    // NELDER_MEAD_MAX_DIMENSIONS entries.
    if (ndim < 1 || ndim > NELDER_MEAD_MAX_DIMENSIONS)
        throw std::invalid_argument("Simplex: " + std::to_string(ndim) + " parameters (1.." +
                                    std::to_string(NELDER_MEAD_MAX_DIMENSIONS) + " allowed)");
    // For ndim 3 this holds 4 rows of 3, so 12 doubles, and Costs holds 4.
    Vertices.assign(static_cast<std::size_t>((ndim + 1) * ndim), 0.0);
    Costs.assign(static_cast<std::size_t>(ndim + 1), 0.0);
}

std::span<double> Simplex::Row(int i)
{
    // Costs.size() is ndim + 1, so this one check covers both the row index and the vertex range.
    CheckRecordIndex(i, Costs.size(), "Simplex rows");
    return std::span<double>(Vertices).subspan(static_cast<std::size_t>(i * Ndim), static_cast<std::size_t>(Ndim));
}

std::span<const double> Simplex::Row(int i) const
{
    CheckRecordIndex(i, Costs.size(), "Simplex rows");
    return std::span<const double>(Vertices).subspan(static_cast<std::size_t>(i * Ndim),
                                                     static_cast<std::size_t>(Ndim));
}

double &Simplex::Cost(int i)
{
    return CheckedRecord(Costs, i, "Simplex costs");
}

double Simplex::Cost(int i) const
{
    return CheckedRecord(Costs, i, "Simplex costs");
}

void Simplex::EvaluateAll(CostFunctionRef cost)
{
    // Evaluations made here are not counted in NelderMeadResult::Evaluations.
    for (int i = 0; i <= Ndim; ++i)
        Costs[static_cast<std::size_t>(i)] = cost(Row(i).data());
}

// Hands out raw pointers, so Walker changes the caller's Simplex directly and the result needs no
// copying back.
struct NelderMeadAccess {
    static double *Vertices(Simplex &s) { return s.Vertices.data(); }
    static double *Costs(Simplex &s) { return s.Costs.data(); }
};

namespace {

// Working state of one minimisation; fixed arrays, nothing allocated.
struct Walker {
    double *p;  // vertices, row by row
    double *y;  // costs
    int ndim;
    CostFunctionRef cost;
    int evaluations = 0;
    double expansion = 2.0, contraction = 0.5, shrink = 0.5;
    double psum[NELDER_MEAD_MAX_DIMENSIONS];
    double ptry[NELDER_MEAD_MAX_DIMENSIONS];

    double *row(int i) const { return p + static_cast<std::ptrdiff_t>(i) * ndim; }

    void columnSums()
    {
        for (int j = 0; j < ndim; ++j) {
            double sum = 0.0;
            for (int i = 0; i <= ndim; ++i)
                sum += row(i)[j];
            psum[j] = sum;
        }
    }

    // Extrapolates by `factor` through the face opposite the worst vertex;
    // replaces the worst vertex when the trial point is better.
    double tryPoint(int ihi, double factor)
    {
        // ptry = psum * fac1 - worst * fac2 works out to c (1 - factor) + worst * factor, where c
        // is the centroid of the other vertices. With factor -1 and ndim 2: fac1 = 1, fac2 = 2,
        // and ptry = psum - 2 worst = 2c - worst, the reflection.
        const double fac1 = (1.0 - factor) / ndim;
        const double fac2 = fac1 - factor;
        double *worst = row(ihi);
        for (int j = 0; j < ndim; ++j)
            ptry[j] = psum[j] * fac1 - worst[j] * fac2;
        const double ytry = cost(ptry);
        ++evaluations;
        // The trial point is kept only when it is strictly better. psum is then corrected by the
        // difference instead of being summed again.
        if (ytry < y[ihi]) {
            y[ihi] = ytry;
            for (int j = 0; j < ndim; ++j) {
                psum[j] += ptry[j] - worst[j];
                worst[j] = ptry[j];
            }
        }
        // The cost is returned even when the point was rejected, because Minimise chooses the next
        // step from it.
        return ytry;
    }

    void shrinkTowards(int ilo)
    {
        const double *best = row(ilo);
        for (int i = 0; i <= ndim; ++i) {
            if (i == ilo)
                continue;
            double *vertex = row(i);
            for (int j = 0; j < ndim; ++j)
                vertex[j] = shrink == 0.5 ? 0.5 * (vertex[j] + best[j]) // the classic halving, as rounded always
                                          : best[j] + shrink * (vertex[j] - best[j]);
            y[i] = cost(vertex);
        }
        // Every vertex except the best was evaluated, which makes ndim evaluations. psum must be
        // rebuilt because all those vertices moved.
        evaluations += ndim;
        columnSums();
    }
};

} // namespace

namespace {

bool SmallEnough(const Walker &w, int ilo, const NelderMeadOptions &options)
{
    const double *best = w.row(ilo);
    for (int i = 0; i <= w.ndim; ++i) {
        const double *vertex = w.row(i);
        for (int j = 0; j < w.ndim; ++j) {
            const double scale = options.SizeScale[static_cast<std::size_t>(j)];
            // The negated <= makes a NaN difference count as not small. Elements with scale 0 are
            // skipped.
            if (scale != 0 && !(std::fabs(vertex[j] - best[j]) <= options.SizeTolerance * scale))
                return false;
        }
    }
    return true;
}

NelderMeadResult Minimise(Simplex &simplex, double ftol, CostFunctionRef cost, uint16_t iterationCap, bool absolute,
                          const NelderMeadOptions &options)
{
    // Aggregate order is p, y, ndim, cost. The step factors keep their classic defaults unless
    // overridden below.
    Walker w{NelderMeadAccess::Vertices(simplex), NelderMeadAccess::Costs(simplex), simplex.Dimensions(), cost};
    const bool sized = !options.SizeScale.empty();
    if (options.DimensionSteps) {
        // For ndim 10 this gives expansion 1.2, contraction 0.7 and shrink 0.9.
        w.expansion = 1.0 + 2.0 / w.ndim;
        w.contraction = 0.75 - 0.5 / w.ndim;
        w.shrink = 1.0 - 1.0 / w.ndim;
    }
    double *y = w.y;
    const int ndim = w.ndim;
    w.columnSums();
    unsigned passes = 0;
    NelderMeadResult result;
    for (;;) {
        int ilo = 0;
        // ihi and inhi are seeded from rows 0 and 1. Because ilo uses <, ties pick the last of the
        // lowest rows.
        int ihi = y[0] > y[1] ? 0 : 1;
        int inhi = y[0] > y[1] ? 1 : 0;
        for (int i = 0; i <= ndim; ++i) {
            if (y[i] <= y[ilo])
                ilo = i;
            if (y[i] > y[ihi]) {
                inhi = ihi;
                ihi = i;
            } else if (y[i] > y[inhi] && i != ihi) {
                inhi = i;
            }
        }
        // The 1e-20 keeps the division finite when both costs are 0. For worst 1.0 and best 0.98:
        // 2 * 0.02 / 1.98 ≈ 0.0202.
        const double rtol = 2.0 * std::fabs(y[ihi] - y[ilo]) / (std::fabs(y[ihi]) + std::fabs(y[ilo]) + 1e-20);
        if (rtol < ftol || (absolute && ftol > y[ihi]) || (sized && SmallEnough(w, ilo, options))) {
            // Best vertex to row 0; the worst vertex moves with the swap when it was row 0.
            std::swap(y[0], y[ilo]);
            std::swap_ranges(w.row(0), w.row(0) + ndim, w.row(ilo));
            // If the worst vertex was row 0, the swap has just moved it to row ilo.
            const int worst = ihi == 0 ? ilo : ihi;
            result = {y[worst], y[0], 0, w.evaluations, true};
            return result;
        }
        // passes only advances under a cap. Cap 1 returns on the first pass before any reflection.
        if (iterationCap != 0 && ++passes >= iterationCap) {
            result = {y[ihi], y[ilo], ilo, w.evaluations, false};
            return result;
        }
        const double ytry = w.tryPoint(ihi, -1.0);
        // A reflection that beats the best vertex is pushed further with expansion. One that is
        // still no better than the second worst is contracted. If contraction cannot beat ysave,
        // the worst cost after the reflection, every vertex shrinks toward the best.
        if (ytry <= y[ilo]) {
            w.tryPoint(ihi, w.expansion);
        } else if (ytry >= y[inhi]) {
            const double ysave = y[ihi];
            if (w.tryPoint(ihi, w.contraction) >= ysave)
                w.shrinkTowards(ilo);
        }
    }
}

} // namespace

NelderMeadResult NelderMeadMinimise(Simplex &simplex, double ftol, CostFunctionRef cost, uint16_t iterationCap,
                                    bool absolute)
{
    // Default options mean no size rule and the classic step factors, so no validation is needed.
    return Minimise(simplex, ftol, cost, iterationCap, absolute, NelderMeadOptions{});
}

NelderMeadResult NelderMeadMinimise(Simplex &simplex, double ftol, CostFunctionRef cost, uint16_t iterationCap,
                                    bool absolute, const NelderMeadOptions &options)
{
    // Only this overload can receive a non-empty SizeScale, so the length check lives here.
    if (!options.SizeScale.empty() && options.SizeScale.size() != static_cast<std::size_t>(simplex.Dimensions()))
        throw std::invalid_argument("NelderMeadMinimise: one size scale per parameter expected");
    return Minimise(simplex, ftol, cost, iterationCap, absolute, options);
}
