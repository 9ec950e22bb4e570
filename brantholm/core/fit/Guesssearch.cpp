#include "brantholm/core/fit/Guesssearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// How axes are ruled out.
//
// The spread of an axis is computed from the projections pr_k as the plain
// search computes them; the bounds start from those same projections, so
// only the arithmetic after them differs. With g_k = f_k / s_k the summed
// deviations (R4: squared; R7 to R9: weighted, pr^2 (f / (pr s) - m)^2 =
// (g - m pr)^2) are at least the squared distance of g from the line of the
// projections, over the longest cosine squared for R4. That distance changes
// little from one axis to its neighbours, so a run of neighbouring axes is
// ruled out at once when the distance at its middle axis, less what the
// run's radius can take off it, keeps the spread above the best so far; the
// radius found clear serves the following runs too.
//
// The axes of a run not ruled out at once get a bound each, without a
// division:
// - R7 to R9: sum_S g^2 - 2 m sum_S pr g + m^2 sum_S pr^2 with
//   m = sum_U pr g / sum_U pr^2 (U the channels used, S those of the spread);
// - R4: with a_k = g_k times the other two projections and D the product of
//   all three, the angles are a_k / D and the summed squared deviations from
//   their mean are sum over the pairs of (a_i - a_j)^2 / (3 D^2).
// An axis whose bound does not rule it out gets its spread computed.
//
// Rounding: every bound is lowered by 2^-40 times the sum of the magnitudes
// of its terms (with m bounded by sum_U |pr g| / sum_U pr^2; for R4's runs by
// the size of the mean angle, see R4Search), far more than the rounding of the
// bound and of the spread's own computation (a few hundred units of the last
// place of those magnitudes), and by a tiny floor for underflow; the run
// bounds, of few operations, by 2^-30 of each value. An axis is skipped when
// its bound exceeds the best spread so far (or equals it behind the best axis
// in grid order), with a relative margin again for the comparison. The bounds
// hold for moderate values only: residuals zero or between 2^-100 and 2^100
// in size, scales between 2^-100 and 2^100, direction cosines at most 2^10
// and used projections at least 2^-100. An axis outside gets its spread
// computed; an interval outside gets the plain search.

