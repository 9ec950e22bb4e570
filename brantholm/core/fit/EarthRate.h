#pragma once
// The part of the earth's rotation that the linear offset model misses.
//
// Every gyro channel sees the earth's rate projected on its sensing axis. The
// offsets of an interval drift linearly in time from the start station's
// averages to the end station's, which holds while the tool is still but not
// while it turns: during the turn the earth's rate moves round the turn's
// axis on an arc, and the straight line between its ends misses the arc's
// bulge (second order in the turn angle; 0.03 degrees for a 60-degree roll
// during a minute). Given the interval's turn, this estimates the earth's rate
// in the start station's tool axes from the change of the station averages
// (the part across the turn's axis, the only part the turn changes), follows
// the turn's progress through the samples, and sums what the linear model
// leaves of the earth's rate in each channel's residual sum, or in each
// reading of the stepwise fit.
#include "brantholm/core/fit/Fitstate.h"

//
// Both estimates leave the linear model alone (no correction, false) when the
// turn or the geometry is too small to tell, or when the change of the
// station averages asks for more than 1.5 times the earth's rate: that change
// is the offsets' own drift between the stations, not the earth's rotation.

// Fills state.EarthRateResidual[0..channels-1] (sample units, as the residual
// sums of the block fits) for the turn `rotation` (rotation vector, start
// station's tool axes); leaves them 0 when there is no correction.
bool vEstimateEarthRateResiduals(TFitState &state, int channels, const double (&rotation)[3]);

// Fills state.RawGyroEarthRate, one entry per R4 sample (sample units, as the
// readings of the stepwise fit), for the turn `rotation`; leaves it empty
// when there is no correction.
bool vEstimateEarthRateReadings(TFitState &state, const double (&rotation)[3]);
