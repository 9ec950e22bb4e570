#pragma once
// The survey data file (".sry") as the tool sends it: a text header line
// ('%', the header image as hex, '@') and one text line per record (a marker
// character and the record bytes as hex), ending with the tool's '>' prompt.
//
// R4 and R6 tools write the 'G' header and one record per 5-s shot: ten gyro
// samples of 0.5 s, each the sum of the raw readings taken in it (with their
// count), and the static accelerometer, magnetometer, temperature and battery
// readings with a BCD time stamp. R7, R8 and R9 tools write the 'H' header and
// 5-s blocks: a sync packet, the slow record (block time and static readings)
// and data packets at the sampling rate.
#include "toolsim/survey/Design.h"
#include "toolsim/survey/Plan.h"
#include "toolsim/survey/SensorModel.h"

#include <QByteArray>

namespace toolsim {

// Converter scales of the layouts: raw count -> volts.
namespace scales {
inline constexpr double R4Volts = 3.0517578125e-7;          // accelerometer, magnetometer, gyro
inline constexpr double R4VoltOffset = 0.06;                 // volts = count x R4Volts - 0.06
inline constexpr double R4MagGain = 2.4563224359046977542;   // magnetometer: (above) x gain - offset
inline constexpr double R4MagOffset = 3.658536585;
inline constexpr double R4Temperature = 0.003515625;
inline constexpr double R4Battery = 0.010546875;
inline constexpr double R7Accel = 2.98023223876953108e-7;
inline constexpr double R8R9Accel = 1.96695329634621910e-7;
inline constexpr double SlowMag = 5.035400390625e-5;
inline constexpr double SlowTemperature = 0.0008056640625;
inline constexpr double SlowBattery = 0.0088623046875;
} // namespace scales

// Duration of one raw gyro reading of an R4 (207/4096 s) or R6 (207/65536 s)
// tool. The processing's gyro rate factor of a revision is this period times
// the gyro count scale (R4Volts).
double R4ReadingPeriod(Generation generation);
// The 'H' header rate code of a sampling rate.
int RateCode(Generation generation, int rate);

// The whole survey data file.
QByteArray SurveyDataFile(const Design &design, const Plan &plan, const SensorModel &sensors);

// Parts shared by the two layouts.
namespace surveydata {
void PutU16(QByteArray &bytes, int offset, uint32_t value);
void PutU32(QByteArray &bytes, int offset, uint32_t value);
void PutS24(QByteArray &bytes, int offset, int32_t value);
// Clamps a value to [low, high]; sets *clamped when it had to.
int64_t Clamp(int64_t value, int64_t low, int64_t high, bool *clamped);
QByteArray HeaderLine(const QByteArray &image);
QByteArray RecordLine(char marker, const QByteArray &record);
QByteArray R4File(const Design &design, const Plan &plan, const SensorModel &sensors);
QByteArray R7R9File(const Design &design, const Plan &plan, const SensorModel &sensors);
} // namespace surveydata

} // namespace toolsim
