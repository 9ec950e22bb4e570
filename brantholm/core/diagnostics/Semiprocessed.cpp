// The semi-processed output files of a hole and their lines.
#include "brantholm/core/diagnostics/Semiprocessed.h"

#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/data/NumericalKit.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/Dialogs.h"
#include "lib/common/NQ5Proc.h"
#include "platform/Cp1252.h"

#include <QtEndian>
#include <span>

// Logs through LogToFile with this file's name and the line of the macro's use, so each log entry
// points at its call site.
#define SEMI_LOG(text) LogToFile((text), QStringLiteral(__FILE_NAME__), __LINE__, MaxLogSize)
// Shows an error through ShowErrorAt with the same file and line tagging; `quiet` is passed
// through unchanged.
#define SEMI_ERROR_AT(text, quiet) ShowErrorAt((text), QStringLiteral(__FILE_NAME__), __LINE__, (quiet))

namespace {
constexpr double SLOW_TEMPERATURE_VOLTS = 0.0008056640625;
constexpr double SLOW_R7R8_ANALOG_SCALE = 0.36363636363636363637; // 4/11
constexpr double Z_GYRO_SPACING = 0.025;                           // s, the Z gyro at 40 per second

// Little-endian reads at a byte pointer, so multi-byte fields of a packet or slow record are
// decoded the same way on any host.
uint16_t U16(const uint8_t *p)
{
    return qFromLittleEndian<uint16_t>(p);
}

int16_t S16(const uint8_t *p)
{
    return qFromLittleEndian<int16_t>(p);
}

// Returns unsigned long so that the value matches the "%lu" fields of the lines it is written
// into.
unsigned long U32(const uint8_t *p)
{
    return qFromLittleEndian<uint32_t>(p);
}

// Reads 24-bit gyro channel `channel` from the 21 bytes that start at byte 2 of an R9 packet,
// which is room for seven 3-byte channels.
int32_t Gyro24(const uint8_t *packet, int channel)
{
    return Decode24(std::span<const uint8_t>(packet + 2, 21), channel);
}

// The time of a block's i-th packet.
double PacketTime(const TSurveyReader &reader, uint32_t blockTime, int index)
{
    // With 40 samples per second, block time 1000 and index 3, this gives 1000.075. A rate of zero
    // or less gives every packet the block's own time.
    return reader.SamplingRate > 0 ? blockTime + static_cast<double>(index) / reader.SamplingRate : blockTime;
}
} // namespace

ResultType ProcessedSlowRecord(TSurveyReader &reader, const TProcessShot &shot, bool ignoreZ)
{
    const ResultType saved = reader.NewStation;
    if (reader.InstrumentType == INSTRUMENT_R7)
        reader.vScaleR7Sensors();
    else
        reader.vScaleR8R9Sensors();
    ResultType station = reader.NewStation;
    reader.NewStation = saved;
    // Without an active calibration record, the station is returned scaled but not processed.
    if (reader.Calib.ActiveRecord)
        shot.ProcessStation(*reader.Calib.ActiveRecord, station, ignoreZ);
    return station;
}

TSemiProcessedOutput::TSemiProcessedOutput(const TProcessSwitches &switches, const TDiagnosticOptions &options)
    : Switches(switches)
    , Options(options)
{
}

void TSemiProcessedOutput::vCloseFiles()
{
    SemiFile.Close();
    ZGyroFile.Close();
    AccelGyroFile.Close();
}