namespace {

constexpr std::size_t kRunSlots = GUESS_RUN_LENGTH + 1; // a run's axes, two at a time
// Every kSeedStride-th axis is evaluated first, so that the best spread so
// far is small from the start of the bounded walk.
constexpr std::size_t kSeedStride = 499;
constexpr double kSlack = 0x1p-40;
constexpr double kLooseSlack = 0x1p-30;
constexpr double kFloor = 0x1p-900;
constexpr double kSmall = 0x1p-100;
constexpr double kLarge = 0x1p100;
constexpr double kCosineLimit = 0x1p10;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool Moderate(double v)
{
    const double size = std::fabs(v);
    return size >= kSmall && size <= kLarge;
}

bool ModerateChannel(const TGuessChannels &channels, int k)
{
    const double(&c)[3] = channels.Cosines[k];
    return (channels.Residual[k] == 0 || Moderate(channels.Residual[k])) && Moderate(channels.Scale[k]) &&
           std::fabs(c[0]) <= kCosineLimit && std::fabs(c[1]) <= kCosineLimit && std::fabs(c[2]) <= kCosineLimit;
}

double Projection(double x, double y, double z, const double (&c)[3])
{
    return x * c[0] + y * c[1] + z * c[2];
}

// The bounds take two axes at a time in the vector registers every x86-64
// has; each lane's arithmetic is that of plain doubles.
using V2 = double __attribute__((vector_size(16)));
using Mask2 = long long __attribute__((vector_size(16))); // lanes all ones where true

V2 Load(const double *p)
{
    V2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store(double *p, V2 v)
{
    std::memcpy(p, &v, sizeof v);
}

V2 Abs(V2 v)
{
    const Mask2 noSign = {std::numeric_limits<long long>::max(), std::numeric_limits<long long>::max()};
    return reinterpret_cast<V2>(reinterpret_cast<Mask2>(v) & noSign);
}

// Lanes of v where the mask is true, 0 elsewhere.
V2 Where(Mask2 mask, V2 v)
{
    return reinterpret_cast<V2>(reinterpret_cast<Mask2>(v) & mask);
}

// Axes i and i + 1.
struct Axes2 {
    V2 X, Y, Z;
};

Axes2 AxesAt(const TGuessGrid &grid, std::size_t i)
{
    return {Load(grid.X.data() + i), Load(grid.Y.data() + i), Load(grid.Z.data() + i)};
}

V2 Projection(const Axes2 &u, const double (&c)[3])
{
    return u.X * c[0] + u.Y * c[1] + u.Z * c[2];
}

// A bound of how far a run's axes are from its middle one, with the rounding
// of the projections.
double Reach(const TGuessRun &run)
{
    return run.Radius * (1 + kSlack) + kSlack;
}

// The squared distance of axes i and j.
double Distance2(const TGuessGrid &grid, std::size_t i, std::size_t j)
{
    const double dx = grid.X[i] - grid.X[j];
    const double dy = grid.Y[i] - grid.Y[j];
    const double dz = grid.Z[i] - grid.Z[j];
    return dx * dx + dy * dy + dz * dz;
}

double Norm(const double (&c)[3])
{
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// An upper bound of the largest singular value of the matrix of the cosines
// of the channels in `use`: the root of the largest absolute row sum of its
// normal matrix.
double NormBound(const TGuessChannels &channels, const bool *use)
{
    double normal[3][3] = {};
    for (int k = 0; k < channels.Count; ++k)
        if (use[k])
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    normal[i][j] += channels.Cosines[k][i] * channels.Cosines[k][j];
    double largest = 0;
    for (const auto &row : normal)
        largest = std::max(largest, std::fabs(row[0]) + std::fabs(row[1]) + std::fabs(row[2]));
    return std::sqrt(largest) * (1 + kSlack);
}

// The distance of g from the line of projections p' is a lower bound of
// the spread (see the searches). For the p' within `reach` of p (n channels)
//   min over mu of |g - mu p'|  >=  min over mu of |g - mu p|  -  |g| reach / (|p| - reach),
// the second term bounding |mu| reach at the best mu of p'. The largest reach
// for which that bound still exceeds `target` (which carries its own
// rounding margin); 0 when there is none.
double ClearReach(int n, const double *g, const double *p, double target)
{
    double gg = 0, gp = 0, pp = 0;
    for (int k = 0; k < n; ++k) {
        gg += g[k] * g[k];
        gp += g[k] * p[k];
        pp += p[k] * p[k];
    }
    const double squared = gg - gp * gp / pp - kSlack * gg;
    if (!(pp > 0) || !(squared > 0))
        return 0;
    const double distance = std::sqrt(squared) * (1 - kLooseSlack);
    const double excess = distance - target;
    if (!(excess > 0))
        return 0;
    // bound > target  <=>  reach < excess |p| / (|g| + excess), and excess <= distance
    return excess * std::sqrt(pp) / (std::sqrt(gg) * (1 + kLooseSlack) + distance) * (1 - 4 * kLooseSlack);
}

// ---- R4 ------------------------------------------------------------------------------------

class R4Search {
public:
    explicit R4Search(const TGuessChannels &channels) : Ch(channels)
    {
        double gg = 0;
        double squares = 0;
        for (int k = 0; k < 3; ++k) {
            G[k] = Ch.Residual[k] / Ch.Scale[k];
            Bounded = Bounded && ModerateChannel(Ch, k);
            gg += G[k] * G[k];
            const double norm = Norm(Ch.Cosines[k]);
            squares += norm * norm;
            LongestSquared = std::max(LongestSquared, norm * norm * (1 + kSlack));
        }
        const bool all[3] = {true, true, true};
        CosineNorm = NormBound(Ch, all);
        // The least singular value of the cosines is at least 2 |det| / squares,
        // squares (the sum of the squared singular values) being at least
        // twice the product of the two larger ones.
        const auto &c = Ch.Cosines;
        const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                           c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                           c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
        const double least =
            (2 * std::fabs(det) * (1 - kLooseSlack) - kSlack * squares * std::sqrt(squares)) / squares;
        MeanBoundSquared = least > 0 ? 2 * gg / (least * least) : kInfinity;
    }

    bool Bounded = true;

    // The spread of axis i and the mean angle; as the plain search.
    double Spread(const TGuessGrid &grid, std::size_t i, double &mean) const
    {
        double imp[3];
        for (int k = 0; k < 3; ++k) {
            const double pr = Projection(grid.X[i], grid.Y[i], grid.Z[i], Ch.Cosines[k]);
            imp[k] = Ch.Residual[k] / (pr * Ch.Scale[k]);
        }
        const double m = (imp[0] + imp[1] + imp[2]) * (1.0 / 3);
        mean = m;
        return std::sqrt((imp[0] - m) * (imp[0] - m) + (imp[1] - m) * (imp[1] - m) + (imp[2] - m) * (imp[2] - m));
    }

    // A spread's measure in the bounds' units.
    static double Measure(double spread) { return spread * spread; }

    // The distance from the middle axis of a run within which every axis
    // is farther than `target` from the line of its projections, 0 when none
    // is known.
    double ClearRadius(const TGuessGrid &grid, const TGuessRun &run, double target) const
    {
        const std::size_t middle = run.First + run.Count / 2;
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = Projection(grid.X[middle], grid.Y[middle], grid.Z[middle], Ch.Cosines[k]);
        return ClearReach(3, G, p, target) / CosineNorm * (1 - kLooseSlack);
    }

    // The distance of g from the line of the projections above which the
    // spread's measure exceeds `level`. The spread's square is
    // sum (g/pr - m)^2 = sum (g - m pr)^2 / pr^2, at least that distance
    // squared over the longest cosine squared. Its computation rounds by a
    // few units of the last place of the spread's square plus three squared
    // mean angles, and |m| is at most the spread plus |g| / (least singular
    // value of the cosines) (all angles are within the spread of m, so a
    // large m needs all projections small): MeanBoundSquared bounds twice
    // both squared.
    double Target(double level) const
    {
        return std::sqrt((level + kSlack * MeanBoundSquared) * LongestSquared / (1 - kSlack)) * (1 + kLooseSlack);
    }

    // For the axes first .. first + count - 1: num / den is at most the
    // square of the spread.
    void Bounds(const TGuessGrid &grid, std::size_t first, std::size_t count, double *num, double *den) const
    {
        for (std::size_t j = 0; j < count; j += 2) {
            const Axes2 u = AxesAt(grid, first + j);
            const V2 p0 = Projection(u, Ch.Cosines[0]);
            const V2 p1 = Projection(u, Ch.Cosines[1]);
            const V2 p2 = Projection(u, Ch.Cosines[2]);
            const Mask2 small = (Abs(p0) < kSmall) | (Abs(p1) < kSmall) | (Abs(p2) < kSmall);
            const V2 p01 = p0 * p1;
            const V2 a0 = G[0] * (p1 * p2);
            const V2 a1 = G[1] * (p0 * p2);
            const V2 a2 = G[2] * p01;
            const V2 d01 = a0 - a1;
            const V2 d12 = a1 - a2;
            const V2 d02 = a0 - a2;
            const V2 pairs = d01 * d01 + d12 * d12 + d02 * d02;
            const V2 magnitude = a0 * a0 + a1 * a1 + a2 * a2;
            const V2 d = p01 * p2;
            const V2 bound = pairs - kSlack * magnitude - kFloor;
            Store(num + j, small ? V2{} - kInfinity : bound);
            Store(den + j, 3 * (d * d));
        }
    }

private:
    const TGuessChannels &Ch;
    double G[3];
    double CosineNorm = 0;
    double LongestSquared = 0;
    double MeanBoundSquared = 0;
};

// ---- R7 to R9 --------------------------------------------------------------------------------

class R7R9Search {
public:
    explicit R7R9Search(const TGuessChannels &channels) : Ch(channels)
    {
        Bounded = (Ch.Count == 6 && Ch.SpreadCount == 6) || (Ch.Count == 7 && Ch.SpreadCount >= 6);
        bool active[GUESS_MAX_CHANNELS] = {};
        // A channel left out becomes one that no axis sees: every projection
        // is below an infinite threshold.
        for (int k = 0; k < Ch.Count; ++k) {
            const bool excluded = Ch.Excluded[k] != 0;
            Bounded = Bounded && (excluded || ModerateChannel(Ch, k));
            for (int i = 0; i < 3; ++i)
                Cosines[k][i] = excluded ? 0.0 : Ch.Cosines[k][i];
            Threshold[k] = excluded ? kInfinity : Ch.Threshold;
            G[k] = excluded ? 0.0 : Ch.Residual[k] / Ch.Scale[k];
            G2[k] = G[k] * G[k];
            GG += G2[k];
            Norms[k] = Norm(Cosines[k]) * (1 + kSlack);
            active[k] = !excluded;
            Active += !excluded;
        }
        CosineNorm = NormBound(Ch, active);
    }

    bool Bounded = true;

    // The spread of axis i and the weighted mean angle, not a number for an
    // axis no channel sees; as the plain search.
    double Spread(const TGuessGrid &grid, std::size_t i, double &mean) const
    {
        double w[GUESS_MAX_CHANNELS];
        double imp[GUESS_MAX_CHANNELS];
        bool used[GUESS_MAX_CHANNELS] = {};
        int count = 0;
        double sw = 0;
        double swi = 0;
        for (int k = 0; k < Ch.Count; ++k) {
            if (Ch.Excluded[k] != 0)
                continue;
            const double pr = Projection(grid.X[i], grid.Y[i], grid.Z[i], Ch.Cosines[k]);
            if (std::fabs(pr) < Ch.Threshold)
                continue;
            used[k] = true;
            ++count;
            w[k] = pr * pr;
            imp[k] = Ch.Residual[k] / (pr * Ch.Scale[k]);
            sw += w[k];
            swi += w[k] * imp[k];
        }
        if (count == 0)
            return std::numeric_limits<double>::quiet_NaN();
        const double m = swi / sw;
        double spread = 0;
        for (int k = 0; k < Ch.SpreadCount; ++k)
            if (used[k])
                spread += w[k] * (imp[k] - m) * (imp[k] - m);
        mean = m;
        return spread / count;
    }

    static double Measure(double spread) { return spread; }

    // The distance from the middle axis of a run within which every axis
    // has a spread above `level`; 0 when none is known. The spread channels
    // used at every axis within it give a lower bound of the summed weighted
    // squared deviations (the squared distance of their g from the line of
    // their projections), the channels not left out a bound of the count.
    // The rounding of the spread's sum is at most a few units of the last
    // place of 4 sum g^2. None for a threshold that lets projections be tiny.
    double ClearRadius(const TGuessGrid &grid, const TGuessRun &run, double target) const
    {
        if (!(Ch.Threshold >= kSmall))
            return 0;
        const std::size_t middle = run.First + run.Count / 2;
        const double reach = Reach(run);
        double g[GUESS_MAX_CHANNELS];
        double p[GUESS_MAX_CHANNELS];
        int certain = 0;
        double radius = kInfinity; // within which the certain channels stay used
        for (int k = 0; k < Ch.SpreadCount; ++k) {
            const double pr = Projection(grid.X[middle], grid.Y[middle], grid.Z[middle], Cosines[k]);
            const double margin = std::fabs(pr) * (1 - kSlack) - Threshold[k];
            if (margin >= Norms[k] * reach) {
                g[certain] = G[k];
                p[certain] = pr;
                ++certain;
                radius = std::min(radius, margin / Norms[k]);
            }
        }
        return std::min(ClearReach(certain, g, p, target) / CosineNorm, radius) * (1 - kLooseSlack);
    }

    double Target(double level) const { return std::sqrt(level * Active + kSlack * GG) * (1 + kLooseSlack); }

    // num / den is at most the spread (den the channels used; num infinite
    // and den 0 for an axis no channel sees).
    void Bounds(const TGuessGrid &grid, std::size_t first, std::size_t count, double *num, double *den) const
    {
        if (Ch.Count == 6)
            BoundsOf<6, 6>(grid, first, count, num, den);
        else if (Ch.SpreadCount == 7)
            BoundsOf<7, 7>(grid, first, count, num, den);
        else
            BoundsOf<7, 6>(grid, first, count, num, den);
    }

private:
    template <int N, int NS>
    void BoundsOf(const TGuessGrid &grid, std::size_t first, std::size_t count, double *num, double *den) const
    {
        for (std::size_t j = 0; j < count; j += 2) {
            const Axes2 u = AxesAt(grid, first + j);
            // sums over the spread channels (s) and over the others used (o)
            V2 sw{}, spg{}, sabs{}, sg2{}, ow{}, opg{}, oabs{}, used{};
            Mask2 small{};
            for (int k = 0; k < N; ++k) {
                const V2 pr = Projection(u, Cosines[k]);
                const V2 size = Abs(pr);
                const Mask2 sees = ~(size < Threshold[k]);
                const V2 q = Where(sees, pr);
                const V2 qg = q * G[k];
                if (k < NS) {
                    sw += q * q;
                    spg += qg;
                    sabs += Abs(qg);
                    sg2 += Where(sees, V2{} + G2[k]);
                } else {
                    ow += q * q;
                    opg += qg;
                    oabs += Abs(qg);
                }
                used += Where(sees, V2{} + 1);
                small |= sees & (size < kSmall);
            }
            const V2 inverse = 1 / (sw + ow);
            const V2 m = (spg + opg) * inverse;
            const V2 mBound = (sabs + oabs) * inverse;
            const V2 deviations = sg2 - 2 * m * spg + m * m * sw;
            const V2 margin = kSlack * (sg2 + mBound * mBound * sw + 2 * mBound * sabs) + kFloor;
            const V2 bound = small ? V2{} - kInfinity : deviations - margin;
            Store(num + j, used > 0 ? bound : V2{} + kInfinity);
            Store(den + j, used);
        }
    }

    const TGuessChannels &Ch;
    double Cosines[GUESS_MAX_CHANNELS][3] = {};
    double Threshold[GUESS_MAX_CHANNELS] = {};
    double G[GUESS_MAX_CHANNELS] = {};
    double G2[GUESS_MAX_CHANNELS] = {};
    double Norms[GUESS_MAX_CHANNELS] = {};
    double GG = 0;
    double CosineNorm = 0;
    int Active = 0; // channels not left out
};

// What a bound num / den must exceed for an axis to be skipped, from the best
// spread so far: its measure with a margin for the rounding of the test; for
// a best spread of 0 a floor above which the spread cannot round to 0; for a
// tiny one infinity (no axis is skipped).
template <class Search>
double SkipLevel(double best)
{
    if (best == 0)
        return kFloor;
    if (!(best >= 0x1p-400))
        return kInfinity;
    return Search::Measure(best) * (1 + kSlack);
}

template <class Search>
TGuessPick Pick(const TGuessGrid &grid, const Search &search)
{
    TGuessPick pick;
    std::size_t pickIndex = 0;
    // The walk does not follow grid order, so an equal spread wins when it
    // comes earlier in the grid.
    auto consider = [&](std::size_t i) {
        double mean = 0;
        const double spread = search.Spread(grid, i, mean);
        if (spread < pick.Spread || (pick.Found && spread == pick.Spread && i < pickIndex)) {
            pick.Found = true;
            pick.Spread = spread;
            pick.Angle = mean;
            pick.Axis[0] = grid.X[i];
            pick.Axis[1] = grid.Y[i];
            pick.Axis[2] = grid.Z[i];
            pickIndex = i;
        }
    };
    const std::size_t n = grid.Count;
    if (!search.Bounded) {
        for (std::size_t i = 0; i < n; ++i)
            consider(i);
        return pick;
    }
    for (std::size_t i = 0; i < n; i += kSeedStride)
        consider(i);
    double levelSpread = pick.Spread;
    double level = SkipLevel<Search>(levelSpread);
    double target = search.Target(level);
    double num[kRunSlots];
    double den[kRunSlots];
    // Axes within `clear` of axis `centre` cannot win; it stays true while
    // the best spread falls.
    double clear = 0;
    std::size_t centre = 0;
    for (const TGuessRun &run : grid.Runs) {
        if (pick.Found) {
            const std::size_t middle = run.First + run.Count / 2;
            const double room = clear - Reach(run);
            if (room > 0 && Distance2(grid, middle, centre) < room * room * (1 - kLooseSlack))
                continue;
            clear = search.ClearRadius(grid, run, target);
            centre = middle;
            if (Reach(run) < clear)
                continue;
        }
        search.Bounds(grid, run.First, run.Count, num, den);
        for (std::size_t j = 0; j < run.Count; ++j) {
            const std::size_t i = run.First + j;
            if (pick.Found) {
                const bool behind = i > pickIndex;
                if (behind && pick.Spread == 0)
                    continue; // no spread is below 0
                const double bar = level * den[j];
                if (num[j] > bar || (behind && num[j] >= bar))
                    continue;
            }
            consider(i);
            if (pick.Spread != levelSpread) {
                levelSpread = pick.Spread;
                level = SkipLevel<Search>(levelSpread);
                target = search.Target(level);
            }
        }
    }
    return pick;
}

} // namespace

TGuessPick GuessSearchR4(const TGuessGrid &grid, const TGuessChannels &channels)
{
    return Pick(grid, R4Search(channels));
}

TGuessPick GuessSearchR7R9(const TGuessGrid &grid, const TGuessChannels &channels)
{
    return Pick(grid, R7R9Search(channels));
}
