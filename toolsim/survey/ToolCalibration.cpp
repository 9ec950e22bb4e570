/*
 * Builds a tool calibration from a seed and converts between raw sensor volts and calibrated
 * units, the forward way for readers and inverted for SensorModel. MakeCalibration rounds each
 * coefficient through the text form it is written in. As a result, the in-memory values equal what
 * a reader parses back from CalibrationText or finds in CalibrationRecord. rConvention negates y
 * and z between the stored frame and the true tool frame. Each *Volts function undoes the matching
 * Calibrated* function step by step in reverse order.
 */
#include "toolsim/survey/ToolCalibration.h"

#include "toolsim/survey/NumberText.h"
#include "toolsim/survey/Random.h"

#include <QList>
#include <cmath>
#include <cstring>

namespace toolsim {

namespace {

// Rounders: the value as its ".cal" line gives it back.
double asFixed(double v, int precision) { return ParseNumber(FixedText(v, precision)); }
// This rounds through scientific text the way asFixed rounds through fixed text.
double asScientific(double v, int precision) { return ParseNumber(ScientificText(v, precision)); }

void putDouble(QByteArray &record, int offset, double v)
{
    // The double is copied in native byte order at any offset, with no alignment needed.
    std::memcpy(record.data() + offset, &v, 8); // the build hosts are little-endian
}

void putVec(QByteArray &record, int offset, const Vec3 &v)
{
    for (int i = 0; i < 3; ++i)
        putDouble(record, offset + 8 * i, v[i]);
}

Vec3 rConventionFlip(const ToolCalibration &cal, const Vec3 &v)
{
    // Negating y and z is a half turn about x and its own inverse, so the same function maps
    // stored to true and true to stored.
    return cal.rConvention ? Vec3 {v[0], -v[1], -v[2]} : v;
}

Vec3 squares(const Vec3 &g) { return {g[0] * g[0], g[1] * g[1], g[2] * g[2]}; }
Vec3 cubes(const Vec3 &g) { return {g[0] * g[0] * g[0], g[1] * g[1] * g[1], g[2] * g[2] * g[2]}; }

double tempPoly(const std::array<double, 4> &c, double x)
{
    // This is Horner's form of c0 x^3 + c1 x^2 + c2 x + c3. For example, c = {0, 0, 1, 2} and x =
    // 3 give 5.
    return ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
}

QByteArray joinFixed(const double *values, int count, int precision, int width)
{
    QByteArray line;
    for (int i = 0; i < count; ++i) {
        if (i)
            line.append(' ');
        line.append(FixedText(values[i], precision, width, true));
    }
    return line;
}

QByteArray joinScientific(const double *values, int count, int precision, int width)
{
    QByteArray line;
    for (int i = 0; i < count; ++i) {
        if (i)
            line.append(' ');
        line.append(ScientificText(values[i], precision, width, true));
    }
    return line;
}

// Sensing directions of the gyro sensors in tool axes: three skewed sensors
// A, B, C at the same angle from the tool axis, 120 degrees apart around it;
// Z, Y, X along the tool axes; ZH a second sensor along z.
Vec3 nominalCosines(int gyroCount, int k)
{
    // Because s^2 + c^2 = 1, every direction is a unit vector at arccos(1/sqrt 3), about 54.7
    // degrees, from the tool axis.
    const double s = std::sqrt(2.0 / 3.0), c = std::sqrt(1.0 / 3.0);
    const Vec3 a = {s, 0, c}, b = {-s / 2, s * std::sqrt(3.0) / 2, c}, cc = {-s / 2, -s * std::sqrt(3.0) / 2, c};
    if (gyroCount == 3)
        return k == 0 ? a : (k == 1 ? b : cc);
    // Seven-sensor order is Z, A, B, C, Y, X, ZH; six-sensor tools use the first six. k must be
    // below 7, or below 3 for three-sensor tools.
    const Vec3 all[7] = {{0, 0, 1}, a, b, cc, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    return all[k];
}

} // namespace

uint16_t ToolCalibration::Flags() const
{
    uint16_t flags = 0;
    if (linearOnly)
        flags |= 0x01;
    if (rConvention)
        flags |= 0x02;
    if (gyroCount == 6)
        flags |= 0x04;
    if (gyroCount == 7)
        flags |= 0x08;
    return flags;
}

Vec3 ToolCalibration::StoredCosines(int sensor) const
{
    // Stored cosines are in the file frame, so they are flipped when rConvention is set.
    return rConventionFlip(*this, gyroCosines[sensor]);
}

ToolCalibration MakeCalibration(int gyroCount, bool countsGyro, double accelVoltsAtZero, double accelVoltsPerG,
                                CalibrationStyle style, uint64_t seed, const QByteArray &serial, uint32_t timeStamp,
                                bool rConvention)
{
    Random random(seed ^ 0xCA11B4A7E5ull);
    const bool typical = style == CalibrationStyle::Typical;
    // Each Typical call to small consumes one draw, so the call order below fixes every value for
    // a seed. Reordering it changes all later coefficients. Other styles draw nothing and get
    // nominal values.
    auto small = [&](double size) { return typical ? size * random.Signed() : 0.0; };

    ToolCalibration cal;
    cal.serial = serial.left(8);
    cal.timeStamp = timeStamp;
    cal.rConvention = rConvention;
    // Non-typical calibrations are linear, with zero quadratic and cubic terms.
    cal.linearOnly = !typical;
    cal.gyroCount = gyroCount;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double nominal = i == j ? 1.0 / accelVoltsPerG : 0.0;
            // The nominal gain is 1/voltsPerG on the diagonal, so 2 V/g gives 0.5.
            cal.accelMatrix[i][j] = asFixed(nominal + small(0.004 / accelVoltsPerG), 8);
            cal.accelQuadratic[i][j] = typical ? asScientific(small(2e-3), 5) : 0.0;
            cal.accelCubic[i][j] = typical ? asScientific(small(5e-4), 5) : 0.0;
            cal.magMatrix[i][j] = asFixed((i == j ? 1.0 : 0.0) + small(0.01), 8);
        }
        cal.accelOffset[i] = asFixed(accelVoltsAtZero + small(0.02), 8);
        cal.accelTempPoly[i] = {asFixed(small(2e-4), 7), asFixed(small(1e-3), 7), asFixed(small(5e-3), 7),
                                asFixed(small(5e-3), 7)};
        cal.magGain[i] = asFixed(1.0 + small(0.03), 8);
        cal.magGainTempCo[i] = asFixed(small(2e-4), 8);
        cal.magBias[i] = asFixed(small(0.02), 8);
        cal.magBiasTempCo[i] = asFixed(small(2e-5), 8);
    }
    cal.tempScale = asFixed(-89.05, 2);
    cal.tempOffset = asFixed(164.34, 2);
    cal.magRefTemperature = asFixed(25.0, 6);
    cal.magScale = asFixed(50000.0, 6);
    // Gyros: volts per rad/s about 2.5 V (R4, R6); counts per rad/s (R7-R9).
    const double scale = countsGyro ? (gyroCount == 7 ? 400000.0 : 8000.0) : 0.5;
    const double offset = countsGyro ? (gyroCount == 7 ? 2000.0 : 40.0) : 2.5;
    for (int k = 0; k < gyroCount; ++k) {
        // The seventh sensor (ZH) of a seven-gyro tool has a quarter of the scale.
        const double sensorScale = (gyroCount == 7 && k == 6) ? scale / 4 : scale;
        const double s = sensorScale * (1.0 + small(0.02));
        const double o = offset + small(offset * 0.2);
        Vec3 c = nominalCosines(gyroCount, k);
        c = Normalized(Add(c, {small(0.005), small(0.005), small(0.005)}));
        // The rounding matches the text: fixed with 9 decimals for three gyros, scientific with 9
        // digits otherwise.
        if (gyroCount == 3) {
            cal.gyroScale[k] = asFixed(s, 9);
            cal.gyroOffset[k] = asFixed(o, 9);
        } else {
            cal.gyroScale[k] = asScientific(s, 9);
            cal.gyroOffset[k] = asScientific(o, 9);
        }
        // Cosines as stored, rounded, then back to the true direction.
        Vec3 stored = rConventionFlip(cal, c);
        for (double &v : stored)
            v = asFixed(v, 9);
        cal.gyroCosines[k] = rConventionFlip(cal, stored);
    }
    return cal;
}