void TSemiProcessedOutput::vOpenHoleOutputFiles(const QString &dataDirectory, const QString &holeName)
{
    try {
        // Closing comes before the switch test, so a hole read with the output switched off still
        // closes the previous hole's files.
        vCloseFiles();
        if (!Switches.CheckOutputSemiProcessedData || !Options.FileOutputEnabled)
            return;
        struct Kind {
            const char *Tag;
            const char *LogText;
            const char *What;
            TDiagnosticFile *File;
        };
        const Kind kinds[] = {
            {"_SEMI", "*** Open semi-non-z-gyro file ", "semi-processed data file", &SemiFile},
            {"_Z_GYRO", "*** Open semi-z-gyro file ", "semi-processed Z data file", &ZGyroFile},
            {"_ACCEL_GYRO", "*** Open semi-accel file ", "semi-processed accel data file", &AccelGyroFile},
        };
        // Each of the three files is opened on its own. A failure is reported and the loop goes
        // on, so the other files can still be written.
        for (const Kind &kind : kinds) {
            const QString name = HoleOutputFileName(dataDirectory, holeName, kind.Tag, Options.OutputFileNumber);
            SEMI_LOG(QString::fromLatin1(kind.LogText) + name);
            const QString what = QString::fromLatin1(kind.What);
            if (!kind.File->Open(name, what, QuietMode)) {
                SEMI_ERROR_AT(QStringLiteral("Could not open ") + what + QLatin1Char(' ') + name
                                  + QStringLiteral(": ") + kind.File->OpenFailure(),
                              QuietMode);
                continue;
            }
            // Only the full form gets the "00 3 <hole>" header; the simple form's SEMI file holds
            // "02" lines only.
            if (kind.File == &SemiFile && !Switches.CheckOutputSimpleSemi)
                SemiFile.Write("00 3 " + platform::ToCp1252(holeName) + '\n');
        }
    }
    VORTREL_CATCH("TBrantholm", return)
}

bool TSemiProcessedOutput::bWriting(const TSurveyReader &reader) const
{
    // All four must hold: the switch, an open SEMI file, a complete survey calibration and an
    // active record. The record pointer is dereferenced by every writer behind this test.
    return Switches.CheckOutputSemiProcessedData && SemiFile.IsOpen() && reader.SurveyCalibrationComplete &&
           reader.Calib.ActiveRecord != nullptr;
}

// ---- "01" stations ------------------------------------------------------------------

void TSemiProcessedOutput::vWriteSemiStationR7R8(const TSurveyReader &reader, const TProcessShot &shot)
{
    vWriteStation(reader, shot, false);
}

void TSemiProcessedOutput::vWriteSemiStationR9(const TSurveyReader &reader, const TProcessShot &shot)
{
    vWriteStation(reader, shot, true);
}

void TSemiProcessedOutput::vWriteStation(const TSurveyReader &reader, const TProcessShot &shot, bool r9)
{
    try {
        // Stations whose type has the STATION_NO_DATA bit set are never written and do not update
        // SampleTemperature.
        if (!bWriting(reader) || (reader.NewStation.StationType & STATION_NO_DATA))
            return;
        // The station is processed on a copy, so the reader's NewStation keeps its raw values.
        ResultType s = reader.NewStation;
        shot.ProcessStation(*reader.Calib.ActiveRecord, s, Switches.CheckBoxIgnoreZ);
        // Stored before the simple-form return, so the packets' accelerometer calibration gets a
        // station temperature in the simple form too.
        SampleTemperature = s.RawAverage[6];
        if (Switches.CheckOutputSimpleSemi)
            return;
        // Both formats carry the same eleven values. The R9 line pads with two zero fields and the
        // R7/R8 line with nine. The first field is the static station count at the time of the
        // call.
        const char *format = r9 ? "01\t%lu\t%lu\t%lu\t%.2lf\t%.2lf\t%.6lf\t%.6lf\t%.6lf\t%.6lf\t%.1lf\t%.1lf\t0\t0\n"
                                : "01\t%lu\t%lu\t%lu\t%.2lf\t%.2lf\t%.6lf\t%.6lf\t%.6lf\t%.6lf\t%.1lf\t%.1lf"
                                  "\t0\t0\t0\t0\t0\t0\t0\t0\t0\n";
        SemiFile.Write(FormatC(format, static_cast<unsigned long>(reader.StaticStations.Count()),
                               static_cast<unsigned long>(s.Time), static_cast<unsigned long>(s.StationType), s.Depth,
                               s.ReferenceAngle, s.Gravity[0], s.Gravity[1], s.Gravity[2], s.TotalGravity,
                               s.Temperature, s.BatteryVoltage));
    }
    VORTREL_CATCH("TBrantholm", return)
}

