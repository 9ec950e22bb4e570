#pragma once
// The station type word of ResultType::StationType and the instrument codes.
//
// A station's word starts as the record code of the depth/time line it was
// built from (kind in the low byte); processing adds attribute bits above it.
#include "lib/common/DepthRecord.h" // the kinds: TARGET_* record codes

#include <cstddef>
#include <cstdint>

// Attribute bits.
inline constexpr uint32_t STATION_REFERENCE_DATA = 0x100; // reference reading with sensor data
inline constexpr uint32_t STATION_NO_DATA = 0x200;
inline constexpr uint32_t STATION_SIGHTED = 0x400;        // sighted reference
inline constexpr uint32_t STATION_INSERTED = 0x800;
inline constexpr uint32_t STATION_MAG_REFERENCE = 0x1000;
inline constexpr uint32_t STATION_NOT_SURVEY = 0x2000;
inline constexpr uint32_t STATION_BAD_GYRO = 0x4000;
inline constexpr uint32_t STATION_PICKED_REFERENCE = 0x8000;
inline constexpr uint32_t STATION_OVERRANGE = 0x10000;

// Reference families: every code the azimuth reference accepts for each kind
// of reference (the reader produces only the last of each).
inline constexpr uint32_t STATION_REF_MAGNETIC[] = {0x101, 0x105, 0x109};
inline constexpr uint32_t STATION_REF_GYRO[] = {0x102, 0x106, 0x10A};
inline constexpr uint32_t STATION_REF_MANUAL[] = {0x204, 0x208, 0x20C};
inline constexpr uint32_t STATION_REF_SIGHTED[] = {0x503, 0x507, 0x50B};

// The kind of a station: the low byte of its word.
constexpr uint32_t StationKind(uint32_t stationType)
{
    return stationType & 0xFF;
}

// True when the word (with the data-quality bits masked off) is one of the
// family's codes.
template <std::size_t N>
constexpr bool IsInFamily(uint32_t stationType, const uint32_t (&family)[N])
{
    const uint32_t word = stationType & ~(STATION_BAD_GYRO | STATION_OVERRANGE);
    for (uint32_t code : family)
        if (word == code)
            return true;
    return false;
}

// A station that starts and ends no processing interval: no sensor data, not a
// survey record, or a word cleared by the reference choice.
constexpr bool IsIntervalBoundary(uint32_t stationType)
{
    return (stationType & (STATION_NO_DATA | STATION_NOT_SURVEY)) == 0 && StationKind(stationType) != 0;
}

// Instrument type codes (tool generations).
inline constexpr int INSTRUMENT_UNKNOWN = 100; // survey data header found, generation not recognised
inline constexpr int INSTRUMENT_R4 = 101;
inline constexpr int INSTRUMENT_R7 = 102;
inline constexpr int INSTRUMENT_R8 = 103;
inline constexpr int INSTRUMENT_R9 = 104;

// The gyro sensors the data of `instrumentType` holds: 3, 6 or 7; 0 for an
// unknown type.
inline constexpr int GyroSensorsNeeded(int instrumentType)
{
    switch (instrumentType) {
    case INSTRUMENT_R4:
        return 3;
    case INSTRUMENT_R7:
    case INSTRUMENT_R8:
        return 6;
    case INSTRUMENT_R9:
        return 7;
    default:
        return 0;
    }
}
