/*
 * Reads back the generator's output for the tests: a calibration text, the data file with its
 * hex-coded header and records, and a tab-separated truth file, each into a struct the caller
 * supplies. StationAngles takes a data unit's raw accelerometer and magnetometer readings and its
 * temperature value through a parsed Calibration. It yields inclination, azimuth, toolface, dip
 * and the gravity and field totals. AngleDifference compares such angles across the 0/360 wrap.
 */
#include "SurveyReader.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

namespace testreader {

namespace {

// Keeps only the whitespace-separated parts that read as numbers, so "X: 1 2.5" gives {1, 2.5}.
QList<double> numbers(const QByteArray &line)
{
    QList<double> out;
    for (const QByteArray &part : line.simplified().split(' ')) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (ok)
            out << v;
    }
    return out;
}

// Little-endian reads at offset o, where o plus the width must lie inside b. s24 sign-extends bit
// 23, so FF FF FF gives -1.
uint32_t u16(const QByteArray &b, int o) { return uint8_t(b[o]) | uint8_t(b[o + 1]) << 8; }
int32_t s16(const QByteArray &b, int o) { return int16_t(u16(b, o)); }
uint32_t u32(const QByteArray &b, int o) { return u16(b, o) | u16(b, o + 2) << 16; }
int32_t s24(const QByteArray &b, int o)
{
    int32_t v = uint8_t(b[o]) | uint8_t(b[o + 1]) << 8 | uint8_t(b[o + 2]) << 16;
    return v & 0x800000 ? v - 0x1000000 : v;
}

double norm(const V3 &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

} // namespace

// Reads a fixed layout by line position after dropping carriage returns. Four lines are skipped,
// then come three accelerometer rows of 9 numbers (linear, quadratic, cubic) or 3 (linear only,
// the rest set to 0). Each bare ++at passes a title line. Fewer than 36 lines, or a row of another
// width, returns false.
bool ParseCalFile(const QByteArray &text, Calibration *cal)
{
    QList<QByteArray> lines;
    for (QByteArray line : text.split('\n'))
        lines << line.replace('\r', "");
    if (lines.size() < 36)
        return false;
    int at = 4;
    for (int i = 0; i < 3; ++i) {
        const QList<double> n = numbers(lines[at++]);
        if (n.size() != 9 && n.size() != 3)
            return false;
        cal->linear = n.size() == 3;
        for (int j = 0; j < 3; ++j) {
            cal->matrix[i][j] = n[j];
            cal->quadratic[i][j] = cal->linear ? 0 : n[3 + j];
            cal->cubic[i][j] = cal->linear ? 0 : n[6 + j];
        }
    }
    ++at;
    QList<double> n = numbers(lines[at++]);
    cal->offset = {n[0], n[1], n[2]};
    ++at;
    for (int i = 0; i < 3; ++i) {
        n = numbers(lines[at++]);
        cal->tempPoly[i] = {n[0], n[1], n[2], n[3]};
    }
    ++at;
    n = numbers(lines[at++]);
    cal->tempScale = n[0];
    cal->tempOffset = n[1];
    ++at;
    cal->magRef = numbers(lines[at++])[0];
    V3 *mags[7] = {&cal->magGain, &cal->magGainTc, &cal->magBias, &cal->magBiasTc,
                   &cal->magMatrix[0], &cal->magMatrix[1], &cal->magMatrix[2]};
    for (V3 *v : mags) {
        n = numbers(lines[at++]);
        *v = {n[0], n[1], n[2]};
    }
    ++at;
    cal->magScale = numbers(lines[at++])[0];
    for (int k = 0; k < 3; ++k) {
        const QByteArray &axis = lines[at++];
        // Index 2 gives the sign ('+' is +1, anything else -1) and index 3 the source axis, with
        // 'X', 'Y' and 'Z' becoming 0, 1 and 2.
        cal->axisSign[k] = axis[2] == '+' ? 1.0 : -1.0;
        cal->axisMap[k] = axis[3] - 'X';
    }
    // True only when the first number after the two leading characters is 1; a line with no number
    // gives 0 and so false.
    cal->rConvention = numbers(lines[at++].mid(2)).value(0) == 1.0;
    ++at; // C:
    ++at; // gyro title
    const QList<double> scales = numbers(lines[at++]);
    const QList<double> offsets = numbers(lines[at++]);
    ++at; // cosine title
    cal->gyroScale = std::vector<double>(scales.begin(), scales.end());
    cal->gyroOffset = std::vector<double>(offsets.begin(), offsets.end());
    for (int k = 0; k < int(scales.size()); ++k) {
        n = numbers(lines[at++]);
        V3 c = {n[0], n[1], n[2]};
        if (cal->rConvention)
            c = {c[0], -c[1], -c[2]};
        cal->gyroCosines.push_back(c);
    }
    return true;
}

// The header is the first line holding '%'. The hex between '%' and '@' becomes an image whose
// first byte is the kind. 'G' is read as generation 4 at 20 Hz; 'H' has its generation at byte 3
// and a rate code at byte 2.
bool ParseSurveyData(const QByteArray &text, SurveyData *data, QString *error)
{
    const QList<QByteArray> lines = text.split('\n');
    int first = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains('%')) {
            first = i;
            break;
        }
    if (first < 0 || !lines[first].contains('@')) {
        *error = QStringLiteral("no header line");
        return false;
    }
    const QByteArray &headerLine = lines[first];
    const int p = headerLine.indexOf('%');
    const QByteArray image = QByteArray::fromHex(headerLine.mid(p + 1, headerLine.indexOf('@') - p - 1));
    data->kind = image.isEmpty() ? char(0) : image[0];
    if (data->kind == 'G') {
        data->generation = 4;
        data->serial = image.mid(7, 8);
        data->rate = 20;
    } else if (data->kind == 'H') {
        data->generation = uint8_t(image[3]);
        data->serial = image.mid(6, 8);
        data->r9 = data->generation == 18 && s16(image, 26) == 9;
        const int code = uint8_t(image[2]);
        // Generation 17 is 10 Hz. An R9 code indexes the ten rates, with 10 Hz outside them.
        // Otherwise codes 4 to 8 map to 50 to 470 Hz (code 6 gives 100) and any other code to 10
        // Hz.
        if (data->generation == 17)
            data->rate = 10;
        else if (data->r9)
            data->rate = QList<int> {10, 20, 50, 62, 100, 242, 470, 120, 240, 480}.value(code, 10);
        else
            data->rate = code >= 4 && code <= 8 ? QList<int> {50, 62, 100, 242, 470}[code - 4] : 10;
    } else {
        *error = QStringLiteral("unknown header kind");
        return false;
    }
    const bool r7 = data->generation == 17;
    for (int i = first + 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        line.replace('\r', "");
        // Skips blank lines and the closing ">" prompt. Then the one-character marker is dropped
        // and the rest is decoded from hex.
        if (line.size() < 3)
            continue;
        const QByteArray b = QByteArray::fromHex(line.mid(1));
        if (data->kind == 'G') {
            DataUnit u;
            // A 64-byte record holds one gyro sample and a longer one holds ten at 12-byte steps.
            // This moves the sensor block from 24 to 142 and the time stamp from 56 to 172.
            const bool shortLayout = b.size() == 64;
            const int samples = shortLayout ? 1 : 10;
            for (int j = 0; j < samples; ++j) {
                u.gyro.push_back({double(u32(b, 4 + 12 * j)), double(u32(b, 8 + 12 * j)), double(u32(b, 12 + 12 * j))});
                u.readings.push_back(uint8_t(b[shortLayout ? 22 : 124 + j]));
            }
            const int base = shortLayout ? 24 : 142;
            for (int a = 0; a < 3; ++a) {
                u.accel[a] = u32(b, base + 4 * a) * 3.0517578125e-7 - 0.06;
                u.mag[a] = (u32(b, base + 12 + 4 * a) * 3.0517578125e-7 - 0.06) * 2.4563224359046977542 - 3.658536585;
            }
            u.temperature = u16(b, base + 24) * 0.003515625;
            const int stamp = shortLayout ? 56 : 172;
            // Each byte holds two BCD digits, so 0x59 gives 59. Bytes 0 to 2 are seconds, minutes
            // and hours, and bytes 4 to 6 are day, month and years after 2000, read as UTC.
            auto bcd = [&](int k) { return (uint8_t(b[stamp + k]) >> 4) * 10 + (uint8_t(b[stamp + k]) & 15); };
            QDateTime when(QDate(2000 + bcd(6), bcd(5), bcd(4)), QTime(bcd(2), bcd(1), bcd(0)), QTimeZone::utc());
            u.time = uint32_t(when.toSecsSinceEpoch());
            data->units.push_back(u);
            continue;
        }
        // A 'd' or 'e' record opens a unit, and records before the first such are dropped. 'S'
        // fills time, accelerometer, magnetometer and temperature; any other type is a gyro
        // packet.
        const char type = b[0];
        if (type == 'd' || type == 'e') {
            data->units.emplace_back();
        }
        if (data->units.empty())
            continue;
        DataUnit &u = data->units.back();
        if (type == 'S') {
            const double accelScale = r7 ? 2.98023223876953108e-7 : 1.96695329634621910e-7;
            u.time = u32(b, 4);
            for (int a = 0; a < 3; ++a) {
                u.accel[a] = u32(b, 16 + 4 * a) * accelScale;
                u.mag[a] = s16(b, 42 + 2 * a) * 5.035400390625e-5;
            }
            u.temperature = u16(b, 40) * 0.0008056640625;
        } else if (data->r9) {
            std::vector<double> g;
            for (int c = 0; c < 7; ++c)
                g.push_back(s24(b, 2 + 3 * c));
            u.gyro.push_back(g);
            u.overRangePackets += b[25] != 0 ? 1 : 0;
        } else {
            std::vector<double> g;
            for (int c = 0; c < 6; ++c)
                g.push_back(s16(b, 2 + 2 * c));
            u.gyro.push_back(g);
            u.zSub.push_back({double(s16(b, 14)), double(s16(b, 16)), double(s16(b, 18))});
            bool flagged = false;
            for (int f = 20; f < 26; ++f)
                flagged = flagged || b[f] != 0;
            u.overRangePackets += flagged ? 1 : 0;
            u.zOverRange = u.zOverRange || b[20] != 0;
        }
    }
    return true;
}

