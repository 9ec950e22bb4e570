#pragma once
// Downhill-simplex minimiser of the alignment fits, with an absolute stopping
// rule and an iteration cap. The simplex lives in one contiguous block that
// the caller allocates once per fit; nothing is allocated while it runs.
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

inline constexpr int NELDER_MEAD_MAX_DIMENSIONS = 30;

// A cost function: reads the parameter vector, returns its cost. Binds a plain
// function or any callable object without copying or allocating; the object
// must outlive the minimisation.
class CostFunctionRef {
public:
    using Function = double (*)(const double *);

    CostFunctionRef(Function function)
        : Call(&CallFunction)
    {
        Target.function = function;
    }
    template <class F>
        requires(std::is_class_v<std::remove_cvref_t<F>> &&
                 !std::is_same_v<std::remove_cvref_t<F>, CostFunctionRef> &&
                 std::is_invocable_r_v<double, F &, const double *>)
    CostFunctionRef(F &&callable)
        : Call(&CallObject<std::remove_reference_t<F>>)
    {
        Target.object = static_cast<const void *>(&callable);
    }
    double operator()(const double *p) const { return Call(Target, p); }

private:
    union Bound {
        Function function;
        const void *object;
    };
    static double CallFunction(Bound f, const double *p) { return f.function(p); }
    template <class F>
    static double CallObject(Bound f, const double *p)
    {
        return (*const_cast<F *>(static_cast<const F *>(f.object)))(p);
    }
    Bound Target;
    double (*Call)(Bound, const double *);
};

// ndim + 1 vertices of ndim parameters each, row by row, and their costs.
class Simplex {
public:
    // std::invalid_argument when ndim is outside 1..NELDER_MEAD_MAX_DIMENSIONS;
    // std::bad_alloc when memory runs out.
    explicit Simplex(int ndim);

    int Dimensions() const { return Ndim; }
    // Vertex i (0..ndim) and its cost; std::out_of_range outside.
    std::span<double> Row(int i);
    std::span<const double> Row(int i) const;
    double &Cost(int i);
    double Cost(int i) const;

    // Sets every cost to cost(row).
    void EvaluateAll(CostFunctionRef cost);

private:
    friend struct NelderMeadAccess;
    int Ndim;
    std::vector<double> Vertices; // (ndim + 1) x ndim
    std::vector<double> Costs;    // ndim + 1
};

struct NelderMeadResult {
    double WorstCost = 0.0; // cost of the highest vertex of the last pass: the fits' pass result
    double BestCost = 0.0;  // cost of the lowest vertex
    int BestIndex = 0;      // row of the lowest vertex (0 after a converged stop)
    int Evaluations = 0;    // cost evaluations made
    bool Converged = false; // stopped by the tolerance test (best vertex moved to row 0)
};

// Minimises in place. The caller fills every row and its cost first. Stops when
// the relative spread 2 |worst - best| / (|worst| + |best| + 1e-20) falls below
// ftol, or, with `absolute`, when the worst cost is below ftol; the best vertex
// is then swapped into row 0. With a non-zero iterationCap it stops without
// that swap once the pass counter reaches the cap (cap N allows N - 1
// reflection steps).
NelderMeadResult NelderMeadMinimise(Simplex &simplex, double ftol, CostFunctionRef cost, uint16_t iterationCap,
                                    bool absolute);

// What else a minimisation may be asked for.
struct NelderMeadOptions {
    // A second stopping rule: the simplex is small enough once, in every
    // element e, each vertex lies within SizeTolerance * SizeScale[e] of the
    // best one (an element of scale 0 is not looked at). Empty: no such rule.
    std::span<const double> SizeScale;
    double SizeTolerance = 0.0;
    // Steps that follow the number of parameters n: expansion by 1 + 2/n,
    // contraction by 3/4 - 1/(2n), shrink by 1 - 1/n instead of 2, 1/2 and
    // 1/2. In ten or more dimensions they keep the simplex from collapsing
    // long before the minimum, at many fewer evaluations; along a direction
    // the cost does not see at all only shrinks close the simplex, and there
    // the classic steps are quicker.
    bool DimensionSteps = false;
};

// As above, and also stops (converged, the best vertex in row 0) once the
// simplex is as small as `options` asks, with the steps it asks for.
// std::invalid_argument when SizeScale is neither empty nor one per parameter.
NelderMeadResult NelderMeadMinimise(Simplex &simplex, double ftol, CostFunctionRef cost, uint16_t iterationCap,
                                    bool absolute, const NelderMeadOptions &options);