// ---- "03" blocks --------------------------------------------------------------------

void TSemiProcessedOutput::vWriteSemiIntervalR7R8(const TSurveyReader &reader)
{
    try {
        // "03" lines belong only to the full form.
        if (!bWriting(reader) || Switches.CheckOutputSimpleSemi)
            return;
        const uint8_t *slow = reader.R7R8SlowRecord;
        const CALIBRATION_RECORD_TYPE &cal = *reader.Calib.ActiveRecord;
        // A raw count of 541 gives (541 − 530) × 4/11 = 4.0, and a count below 530 gives a
        // negative value.
        const auto analog = [slow](int offset) { return (U16(slow + offset) - 530) * SLOW_R7R8_ANALOG_SCALE; };
        // The fields are the words at offsets 2 and 98, a temperature from offset 40, six analog
        // values from offsets 28 to 38, and the 32-bit values at 8, 12 and 4 in that order. The
        // line ends with eight zero fields.
        SemiFile.Write(FormatC(
            "03\t%d\t%d\t%.1lf\t%.1lf\t%.1lf\t%.1lf\t%.1lf\t%.1lf\t%.1lf\t%lu\t%lu\t%lu\t0\t0\t0\t0\t0\t0\t0\t0\n",
            U16(slow + 2), U16(slow + 98), U16(slow + 40) * SLOW_TEMPERATURE_VOLTS * cal.TempScale + cal.TempOffset,
            analog(28), analog(30), analog(32), analog(34), analog(36), analog(38), U32(slow + 8), U32(slow + 12),
            U32(slow + 4)));
    }
    VORTREL_CATCH("TBrantholm", return)
}

void TSemiProcessedOutput::vWriteSemiIntervalR9(const TSurveyReader &reader)
{
    try {
        if (!bWriting(reader) || Switches.CheckOutputSimpleSemi)
            return;
        const uint8_t *slow = reader.R9SlowRecord;
        const CALIBRATION_RECORD_TYPE &cal = *reader.Calib.ActiveRecord;
        // A count of 1000 gives 1000 × 0.0008056640625 = 0.8056640625 V, which is then taken
        // through the calibration's TempScale and TempOffset.
        const auto temperature = [slow, &cal](int offset) {
            return U16(slow + offset) * SLOW_TEMPERATURE_VOLTS * cal.TempScale + cal.TempOffset;
        };
        SemiFile.Write(FormatC("03\t%d\t%d\t%.1lf\t%.1lf\t%lu\t%lu\t%lu\t0\t0\t0\t0\t0\t0\n", U16(slow + 2),
                               U16(slow + 98), temperature(40), temperature(28), U32(slow + 8), U32(slow + 12),
                               U32(slow + 4)));
    }
    VORTREL_CATCH("TBrantholm", return)
}

// ---- "02" packets -------------------------------------------------------------------

void TSemiProcessedOutput::vCalibratedAccel(const TSurveyReader &reader, const uint8_t *packet, bool r7,
                                            double out[3]) const
{
    // The three accelerometer counts sit at bytes 26, 28 and 30 of both packet kinds. Only the
    // volt scaling depends on the instrument.
    const uint16_t counts[3] = {U16(packet + 26), U16(packet + 28), U16(packet + 30)};
    double volts[3];
    if (r7)
        vScaleR7PacketAccel(counts, volts);
    else
        vScaleR8R9PacketAccel(counts, volts);
    // The calibration uses the temperature of the last station written. It is 0 until a station
    // has been written.
    vCalibratePacketAccel(*reader.Calib.ActiveRecord, volts, out, SampleTemperature);
}