QByteArray CalibrationRecord(const ToolCalibration &cal)
{
    // The record is a fixed 3280-byte image; every byte not written below stays zero.
    QByteArray record(3280, '\0');
    record[0] = '^';
    // The serial takes up to 8 bytes from byte 1, and byte 9 stays zero.
    std::memcpy(record.data() + 1, cal.serial.constData(), size_t(std::min<qsizetype>(cal.serial.size(), 8)));
    const float version = 2.0f;
    std::memcpy(record.data() + 10, &version, 4);
    record[14] = 0; // gyro section present
    // The time stamp is copied as 4 bytes in native order.
    std::memcpy(record.data() + 492, &cal.timeStamp, 4);
    for (int i = 0; i < 3; ++i) {
        putVec(record, 496 + 24 * i, cal.accelMatrix[i]);
        putVec(record, 1828 + 24 * i, cal.accelQuadratic[i]);
        putVec(record, 2044 + 24 * i, cal.accelCubic[i]);
        putVec(record, 1104 + 24 * i, cal.magMatrix[i]);
        for (int j = 0; j < 4; ++j)
            putDouble(record, 912 + 32 * i + 8 * j, cal.accelTempPoly[i][j]);
    }
    putVec(record, 568, cal.accelOffset);
    putVec(record, 1008, cal.magGain);
    putVec(record, 1032, cal.magGainTempCo);
    putVec(record, 1056, cal.magBias);
    putVec(record, 1080, cal.magBiasTempCo);
    putDouble(record, 1176, cal.magRefTemperature);
    putDouble(record, 1412, cal.magScale);
    putDouble(record, 1420, cal.tempScale);
    putDouble(record, 1596, cal.tempOffset);
    std::memcpy(record.data() + 1604, cal.magAxisMap.data(), 6);
    putVec(record, 1610, cal.magAxisSign);
    const uint16_t flags = cal.Flags();
    std::memcpy(record.data() + 1826, &flags, 2);
    // Three-gyro tools keep offsets and cosines at different places from six- and seven-gyro
    // tools; the scales start at 2640 in both.
    if (cal.gyroCount == 3) {
        for (int k = 0; k < 3; ++k) {
            putDouble(record, 2640 + 8 * k, cal.gyroScale[k]);
            putDouble(record, 3184 + 8 * k, cal.gyroOffset[k]);
            putVec(record, 3208 + 24 * k, cal.StoredCosines(k));
        }
    } else {
        for (int k = 0; k < cal.gyroCount; ++k) {
            putDouble(record, 2640 + 8 * k, cal.gyroScale[k]);
            putDouble(record, 2920 + 8 * k, cal.gyroOffset[k]);
            putVec(record, 3032 + 24 * k, cal.StoredCosines(k));
        }
    }
    return record;
}

