/*
 * Checks a calibration record against what processing a survey needs, and maps the byte offset of
 * a faulty value back to a line of the ".cal" text layout. CalibrationFaultFor walks groups of
 * doubles, each given by a byte offset and a count built with offsetof, and reads every value
 * through DoubleAt. It then tests how well the accelerometer matrix spans space, and checks the
 * gyro part against the sensor count of the instrument type. StillReadingFault calibrates the
 * survey's still readings with TProcessShot::CalibrateSample and judges the medians of gravity and
 * field. Both return a TCalibrationFault; CalibrationTextLine turns its Offset into a line number,
 * and -1 stands for a fault of the whole record.
 */
#include "brantholm/core/read/Calibrationuse.h"

#include "brantholm/core/data/StationType.h"

#include "lib/common/NQ5Proc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Copies the 8 bytes at `offset` out of the record with memcpy, so no pointer to a member's type
// and no alignment are assumed. Callers take the offset from offsetof plus multiples of 8, which
// keeps it inside a double member.
double DoubleAt(const CALIBRATION_RECORD_TYPE &record, int offset)
{
    double value;
    std::memcpy(&value, reinterpret_cast<const char *>(&record) + offset, sizeof value);
    return value;
}

// Six significant digits, so MAX_CALIBRATION_VALUE prints as "1e+09" and MIN_GYRO_SCALE as
// "1e-06".
QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

// One group of values of the record, in the order the text layout gives them.
struct ValueGroup {
    // Byte offset of the group's first double in CALIBRATION_RECORD_TYPE, from offsetof; it is
    // also the offset reported when the group as a whole is at fault.
    int Offset;
    // Number of doubles in the member: its size over sizeof(double), so a 3x3 matrix gives 9.
    int Count;
    // Put into the reason text, as in "magnetometer gain not a finite number".
    const char *Name;
};

// Builds a ValueGroup from a member name. The count is only right for a member made of doubles and
// nothing else.
#define GROUP(member, name)                                                                                            \
    ValueGroup                                                                                                         \
    {                                                                                                                  \
        static_cast<int>(offsetof(CALIBRATION_RECORD_TYPE, member)),                                                   \
            static_cast<int>(sizeof(CALIBRATION_RECORD_TYPE::member) / sizeof(double)), name                           \
    }

// Kept apart from the other groups because its offset also names the fault when the determinant
// test below fails.
const ValueGroup kAccelMatrix = GROUP(AccelMatrix, "accelerometer matrix");
// Checked only when the record's Flags lack CALIBRATION_LINEAR, so a linear calibration's unused
// quadratic and cubic terms may hold any bytes.
const ValueGroup kNonLinear[] = {GROUP(AccelQuadratic, "accelerometer second-order term"),
                                 GROUP(AccelCubic, "accelerometer third-order term")};
// Checked for every record, linear or not, in this order; the first bad value in this order is the
// one reported.
const ValueGroup kOtherValues[] = {
    GROUP(AccelOffset, "accelerometer offset"),
    GROUP(AccelTempPoly, "accelerometer temperature coefficient"),
    GROUP(TempScale, "temperature sensor scale"),
    GROUP(TempOffset, "temperature sensor offset"),
    GROUP(MagRefTemperature, "magnetometer reference temperature"),
    GROUP(MagGain, "magnetometer gain"),
    GROUP(MagGainTempCo, "magnetometer gain temperature coefficient"),
    GROUP(MagBias, "magnetometer bias"),
    GROUP(MagBiasTempCo, "magnetometer bias temperature coefficient"),
    GROUP(MagMatrix, "magnetometer matrix"),
    GROUP(MagScale, "magnetometer scale"),
    GROUP(MagAxisSign, "magnetometer axis sign"),
};
#undef GROUP

// Walks the group's doubles 8 bytes apart and stops at the first one that is not finite or reaches
// MAX_CALIBRATION_VALUE in size. It returns that value's own offset, so CalibrationTextLine can
// name its row: the third matrix value, for example, reports Offset + 16. An empty fault means
// every value passed.
TCalibrationFault GroupFault(const CALIBRATION_RECORD_TYPE &record, const ValueGroup &group)
{
    for (int i = 0; i < group.Count; ++i) {
        const int offset = group.Offset + 8 * i;
        const double value = DoubleAt(record, offset);
        if (!std::isfinite(value))
            return {offset, QStringLiteral("%1 not a finite number").arg(QLatin1String(group.Name))};
        // The bound is exclusive: a value of exactly 1e9 is refused.
        if (!(std::fabs(value) < MAX_CALIBRATION_VALUE))
            return {offset, QStringLiteral("%1 of %2, where no calibration value reaches %3 in size")
                                .arg(QLatin1String(group.Name), Number(value), Number(MAX_CALIBRATION_VALUE))};
    }
    return {};
}

