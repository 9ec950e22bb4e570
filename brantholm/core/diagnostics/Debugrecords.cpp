// The per-record lines of the station pass: a values line per record or
// block (program log and debug file), the block's station line, and the raw
// samples of every record or packet in the hole's breakout file.
#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/diagnostics/Debugoutput.h"
#include "brantholm/core/data/NumericalKit.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/diagnostics/Semiprocessed.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/read/Surveyreader.h"
#include "brantholm/core/read/Surveytime.h"
#include "lib/common/Dialogs.h"
#include "lib/common/NQ5Proc.h"

#include <QtEndian>
#include <span>

// Tags each program-log line with this file's name and the line of the call, with MaxLogSize
// passed along to LogToFile.
#define RECORD_LOG(text) LogToFile((text), QStringLiteral(__FILE_NAME__), __LINE__, MaxLogSize)

namespace {
// Blanks that line the later samples of an R4 record up under the first.
constexpr int R4_SAMPLE_INDENT = 56;

// Record fields are little-endian and may sit at any byte offset, so they are read through
// qFromLittleEndian rather than by casting the pointer.
uint16_t U16(const uint8_t *p)
{
    return qFromLittleEndian<uint16_t>(p);
}

int16_t S16(const uint8_t *p)
{
    return qFromLittleEndian<int16_t>(p);
}

uint32_t U32(const uint8_t *p)
{
    return qFromLittleEndian<uint32_t>(p);
}

// Station math needs the survey calibration and an active calibration record. Without them the
// values and station lines are skipped. The R4 and R9 dumps still write their raw breakout lines;
// the R7/R8 dump writes nothing.
bool CanProcess(const TSurveyReader &reader)
{
    return reader.SurveyCalibrationComplete && reader.Calib.ActiveRecord != nullptr;
}
} // namespace

// Angles are scaled by Switches.AngleFactor, while gravity and field are printed as they stand.
// The same line goes to the program log without a line end and to the debug file with '\n', which
// the file writes as CR LF.
void TDebugOutput::vWriteValuesLine(const ResultType &station, const QString &timeText)
{
    const double f = Switches.AngleFactor;
    const QByteArray line = FormatC("%s %10.2lf %10.2lf %10.2lf %10.5lf %10.1lf %10.2lf", qPrintable(timeText),
                                    station.Inclination * f, station.GravToolface * f, station.MagAzimuth * f,
                                    station.TotalGravity, station.TotalField, station.MagDip * f);
    RECORD_LOG(QString::fromLatin1(line));
    DebugFile.Write(line + '\n');
}

// Counts the static stations and shot intervals found so far. With 3 stations and 12 blocks the
// line starts "Station 003(0012)", since %3.3d pads with zeros to three digits. withSeconds adds
// the raw seconds in parentheses after the time text.
QByteArray TDebugOutput::StationLine(const TSurveyReader &reader, const ResultType &station, const QString &timeText,
                                     bool withSeconds, uint32_t seconds) const
{
    const double f = Switches.AngleFactor;
    const int stations = reader.StaticStations.Count();
    const int blocks = reader.ShotIntervals.Count(reader.InstrumentType);
    const QByteArray time = timeText.toLatin1();
    if (withSeconds)
        return FormatC("Station %3.3d(%4.4d), %s (%10lu) station reading found: Dip:%7.2lf Mag-Az:%8.2lf "
                       "Accel:%6.4lf Mag-Magn:%8.1lf Mag-Dip:%7.2lf",
                       stations, blocks, time.constData(), static_cast<unsigned long>(seconds),
                       station.Inclination * f, station.MagAzimuth * f, station.TotalGravity, station.TotalField,
                       station.MagDip * f);
    return FormatC("Station %3.3d(%4.4d), %s station reading found: Dip:%7.2lf Mag-Az:%8.2lf Accel:%6.4lf "
                   "Mag-Magn:%8.1lf Mag-Dip:%7.2lf",
                   stations, blocks, time.constData(), station.Inclination * f, station.MagAzimuth * f,
                   station.TotalGravity, station.TotalField, station.MagDip * f);
}

