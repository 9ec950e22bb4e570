#pragma once
// The least gyro error any processing could leave on a generated survey: the
// error of an ideal estimator given what the tool records, for the design's
// gyro noise (white rate noise, i.e. an angle random walk).
//
// Between two consecutive readings the estimator integrates every sensor's
// rate samples over the run from the end of the first reading's still block
// to the start of the next one, and combines the sensors by least squares;
// the accelerometers fix the tilt at each reading, so only the turn about the
// vertical (the heading) takes up noise. The heading weight of sensor k with
// sensing direction c_k is (c_k . v) / sum_j (c_j . v)^2, v the vertical in
// tool axes. Each sensor's offset is known only as well as the still block
// of each reading shows it (the block's mean, whose error has the variance
// ARW^2 / 5 s) and runs linearly from one reading's block to the next, so
// one reading's offset error enters the two runs beside it. The heading is
// exact at the hole's azimuth reference and walks away from it in both
// directions; a heading error turns the horizontal course of every later
// (resp. earlier) leg. All errors are 1 sigma (the RMS over many seeds).
#include "toolsim/survey/Design.h"
#include "toolsim/survey/Plan.h"

#include <vector>

namespace toolsim {

struct GyroErrorFloor {
    int hole = 0;
    double rmsAzimuth = 0;     // rad, RMS over the hole's stations inclined 5 degrees and more
    double bottomAzimuth = 0;  // rad, at the deepest station
    double bottomPosition = 0; // m, at the deepest station
};

// One entry per hole with stations; all zero without gyro noise.
std::vector<GyroErrorFloor> GyroErrorFloors(const Design &design, const Plan &plan,
                                            const ToolCalibration &calibration);

} // namespace toolsim
