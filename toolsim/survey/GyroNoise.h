#pragma once
// The white rate noise of each gyro sensor as one continuous process: its
// integral, the angle random walk (a Wiener process scaled to the design's
// noise), has one value at every instant, fixed by the seed and the sensor,
// and a reading over [t0, t1] sees the walk's increment over its span divided
// by the span. Every way of sampling a sensor (any rate, R4 readings of
// 207/4096 s, the R7/R8 Z channel's quarter readings) therefore reads the same
// noise, with the variance of white noise over its span, and the same design
// run by another generation or at another rate carries the same noise on the
// sensors the tools share.
//
// The walk is built by midpoint refinement (Levy's construction) from
// 2^22-s spans down to cells of 2^-16 s, each midpoint's random part drawn
// from a hash of the seed, the sensor, the level and the position, and read
// linearly inside a cell.
#include <array>
#include <cmath>
#include <cstdint>

namespace toolsim {

// Sensor identities, the same in every generation: Z, A, B, C, Y, X, ZH.
inline constexpr int kGyroSensors = 7;

class GyroNoise {
public:
    // `rateNoise`: standard deviation of the rate over a 0.1-s reading,
    // rad/s; `origin`: the time (s) the walk starts from.
    GyroNoise(uint64_t seed, double rateNoise, double origin);

    // Mean noise rate of a sensor over [t0, t1], rad/s.
    double Mean(int sensor, double t0, double t1) const;

private:
    // The walk of a unit Wiener process at t (s after the origin).
    double Walk(int sensor, double t) const;
    // Brings the sensor's spans of every level to the ones holding t.
    void Refine(int sensor, double t) const;

    uint64_t seed_;
    double scale_; // sqrt of the walk's variance per second
    double origin_;
    // The last refinement per sensor and level: the span's index and the
    // walk at its ends, so that neighbouring readings refine only the levels
    // that differ.
    struct Span {
        int64_t index = INT64_MIN;
        double left = 0, right = 0;
    };
    static constexpr int kLevels = 39; // 2^22 s down to 2^-16 s
    // Per level: the reciprocal of the span's length and the spread of the
    // midpoint that splits the span above it.
    static const std::array<std::array<double, 2>, kLevels> &Levels();
    mutable std::array<std::array<Span, kLevels>, kGyroSensors> cache_ {};
    // The last walk value read per sensor (a reading starts where the one
    // before ended).
    struct Point {
        double t = NAN, walk = 0;
    };
    mutable std::array<Point, kGyroSensors> last_ {};
};

} // namespace toolsim