void TDebugOutput::vDebugR4Record(TSurveyReader &reader, const TProcessShot &shot)
{
    try {
        if (!Switches.CheckEnableDebugOutput)
            return;
        const QString stamp = sFormatBcdStamp(reader.DataStamp);
        if (DebugFile.IsOpen() && CanProcess(reader)) {
            // vScaleR4Sensors leaves its result in reader.NewStation. The result is copied out and
            // the saved station put back, so the pass's own station is untouched by the dump.
            const ResultType saved = reader.NewStation;
            reader.vScaleR4Sensors();
            ResultType station = reader.NewStation;
            reader.NewStation = saved;
            shot.ProcessStation(*reader.Calib.ActiveRecord, station, Switches.CheckBoxIgnoreZ);
            vWriteValuesLine(station, stamp);
        }
        if (!BreakoutFile.IsOpen())
            return;
        // The older one-sample layout holds one gyro sample per record.
        const int samples = reader.DataFormatVersion < 2.5 ? 1 : R4_SAMPLES;
        // The pseudo time is cut to 32 bits before it is printed as unsigned long.
        QByteArray text = FormatC("%s    (%10lu)                     ", qPrintable(stamp),
                                  static_cast<unsigned long>(static_cast<uint32_t>(reader.DataPseudo)));
        for (int i = 0; i < samples; ++i) {
            // Sample i's three 32-bit sums start at byte 4 + 12 * i, and its count is the byte at
            // 124 + i. For sample 2, the sums are bytes 28 to 39 and the count is byte 126.
            const uint8_t *sums = reader.R4Record + 4 + 12 * i;
            const unsigned short count = reader.R4Record[124 + i];
            double mean[3] = {0, 0, 0};
            // A zero count leaves the means at 0 instead of dividing by zero.
            for (int k = 0; k < 3 && count > 0; ++k)
                mean[k] = static_cast<double>(U32(sums + 4 * k)) / count;
            // Every sample line ends with '\n', so the later ones get 56 blanks to line up under
            // the first after the stamp prefix.
            if (i > 0)
                text += QByteArray(R4_SAMPLE_INDENT, ' ');
            text += FormatC("%10lu %10lu %10lu %4hu %10.1lf %10.1lf %10.1lf\n", static_cast<unsigned long>(U32(sums)),
                            static_cast<unsigned long>(U32(sums + 4)), static_cast<unsigned long>(U32(sums + 8)), count,
                            mean[0], mean[1], mean[2]);
        }
        BreakoutFile.Write(text);
    }
    VORTREL_CATCH("TBrantholm", return)
}

void TDebugOutput::vDebugR7R8Block(TSurveyReader &reader, const TProcessShot &shot)
{
    try {
        // A block with a UTC time of 0, or one read before calibration, writes nothing here, not
        // even breakout lines.
        if (!Switches.CheckEnableDebugOutput || reader.DataUtc == 0 || !CanProcess(reader))
            return;
        // The block time is the 32-bit value at offset 4 of the slow record, shown in local time
        // or UTC as the reader's switch says.
        const QString timeText = sFormatTime(U32(reader.R7R8SlowRecord + 4), reader.Switches.CheckLocalTime);
        const ResultType station = ProcessedSlowRecord(reader, shot, Switches.CheckBoxIgnoreZ);
        // Built once because both the program log and the breakout file start with it.
        const QByteArray stationLine = StationLine(reader, station, timeText, false, 0);
        if (DebugFile.IsOpen()) {
            vWriteValuesLine(station, timeText);
            RECORD_LOG(QString::fromLatin1(stationLine));
        }
        if (!BreakoutFile.IsOpen())
            return;
        // Each packet line is tagged block:packet. For example, packet 3 of the twelfth block
        // prints "Intervl 012:03".
        const int blocks = reader.ShotIntervals.Count(reader.InstrumentType);
        QByteArray text = stationLine + '\n';
        for (int k = 0; k < reader.R7R8PacketCount; ++k) {
            const uint8_t *p = reader.R7R8Packets[k];
            // The signed words at bytes 14, 16, 18 and 2 come first in brackets, then those at 4
            // to 12. The three unsigned words at 26, 28 and 30 follow "A:".
            text += FormatC("Intervl %3.3d:%2.2d G: [%6d %6d %6d %6d] %6d %6d %6d %6d %6d, A: %5u %5u %5u\n", blocks,
                            k, S16(p + 14), S16(p + 16), S16(p + 18), S16(p + 2), S16(p + 4), S16(p + 6), S16(p + 8),
                            S16(p + 10), S16(p + 12), U16(p + 26), U16(p + 28), U16(p + 30));
        }
        BreakoutFile.Write(text);
    }
    VORTREL_CATCH("TBrantholm", return)
}

