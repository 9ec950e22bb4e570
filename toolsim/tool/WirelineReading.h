#pragma once
// The raw reading the tool sends in wireline mode, made from the design's
// physics: a tool lying horizontally (heading north) with a given gravity
// toolface, at the design's collar temperature, read through its
// calibration backwards and the revision's converters.
#include "toolsim/survey/Design.h"

#include <array>
#include <cstdint>

namespace toolsim {

// Accelerometer x, y, z, magnetometer x, y, z, temperature, as the
// revision's converters count them (24 bits; magnetometers of revision 7 and
// later as signed 16-bit values).
std::array<uint32_t, 7> WirelineReading(const Design &design, const ToolCalibration &calibration, int revision,
                                        double toolface);

} // namespace toolsim
