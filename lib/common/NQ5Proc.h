#pragma once
// Station math: one static reading (three accelerometer axes, three
// magnetometer axes, raw temperature) turned with a calibration record into
// calibrated gravity and field vectors and the angles of the magnetic
// solution; and the minimum-curvature step between two stations.
//
// Frames: the world frame is x east, y north, z up; azimuths are
// atan2(east, north). Angles are radians; AzimuthOffset alone is in degrees.
// The processing program sets the azimuth offset per hole and the angle
// conventions from its settings; the field program leaves both at their
// defaults (no declination, no convention), which gives the raw angles.
#include "lib/common/NQ5Calib.h"
#include "lib/common/ResultType.h"

#include <array>

using StationVector = std::array<double, 3>;

// How inclination and magnetic dip are reported.
struct AngleConventions {
    bool ZeroAngleHorizontal = false;   // inclination 0 is horizontal
    bool ZeroAngleStraightDown = false; // inclination 0 is straight down (when not horizontal)
    bool DipAnglePositiveDown = false;  // dip (and inclination from horizontal) positive downwards
};

// The calibrated values of one raw reading.
struct CalibratedSample {
    double Temperature = 0; // degrees C
    StationVector Mag{};    // magnetometer, before the axis mapping
    StationVector Accel{};  // accelerometer
};

// The station values that ComputeStationAngles gives.
struct StationAngles {
    StationVector Gravity{}; // unit gravity vector (zero stays zero), tool frame
    double TotalGravity = 0;
    double TotalField = 0;   // nT
    double MagDip = 0;
    double GravToolface = 0;
    double MagToolface = 0;
};

class TProcessShot {
public:
    // The hole's declination in degrees, added to every magnetic azimuth.
    double AzimuthOffset = 0.0;
    AngleConventions Conventions;

    // Fills the station's Temperature, MagField, Gravity, TotalGravity,
    // TotalField, MagDip, GravToolface, MagToolface, Inclination, MagAzimuth
    // (kept when AzimuthFixed is set) and MagTangent from its RawAverage.
    // Returns false and changes nothing when the record's MagAxisMap names no
    // axis (the record is not a usable calibration).
    bool ProcessStation(const CALIBRATION_RECORD_TYPE &record, ResultType &station, bool ignoreZ) const;

    // Temperature, magnetometer and accelerometer from the seven raw values
    // (accelerometer x, y, z, magnetometer x, y, z, raw temperature).
    static CalibratedSample CalibrateSample(const CALIBRATION_RECORD_TYPE &record, const double (&raw)[7]);

    // Reorders and signs the magnetometer axes. The record's MagAxisMap must be
    // valid (MagAxisMapValid).
    static StationVector MapAxes(const CALIBRATION_RECORD_TYPE &record, const StationVector &m);

    // Fills `angles` from the accelerometer vector `a` and the mapped
    // magnetometer vector `m` and returns the unit tangent (world frame).
    // Normalises m in place; with ignoreZ a.z is rebuilt from a.x and a.y.
    StationVector ComputeStationAngles(const CALIBRATION_RECORD_TYPE &record, StationVector &m, bool ignoreZ,
                                       StationVector &a, StationAngles &angles) const;

    // East, north and vertical increment between two stations with unit
    // tangents t1 and t2 that lie `courseLength` apart along the hole.
    static StationVector MinimumCurvatureStep(const StationVector &t1, double courseLength,
                                              const StationVector &t2);
};