QByteArray CalibrationText(const ToolCalibration &cal)
{
    QList<QByteArray> lines;
    lines << "WARNING: DO NOT MODIFY THIS FILE UNLESS INSTRUCTED"
          << "Date:";
    // The time stamp is zero-padded to 10 digits.
    QByteArray stamp = QByteArray::number(cal.timeStamp).rightJustified(10, '0');
    lines << stamp + " 2.00 (don't delete this second number!)";
    lines << "Matrix:";
    for (int i = 0; i < 3; ++i) {
        QByteArray line = joinFixed(cal.accelMatrix[i].data(), 3, 8, 11);
        // Nonlinear calibrations append six scientific columns per row: the quadratic then the
        // cubic terms.
        if (!cal.linearOnly)
            line += ' ' + joinScientific(cal.accelQuadratic[i].data(), 3, 5, 12) + ' '
                    + joinScientific(cal.accelCubic[i].data(), 3, 5, 12);
        lines << line;
    }
    lines << "Offsets:" << joinFixed(cal.accelOffset.data(), 3, 8, 11);
    lines << "Temperature calibration polynomials:";
    for (int i = 0; i < 3; ++i)
        lines << joinFixed(cal.accelTempPoly[i].data(), 4, 7, 10);
    lines << "Temperature sensor calibration (default: -89.05 164.34):"
          << FixedText(cal.tempScale, 2, 8, true) + ' ' + FixedText(cal.tempOffset, 2, 8, true);
    lines << "Calibration for magnetometer:" << FixedText(cal.magRefTemperature, 6);
    // Seven rows follow in this order: gain, gain temperature coefficient, bias, bias temperature
    // coefficient, then the three matrix rows.
    for (const Vec3 *v : {&cal.magGain, &cal.magGainTempCo, &cal.magBias, &cal.magBiasTempCo, &cal.magMatrix[0],
                          &cal.magMatrix[1], &cal.magMatrix[2]})
        lines << joinFixed(v->data(), 3, 8, 11);
    lines << "Scale factor for magnetometer (in nT/volt)" << FixedText(cal.magScale, 6);
    for (int k = 0; k < 3; ++k) {
        QByteArray axis;
        axis += char('X' + k);
        axis += ':';
        // For example, axis 0 with map 1 and sign -1 writes "X:-Y".
        axis += cal.magAxisSign[k] > 0 ? '+' : '-';
        axis += char('X' + cal.magAxisMap[k]);
        lines << axis;
    }
    lines << (cal.rConvention ? "R: 1.0" : "R: 0.0") << "C: 0.0";
    lines << "Gyro Scale and offset (QX3: V/rad/s and V; QX4: counts/rad/sec and counts)";
    if (cal.gyroCount == 3) {
        lines << joinFixed(cal.gyroScale.data(), 3, 9, 12) << joinFixed(cal.gyroOffset.data(), 3, 9, 12);
        lines << "Cosines from Rate tests (sensors A, B, C)";
    } else {
        lines << joinScientific(cal.gyroScale.data(), cal.gyroCount, 9, 16)
              << joinScientific(cal.gyroOffset.data(), cal.gyroCount, 9, 16);
        lines << (cal.gyroCount == 6 ? "Cosines from Rate tests (sensors Z, A, B, C, Y, X)"
                                     : "Cosines from Rate tests (sensors Z, A, B, C, Y, X, ZH)");
    }
    for (int k = 0; k < cal.gyroCount; ++k)
        lines << joinFixed(cal.StoredCosines(k).data(), 3, 9, 12);
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + "\r\n";
    return text;
}

