#include "toolsim/survey/ErrorFloor.h"

#include "toolsim/survey/SensorModel.h"

#include <algorithm>
#include <cmath>

namespace toolsim {

namespace {

// Step of the integration over a run, s.
constexpr double kRunStep = 0.5;

// The still time around a reading: the tool stands from the end of the move
// before it to the start of the move after it (within the tool's data), and
// every reading taken there sees the same offsets and the same heading.
struct Still {
    double from = 0, to = 0;
    double Centre() const { return 0.5 * (from + to); }
};

bool Moves(const Keyframe &a, const Keyframe &b)
{
    return a.orientation != b.orientation || a.depth != b.depth || a.hole != b.hole;
}

Still StillAround(const Plan &plan, double t)
{
    Still still {double(plan.firstShotTime), double(plan.dataEndTime)};
    const std::vector<Keyframe> &k = plan.keyframes;
    size_t at = 0; // the last keyframe at or before t
    while (at + 1 < k.size() && k[at + 1].time <= t)
        ++at;
    if (at + 1 < k.size() && Moves(k[at], k[at + 1]))
        return {t, t};
    for (size_t j = at; j-- > 0;)
        if (Moves(k[j], k[j + 1])) {
            still.from = std::max(still.from, k[j + 1].time);
            break;
        }
    for (size_t j = at + 1; j + 1 < k.size(); ++j)
        if (Moves(k[j], k[j + 1])) {
            still.to = std::min(still.to, k[j].time);
            break;
        }
    return still;
}

// One run between the still times of consecutive readings: the variance of
// its integrated random walk about the vertical, and the weights with which
// the offset errors of its start and end still times enter its heading
// change (offsets interpolated linearly between the still times' centres).
struct Run {
    double walkVariance = 0;               // rad^2 per (rad^2/s of ARW^2)
    std::array<double, 7> startOffset {};  // per sensor, s
    std::array<double, 7> endOffset {};
};

Run RunBetween(const Plan &plan, const ToolCalibration &cal, const Still &a, const Still &b)
{
    Run run;
    const double m0 = a.Centre(), m1 = b.Centre();
    const double span = b.from - a.to;
    if (span <= 0)
        return run;
    const int steps = std::max(1, int(std::ceil(span / kRunStep)));
    const double dt = span / steps;
    for (int n = 0; n < steps; ++n) {
        const double t = a.to + (n + 0.5) * dt;
        const Mat3 o = plan.Orientation(t);
        const Vec3 up = {o[0][2], o[1][2], o[2][2]}; // the vertical in tool axes
        double sum = 0;
        std::array<double, 7> projection {};
        for (int k = 0; k < cal.gyroCount; ++k) {
            projection[size_t(k)] = Dot(cal.gyroCosines[size_t(k)], up);
            sum += projection[size_t(k)] * projection[size_t(k)];
        }
        run.walkVariance += dt / sum;
        const double along = (t - m0) / (m1 - m0);
        for (int k = 0; k < cal.gyroCount; ++k) {
            const double weight = projection[size_t(k)] / sum * dt;
            run.startOffset[size_t(k)] += (1 - along) * weight;
            run.endOffset[size_t(k)] += along * weight;
        }
    }
    return run;
}

bool IsReference(const PlannedReading &r)
{
    return r.tag == "AM" || r.tag == "AG" || r.tag == "AS" || r.tag == "AU";
}

// Horizontal change of a course as a heading error turns it, per radian:
// (east, north) turned clockwise by psi moves by psi (north, -east).
std::array<double, 2> TurnedCourse(const Vec3 &from, const Vec3 &to)
{
    return {to[1] - from[1], -(to[0] - from[0])};
}

GyroErrorFloor HoleFloor(const Design &design, const Plan &plan, const ToolCalibration &cal, int hole)
{
    GyroErrorFloor floor;
    floor.hole = hole;
    std::vector<const PlannedReading *> readings; // with data, in time order
    size_t reference = 0;
    bool referenced = false;
    for (const PlannedReading &r : plan.readings) {
        if (r.hole != hole)
            continue;
        if (!referenced && IsReference(r) && !readings.empty()) {
            // A known azimuth without a reading of its own (AU) holds at
            // the reading before it.
            reference = r.withData ? readings.size() : readings.size() - 1;
            referenced = true;
        }
        if (r.withData)
            readings.push_back(&r);
    }
    const size_t count = readings.size();
    if (count == 0)
        return floor;
    const double arw2 = design.gyroNoise * design.gyroNoise * kGyroNoiseSeconds; // rad^2/s
    const int sensors = cal.gyroCount;

    // The stops: the still times, each with the readings taken in it.
    std::vector<Still> stops;
    std::vector<size_t> stopOf(count);
    for (size_t j = 0; j < count; ++j) {
        const Still still = StillAround(plan, readings[j]->time);
        if (stops.empty() || still.from != stops.back().from || still.to != stops.back().to)
            stops.push_back(still);
        stopOf[j] = stops.size() - 1;
    }
    const size_t stopCount = stops.size();
    const size_t referenceStop = stopOf[reference];
    // A stop's offset error: the mean of its still readings (at least the
    // reading's own still block).
    std::vector<double> offsetVariance(stopCount);
    for (size_t s = 0; s < stopCount; ++s)
        offsetVariance[s] = arw2 / std::max(stops[s].to - stops[s].from, kStaticReadingSeconds);

    std::vector<Run> runs;
    for (size_t i = 0; i + 1 < stopCount; ++i)
        runs.push_back(RunBetween(plan, cal, stops[i], stops[i + 1]));

    // Heading error of stop j: the runs from the reference to it. Its
    // variance follows the runs outwards from the reference, keeping the
    // weight of every offset error in it.
    std::vector<double> headingVariance(stopCount, 0.0);
    std::vector<std::array<double, 7>> offsetWeight(stopCount);
    for (int direction : {1, -1}) {
        std::fill(offsetWeight.begin(), offsetWeight.end(), std::array<double, 7> {});
        double walk = 0, offsets = 0;
        for (size_t j = referenceStop; direction > 0 ? j + 1 < stopCount : j > 0; j += size_t(direction)) {
            const size_t i = direction > 0 ? j : j - 1; // the run between j and the next stop outwards
            const Run &run = runs[i];
            walk += run.walkVariance;
            for (int k = 0; k < sensors; ++k) {
                for (const auto &[stop, weight] :
                     {std::pair {i, run.startOffset[size_t(k)]}, std::pair {i + 1, run.endOffset[size_t(k)]}}) {
                    double &w = offsetWeight[stop][size_t(k)];
                    offsets -= offsetVariance[stop] * w * w;
                    w += weight;
                    offsets += offsetVariance[stop] * w * w;
                }
            }
            headingVariance[j + size_t(direction)] = arw2 * walk + offsets;
        }
    }

    // The legs in depth order down to the deepest reading; a leg turns with
    // the mean heading error of its ends, the leg from the collar with that
    // of the first reading.
    std::vector<size_t> byDepth(count);
    for (size_t j = 0; j < count; ++j)
        byDepth[j] = j;
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [&](size_t a, size_t b) { return readings[a]->depth < readings[b]->depth; });
    std::vector<std::array<double, 2>> legWeight(stopCount, {0, 0}); // d(bottom position) / d(heading of stop)
    const std::array<double, 2> collarLeg = TurnedCourse({0, 0, 0}, readings[byDepth[0]]->position);
    for (int c = 0; c < 2; ++c)
        legWeight[stopOf[byDepth[0]]][size_t(c)] += collarLeg[size_t(c)];
    for (size_t n = 0; n + 1 < count; ++n) {
        const std::array<double, 2> leg =
            TurnedCourse(readings[byDepth[n]]->position, readings[byDepth[n + 1]]->position);
        for (size_t end : {byDepth[n], byDepth[n + 1]})
            for (int c = 0; c < 2; ++c)
                legWeight[stopOf[end]][size_t(c)] += 0.5 * leg[size_t(c)];
    }
    // A run's heading change turns the legs of every stop beyond it.
    std::vector<std::array<double, 2>> runWeight(runs.size(), {0, 0});
    for (size_t i = 0; i < runs.size(); ++i) {
        const bool below = i >= referenceStop;
        for (size_t j = below ? i + 1 : 0; below ? j < stopCount : j <= i; ++j)
            for (int c = 0; c < 2; ++c)
                runWeight[i][size_t(c)] += below ? legWeight[j][size_t(c)] : -legWeight[j][size_t(c)];
    }
    double position = 0;
    for (size_t i = 0; i < runs.size(); ++i)
        position += arw2 * runs[i].walkVariance * (runWeight[i][0] * runWeight[i][0] + runWeight[i][1] * runWeight[i][1]);
    for (size_t s = 0; s < stopCount; ++s)
        for (int k = 0; k < sensors; ++k) {
            std::array<double, 2> w {0, 0};
            if (s > 0)
                for (int c = 0; c < 2; ++c)
                    w[size_t(c)] += runWeight[s - 1][size_t(c)] * runs[s - 1].endOffset[size_t(k)];
            if (s < runs.size())
                for (int c = 0; c < 2; ++c)
                    w[size_t(c)] += runWeight[s][size_t(c)] * runs[s].startOffset[size_t(k)];
            position += offsetVariance[s] * (w[0] * w[0] + w[1] * w[1]);
        }
    floor.bottomPosition = std::sqrt(position);

    floor.bottomAzimuth = std::sqrt(headingVariance[stopOf[byDepth.back()]]);
    double sum = 0;
    int stations = 0;
    for (size_t j = 0; j < count; ++j)
        if (readings[j]->tag == "DG" && readings[j]->inclination >= 5 * kDegree) {
            sum += headingVariance[stopOf[j]];
            ++stations;
        }
    floor.rmsAzimuth = stations > 0 ? std::sqrt(sum / stations) : 0;
    return floor;
}

} // namespace

std::vector<GyroErrorFloor> GyroErrorFloors(const Design &design, const Plan &plan, const ToolCalibration &calibration)
{
    std::vector<GyroErrorFloor> floors;
    for (size_t h = 0; h < plan.holes.size(); ++h)
        floors.push_back(HoleFloor(design, plan, calibration, int(h)));
    return floors;
}

} // namespace toolsim
