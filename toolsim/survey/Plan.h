#pragma once
// The survey's timeline: when each reading is taken, where the tool is at
// every moment (orientation and depth), and the designed truth of every
// station. Readings fall on the tool's 5-s shot grid; the tool is still from
// one block before a reading to two blocks after it and moves between
// stations along the shortest rotation with a smooth start and stop.
#include "toolsim/survey/Design.h"

#include <QByteArray>
#include <vector>

namespace toolsim {

struct PlannedReading {
    int hole = 0;
    QByteArray tag;       // DG, PS, PE, AM, AG, AS, AU, TF, TS
    uint32_t time = 0;    // shot time (AU: time of entry)
    bool withData = true; // false for AU
    double depth = 0;
    double inclination = 0, azimuth = 0, toolface = 0; // designed, radians
    double value = 0;     // the value written in the depth/time line
    Vec3 position {};     // east, north, up from the collar (minimum curvature)
};

struct PlannedHole {
    QString name;
    Vec3 collar {};
    double declination = 0;
    uint32_t entryTime = 0; // time of the hole's name, collar and declination lines
};

struct Keyframe {
    double time = 0;
    Mat3 orientation {};
    double depth = 0;
    int hole = 0;
};

class Plan {
public:
    uint32_t firstShotTime = 0; // stopwatch zero and start of the tool's data
    uint32_t dataEndTime = 0;   // end of the tool's data (exclusive)
    std::vector<PlannedHole> holes;
    std::vector<PlannedReading> readings; // in time order
    std::vector<Keyframe> keyframes;      // in time order

    // The tool's orientation, depth and hole at time t.
    Mat3 Orientation(double t) const;
    double Depth(double t) const;
    int Hole(double t) const;
    // The tool's own rotation over [t0, t1] (rad, in tool axes, as the rate
    // gyros integrate it), without the earth's rotation.
    Vec3 MotionIntegral(double t0, double t1) const;

private:
    // Index of the keyframe pair enclosing t (k, k+1), clamped to the ends.
    size_t segment(double t) const;
    double progress(size_t k, double t) const;
};

// The same survey run by a tool started at `start` and stopped at `stop`
// (tool times, seconds): every time of the plan moved so that its data begin
// at `start`, and the data end at `stop`. After the designed motion the tool
// stays where it was last.
Plan RetimedPlan(const Plan &plan, uint32_t start, uint32_t stop);

// Lays out the design on the shot grid. False with a message when the
// design cannot be laid out.
bool MakePlan(const Design &design, Plan *plan, QString *error);

} // namespace toolsim
