#pragma once
// The control program's settings in its two registry keys: the key it shares
// with the processing program ("CommonGyroProgram": units, data folder, the
// "do not show again" flags, window position, version values) and its own
// ("SurveyGyroProgram": port, baud rate, setup choices, sticky survey values,
// download choices, toolface references per tool).
//
// ReadCorvellSettings runs once at the main window's first showing and writes
// the values it has to correct or count at once; WriteCorvellSettings runs
// once at a confirmed close. The setup form's OK (port), the collar form's OK
// and the toolface measurement write their values at once through the
// Write... routines below. The two keys stay open for the whole run
// (`CommonIni`, `SurveyIni` of the main window).
//
// The serial port is kept as its device path (/dev/ttyUSB0, a pseudo-terminal)
// under COMM/Port, "" for none; a stored value that is not an absolute path
// (a port number) reads as "", and the port list then selects the first free port.
#include "platform/Settings.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

inline QString CommonGyroProgramKey() { return QStringLiteral("Software\\Tarnwick\\Vortrel\\CommonGyroProgram\\"); }
inline QString SurveyGyroProgramKey() { return QStringLiteral("Software\\Tarnwick\\Vortrel\\SurveyGyroProgram\\"); }

// Opens (creating when missing) both keys; false when either cannot be opened.
bool OpenCorvellSettingsKeys(std::unique_ptr<platform::Settings> &commonIni,
                             std::unique_ptr<platform::Settings> &surveyIni);

// The items of the setup form's unit and baud combo boxes; item 0 is the default.
QStringList DepthUnitItems();   // "m", "ft"
QStringList AngleUnitItems();   // "deg", "gons"
QStringList TempUnitItems();    // "°C", "°F"
QStringList BaudItems();        // "9600", "38400 " (with a trailing blank)
inline constexpr int32_t kSamplingRateCount = 10; // items of ComboBoxSamplingRate

// Display factors of the selected unit items (units per metre, per radian).
double DepthFactorOf(int depthUnitIndex);
double AngleFactorOf(int angleUnitIndex);

// Window states as stored in SurveyPosition/State.
enum : int32_t { kWindowNormal = 0, kWindowMinimised = 1, kWindowMaximised = 2 };

struct TCorvellSettings {
    // --- CommonGyroProgram ---
    int DepthUnitIndex = 0;     // Units/Depth, index into DepthUnitItems()
    int AngleUnitIndex = 0;     // Units/Angle
    int TempUnitIndex = 0;      // Units/Temperature
    QString DataDirectory;      // Directories/Data, ends with '/' unless empty
    bool HasPosition = false;   // the SurveyPosition section exists
    int32_t Top = 20;           // SurveyPosition/Top, Left (read only when the section exists)
    int32_t Left = 20;
    int32_t Height = 0;         // SurveyPosition/Height, Width: written in the normal state only, never read
    int32_t Width = 0;
    int32_t WindowState = kWindowNormal; // SurveyPosition/State: written only

    // --- SurveyGyroProgram ---
    QString PortDevice;         // COMM/Port; "" none
    int32_t BaudRate = 9600;    // COMM/Baud, one of BaudItems()
    bool AutoKeyboard = true;   // Setup/AutoKeyboard
    QString LowMemoryThreshold = QStringLiteral("3"); // Setup/LowMemoryThreshold, hours, as the edit shows it
    bool UseStopWatch = true;   // Setup/UseStopWatch
    int32_t SamplingRateIndex = 0; // Setup/SamplingRateIndex, 0 .. kSamplingRateCount - 1
    bool ShowHints = true;      // Setup/ShowHints
    int16_t FirmwareMessageRate = 10; // Setup/FirmwareMessageRate, at least 1; never written
    int16_t ExecutionCount = 0; // Setup/ExecutionCount, this start included; written at start only
    bool UseTimeStampName = false; // StickySurvey/TimeStamp
    QString LastHole;           // StickySurvey/LastHole
    QString Increment = QStringLiteral("10"); // StickySurvey/Increment, display units
    double CollarX = 0, CollarY = 0, CollarZ = 0; // StickySurvey/CollarX.. (metres)
    double Declination = 0;     // StickySurvey/Declination (radians)
    uint32_t DeclinationTime = 0; // StickySurvey/DeclinationTime (seconds since 1970 UTC)
    bool HighSpeed = true;      // Download/HighSpeed
    bool Binary = false;        // Download/Binary