// T comes from r6, and dT is measured from magRef. The magnetometer gets temperature-dependent
// gain and bias, then magMatrix by columns, then axisMap and axisSign. The accelerometer loses a
// cubic in r6 and the offset, then goes through the three coefficient matrices. rConvention
// negates y and z of both.
Angles StationAngles(const Calibration &cal, const V3 &r, const V3 &mv, double r6, double declination)
{
    const double pi = 3.141592653589793;
    const double T = r6 * cal.tempScale + cal.tempOffset, dT = T - cal.magRef;
    V3 u {}, m {}, g {}, a {};
    for (int i = 0; i < 3; ++i)
        u[i] = (cal.magGainTc[i] * dT + cal.magGain[i]) * mv[i] + cal.magBias[i] + dT * cal.magBiasTc[i];
    for (int j = 0; j < 3; ++j)
        m[j] = cal.magMatrix[0][j] * u[0] + cal.magMatrix[1][j] * u[1] + cal.magMatrix[2][j] * u[2];
    for (int i = 0; i < 3; ++i) {
        const auto &c = cal.tempPoly[i];
        g[i] = r[i] - (((c[0] * r6 + c[1]) * r6 + c[2]) * r6 + c[3]) - cal.offset[i];
    }
    for (int i = 0; i < 3; ++i) {
        a[i] = 0;
        for (int j = 0; j < 3; ++j)
            a[i] += cal.matrix[i][j] * g[j] + cal.quadratic[i][j] * g[j] * g[j] + cal.cubic[i][j] * g[j] * g[j] * g[j];
    }
    V3 mm {};
    for (int i = 0; i < 3; ++i)
        mm[i] = m[cal.axisMap[i]] * cal.axisSign[i];
    if (cal.rConvention) {
        mm = {mm[0], -mm[1], -mm[2]};
        a = {a[0], -a[1], -a[2]};
    }
    // Each component blends a[i] with e, the value a unit vector would need given the other two (0
    // if they already pass 1), weighted by a[i] squared. A unit a is kept: (0.6, 0, 0.8) gives e =
    // 0.6 for x and 0.8 for z, so G = a.
    V3 G {};
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const double rest = 1 - a[j] * a[j] - a[k] * a[k];
        const double e = rest < 0 ? 0 : std::copysign(std::sqrt(rest), a[i] >= 0 ? 1.0 : -1.0);
        G[i] = a[i] * a[i] * e + (1 - a[i] * a[i]) * a[i];
    }
    Angles out {};
    out.totalGravity = norm(G);
    out.totalField = norm(mm) * cal.magScale;
    for (double &v : G)
        v /= out.totalGravity;
    const double mn = norm(mm);
    for (double &v : mm)
        v /= mn;
    // phi is set to 0 when gravity has no x or y part, and psi is the heading less the declination
    // in radians.
    const double theta = std::acos(-G[2]);
    const double phi = (G[0] == 0 && G[1] == 0) ? 0 : std::atan2(-G[0], -G[1]);
    const double p = mm[0] * std::cos(phi) - mm[1] * std::sin(phi);
    const double q = (mm[0] * std::sin(phi) + mm[1] * std::cos(phi)) * std::cos(theta) - mm[2] * std::sin(theta);
    const double psi = std::atan2(p, q) - declination * pi / 180;
    const V3 t = {std::sin(theta) * std::sin(psi), -std::sin(theta) * std::cos(psi), std::cos(theta)};
    const V3 D = {std::sin(phi) * std::sin(theta), std::cos(phi) * std::sin(theta), std::cos(theta)};
    auto deg360 = [&](double x) {
        double d = std::fmod(x * 180 / pi, 360.0);
        return d < 0 ? d + 360 : d;
    };
    out.inclination = std::acos(t[2]) * 180 / pi;
    out.azimuth = deg360(std::atan2(t[0], t[1]));
    out.toolface = deg360(-std::atan2(D[1], D[0]));
    const double k = D[0] * mm[0] + D[1] * mm[1] + D[2] * mm[2];
    // k is clamped so that rounding past ±1 gives a dip of 90 or -90 instead of NaN; k = 0 gives a
    // dip of 0.
    out.dip = (pi / 2 - (k > 1 ? 0 : (k < -1 ? pi : std::acos(k)))) * 180 / pi;
    return out;
}

