// toolsim check reads a result file's gyro and magnetic columns by position:
// both carry the titles "East", "North" and "Elev.".
#include "support/TempDir.h"
#include "toolsim/check/CheckCommand.h"

#include <QFile>
#include <QStringEncoder>
#include <QTextStream>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using testing_support::TempDir;

// The tab-separated result file's header: every exported column's title with
// blanks as '_'.
const char kHeader[] = "Station\tTime_stamp_UTC\tDepth\tDip\tGyro_Az\tEast\tNorth\tElev.\tGrav-TF\tSec._Grav\tGyro-TF\t"
                       "Sec._Gyro\tTemp.\tMag_Az\tEast\tNorth\tElev.\tMag-TF\tSec._Mag\tField\tMag_Dip\tQuality\t"
                       "Penalty\tAcceleration_(g)\tBat.Voltage\tNet_Rotation\tMethod\tDog_cap\tAccel_X\tAccel_Y\t"
                       "Accel_Z\tMag_X\tMag_Y\tMag_Z\tRot_X\tRot_Y\tRot_Z\t";

// One result row: depth, gyro azimuth, gyro and magnetic coordinates, fit
// quality and the inclination column (by default a station inclined 10
// degrees as the program writes it with its default settings: 10 - 90).
QString ResultRow(int station, double depth, double azimuth, const double gyro[3], const double magnetic[3],
                  const QString &quality = QStringLiteral("=70/10"), const QString &dip = QStringLiteral("=-800/10"))
{
    QStringList cells(37, QStringLiteral("N/A"));
    cells[0] = QString::number(station);
    cells[2] = QString::number(depth);
    cells[3] = dip;
    cells[4] = QString::number(azimuth);
    for (int i = 0; i < 3; ++i) {
        cells[5 + i] = QStringLiteral("=%1/100").arg(qRound(gyro[i] * 100));
        cells[14 + i] = QString::number(magnetic[i]);
    }
    cells[21] = quality;
    return cells.join(QLatin1Char('\t')) + QLatin1Char('\t');
}

void WriteUtf16(const QString &path, const QString &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QStringEncoder encode(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    file.write(encode(text));
}

// Hole A1's result file: the header, then `rows`.
void WriteResultFile(const TempDir &dir, const QStringList &rows)
{
    WriteUtf16(dir.file("A1.csv"), QString::fromLatin1(kHeader) + QLatin1Char('\n') + rows.join(QLatin1Char('\n')) +
                                       QLatin1Char('\n'));
}

// A hole's line of the check, word by word: hole, stations, depth range (3
// words), gyro bottom (5), worst fit, then the three errors.
QStringList Words(const QString &line) { return line.split(QLatin1Char(' '), Qt::SkipEmptyParts); }
QStringList Errors(const QString &line) { return Words(line).mid(11); }

// toolsim check on the truth and result files in `dir`: its exit code; its
// output lines in `lines`.
int Check(const TempDir &dir, QStringList *lines)
{
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    const int code = toolsim::RunCheckCommand({"--truth", dir.file("survey.truth"), "--results", dir.path()},
                                              outStream, errStream);
    outStream.flush();
    *lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return code;
}

// How a result file writes hole A1's two stations: the depth of its second
// row and its units.
struct SightedHoleResults {
    double bottomDepth = 30;
    double length = 1; // units per metre of the coordinates
    double angle = 1;  // units per degree of the azimuths
    QString dip = QStringLiteral("=-800/10");
};

// Two stations of hole A1 at 10 degrees inclination, azimuth 45, the tool
// sighted in between: the truth, and its result file with the gyro azimuth
// 1.5 degrees off, the gyro bottom 5 m off and the magnetic one 0.2 m.
void WriteSightedHole(const TempDir &dir, const SightedHoleResults &results = {})
{
    dir.write("survey.truth", "hole\tA1\n"
                              "station\tA1\tDG\t1765702800\t0\t10\t45\t0\t100\t200\t50\t0\n"
                              "station\tA1\tAS\t1765702810\t0\t10\t45\t0\t100\t200\t50\t0\n"
                              "station\tA1\tDG\t1765702900\t30\t10\t45\t0\t103.6\t203.6\t20.5\t29.5\n");
    double gyroTop[3] = {100, 200, 50}, gyroBottom[3] = {106.6, 207.6, 20.5};
    double magTop[3] = {100, 200, 50}, magBottom[3] = {103.6, 203.6, 20.7};
    for (double *xyz : {gyroTop, gyroBottom, magTop, magBottom})
        for (int i = 0; i < 3; ++i)
            xyz[i] *= results.length;
    const QString quality = QStringLiteral("=70/10");
    WriteResultFile(dir, {ResultRow(1, 0, 45 * results.angle, gyroTop, magTop, quality, results.dip),
                          ResultRow(2, results.bottomDepth, 46.5 * results.angle, gyroBottom, magBottom, quality,
                                    results.dip)});
}

} // namespace

