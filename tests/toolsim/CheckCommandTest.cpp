// toolsim check reads a result file's gyro and magnetic columns by position:
// both carry the titles "East", "North" and "Elev.".
#include "support/TempDir.h"
#include "toolsim/check/CheckCommand.h"

#include <QFile>
#include <QStringEncoder>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

using testing_support::TempDir;

// The tab-separated result file's header: every exported column's title with
// blanks as '_'.
const char kHeader[] = "Station\tTime_stamp_UTC\tDepth\tDip\tGyro_Az\tEast\tNorth\tElev.\tGrav-TF\tSec._Grav\tGyro-TF\t"
                       "Sec._Gyro\tTemp.\tMag_Az\tEast\tNorth\tElev.\tMag-TF\tSec._Mag\tField\tMag_Dip\tQuality\t"
                       "Penalty\tAcceleration_(g)\tBat.Voltage\tNet_Rotation\tMethod\tDog_cap\tAccel_X\tAccel_Y\t"
                       "Accel_Z\tMag_X\tMag_Y\tMag_Z\tRot_X\tRot_Y\tRot_Z\t";

// One result row: depth, gyro azimuth, gyro and magnetic coordinates.
QString ResultRow(int station, double depth, double azimuth, const double gyro[3], const double magnetic[3])
{
    QStringList cells(37, QStringLiteral("N/A"));
    cells[0] = QString::number(station);
    cells[2] = QString::number(depth);
    cells[4] = QString::number(azimuth);
    for (int i = 0; i < 3; ++i) {
        cells[5 + i] = QStringLiteral("=%1/100").arg(qRound(gyro[i] * 100));
        cells[14 + i] = QString::number(magnetic[i]);
    }
    cells[21] = QStringLiteral("=70/10");
    return cells.join(QLatin1Char('\t')) + QLatin1Char('\t');
}

void WriteUtf16(const QString &path, const QString &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QStringEncoder encode(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    file.write(encode(text));
}

} // namespace

TEST(ToolsimCheck, ReportsTheGyroAndTheMagneticPositionErrorsApart)
{
    TempDir dir;
    // Two stations of hole A1 at 10 degrees inclination, azimuth 45.
    dir.write("survey.truth", "hole\tA1\n"
                              "station\tA1\tD\t1765702800\t0\t10\t45\t0\t100\t200\t50\t0\n"
                              "station\tA1\tD\t1765702900\t30\t10\t45\t0\t103.6\t203.6\t20.5\t29.5\n");
    const double gyroTop[3] = {100, 200, 50}, gyroBottom[3] = {106.6, 207.6, 20.5};  // 5 m off at the bottom
    const double magTop[3] = {100, 200, 50}, magBottom[3] = {103.6, 203.6, 20.7};    // 0.2 m off
    WriteUtf16(dir.file("A1.csv"), QString::fromLatin1(kHeader) + QLatin1Char('\n') +
                                       ResultRow(1, 0, 45, gyroTop, magTop) + QLatin1Char('\n') +
                                       ResultRow(2, 30, 46.5, gyroBottom, magBottom) + QLatin1Char('\n'));

    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    ASSERT_EQ(toolsim::RunCheckCommand({"--truth", dir.file("survey.truth"), "--results", dir.path()}, outStream,
                                       errStream),
              0)
        << err.toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("gyro az deg / gyro pos m / mag pos m"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("A1 "))) << lines[1].toStdString();
    // Bottom coordinates of the gyro survey; errors: azimuth 1.5, gyro 5 m, magnetic 0.2 m.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("106.60 / 207.60 / 20.50"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("1.50 / 5.00 / 0.20"))) << lines[1].toStdString();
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
