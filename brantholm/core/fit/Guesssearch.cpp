#include "brantholm/core/fit/Guesssearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The lower bounds.
//
// The spread of an axis is computed from the projections pr_k as the plain
// search computes them, and the bounds start from those same projections, so
// only the arithmetic after them differs. With g_k = f_k / s_k:
// - R7 to R9: pr^2 (f / (pr s) - m)^2 = (g - m pr)^2, so the summed weighted
//   squared deviations are sum_S g^2 - 2 m sum_S pr g + m^2 sum_S pr^2 with
//   m = sum_U pr g / sum_U pr^2 (U the channels used, S those of the spread).
// - R4: with a_k = g_k times the other two projections and D the product of
//   all three, the angles are a_k / D and the summed squared deviations from
//   their mean are sum over the pairs of (a_i - a_j)^2 / (3 D^2).
// Both forms cancel near the least spread, so they only rule axes out: each
// is lowered by 2^-40 times the sum of the magnitudes of its terms (with m
// bounded by sum_U |pr g| / sum_U pr^2), far more than the rounding of the
// form and of the spread's own computation (a few hundred units of the last
// place of those magnitudes), and by a tiny floor for underflow. An axis is
// skipped when its bound exceeds the best spread so far (or equals it behind
// the best axis in grid order), with a relative margin again for the
// rounding of the comparison. The bounds hold for moderate values only:
// residuals zero or between 2^-100 and 2^100 in size, scales between 2^-100
// and 2^100, direction cosines at most 2^10 and used projections at least
// 2^-100. An axis outside gets its spread computed; an interval outside gets
// the plain search.

namespace {

constexpr std::size_t kBlock = GUESS_GRID_BLOCK;
// Every kSeedStride-th axis is evaluated first, so that the best spread so
// far is small from the start of the bounded walk.
constexpr std::size_t kSeedStride = 61;
constexpr double kSlack = 0x1p-40;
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

V2 Projection(V2 x, V2 y, V2 z, const double (&c)[3])
{
    return x * c[0] + y * c[1] + z * c[2];
}

// ---- R4 ------------------------------------------------------------------------------------

class R4Search {
public:
    explicit R4Search(const TGuessChannels &channels) : Ch(channels)
    {
        for (int k = 0; k < 3; ++k) {
            G[k] = Ch.Residual[k] / Ch.Scale[k];
            Bounded = Bounded && ModerateChannel(Ch, k);
        }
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

    // For the axes first .. first + kBlock - 1: num / den is at most the
    // square of the spread.
    void Bounds(const TGuessGrid &grid, std::size_t first, double *__restrict num, double *__restrict den) const
    {
        const double *__restrict x = grid.X.data() + first;
        const double *__restrict y = grid.Y.data() + first;
        const double *__restrict z = grid.Z.data() + first;
        for (std::size_t j = 0; j < kBlock; j += 2) {
            const V2 xj = Load(x + j), yj = Load(y + j), zj = Load(z + j);
            const V2 p0 = Projection(xj, yj, zj, Ch.Cosines[0]);
            const V2 p1 = Projection(xj, yj, zj, Ch.Cosines[1]);
            const V2 p2 = Projection(xj, yj, zj, Ch.Cosines[2]);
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
};

// ---- R7 to R9 --------------------------------------------------------------------------------

class R7R9Search {
public:
    explicit R7R9Search(const TGuessChannels &channels) : Ch(channels)
    {
        Bounded = (Ch.Count == 6 && Ch.SpreadCount == 6) || (Ch.Count == 7 && Ch.SpreadCount >= 6);
        // An excluded channel becomes one that no axis sees: no projection
        // is below an infinite threshold.
        for (int k = 0; k < Ch.Count; ++k) {
            const bool excluded = Ch.Excluded[k] != 0;
            Bounded = Bounded && (excluded || ModerateChannel(Ch, k));
            for (int i = 0; i < 3; ++i)
                Cosines[k][i] = excluded ? 0.0 : Ch.Cosines[k][i];
            Threshold[k] = excluded ? kInfinity : Ch.Threshold;
            G[k] = excluded ? 0.0 : Ch.Residual[k] / Ch.Scale[k];
            G2[k] = G[k] * G[k];
        }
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

    // num / den is at most the spread (den the channels used; num infinite
    // and den 0 for an axis no channel sees).
    void Bounds(const TGuessGrid &grid, std::size_t first, double *num, double *den) const
    {
        if (Ch.Count == 6)
            BoundsOf<6, 6>(grid, first, num, den);
        else if (Ch.SpreadCount == 7)
            BoundsOf<7, 7>(grid, first, num, den);
        else
            BoundsOf<7, 6>(grid, first, num, den);
    }

private:
    template <int N, int NS>
    void BoundsOf(const TGuessGrid &grid, std::size_t first, double *__restrict num, double *__restrict den) const
    {
        const double *__restrict x = grid.X.data() + first;
        const double *__restrict y = grid.Y.data() + first;
        const double *__restrict z = grid.Z.data() + first;
        for (std::size_t j = 0; j < kBlock; j += 2) {
            const V2 xj = Load(x + j), yj = Load(y + j), zj = Load(z + j);
            // sums over the spread channels (s) and over the others used (o)
            V2 sw{}, spg{}, sabs{}, sg2{}, ow{}, opg{}, oabs{}, count{};
            Mask2 small{};
            for (int k = 0; k < N; ++k) {
                const V2 pr = Projection(xj, yj, zj, Cosines[k]);
                const V2 size = Abs(pr);
                const Mask2 used = ~(size < Threshold[k]);
                const V2 q = Where(used, pr);
                const V2 qg = q * G[k];
                if (k < NS) {
                    sw += q * q;
                    spg += qg;
                    sabs += Abs(qg);
                    sg2 += Where(used, V2{} + G2[k]);
                } else {
                    ow += q * q;
                    opg += qg;
                    oabs += Abs(qg);
                }
                count += Where(used, V2{} + 1);
                small |= used & (size < kSmall);
            }
            const V2 inverse = 1 / (sw + ow);
            const V2 m = (spg + opg) * inverse;
            const V2 mBound = (sabs + oabs) * inverse;
            const V2 deviations = sg2 - 2 * m * spg + m * m * sw;
            const V2 margin = kSlack * (sg2 + mBound * mBound * sw + 2 * mBound * sabs) + kFloor;
            const V2 bound = small ? V2{} - kInfinity : deviations - margin;
            Store(num + j, count > 0 ? bound : V2{} + kInfinity);
            Store(den + j, count);
        }
    }

    const TGuessChannels &Ch;
    double Cosines[GUESS_MAX_CHANNELS][3] = {};
    double Threshold[GUESS_MAX_CHANNELS] = {};
    double G[GUESS_MAX_CHANNELS] = {};
    double G2[GUESS_MAX_CHANNELS] = {};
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
    double level = SkipLevel<Search>(pick.Spread);
    double num[kBlock];
    double den[kBlock];
    for (std::size_t first = 0; first < n; first += kBlock) {
        search.Bounds(grid, first, num, den);
        const std::size_t end = std::min(kBlock, n - first);
        for (std::size_t j = 0; j < end; ++j) {
            const std::size_t i = first + j;
            if (pick.Found) {
                const bool behind = i > pickIndex;
                if (behind && pick.Spread == 0)
                    continue; // no spread is below 0
                const double bar = level * den[j];
                if (num[j] > bar || (behind && num[j] >= bar))
                    continue;
            }
            consider(i);
            level = SkipLevel<Search>(pick.Spread);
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