TEST(ToolsimCheck, ReportsTheGyroAndTheMagneticPositionErrorsApart)
{
    TempDir dir;
    WriteSightedHole(dir);

    QStringList lines;
    ASSERT_EQ(Check(dir, &lines), 0);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("largest error against the truth"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("gyro az deg  gyro pos m  mag pos m"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("A1 "))) << lines[2].toStdString();
    // Bottom coordinates of the gyro survey; errors: azimuth 1.5, gyro 5 m, magnetic 0.2 m.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("106.60 / 207.60 / 20.50"))) << lines[2].toStdString();
    EXPECT_EQ(Errors(lines[2]), (QStringList{QStringLiteral("1.50"), QStringLiteral("5.00"), QStringLiteral("0.20")}))
        << lines[2].toStdString();
}

TEST(ToolsimCheck, TheWorstFitIsTheLowestQuality)
{
    // The quality column is -log10 of a fit's cost: 2.5 is a worse fit than 7.
    TempDir dir;
    dir.write("survey.truth", "hole\tA1\n"
                              "station\tA1\tDG\t1765702800\t0\t10\t45\t0\t100\t200\t50\t0\n"
                              "station\tA1\tAS\t1765702810\t0\t10\t45\t0\t100\t200\t50\t0\n");
    const double at[3] = {100, 200, 50};
    WriteResultFile(dir, {ResultRow(1, 0, 45, at, at, QStringLiteral("=70/10")),
                          ResultRow(2, 10, 45, at, at, QStringLiteral("=25/10")),
                          ResultRow(3, 20, 45, at, at, QStringLiteral("N/A"))});
    QStringList lines;
    ASSERT_EQ(Check(dir, &lines), 0);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(Words(lines[2]).value(10), QStringLiteral("2.5")) << lines[2].toStdString();
    // The legend says what the number is and which way is good.
    EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("-log10 of the fit"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("higher is better"))) << lines.join('\n').toStdString();
}

TEST(ToolsimCheck, GyroErrorsOnlyWhereTheHoleHasAUsableAzimuthReference)
{
    // The hole runs from vertical at the collar to 10 degrees at 30 m; its
    // processed gyro azimuths are 90 degrees off the design (a hole without
    // a usable reference turns by whatever angle it was given).
    const char kStations[] = "station\tA1\tDG\t1765702800\t0\t%1\t45\t0\t100\t200\t50\t0\n"
                             "%2"
                             "station\tA1\tDG\t1765702900\t30\t10\t45\t0\t100\t202\t20.1\t29.9\n";
    const struct {
        const char *name;
        double collarInclination;
        const char *reference; // a reference line after the collar station, or empty
        const char *missing;   // the note's reason, or nullptr when the errors are reported
    } cases[] = {
        {"sighted at a vertical collar", 0, "AS", nullptr},
        {"known azimuth at an inclined collar", 30, "AU", nullptr},
        {"magnetic azimuth at an inclined collar", 30, "AM", nullptr},
        {"no reference, vertical location shot", 0, "", "no reference reading, and the location shot is near vertical (0.0 degrees)"},
        {"no reference, location shot 4.5 degrees", 4.5, "", "no reference reading, and the location shot is near vertical (4.5 degrees)"},
        {"no reference, inclined location shot", 30, "", "no reference reading"},
        {"known azimuth near vertical", 2, "AU", "its reference readings are taken within 5 degrees of vertical"},
        {"gyro azimuth near vertical", 2, "AG", "its reference readings are taken within 5 degrees of vertical"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString reference =
            *c.reference ? QStringLiteral("station\tA1\t%1\t1765702810\t0\t%2\t45\t0\t100\t200\t50\t0\n")
                               .arg(QLatin1String(c.reference))
                               .arg(c.collarInclination)
                         : QString();
        dir.write("survey.truth", (QStringLiteral("hole\tA1\n") +
                                   QString::fromLatin1(kStations).arg(c.collarInclination).arg(reference))
                                      .toUtf8());
        const double top[3] = {100, 200, 50}, gyroBottom[3] = {102, 200, 20.1}, magBottom[3] = {100, 202, 20.1};
        WriteResultFile(dir, {ResultRow(1, 0, 135, top, top, QStringLiteral("=70/10"),
                                        QString::number(c.collarInclination - 90)),
                              ResultRow(2, 30, 135, gyroBottom, magBottom)});
        QStringList lines;
        ASSERT_EQ(Check(dir, &lines), 0);
        ASSERT_GE(lines.size(), 3);
        const QString text = lines.join(QLatin1Char('\n'));
        if (!c.missing) {
            EXPECT_EQ(Errors(lines[2]),
                      (QStringList{QStringLiteral("90.00"), QStringLiteral("2.83"), QStringLiteral("0.00")}))
                << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("no usable"))) << text.toStdString();
        } else {
            EXPECT_TRUE(lines[2].endsWith(QStringLiteral("no usable reference       0.00"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("A1: no usable azimuth reference: %1.").arg(QLatin1String(c.missing))))
                << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("90.00"))) << text.toStdString();
        }
    }
}

