#pragma once
// The least gyro error any processing could leave on a generated survey: the
// error of an ideal estimator given what the tool records, for the design's
// gyro noise (white rate noise, i.e. an angle random walk).
//
// The tool stands still around every reading, from the end of the move
// before it to the start of the move after it (the plan's still time, 15 s
// and more: a reading's block with 5 s before it and 5 s after). While it
// stands, its heading does not change and every sensor reads its offset plus
// noise, so the estimator knows each offset as well as the mean of all the
// still readings shows it (variance ARW^2 / still time), not only those of
// the reading's own 5-s block; readings taken in the same still time share
// it. Between two still times the estimator integrates every sensor's rate
// samples over the move, with the offsets running linearly from one still
// time's centre to the next, so one still time's offset error enters the two
// moves beside it; it combines the sensors by least squares about the
// vertical: the accelerometers fix the tilt, so only the turn about the
// vertical (the heading) takes up noise, and the heading weight of sensor k
// with sensing direction c_k is (c_k . v) / sum_j (c_j . v)^2, v the
// vertical in tool axes. The heading is exact at the hole's azimuth
// reference and walks away from it in both directions; a heading error turns
// the horizontal course of every later (resp. earlier) leg. All errors are
// 1 sigma (the RMS over many seeds).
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
