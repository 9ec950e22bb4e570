#pragma once
// The calibrations the control program holds: the record from the tool's
// calibration file (DiskCalibration), the record read from the tool itself
// (ToolCalibration) and the one in use (ActiveCalibration, pointing at one of
// the two). The survey start and the toolface measurement choose the active
// record; the depth/time file header carries it and the station math reads it.
//
// Storing a record into the tool: "!" wakes it, the store command (0x16)
// asks '?', "Y" and the 3280 record bytes follow one by one, and a closing
// "!" ends the transfer; the tool takes its time to keep the record and
// answers nothing the store waits for.
#include "lib/common/NQ5Calib.h"
#include "lib/common/ResultType.h"

#include <QString>
#include <cstdint>
#include <functional>

class TFormSerial;

struct TFieldCalibrations {
    TFieldCalibrations();

    CALIBRATION_RECORD_TYPE DiskCalibration;
    CALIBRATION_RECORD_TYPE ToolCalibration;
    // nullptr until a survey start or a toolface measurement sets it.
    const CALIBRATION_RECORD_TYPE *ActiveCalibration = nullptr;
    uint32_t FillerState = 0;
};

// Base names of the dummy calibration files of a tool that holds none.
inline QString DummyCalibrationR7() { return QStringLiteral("QX1-00R7"); }
inline QString DummyCalibrationR6() { return QStringLiteral("QX1-00R6"); }
inline QString DummyCalibrationR4() { return QStringLiteral("QX1-00R4"); }

// The station math of one reading with the active record, as the control
// program uses it: no declination and no angle convention, so Inclination is
// the raw angle from vertically up and MagAzimuth the magnetic azimuth.
// False (the station unchanged) when no record is active or the record is
// not a usable calibration.
bool ProcessActiveStation(const TFieldCalibrations &calibrations, ResultType &station, bool ignoreZ);

// The "No response or incorrect response from tool..." text, or what
// stopped the exchange on the program's serial link (IncorrectAnswerText of
// FormSerial).
QString IncorrectResponseText();
// What an exchange on `serial` that got no fitting answer says: the port and
// why once the port has failed, the operator's stop once he stopped it
// (NoAnswerText), else the "No response or incorrect response..." text.
QString IncorrectAnswerText(const TFormSerial &serial);

// How long the tool may take to send `characters` at `baud`, with room to
// spare (never less than `leastMs`).
int32_t LineTimeoutMs(int32_t characters, int32_t baud, int32_t leastMs);

// How long a calibration store waits (milliseconds).
struct TStoreTimes {
    int32_t WakeMs = 2000;     // "!" → '>' (the store goes on without it)
    int32_t QuestionMs = 1000; // the store command → '?'
    int32_t SettleMs = 2000;   // the pause after the closing "!"
};

// Stores `record` in the tool over the open port; `setStatus` shows the
// status line (text, blinking). After the closing "!" the store pauses
// `times.SettleMs` and awaits nothing. 0 sent: the tool asked for the record
// and every byte of it was written; 1 not sent (an error was shown).
int32_t iStoreCalibration(TFormSerial &serial, const CALIBRATION_RECORD_TYPE &record,
                          const std::function<void(const QString &, bool)> &setStatus,
                          const TStoreTimes &times = {});