double TemperatureFromVolts(const ToolCalibration &cal, double volts)
{
    // This is linear; with the defaults -89.05 and 164.34, 1.0 V gives 75.29.
    return volts * cal.tempScale + cal.tempOffset;
}

double TemperatureVolts(const ToolCalibration &cal, double celsius)
{
    // This is the exact inverse of TemperatureFromVolts, and needs a nonzero tempScale.
    return (celsius - cal.tempOffset) / cal.tempScale;
}

Vec3 CalibratedAccelerometer(const ToolCalibration &cal, const Vec3 &volts, double tempVolts)
{
    Vec3 g {};
    for (int i = 0; i < 3; ++i)
        g[i] = volts[i] - tempPoly(cal.accelTempPoly[i], tempVolts) - cal.accelOffset[i];
    Vec3 a = Mul(cal.accelMatrix, g);
    if (!cal.linearOnly) {
        a = Add(a, Mul(cal.accelQuadratic, squares(g)));
        a = Add(a, Mul(cal.accelCubic, cubes(g)));
    }
    // The flip comes last here, so AccelerometerVolts applies it first.
    return rConventionFlip(cal, a);
}

Vec3 AccelerometerVolts(const ToolCalibration &cal, const Vec3 &gravity, double tempVolts)
{
    const Vec3 target = rConventionFlip(cal, gravity);
    Mat3 inverse {};
    Inverse(cal.accelMatrix, &inverse);
    // The linear inverse is the starting guess, and it is the answer for linear calibrations,
    // which skip the loop.
    Vec3 g = Mul(inverse, target);
    // Newton steps on a = M g + Q g^2 + C g^3 (converges in a few steps: the
    // higher-order terms are small).
    for (int step = 0; step < 30 && !cal.linearOnly; ++step) {
        Vec3 a = Add(Mul(cal.accelMatrix, g), Mul(cal.accelQuadratic, squares(g)));
        a = Add(a, Mul(cal.accelCubic, cubes(g)));
        const Vec3 residual = Sub(a, target);
        if (Norm(residual) < 1e-15)
            break;
        Mat3 jacobian {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                jacobian[i][j] = cal.accelMatrix[i][j] + 2 * cal.accelQuadratic[i][j] * g[j]
                                 + 3 * cal.accelCubic[i][j] * g[j] * g[j];
        Mat3 jInverse {};
        if (!Inverse(jacobian, &jInverse))
            break;
        g = Sub(g, Mul(jInverse, residual));
    }
    Vec3 volts {};
    for (int i = 0; i < 3; ++i)
        volts[i] = g[i] + tempPoly(cal.accelTempPoly[i], tempVolts) + cal.accelOffset[i];
    return volts;
}

Vec3 CalibratedMagnetometer(const ToolCalibration &cal, const Vec3 &volts, double celsius)
{
    const double dT = celsius - cal.magRefTemperature;
    Vec3 u {};
    for (int i = 0; i < 3; ++i)
        u[i] = (cal.magGainTempCo[i] * dT + cal.magGain[i]) * volts[i] + cal.magBias[i] + dT * cal.magBiasTempCo[i];
    const Vec3 m = MulTransposed(cal.magMatrix, u);
    Vec3 mapped {};
    for (int i = 0; i < 3; ++i)
        mapped[i] = m[cal.magAxisMap[i]] * cal.magAxisSign[i];
    return Scale(rConventionFlip(cal, mapped), cal.magScale);
}

Vec3 MagnetometerVolts(const ToolCalibration &cal, const Vec3 &field, double celsius)
{
    // The steps run in reverse: unscale from nT, flip, scatter the axes back, invert the
    // transposed matrix, then undo bias and gain.
    const Vec3 mapped = rConventionFlip(cal, Scale(field, 1.0 / cal.magScale));
    Vec3 m {};
    for (int i = 0; i < 3; ++i)
        m[cal.magAxisMap[i]] = mapped[i] * cal.magAxisSign[i];
    Mat3 inverse {};
    Inverse(Transposed(cal.magMatrix), &inverse);
    const Vec3 u = Mul(inverse, m);
    const double dT = celsius - cal.magRefTemperature;
    Vec3 volts {};
    for (int i = 0; i < 3; ++i)
        volts[i] = (u[i] - cal.magBias[i] - dT * cal.magBiasTempCo[i]) / (cal.magGainTempCo[i] * dT + cal.magGain[i]);
    return volts;
}

} // namespace toolsim
