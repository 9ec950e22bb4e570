#pragma once
// What processing a survey needs of its calibration. Every survey is a gyro
// survey: the tool's data can be processed only with a calibration that
// holds the gyro sensors the tool's generation records, with scales and
// sensing directions a gyro can have, and accelerometer, magnetometer and
// temperature values of a size a tool's calibration can have. A calibration
// that fails this is refused (with its file, where in it, and why), never
// used to compute numbers that are not there.
#include "brantholm/core/data/StationType.h"
#include "lib/common/NQ5Calib.h"

#include <QString>
#include <array>
#include <vector>

// The sizes a tool's calibration values have. No coefficient of an
// accelerometer, magnetometer or temperature sensor comes near
// MAX_CALIBRATION_VALUE (a magnetometer scale in nT per volt is 1e4 to 1e5,
// a gyro scale in counts per rad/s up to about 1e6); a value of this size or
// more is refused, and with values below it the station math cannot overflow.
inline constexpr double MAX_CALIBRATION_VALUE = 1.0e9;
// A gyro offset is the gyro's reading at rest. No tool records a reading of
// this size (the widest are 24-bit counts, below 8388608 in size), so a
// larger offset would give the tool at rest a rate far beyond the Earth's.
inline constexpr double MAX_GYRO_OFFSET = 1.0e7;
// A gyro scale (volts or counts per rad/s) is at least this in size: a
// smaller one turns every reading into a huge rate, 0 into none at all.
inline constexpr double MIN_GYRO_SCALE = 1.0e-6;
// The accelerometer matrix turns the three readings into gravity: its rows
// span space (|det| against the product of the row lengths at least this;
// a tool's rows are near orthogonal, giving about 1).
inline constexpr double MIN_ACCEL_MATRIX_SPREAD = 1.0e-3;
// A sensor's direction cosines form a unit vector; a calibration's are
// within a few thousandths of that.
inline constexpr double MIN_GYRO_COSINE_LENGTH = 0.9;
inline constexpr double MAX_GYRO_COSINE_LENGTH = 1.1;

// What a tool at rest can read once calibrated: gravity of 1 g (0.9 to 1.1:
// gravity itself differs by half a percent over the Earth, a sound
// calibration by less), and a magnetic field of 1000 to 1000000 nT (the
// Earth's is 22000 to 67000 nT at the surface; casing and magnetic rock
// shield or add to it, but not by a factor of twenty; a stronger field is
// beyond any magnetometer's range). Judged on the median of the survey's
// still readings, so one disturbed station does not decide.
inline constexpr double MIN_STILL_GRAVITY = 0.9;  // g
inline constexpr double MAX_STILL_GRAVITY = 1.1;  // g
inline constexpr double MIN_STILL_FIELD = 1.0e3;  // nT
inline constexpr double MAX_STILL_FIELD = 1.0e6;  // nT

// What is wrong with a calibration for a survey: the byte offset in the
// record of the value at fault (where the file holds it) and the reason.
struct TCalibrationFault {
    int Offset = -1;
    QString Reason; // empty: the calibration can process the survey
    bool Found() const { return !Reason.isEmpty(); }
};

// Why `record` cannot process the data of `instrumentType`, or no fault
// (for an unknown type only the values outside the gyro part are checked).
TCalibrationFault CalibrationFaultFor(const CALIBRATION_RECORD_TYPE &record, int instrumentType);

// One still reading of the survey: accelerometer x, y, z, magnetometer x, y,
// z and raw temperature (ResultType::RawAverage).
using StillReading = std::array<double, 7>;

// Why `record` cannot be the calibration of a tool whose still readings are
// `readings`: the gravity or the field it makes of them (their median) is
// none a tool at rest can read. With `ignoreZ` the z accelerometer is left
// out: the x-y part of gravity must then not exceed 1 g. No fault without
// readings.
TCalibrationFault StillReadingFault(const CALIBRATION_RECORD_TYPE &record, const std::vector<StillReading> &readings,
                                    bool ignoreZ);

// The line of the ".cal" text layout (from 1) that holds the value at byte
// `offset` of `record`: the layout written by WriteCalibrationText and read
// line by line by ReadCalibration.
int CalibrationTextLine(const CALIBRATION_RECORD_TYPE &record, int offset);