// Sensor names by index k in the GyroScale/GyroOffset/GyroCosines layout; the loops below read
// entries 0 to needed - 1.
const char *const kSixSensorNames[] = {"Z", "A", "B", "C", "Y", "X", "ZH"};
// Names used only for the three-sensor form, where `needed` is 3.
const char *const kThreeSensorNames[] = {"A", "B", "C"};

} // namespace

// Runs the checks in a fixed order and returns the first fault found: the value groups, the spread
// of the accelerometer matrix, whether a gyro section exists, the gyro sensor count, then the gyro
// scales, offsets and direction cosines. An empty fault means the record can process the data of
// `instrumentType`.
TCalibrationFault CalibrationFaultFor(const CALIBRATION_RECORD_TYPE &record, int instrumentType)
{
    // Decides whether the nonlinear accelerometer terms take part in the checks.
    const bool linear = (CALIBRATION_VALUE(record, Flags) & CALIBRATION_LINEAR) != 0;
    if (const TCalibrationFault fault = GroupFault(record, kAccelMatrix); fault.Found())
        return fault;
    if (!linear)
        for (const ValueGroup &group : kNonLinear)
            if (const TCalibrationFault fault = GroupFault(record, group); fault.Found())
                return fault;
    for (const ValueGroup &group : kOtherValues)
        if (const TCalibrationFault fault = GroupFault(record, group); fault.Found())
            return fault;
    // A singular matrix maps the readings onto a plane or a line: no gravity
    // direction, so no inclination or toolface.
    const auto m = CALIBRATION_VALUE(record, AccelMatrix);
    // Cofactor expansion along the first row.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // The product of the row lengths bounds |det| from above, so the ratio runs from 0 (rows in
    // one plane) to 1 (orthogonal rows) whatever the matrix's scale. Example: rows (1,0,0),
    // (0,1,0), (1,1,0.0005) give det 0.0005 against 0.001 × 1.414; the matrix is refused.
    double rows = 1;
    for (const auto &row : m)
        rows *= std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    // Written as a negated comparison so a NaN determinant is refused as well.
    if (!(std::fabs(det) > MIN_ACCEL_MATRIX_SPREAD * rows))
        return {kAccelMatrix.Offset, QStringLiteral("accelerometer matrix singular: it gives no gravity direction")};

    // GyroScale's offset serves both as the reported offset for faults of the whole gyro section
    // and as the base of the scale loop.
    const int scaleOffset = static_cast<int>(offsetof(CALIBRATION_RECORD_TYPE, GyroScale));
    if (record.NoGyroSection == 1)
        return {scaleOffset, QStringLiteral("no gyro section: the file ends before it, and the tool's gyro data "
                                            "cannot be processed without one")};
    const int needed = GyroSensorsNeeded(instrumentType);
    if (needed == 0)
        return {}; // no tool's data: nothing to check the gyro part against
    const int held = GyroSensorCount(record);
    // The three-sensor form must hold exactly 3 sensors; other forms need at least `needed`. So a
    // record with 7 sensors serves data needing 6, but a 6-sensor record is refused for data
    // needing 3.
    const bool threeSensorForm = needed == 3;
    if (threeSensorForm ? held != 3 : held < needed)
        return {scaleOffset, QStringLiteral("it calibrates %1 gyro sensors where the tool's data has %2")
                                 .arg(held)
                                 .arg(needed)};
    // The three-sensor form keeps its cosines and offsets in their own members (…3), while the
    // scales always start at GyroScale.
    const int cosinesOffset = static_cast<int>(threeSensorForm ? offsetof(CALIBRATION_RECORD_TYPE, GyroCosines3)
                                                               : offsetof(CALIBRATION_RECORD_TYPE, GyroCosines));
    // Sensor k's scale lies 8 bytes after sensor k - 1's. A scale of 0, or one below 1e-6 in size,
    // fails here, as does one of 1e9 or more.
    for (int k = 0; k < needed; ++k) {
        const QLatin1String sensor(threeSensorForm ? kThreeSensorNames[k] : kSixSensorNames[k]);
        const int offset = scaleOffset + 8 * k;
        const double scale = DoubleAt(record, offset);
        if (!std::isfinite(scale))
            return {offset, QStringLiteral("gyro scale of sensor %1 not a finite number").arg(sensor)};
        if (!(std::fabs(scale) >= MIN_GYRO_SCALE && std::fabs(scale) < MAX_CALIBRATION_VALUE))
            return {offset, QStringLiteral("gyro scale of sensor %1 is %2, where a gyro's is %3 to below %4 in size")
                                .arg(sensor, Number(scale), Number(MIN_GYRO_SCALE), Number(MAX_CALIBRATION_VALUE))};
    }
    // Offsets follow the same form choice as the cosines.
    const int offsetsOffset = static_cast<int>(threeSensorForm ? offsetof(CALIBRATION_RECORD_TYPE, GyroOffset3)
                                                               : offsetof(CALIBRATION_RECORD_TYPE, GyroOffset));
    for (int k = 0; k < needed; ++k) {
        const QLatin1String sensor(threeSensorForm ? kThreeSensorNames[k] : kSixSensorNames[k]);
        const int offset = offsetsOffset + 8 * k;
        const double value = DoubleAt(record, offset);
        // No separate finiteness test is needed: a NaN fails the negated comparison and is
        // reported as out of size.
        if (!(std::fabs(value) < MAX_GYRO_OFFSET))
            return {offset, QStringLiteral("gyro offset of sensor %1 is %2, where a gyro's reading at rest is below "
                                           "%3 in size")
                                .arg(sensor, Number(value), Number(MAX_GYRO_OFFSET))};
    }
    // Each sensor's cosines are a triple, 24 bytes apart. The reported offset is the triple's
    // first value whichever component is bad. Example: (0.6, 0.8, 0) has length 1 and passes;
    // (0.5, 0.5, 0.5) has length 0.866 and is refused.
    for (int k = 0; k < needed; ++k) {
        const QLatin1String sensor(threeSensorForm ? kThreeSensorNames[k] : kSixSensorNames[k]);
        const int offset = cosinesOffset + 24 * k;
        double squares = 0;
        for (int i = 0; i < 3; ++i) {
            const double c = DoubleAt(record, offset + 8 * i);
            if (!std::isfinite(c))
                return {offset, QStringLiteral("direction cosines of gyro sensor %1 not finite numbers").arg(sensor)};
            squares += c * c;
        }
        const double length = std::sqrt(squares);
        if (!(length >= MIN_GYRO_COSINE_LENGTH && length <= MAX_GYRO_COSINE_LENGTH))
            return {offset, QStringLiteral("direction cosines of gyro sensor %1 of length %2, where a direction's "
                                           "is %3 to %4")
                                .arg(sensor, Number(length), Number(MIN_GYRO_COSINE_LENGTH),
                                     Number(MAX_GYRO_COSINE_LENGTH))};
    }
    return {};
}

