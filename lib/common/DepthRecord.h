#pragma once
// Record codes of the depth/time file, shared by every program that writes or
// reads it. A reader maps each line to one of these codes by its first two
// characters; the processing program keeps the code as the station type of the
// stations it builds from the line.
#include <cstdint>

enum : uint32_t {
    TARGET_IGNORE = 0,
    TARGET_PAUSE_START = 13,                 // "PS"
    TARGET_PAUSE_STOP = 14,                  // "PE" (the editor also reads "PC")
    TARGET_DEPTH_SHOT = 15,                  // "DG"
    TARGET_MAGNETIC_AZIMUTH = 265,           // "AM"
    TARGET_GYRO_AZIMUTH = 266,               // "AG"
    TARGET_KNOWN_AZIMUTH = 524,              // "AU"
    TARGET_SIGHTED_AZIMUTH = 1291,           // "AS"
    TARGET_DECLINATION = 8432,               // "MD"
    TARGET_TOOLFACE_OFFSET_PRIMARY = 8433,   // "TV"
    TARGET_TOOLFACE_OFFSET_SECONDARY = 8434, // "TW"
    TARGET_TOOLFACE_SIGHT_PRIMARY = 8435,    // "TF"
    TARGET_TOOLFACE_SIGHT_SECONDARY = 8436,  // "TS"
    TARGET_EASTING = 8437,                   // "WX"
    TARGET_NORTHING = 8438,                  // "WY"
    TARGET_ELEVATION = 8439,                 // "WZ"
    TARGET_HOLE_NAME = 8440,                 // "HN"
    TARGET_NEW_HOLE_NAME = 8441,             // "NN"
    TARGET_COMMENT = 8442,                   // lines beginning with '/', ';' or 'O' ("OS")
    TARGET_HEADER = 8447,                    // lines beginning with ':'
};

// The ":CA" header lines carry the tool calibration record, 80 bytes a line
// in 41 lines (NQ5Calib writes and reads them). The chunk numbers 1 to 41 of
// a whole record add up to this sum.
inline constexpr int DEPTH_CALIBRATION_CHUNK_SUM = 861;

// Two-letter tags of the timed records, as written.
namespace DepthTag {
inline constexpr char DepthShot[] = "DG";
inline constexpr char PauseStart[] = "PS";
inline constexpr char PauseStop[] = "PE";
inline constexpr char Easting[] = "WX";
inline constexpr char Northing[] = "WY";
inline constexpr char Elevation[] = "WZ";
inline constexpr char Declination[] = "MD";
inline constexpr char SightedAzimuth[] = "AS";
inline constexpr char KnownAzimuth[] = "AU";
inline constexpr char GyroAzimuth[] = "AG";
inline constexpr char MagneticAzimuth[] = "AM";
inline constexpr char ToolfaceSightPrimary[] = "TF";
inline constexpr char ToolfaceSightSecondary[] = "TS";
inline constexpr char ToolfaceOffsetPrimary[] = "TV";
inline constexpr char ToolfaceOffsetSecondary[] = "TW";
inline constexpr char ClockOffset[] = "OS";
inline constexpr char HoleName[] = "HN";
inline constexpr char NewHoleName[] = "NN";
} // namespace DepthTag