void TSemiProcessedOutput::vWriteSemiSampleR7R8(const TSurveyReader &reader, const char *line, uint32_t blockTime,
                                                int index)
{
    try {
        if (!bWriting(reader))
            return;
        // The buffer starts zeroed.
        uint8_t p[TSurveyReader::PACKET_SIZE] = {};
        // The text after the line's first character is decoded one byte at a time first. Only a
        // line whose first byte is 'D' or 'd' is decoded in full and written.
        if (DecodeHex(line + 1, p, 1) != 1 || (p[0] != 'D' && p[0] != 'd'))
            return;
        DecodeHex(line + 1, p, TSurveyReader::PACKET_SIZE);
        double accel[3];
        vCalibratedAccel(reader, p, reader.InstrumentType == INSTRUMENT_R7, accel);
        // Packet byte 0 comes first, then the nine 16-bit words in the order 14, 16, 18, 2, 4 …
        // 12, then the six single bytes 20 to 25 and the calibrated accelerometer.
        SemiFile.Write(FormatC("02\t%d\t%hu\t%hd\t%hd\t%hd\t%hd\t%hd\t%hd\t%hd\t%hd\t%hd\t%hd\t%hd\t%hd\t%hd\t%hd\t%hd"
                               "\t%.6lf\t%.6lf\t%.6lf\n",
                               reader.ShotIntervals.Count(reader.InstrumentType), static_cast<unsigned short>(p[0]),
                               S16(p + 14), S16(p + 16), S16(p + 18), S16(p + 2), S16(p + 4), S16(p + 6), S16(p + 8),
                               S16(p + 10), S16(p + 12), static_cast<short>(p[20]), static_cast<short>(p[21]),
                               static_cast<short>(p[22]), static_cast<short>(p[23]), static_cast<short>(p[24]),
                               static_cast<short>(p[25]), accel[0], accel[1], accel[2]));
        const double t = PacketTime(reader, blockTime, index);
        // Time, the five words at 4 to 12, and the raw accelerometer counts as unsigned values.
        AccelGyroFile.Write(FormatC("%lf\t%d\t%d\t%d\t%d\t%d\t%u\t%u\t%u\n", t, S16(p + 4), S16(p + 6), S16(p + 8),
                                    S16(p + 10), S16(p + 12), U16(p + 26), U16(p + 28), U16(p + 30)));
        // Four Z samples are spaced 0.025 s apart and end at the packet time. For t = 100.0, the
        // words at 14, 16 and 18 go at 99.925, 99.95 and 99.975, and the word at 2 goes at 100.0.
        ZGyroFile.Write(FormatC("%lf\t%d\n%lf\t%d\n%lf\t%d\n%lf\t%d\n", t - 3 * Z_GYRO_SPACING, S16(p + 14),
                                t - 2 * Z_GYRO_SPACING, S16(p + 16), t - Z_GYRO_SPACING, S16(p + 18), t, S16(p + 2)));
    }
    VORTREL_CATCH("TBrantholm", return)
}

void TSemiProcessedOutput::vWriteSemiSampleR9(const TSurveyReader &reader, const uint8_t *packet, uint32_t blockTime,
                                              int index)
{
    try {
        if (!bWriting(reader))
            return;
        const uint8_t *p = packet;
        double accel[3];
        // R9 packets always use the R8/R9 accelerometer scaling.
        vCalibratedAccel(reader, p, false, accel);
        int32_t g[7];
        for (int k = 0; k < 7; ++k)
            g[k] = Gyro24(p, k);
        // The R9 path writes no Z gyro lines. Here the seven 24-bit channels take the place of the
        // R7/R8 words, followed by the signed word at byte 24.
        SemiFile.Write(FormatC("02\t%d\t%hu\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%hd\t%.6lf\t%.6lf\t%.6lf\n",
                               reader.ShotIntervals.Count(reader.InstrumentType), static_cast<unsigned short>(p[0]),
                               g[0], g[1], g[2], g[3], g[4], g[5], g[6], S16(p + 24), accel[0], accel[1], accel[2]));
        AccelGyroFile.Write(FormatC("%lf\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%u\t%u\t%u\n",
                                    PacketTime(reader, blockTime, index), g[0], g[1], g[2], g[3], g[4], g[5], g[6],
                                    U16(p + 26), U16(p + 28), U16(p + 30)));
    }
    VORTREL_CATCH("TBrantholm", return)
}