namespace {
// Takes the vector by value, so nth_element's reordering never reaches the caller's data. For an
// even count it returns the upper of the two middle values: {1, 2, 3, 4} gives 3. The vector must
// not be empty; both callers ensure this.
double Median(std::vector<double> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
} // namespace

// Calibrates each still reading, takes the size of gravity and of the field, and judges the
// medians of both against the still ranges. The offset of any fault is -1, because no single value
// of the record is to blame.
TCalibrationFault StillReadingFault(const CALIBRATION_RECORD_TYPE &record, const std::vector<StillReading> &readings,
                                    bool ignoreZ)
{
    if (readings.empty())
        return {};
    std::vector<double> gravity;
    std::vector<double> field;
    for (const StillReading &reading : readings) {
        double raw[7];
        // CalibrateSample takes a plain array of the seven raw values in StillReading order.
        std::copy(reading.begin(), reading.end(), raw);
        const CalibratedSample sample = TProcessShot::CalibrateSample(record, raw);
        const auto &a = sample.Accel;
        const auto &m = sample.Mag;
        const double g = std::sqrt(a[0] * a[0] + a[1] * a[1] + (ignoreZ ? 0.0 : a[2] * a[2]));
        // The field size is scaled by |MagScale| before it is compared with the nT bounds.
        const double f = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]) * std::fabs(record.MagScale);
        if (std::isfinite(g) && std::isfinite(f)) { // a damaged reading says nothing of the calibration
            gravity.push_back(g);
            field.push_back(f);
        }
    }
    // When every reading was damaged, nothing is judged and no fault is returned.
    if (gravity.empty())
        return {};
    const double g = Median(gravity);
    const QString stations = QStringLiteral("the median of its %1 still station(s)").arg(gravity.size());
    // With ignoreZ only the upper bound applies, because a tilted tool's x-y part of gravity can
    // be anything from 0 to 1 g. Example: g = 0.3 passes with ignoreZ but is refused without it.
    if (ignoreZ ? !(g <= MAX_STILL_GRAVITY) : !(g >= MIN_STILL_GRAVITY && g <= MAX_STILL_GRAVITY))
        return {-1, QStringLiteral("it makes the survey's still readings a gravity of %1 g (%2), where a tool at "
                                   "rest reads %3 to %4 g")
                        .arg(Number(g), stations, Number(ignoreZ ? 0.0 : MIN_STILL_GRAVITY), Number(MAX_STILL_GRAVITY))};
    const double f = Median(field);
    // The field check ignores ignoreZ: all three magnetometer axes always count.
    if (!(f >= MIN_STILL_FIELD && f <= MAX_STILL_FIELD))
        return {-1, QStringLiteral("it makes the survey's still readings a magnetic field of %1 nT (%2), where a "
                                   "tool at rest reads %3 to %4 nT")
                        .arg(Number(f), stations, Number(MIN_STILL_FIELD), Number(MAX_STILL_FIELD))};
    return {};
}