// Skips '#' lines and empty lines. Hole, gyrofloor and station rows need exactly 6, 5 and 12
// tab-separated fields, and any other row returns false with the earlier rows kept.
bool ParseTruth(const QByteArray &text, Truth *truth)
{
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith('#') || line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split('\t');
        if (f[0] == "survey") {
            truth->generation = f.value(1);
        } else if (f[0] == "hole" && f.size() == 6) {
            const QString name = QString::fromUtf8(f[1]);
            truth->collar[name] = {f[2].toDouble(), f[3].toDouble(), f[4].toDouble()};
            truth->declination[name] = f[5].toDouble();
        } else if (f[0] == "gyrofloor" && f.size() == 5) {
            truth->bottomFloor[QString::fromUtf8(f[1])] = f[4].toDouble();
        } else if (f[0] == "station" && f.size() == 12) {
            truth->stations.push_back({QString::fromUtf8(f[1]), f[2], uint32_t(f[3].toULong()), f[4].toDouble(),
                                       f[5].toDouble(), f[6].toDouble(), f[7].toDouble(), f[8].toDouble(),
                                       f[9].toDouble(), f[10].toDouble(), f[11].toDouble()});
        } else {
            return false;
        }
    }
    return true;
}

// The smaller separation in degrees, from 0 to 180: 350 and 10 give 340, which folds to 20.
double AngleDifference(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

} // namespace testreader
