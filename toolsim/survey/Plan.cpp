#include "toolsim/survey/Plan.h"

#include <algorithm>
#include <cmath>

namespace toolsim {

namespace {

// Smooth start and stop: position along a move for x in [0, 1].
// An angle brought into [0, 2 pi).
double wrapTwoPi(double a)
{
    const double w = std::fmod(a, 2.0 * M_PI);
    return w < 0 ? w + 2.0 * M_PI : w;
}

double smoothStep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

uint32_t roundUpTo5(double t)
{
    return uint32_t(std::ceil(t / 5.0 - 1e-9)) * 5u;
}

// The world rotation that turns orientation a into orientation b, as a
// rotation vector (rows of b = rows of a turned by it).
Vec3 worldTurn(const Mat3 &a, const Mat3 &b)
{
    return RotationVector(Mul(Transposed(b), a));
}

} // namespace

size_t Plan::segment(double t) const
{
    if (keyframes.size() < 2)
        return 0;
    const auto it = std::upper_bound(keyframes.begin(), keyframes.end(), t,
                                     [](double v, const Keyframe &k) { return v < k.time; });
    const size_t after = size_t(it - keyframes.begin());
    if (after == 0)
        return 0;
    return std::min(after - 1, keyframes.size() - 2);
}

double Plan::progress(size_t k, double t) const
{
    const double span = keyframes[k + 1].time - keyframes[k].time;
    return span > 0 ? smoothStep((t - keyframes[k].time) / span) : 1.0;
}

Mat3 Plan::Orientation(double t) const
{
    if (keyframes.size() < 2)
        return keyframes.empty() ? Identity() : keyframes[0].orientation;
    const size_t k = segment(t);
    const Mat3 &a = keyframes[k].orientation;
    const double s = progress(k, t);
    if (s <= 0)
        return a;
    if (s >= 1)
        return keyframes[k + 1].orientation;
    const Vec3 v = worldTurn(a, keyframes[k + 1].orientation);
    return Mul(a, Transposed(RotationMatrix(Scale(v, s))));
}

double Plan::Depth(double t) const
{
    if (keyframes.size() < 2)
        return keyframes.empty() ? 0.0 : keyframes[0].depth;
    const size_t k = segment(t);
    const double s = progress(k, t);
    return keyframes[k].depth + (keyframes[k + 1].depth - keyframes[k].depth) * s;
}

int Plan::Hole(double t) const
{
    // The hole of the last keyframe at or before t: a move to a new hole
    // belongs to the old hole until the tool arrives.
    if (keyframes.empty())
        return 0;
    const auto it = std::upper_bound(keyframes.begin(), keyframes.end(), t,
                                     [](double v, const Keyframe &k) { return v < k.time; });
    return it == keyframes.begin() ? keyframes.front().hole : (it - 1)->hole;
}

Vec3 Plan::MotionIntegral(double t0, double t1) const
{
    // Within a move the tool turns about one fixed axis, which keeps the same
    // components in tool axes: the integral is that axis times the part of
    // the move made in [t0, t1].
    Vec3 total {};
    for (size_t k = 0; k + 1 < keyframes.size(); ++k) {
        const double a = std::max(t0, keyframes[k].time);
        const double b = std::min(t1, keyframes[k + 1].time);
        if (b <= a)
            continue;
        const double part = progress(k, b) - progress(k, a);
        if (part == 0)
            continue;
        const Vec3 v = worldTurn(keyframes[k].orientation, keyframes[k + 1].orientation);
        if (Norm(v) == 0)
            continue;
        total = Add(total, Scale(Mul(keyframes[k].orientation, v), part));
    }
    return total;
}

Plan RetimedPlan(const Plan &plan, uint32_t start, uint32_t stop)
{
    Plan moved = plan;
    const int64_t shift = int64_t(start) - int64_t(plan.firstShotTime);
    const auto at = [shift](uint32_t t) { return uint32_t(int64_t(t) + shift); };
    moved.firstShotTime = start;
    moved.dataEndTime = std::max(start, stop);
    for (PlannedHole &hole : moved.holes)
        hole.entryTime = at(hole.entryTime);
    for (PlannedReading &reading : moved.readings)
        reading.time = at(reading.time);
    for (Keyframe &keyframe : moved.keyframes)
        keyframe.time += double(shift);
    return moved;
}

bool MakePlan(const Design &design, Plan *out, QString *error)
{
    Plan plan;
    plan.firstShotTime = roundUpTo5(design.start);
    const double turnRate = design.turnRate;

    bool haveReading = false;
    uint32_t lastShot = 0;   // time of the last reading with data
    Mat3 current = Identity();
    double currentDepth = 0;
    int currentHole = 0;

    auto addKeyframe = [&](double t, const Mat3 &r, double depth, int hole) {
        if (!plan.keyframes.empty() && t <= plan.keyframes.back().time) {
            // A later keyframe at the same time replaces the earlier one.
            plan.keyframes.back() = {plan.keyframes.back().time, r, depth, hole};
            return;
        }
        plan.keyframes.push_back({t, r, depth, hole});
    };

    // Places one reading with data at the given orientation and depth, on the
    // first shot after the move there; extraSeconds is the least time a move
    // takes (from another hole) or the wait at the same place (a pause).
    auto placeReading = [&](const Mat3 &r, double depth, int hole, double extraSeconds) {
        uint32_t t;
        if (!haveReading) {
            t = plan.firstShotTime + 10;
            addKeyframe(plan.firstShotTime, r, depth, hole);
        } else {
            const double angle = Norm(worldTurn(current, r));
            const bool moves = angle > 1e-12 || depth != currentDepth || hole != currentHole;
            const uint32_t moveStart = lastShot + 10;
            if (moves) {
                const double duration = std::max({1.0, std::fabs(depth - currentDepth) / design.speed,
                                                  angle / turnRate, extraSeconds});
                addKeyframe(moveStart, current, currentDepth, currentHole);
                addKeyframe(moveStart + duration, r, depth, hole);
                t = roundUpTo5(moveStart + duration + 5.0);
            } else {
                t = std::max(lastShot + 10, roundUpTo5(lastShot + extraSeconds));
            }
        }
        addKeyframe(double(t) + 10.0, r, depth, hole);
        haveReading = true;
        lastShot = t;
        current = r;
        currentDepth = depth;
        currentHole = hole;
        return t;
    };

    // The scope's angle from the tool's x axis as the survey knows it: the
    // pre-survey "TV" offset until an in-survey primary sight measures it
    // again (gravity toolface minus scope position), for every later hole too.
    double primaryOffset = design.toolfaceOffset;
    for (size_t h = 0; h < design.holes.size(); ++h) {
        const DesignHole &dh = design.holes[h];
        PlannedHole hole;
        hole.name = dh.name;
        hole.collar = dh.collar;
        hole.declination = dh.declination;
        hole.entryTime = haveReading ? lastShot + 12 : plan.firstShotTime - 20;
        plan.holes.push_back(hole);

        PlannedReading last; // the hole's current position
        bool first = true;
        for (const DesignEvent &e : dh.events) {
            PlannedReading reading = last;
            reading.hole = int(h);
            reading.withData = true;
            switch (e.kind) {
            case DesignEvent::Station: {
                reading.tag = "DG";
                reading.depth = e.depth;
                reading.inclination = e.inclination;
                reading.azimuth = e.azimuth;
                reading.toolface = e.toolface;
                reading.value = e.depth;
                const Mat3 r = OrientationFromAngles(e.inclination, e.azimuth, e.toolface);
                const double gap = first && h > 0 ? dh.gapSeconds : 0.0;
                reading.time = placeReading(r, e.depth, int(h), gap);
                first = false;
                break;
            }
            case DesignEvent::Pause: {
                const Mat3 r = current;
                reading.tag = "PS";
                reading.value = reading.depth;
                reading.time = placeReading(r, reading.depth, int(h), 0);
                plan.readings.push_back(reading);
                reading.tag = "PE";
                reading.time = placeReading(r, reading.depth, int(h), std::max(10.0, e.seconds));
                break;
            }
            case DesignEvent::Reference: {
                reading.tag = e.tag;
                if (e.hasValue)
                    reading.value = e.value;
                else if (e.tag == "AM")
                    reading.value = 0.0;
                else if (e.tag == "AS") // the azimuth seen through the scope
                    reading.value = wrapTwoPi(std::atan2(current[0][0], current[0][1]) - primaryOffset);
                else
                    reading.value = reading.azimuth;
                if (e.tag == "AU") {
                    reading.withData = false;
                    reading.time = lastShot + 3;
                } else {
                    reading.time = placeReading(current, reading.depth, int(h), 0);
                }
                break;
            }
            case DesignEvent::Sight: {
                reading.tag = e.tag;
                reading.value = e.value;
                Mat3 r = current;
                double gap = 0.0;
                if (first) {
                    // Before the hole's first station: the tool stands there already.
                    const DesignEvent &station = *std::find_if(&e, dh.events.data() + dh.events.size(),
                                                               [](const DesignEvent &x) { return x.kind == DesignEvent::Station; });
                    reading.depth = station.depth;
                    reading.inclination = station.inclination;
                    reading.azimuth = station.azimuth;
                    reading.toolface = station.toolface;
                    r = OrientationFromAngles(station.inclination, station.azimuth, station.toolface);
                    gap = h > 0 ? dh.gapSeconds : 0.0;
                    first = false;
                }
                if (e.tag == "TF")
                    primaryOffset = reading.toolface - e.value;
                reading.time = placeReading(r, reading.depth, int(h), gap);
                break;
            }
            }
            plan.readings.push_back(reading);
            last = reading;
        }
    }
    plan.dataEndTime = lastShot + 15;

    // Designed coordinates: minimum curvature from the collar (depth 0), the
    // hole running straight along its first station's tangent down to it.
    for (size_t h = 0; h < plan.holes.size(); ++h) {
        bool started = false;
        Vec3 position {}, tangent {};
        double depth = 0;
        for (PlannedReading &r : plan.readings) {
            if (r.hole != int(h))
                continue;
            const Vec3 t = Tangent(r.inclination, r.azimuth);
            if (!started) {
                position = Scale(t, r.depth);
                started = true;
            } else if (r.depth != depth || t != tangent) {
                position = Add(position, MinimumCurvatureIncrement(tangent, std::fabs(r.depth - depth), t));
            }
            tangent = t;
            depth = r.depth;
            r.position = position;
        }
    }
    if (plan.dataEndTime <= plan.firstShotTime) {
        *error = QStringLiteral("The design has no readings");
        return false;
    }
    *out = plan;
    return true;
}

} // namespace toolsim