int CalibrationTextLine(const CALIBRATION_RECORD_TYPE &record, int offset)
{
    const auto in = [offset](std::size_t start, std::size_t size) {
        return offset >= static_cast<int>(start) && offset < static_cast<int>(start + size);
    };
    const auto row = [offset](std::size_t start, int rowSize) {
        return (offset - static_cast<int>(start)) / rowSize;
    };
    using R = CALIBRATION_RECORD_TYPE;
    const int sensors = GyroSensorCount(record);
    if (in(offsetof(R, TimeStamp), sizeof(R::TimeStamp)))
        return 3;
    if (in(offsetof(R, AccelMatrix), sizeof(R::AccelMatrix)))
        return 5 + row(offsetof(R, AccelMatrix), 24);
    if (in(offsetof(R, AccelQuadratic), sizeof(R::AccelQuadratic)))
        return 5 + row(offsetof(R, AccelQuadratic), 24);
    if (in(offsetof(R, AccelCubic), sizeof(R::AccelCubic)))
        return 5 + row(offsetof(R, AccelCubic), 24);
    if (in(offsetof(R, AccelOffset), sizeof(R::AccelOffset)))
        return 9;
    if (in(offsetof(R, AccelTempPoly), sizeof(R::AccelTempPoly)))
        return 11 + row(offsetof(R, AccelTempPoly), 32);
    if (in(offsetof(R, TempScale), sizeof(R::TempScale)) || in(offsetof(R, TempOffset), sizeof(R::TempOffset)))
        return 15;
    if (in(offsetof(R, MagRefTemperature), sizeof(R::MagRefTemperature)))
        return 17;
    // The range covers four times MagGain's size, and each 24 bytes from MagGain's start maps to
    // one line from 18 on.
    if (in(offsetof(R, MagGain), 4 * sizeof(R::MagGain)))
        return 18 + row(offsetof(R, MagGain), 24);
    if (in(offsetof(R, MagMatrix), sizeof(R::MagMatrix)))
        return 22 + row(offsetof(R, MagMatrix), 24);
    if (in(offsetof(R, MagScale), sizeof(R::MagScale)))
        return 26;
    if (in(offsetof(R, MagAxisMap), sizeof(R::MagAxisMap)))
        return 27 + row(offsetof(R, MagAxisMap), 2);
    if (in(offsetof(R, MagAxisSign), sizeof(R::MagAxisSign)))
        return 27 + row(offsetof(R, MagAxisSign), 8);
    if (in(offsetof(R, Flags), sizeof(R::Flags)))
        return 30;
    if (record.NoGyroSection != 0)
        return in(offsetof(R, GyroScale), sizeof(R::GyroScale)) ? 32 : 0; // where the gyro section would begin
    if (in(offsetof(R, GyroScale), sizeof(R::GyroScale)))
        return 33;
    // The three-sensor form keeps its offsets and cosines in the …3 members, so the six-sensor
    // members give 0 here.
    if (sensors == 3) {
        if (in(offsetof(R, GyroOffset3), sizeof(R::GyroOffset3)))
            return 34;
        if (in(offsetof(R, GyroCosines3), sizeof(R::GyroCosines3)))
            return 36 + row(offsetof(R, GyroCosines3), 24);
        return 0;
    }
    if (in(offsetof(R, GyroOffset), sizeof(R::GyroOffset)))
        return 34;
    if (in(offsetof(R, GyroCosines), sizeof(R::GyroCosines)))
        return 36 + row(offsetof(R, GyroCosines), 24);
    return 0;
}
