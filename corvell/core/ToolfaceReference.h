#pragma once
// The toolface reference measurement: with the tool lying horizontally outside
// a survey and its sighting reference facing a chosen direction, one reading
// in the tool's wireline mode gives the gravity toolface; its difference to
// the sight direction is the tool's toolface offset, kept per tool serial
// number and alignment (primary, secondary) in the settings, from where the
// survey start writes it into the depth/time file.
//
// Exchanges: wake and identify, the tool's calibration file, "W" and "7"
// (wireline mode), "R" and the 61-character reading from '%', ESC "!" (out of
// wireline mode); always closed with "!", "P" (power off) and the port closed.
//
// The reading is refused, and nothing stored, when seven hexadecimal fields
// cannot be read after its '=' or it comes from a hardware revision whose
// sensors are not known (its fields would keep the values of an earlier
// reading, and the offset stored from them would be wrong).
#include "corvell/core/FieldCalibration.h"
#include "corvell/core/ToolIdentify.h"
#include "lib/common/ResultType.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace platform {
class Settings;
}

// Characters of the wireline reading stored from its '%' on.
inline constexpr int32_t kWirelineReadingLength = 61;

// How long the exchanges wait (milliseconds); tests shorten them.
struct TToolfaceTimes {
    int32_t WirelineModeMs = 1000; // "W"
    int32_t ModeSevenMs = 5000;    // "7"
    int32_t ReadingMs = 15000;     // "R" and the reading
    int32_t LeaveMs = 16000;       // ESC "!"
    int32_t EndPauseMs = 2000;     // "!" of the closing sequence (nothing awaited)
    int32_t PowerOffPauseMs = 10;  // "P" (nothing awaited)
};

// The window's side; every hook is optional.
struct TToolfaceHooks {
    std::function<void(const QString &text, bool blink)> SetStatus;
    std::function<void(bool busy)> SetBusyCursor;
    std::function<void()> ResetProgress; // the main window's bar to its minimum + 10, the sight form's to 0
    std::function<void()> EndProgress;   // the main window's bar to its minimum
    std::function<void()> StepProgress;  // one step of both bars
    std::function<void(const QString &)> ShowSerialNo;
};

struct TToolfaceMeasurement {
    TToolfaceMeasurement(TToolContact &tool, TFieldCalibrations &calibrations, platform::Settings *surveyIni)
        : Tool(tool), Calibrations(calibrations), SurveyIni(surveyIni)
    {
    }

    TToolContact &Tool;                // link, reply buffer, identity
    TFieldCalibrations &Calibrations;  // DiskCalibration becomes the active record
    platform::Settings *SurveyIni;     // "SurveyGyroProgram"; nullptr stores nothing
    bool DeleteASCIICalfile = true;    // the setup's choice
    std::function<uint32_t()> Now;     // seconds since 1970 UTC; empty: the system clock
    TToolfaceTimes Times;
    TToolfaceHooks Hooks;

    ResultType WirelineStation{};      // the last reading and its angles
    std::array<uint32_t, 7> RawValues{};
};

// Why a wireline reply was refused.
enum class TWirelineDecode { Decoded, NoEquals, FieldCount, LetterCase, UnknownRevision };

// Reads the seven hexadecimal fields after the first '=' of `reply` as
// "%6x" seven times reads them: white space before a field is skipped, a
// field ends after six digits (so fields may stand back to back), and what
// follows the seventh is not looked at. The tool writes the fields' hex
// letters in one case: a letter of the other case than the first is a digit
// changed on the line (LetterCase). `fields` is unchanged unless all seven
// were read (Decoded).
TWirelineDecode ReadWirelineFields(const char *reply, std::array<uint32_t, 7> &fields);
// The sensor value of field `index` (0-2 accelerometer, 3-5 magnetometer, 6
// temperature) of a hardware revision; false for a revision other than 4, 6, 7, 8.
bool WirelineSensorValue(uint16_t revision, int index, uint32_t raw, double &value);

// Decodes the reply in the tool's ReplyBuffer into WirelineStation's
// RawAverage and runs the station math with the active calibration. On any
// refusal (a message is shown) neither the raw values nor the station change.
TWirelineDecode DecodeWirelineData(TToolfaceMeasurement &measurement);

// The measurement for one alignment (0 primary, 1 secondary) and sight angle
// (radians: up 0, right pi/2, down pi, left 3pi/2). False: the offset was
// measured and stored; true: cancelled or failed (messages shown).
bool bToolfaceRecord(TToolfaceMeasurement &measurement, int alignment, double sightAngle);