void TDebugOutput::vDebugR9Block(TSurveyReader &reader, const TProcessShot &shot)
{
    try {
        // Unlike the R7/R8 dump, only a zero UTC stops this one; missing calibration drops just
        // the station line.
        if (!Switches.CheckEnableDebugOutput || reader.DataUtc == 0)
            return;
        // Read once, for both the time text and the raw seconds in the station line.
        const uint32_t seconds = U32(reader.R9SlowRecord + 4);
        const QString timeText = sFormatTime(seconds, reader.Switches.CheckLocalTime);
        QByteArray text;
        // Without calibration, text stays empty and the breakout file gets only the packet lines.
        if (CanProcess(reader)) {
            const ResultType station = ProcessedSlowRecord(reader, shot, Switches.CheckBoxIgnoreZ);
            const QByteArray stationLine = StationLine(reader, station, timeText, true, seconds);
            if (DebugFile.IsOpen()) {
                vWriteValuesLine(station, timeText);
                RECORD_LOG(QString::fromLatin1(stationLine));
            }
            text = stationLine + '\n';
        }
        if (!BreakoutFile.IsOpen())
            return;
        const int blocks = reader.ShotIntervals.Count(reader.InstrumentType);
        for (int k = 0; k < reader.R9PacketCount; ++k) {
            const uint8_t *p = reader.R9Packets[k];
            long g[7];
            for (int c = 0; c < 7; ++c)
                g[c] = Decode24(std::span<const uint8_t>(p + 2, 21), c);
            text += FormatC("Intervl %3.3d:%2.2d G: %6ld %6ld %6ld %6ld %6ld %6ld %6ld, A: %5u %5u %5u\n", blocks, k,
                            g[0], g[1], g[2], g[3], g[4], g[5], g[6], U16(p + 26), U16(p + 28), U16(p + 30));
        }
        BreakoutFile.Write(text);
    }
    VORTREL_CATCH("TBrantholm", return)
}

void TDebugOutput::vDebugStationRequestR9(const TSurveyReader &reader)
{
    try {
        if (!Switches.CheckEnableDebugOutput || !DebugFile.IsOpen())
            return;
        // The column header ends the text, so the values lines that follow line up under its
        // names. Those names are time, inclination, gravity toolface, magnetic azimuth, total
        // gravity, total field and magnetic dip.
        DebugFile.Write(FormatC("Found user station reading request (data or reference): (UTC:%10lu, Pseudo:%10lu) ",
                                static_cast<unsigned long>(reader.TargetUtc),
                                static_cast<unsigned long>(static_cast<uint32_t>(reader.TargetPseudo))) +
                        sFormatTime(reader.TargetUtc, reader.Switches.CheckLocalTime).toLatin1() +
                        "\nTime (R9):             Inclin:  G-Tool-F:     MagAz: Accel Mag:     Field:    MagDip:\n");
    }
    VORTREL_CATCH("TBrantholm", return)
}
