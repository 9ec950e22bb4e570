#pragma once
// The holes of the open survey.
#include "brantholm/core/data/RecordTable.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

// One hole of the survey. Lengths in metres, angles in radians.
struct GYRO_HOLE_INFO_TYPE {
    QString HoleName;
    double CollarEasting = 0.0;
    double CollarNorthing = 0.0;
    double CollarElevation = 0.0;
    double PrimaryToolfaceOffset = 0.0;
    double PrimaryScopePosition = 0.0;
    double SecondaryToolfaceOffset = 0.0;
    double SecondaryScopePosition = 0.0;
    double MagneticDeclination = 0.0;
    // Station and interval indices, UNSET_INDEX until set.
    int16_t FirstStationIndex = UNSET_INDEX;
    int16_t LastStationIndex = UNSET_INDEX;
    int16_t CollarStationIndex = UNSET_INDEX;     // the shallower of the first and last data stations
    int16_t FirstGyroStationIndex = UNSET_INDEX;
    int16_t ReferenceStationIndex = UNSET_INDEX;
    int16_t FirstDataStationIndex = UNSET_INDEX;  // first and last station of kind TARGET_DEPTH_SHOT
    int16_t LastDataStationIndex = UNSET_INDEX;
    int16_t FirstIntervalIndex = UNSET_INDEX;
    int16_t LastIntervalIndex = UNSET_INDEX;
    double ReferenceDepth = 0.0;                  // depth of the reference station, 0 when none
    uint8_t DepthIncreasing = 0;                  // 1 when the first data station is the shallower
};

class THoles {
public:
    static constexpr int MaxHoles = 50;

    THoles();

    int Clear();
    int Count() const;
    int LastIndex() const; // -1 when empty

    // Appends a hole with an empty name and unset indices. 0 ok; 1 when
    // MaxHoles holes exist already (nothing changes) or memory runs out.
    int AddHole();

    // Throw std::out_of_range for an index outside the table; 0 otherwise.
    int SetPrimaryToolfaceOffset(int index, double value);
    int SetSecondaryToolfaceOffset(int index, double value);
    int SetPrimaryScopePosition(int index, double value);
    int SetSecondaryScopePosition(int index, double value);

    // Checked access: std::out_of_range outside the table.
    GYRO_HOLE_INFO_TYPE &At(int index);
    const GYRO_HOLE_INFO_TYPE &At(int index) const;
    std::span<GYRO_HOLE_INFO_TYPE> Records() { return Holes; }
    std::span<const GYRO_HOLE_INFO_TYPE> Records() const { return Holes; }

private:
    std::vector<GYRO_HOLE_INFO_TYPE> Holes;
};