    QString DepthUnitText() const { return DepthUnitItems().value(DepthUnitIndex); }
    QString AngleUnitText() const { return AngleUnitItems().value(AngleUnitIndex); }
    QString TempUnitText() const { return TempUnitItems().value(TempUnitIndex); }
    double DepthFactor() const { return DepthFactorOf(DepthUnitIndex); }
    double AngleFactor() const { return AngleFactorOf(AngleUnitIndex); }
};

struct TCorvellSettingsStart {
    int32_t PackedVersion = 0;     // written as Version/INI_Corvell on the first start
    QString DefaultDataFolder;     // ProgramStart's data folder
    uint32_t Now = 0;              // the current time, seconds since 1970 UTC
};

// Loads every value; missing values take their defaults. Writes at once: the
// version values when missing, a unit text or baud rate that is no item (item
// 0 instead), the counted-up ExecutionCount. Logs "Data path: " + folder.
// The main window's stored place (CommonGyroProgram SurveyPosition/Left and
// Top, each 20 when missing); false when no place is stored (no such section).
bool ReadWindowPlace(const platform::Settings &commonIni, int32_t *left, int32_t *top);

TCorvellSettings ReadCorvellSettings(platform::Settings &commonIni, platform::Settings &surveyIni,
                                     const TCorvellSettingsStart &start);

// Saves the values of a confirmed close, each whatever became of the ones
// before. A threshold text that is not a number keeps the stored threshold;
// that and each value not written are named with their files after "Error
// saving .INI information. Not written: " (log and standard error), and give
// false.
bool WriteCorvellSettings(platform::Settings &commonIni, platform::Settings &surveyIni,
                          const TCorvellSettings &settings);

// The setup form's OK: COMM/Port at once.
bool WritePortSetting(platform::Settings &surveyIni, const QString &portDevice);

// The collar form's OK: StickySurvey CollarX, CollarY, CollarZ, Declination, DeclinationTime.
bool WriteCollarSettings(platform::Settings &surveyIni, double collarX, double collarY, double collarZ,
                         double declination, uint32_t declinationTime);

// A tool's toolface reference of one alignment (0 primary, 1 secondary):
// StickySurvey/ToolfaceOffsetPri_<serial> and ToolfaceTimePri_<serial> (Sec_
// for the secondary). Defaults: offset 0, time `now`. A serial that is no
// valid tool serial number (1 to 8 letters, digits, '-', '_') reads the
// defaults and is never written.
struct TToolfaceReference {
    double Offset = 0;  // radians
    uint32_t Time = 0;  // seconds since 1970 UTC
};
TToolfaceReference ReadToolfaceReference(const platform::Settings &surveyIni, const QString &serial, int alignment,
                                         uint32_t now);
// Other alignments store nothing and give false.
bool WriteToolfaceReference(platform::Settings &surveyIni, const QString &serial, int alignment,
                            const TToolfaceReference &reference);

// The low-memory warning threshold (hours) as the setup's edit holds it: a
// number in the user's locale, or in the C locale, blanks around it allowed.
// The one reading of the value for the start, the shot clock and the
// settings; false when the text is no number.
bool LowMemoryThresholdHours(const QString &text, double *hours);
// The depth increment (StickySurvey/Increment) as the edit shows it, from
// the stored text: a number is stored in the C locale and shown with the
// user's decimal separator; a text that is no number stays as it is.
QString IncrementText(const QString &stored);
// The threshold as the edit shows it: the shortest text in the user's locale.
QString LowMemoryThresholdText(double hours);

// Tools, Setup, Show all questions: erases the "DialogDisplay" section of
// both keys (the shared one brings the processing program's messages back
// too) and says so. Failures are ignored.
void ShowAllQuestions(platform::Settings *commonIni, platform::Settings *surveyIni);