TEST(ToolsimCheck, AResultFileOfAnotherLayoutIsNotRead)
{
    TempDir dir;
    dir.write("survey.truth", "hole\tA1\nhole\tB2\n");
    WriteUtf16(dir.file("A1.csv"), QStringLiteral("Station\tDepth\tEast\tNorth\tElev.\t\n1\t0\t0\t0\t0\t\n"));
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    EXPECT_EQ(toolsim::RunCheckCommand({"--truth", dir.file("survey.truth"), "--results", dir.path()}, outStream,
                                       errStream),
              1);
    EXPECT_TRUE(out.contains(QStringLiteral("A1           result file of another column layout"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("B2           no result file"))) << out.toStdString();
}

TEST(ToolsimCheck, ResultsInFeetAreComparedInMetresAndAnUnknownUnitIsSaid)
{
    // The hole of the first test, its results written in feet: the same
    // errors. Depths that meet no station in either unit tell no unit.
    const double kFeet = 3.280839895013123;
    const struct {
        const char *name;
        double bottomDepth; // of the result's second row, in its unit
        double unit;        // feet (or metres) per metre of the coordinates
        const char *errors; // the error columns, or nullptr when the unit cannot be told
        const char *note;
    } cases[] = {
        {"metres", 30, 1, "1.50 5.00 0.20", nullptr},
        {"feet", 30 * kFeet, kFeet, "1.50 5.00 0.20", "A1: its results are in feet; they are compared in metres."},
        {"neither", 55, 1, nullptr,
         "A1: the depth unit of its results cannot be told: no depth meets a station of the truth in metres or "
         "in feet."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteSightedHole(dir, {.bottomDepth = c.bottomDepth, .length = c.unit});
        QStringList lines;
        ASSERT_EQ(Check(dir, &lines), 0);
        ASSERT_GE(lines.size(), 3);
        const QString text = lines.join(QLatin1Char('\n'));
        if (c.errors) {
            EXPECT_EQ(Errors(lines[2]).join(QLatin1Char(' ')), QLatin1String(c.errors)) << text.toStdString();
            EXPECT_TRUE(lines[2].contains(QStringLiteral("106.60 / 207.60 / 20.50"))) << text.toStdString();
        } else {
            EXPECT_TRUE(lines[2].endsWith(QStringLiteral("depth unit unknown"))) << text.toStdString();
        }
        if (c.note)
            EXPECT_TRUE(text.contains(QLatin1String(c.note))) << text.toStdString();
        else
            EXPECT_FALSE(text.contains(QStringLiteral("feet"))) << text.toStdString();
    }
}

TEST(ToolsimCheck, AnglesInGonsAreComparedInDegreesAndAnUnknownUnitIsSaid)
{
    // The hole of the first test, its angles written in degrees or in gons,
    // its inclination in each form the program's angle settings give it
    // (10 degrees from vertically down: -80, 80, 10 or 170 degrees): the same
    // errors. Inclinations that read the same in both units tell no unit.
    const double kGons = 400.0 / 360.0;
    const struct {
        const char *name;
        double unit;        // units per degree
        double inclination; // the inclination column of both rows, in degrees
        const char *errors;
        const char *note;
    } cases[] = {
        {"degrees, zero angle horizontal", 1, -80, "1.50 5.00 0.20", nullptr},
        {"gons, zero angle horizontal", kGons, -80, "1.50 5.00 0.20",
         "A1: its angles are in gons; they are compared in degrees."},
        {"gons, dip positive down", kGons, 80, "1.50 5.00 0.20",
         "A1: its angles are in gons; they are compared in degrees."},
        {"gons, zero angle straight down", kGons, 10, "1.50 5.00 0.20",
         "A1: its angles are in gons; they are compared in degrees."},
        {"gons, from vertically up", kGons, 170, "1.50 5.00 0.20",
         "A1: its angles are in gons; they are compared in degrees."},
        {"no inclination", kGons, NAN, "- 5.00 0.20",
         "A1: the angle unit of its results cannot be told: no inclination tells degrees from gons."},
        // Near the vertical the units lie close: an inclination 0.6 degrees
        // off the truth's 10 meets gons about as well as degrees.
        {"degrees, a little off near the vertical", 1, 10.6, "- 5.00 0.20",
         "A1: the angle unit of its results cannot be told: no inclination tells degrees from gons."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Written as the program writes a one-decimal column: a scaled formula.
        const QString dip = std::isnan(c.inclination)
                                ? QStringLiteral("N/A")
                                : QStringLiteral("=%1/10").arg(std::round(c.inclination * c.unit * 10));
        WriteSightedHole(dir, {.angle = c.unit, .dip = dip});
        QStringList lines;
        ASSERT_EQ(Check(dir, &lines), 0);
        ASSERT_GE(lines.size(), 3);
        const QString text = lines.join(QLatin1Char('\n'));
        EXPECT_EQ(Errors(lines[2]).join(QLatin1Char(' ')), QLatin1String(c.errors)) << text.toStdString();
        if (c.note)
            EXPECT_TRUE(text.contains(QLatin1String(c.note))) << text.toStdString();
        else
            EXPECT_FALSE(text.contains(QStringLiteral("gons"))) << text.toStdString();
    }
}
