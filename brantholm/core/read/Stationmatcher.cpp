// The station pass: every station request of the depth/time file is matched
// by time to the survey data, and the stations, intervals and raw store are
// filled in.
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/read/Readerlog.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/read/Surveyreader.h"
#include "brantholm/core/read/Surveytime.h"
#include "lib/common/Utils.h"
#include "platform/Cp1252.h"

#include <QLocale>
#include <QScopeGuard>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {
// For each sensor n from 0 to 6, the bit of packet byte 24 that must be set for that sensor's
// reading in the packet to count as valid; iMatchBlock tests it for every R9 packet and sets
// flags[n] to 1 when it is clear.
constexpr int R9_VALIDITY_BIT[7] = {5, 4, 0, 6, 1, 2, 3};

// Difference of two pseudo times, which are compared only by differences.
int64_t PseudoDifference(int32_t a, int32_t b)
{
    // The subtraction is done on unsigned values so that wrap-around is defined, and the cast back
    // to int32 gives the short signed distance. For example, a = INT32_MIN and b = INT32_MAX give
    // 1, not a difference of about four billion.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Pseudo times are printed as unsigned numbers, so an int32 of -1 prints as 4294967295.
QString Unsigned(int32_t pseudo)
{
    return QString::number(static_cast<uint32_t>(pseudo));
}

} // namespace

void TSurveyReader::vLogBadData(const QString &text) const
{
    // The limit is checked against the during-survey counter only, so messages before the first
    // match are logged for as long as BadGyroDuring stays under the limit.
    if (BadGyroDuring < BAD_DATA_LOG_LIMIT)
        READER_LOG(QStringLiteral("BAD DATA: ") + text);
}

// Takes up the damage that vNoteDataDamage left for the current record; DamageOffset below 0 means
// there is none. It counts the damage, reports it and marks the pending station, and returns
// whether there was damage. DamageOffset is left as it is, so each matcher below calls this once
// per record after vClearDataDamage.
bool TSurveyReader::bTakeDataDamage(bool block)
{
    if (DamageOffset < 0)
        return false;
    ++DamagedSurveyData;
    const QString text = QStringLiteral("The survey data file %1 is damaged at byte %2 (line %3): %4. The data there "
                                        "are processed as bad data and the stations they touch are marked.")
                             .arg(SurveyDataFileName)
                             .arg(DamageOffset)
                             .arg(DamageLine)
                             .arg(DamageText);
    // Only the first damage of the reader gets an error box and sets FirstDamageOffset, which the
    // end-of-pass warning quotes; all later damage goes to the log.
    if (FirstDamageOffset < 0) {
        FirstDamageOffset = DamageOffset;
        READER_ERROR_AT(text, Options.QuietMode);
    } else {
        READER_LOG(QStringLiteral("BAD DATA: ") + text);
    }
    // Before the first match, damage is counted but no station is marked.
    if (SurveyStarted) {
        // For the block readers, a damaged block is marked only as bad gyro, so an overrange mark
        // set earlier for the same station gives way to it.
        if (block)
            PendingStationType &= ~STATION_OVERRANGE;
        PendingStationType |= STATION_BAD_GYRO;
    }
    return true;
}

int TSurveyReader::iReadStations()
{
    return iRunStationPass(false);
}

int TSurveyReader::iReadStationsR9()
{
    return iRunStationPass(true);
}

// Reads the depth/time file line by line. Station requests are matched to the survey data, and
// each kept line is appended as a station, until the lines run out or a nonzero code ends the
// pass. The busy state is cleared and the survey files are closed on every way out, exceptions
// included.
int TSurveyReader::iRunStationPass(bool r9)
{
    int result = 0;
    Hooks.SetBusy(true);
    try {
        if (BinarySurveyData) {
            ShowError(BinarySurveyDataText(SurveyDataFileName), Options.QuietMode);
            // These are the codes that the match loop below counts as requests past the end of the
            // data.
            result = InstrumentType == 101 ? 30 : 56;
        } else {
            for (;;) {
                // Every byte of NewStation is overwritten with 0xEB before each line, so nothing
                // from the previous station carries over. Fields not set later keep that pattern.
                std::memset(static_cast<void *>(&NewStation), 0xEB, sizeof NewStation);
                // When the lines run out, the pass ends normally, and the result is that of
                // iFinishStationPass, which is 0.
                if (!ReadDepthLine()) {
                    result = iFinishStationPass();
                    break;
                }
                // Codes from iDispatchDepthLine: 1 and 3 skip the line, 0 is a station request to
                // match, 2 is appended without matching, and any other value ends the pass with
                // that value.
                const int line = iDispatchDepthLine();
                if (line == 1 || line == 3)
                    continue;
                if (line != 0 && line != 2) {
                    result = line;
                    break;
                }
                if (line == 0) {
                    // The target pseudo time comes from the line's UTC, so it can be compared with
                    // the record's pseudo time in iCompareTimes.
                    TargetPseudo = iUtcToPseudo(TargetUtc, Switches.CheckLocalTime);
                    if (Switches.CheckEnableDebugOutput && Hooks.DebugFileOpen()) {
                        if (r9) {
                            Hooks.DebugStationRequestR9(*this);
                        } else {
                            Hooks.WriteDebug(
                                QString::asprintf("Found user station reading request (data or reference): (UTC:%10lu, "
                                                  "Pseudo:%10lu) ",
                                                  static_cast<unsigned long>(TargetUtc),
                                                  static_cast<unsigned long>(static_cast<uint32_t>(TargetPseudo)))
                                    .toLocal8Bit() +
                                sFormatTime(TargetUtc, Switches.CheckLocalTime).toLocal8Bit() +
                                "\nTime (R4R7R8):         Inclin:  G-Tool-F:     MagAz: Accel Mag:     Field:    "
                                "MagDip:\n");
                        }
                    }
                    // Reads records until one matches the target. Codes 41, 43, 50, 55 and 63 read
                    // on, 40, 30, 56 and 60 drop the station, and any other nonzero code ends the
                    // pass.
                    int match = 0;
                    bool giveUp = false;
                    for (;;) {
                        switch (InstrumentType) {
                        case 101:
                            match = iMatchR4Record();
                            break;
                        case 102:
                        case 103:
                            match = iMatchR7R8Block();
                            break;
                        case 104:
                            match = iMatchR9Block();
                            break;
                        default:
                            READER_ERROR_AT(QStringLiteral("Invalid data revision number - Internal error"),
                                            Options.QuietMode);
                            match = -1;
                            break;
                        }
                        // 43 and 63 come from iCompareTimes for data earlier than the target, and
                        // 41 for an R4 record with a bad stamp after the survey started. 50 and 55
                        // come from block reads that passed over lines.
                        if (match == 41 || match == 43 || match == 50 || match == 55 || match == 63)
                            continue;
                        // 40 and 60 are gaps the user chose not to abort at; 30 and 56 count as
                        // requests past the end of the data.
                        if (match == 40 || match == 30 || match == 56 || match == 60) {
                            // The post-increment makes FirstRequestPastDataEnd hold the time of
                            // the first such request only.
                            if ((match == 30 || match == 56) && RequestsPastDataEnd++ == 0)
                                FirstRequestPastDataEnd = TargetUtc;
                            // Every dropped station counts here, including the ones past the data
                            // end, which is why the end of the pass subtracts RequestsPastDataEnd.
                            ++StationsWithoutData;
                            giveUp = true;
                        } else if (match == 45 || match == 65) {
                            READER_ERROR_AT(QStringLiteral("Out of memory - survey is too long"), Options.QuietMode);
                        }
                        break;
                    }
                    // The continue skips iAppendStation, so a station without data is left out of
                    // the results altogether.
                    if (giveUp)
                        continue;
                    // For example, 42 or 62 (abort chosen at a gap), 45 or 65 (out of memory) or
                    // -1 ends the pass with that code.
                    if (match != 0) {
                        result = match;
                        break;
                    }
                    // From the first match on, bad data go to the during-survey counters and mark
                    // the pending station type.
                    SurveyStarted = true;
                    if (Switches.CheckDisplayDebugWindow || Switches.CheckEnableDebugOutput) {
                        const QString text = QStringLiteral("Match at pseudo time ") + Unsigned(TargetPseudo);
                        if (Switches.CheckDisplayDebugWindow)
                            Hooks.AddDebugMemo(text);
                        if (Switches.CheckEnableDebugOutput && Hooks.DebugFileOpen())
                            Hooks.WriteDebug(text.toLocal8Bit() + '\n');
                    }
                    // The counts before the append are the indexes that the next station and
                    // interval will get, so the newest hole starts at them.
                    if (HoleStartPending) {
                        GYRO_HOLE_INFO_TYPE &hole = Holes.At(Holes.LastIndex());
                        hole.FirstStationIndex = static_cast<int16_t>(StaticStations.Count());
                        hole.FirstIntervalIndex = static_cast<int16_t>(StationIntervals.Count());
                        HoleStartPending = false;
                    }
                    // A failure in scaling ends the pass with -1, and the matched station is not
                    // appended.
                    if (iScaleStationReadings() != 0) {
                        result = -1;
                        break;
                    }
                }
                // Lines with code 0 (matched) and code 2 both reach this point and are appended.
                if (const int appended = iAppendStation(); appended != 0) {
                    result = appended;
                    break;
                }
            }
        }
    }
    // On an exception caught here, the result becomes -1, and the busy state and files are still
    // handled below.
    VORTREL_CATCH("TBrantholm", result = -1)
    Hooks.SetBusy(false);
    vCloseSurveyFiles();
    return result;
}

// Fills NewStation from the current depth line and the last scaled record, and appends it. A
// station whose type is an interval boundary also opens a new interval and closes the previous
// one. For boundaries at stations 0, 5 and 9, interval 0 runs from 0 to 5 and interval 1 from 5 to
// 9, and interval 2 starts at 9 with its end set at the next boundary.
int TSurveyReader::iAppendStation()
{
    // RecordBatteryVoltage is set in iScaleStationReadings, so a line appended without matching
    // keeps the voltage of the last matched record.
    NewStation.BatteryVoltage = RecordBatteryVoltage;
    NewStation.ReferenceAngle = LineAngle;
    NewStation.Depth = LineDepth;
    NewStation.StationType = PendingStationType;
    NewStation.Time = TargetUtc;
    // Links the station to the shot data read so far: the last shot interval index at the time it
    // is appended.
    NewStation.ShotIndex = static_cast<int16_t>(ShotIntervals.LastIndex(InstrumentType));
    NewStation.AzimuthFixed = 0;
    NewStation.EditFlags = 0;
    // The count before the append, so the number equals the station's own index in StaticStations.
    NewStation.StationNumber = static_cast<int16_t>(StaticStations.Count());
    // Only the block instruments write a semi station; R4 goes straight on.
    switch (InstrumentType) {
    case 101:
        break;
    case 102:
    case 103:
    case 104:
        Hooks.WriteSemiStation(*this);
        break;
    default:
        READER_ERROR_AT(QStringLiteral("Invalid data revision number - Internal error"), Options.QuietMode);
        return -1;
    }
    NewStation.Method = Switches.ExpertProcessingMethod >= 1 ? 1 : 0;
    if (StaticStations.Append(NewStation) != 0) {
        READER_ERROR_AT(QStringLiteral("Out of memory allocating static stations."), Options.QuietMode);
        // 65 is returned for a failed allocation; in the pass, any nonzero result from here ends
        // it with that code.
        return 65;
    }
    // Stations that are no interval boundary join the open interval and change no indexes.
    if (!IsIntervalBoundary(NewStation.StationType))
        return 0;
    if (StationIntervals.Add() != 0) {
        READER_ERROR_AT(QStringLiteral("Out of memory allocating static station intervals."), Options.QuietMode);
        return 65;
    }
    const int station = StaticStations.LastIndex();
    const int interval = StationIntervals.LastIndex();
    StationIntervals.At(interval).StartStation = station;
    // This relies on Holes holding at least one record when a boundary station is appended.
    Holes.At(Holes.LastIndex()).LastIntervalIndex = static_cast<int16_t>(interval);
    // Interval 0 has no previous interval to close.
    if (interval >= 1)
        StationIntervals.At(interval - 1).EndStation = station;
    return 0;
}

// Completes the holes after the last line, applying the user's declination and collar overrides to
// every hole, and reports the counts gathered during the pass. It always returns 0.
int TSurveyReader::iFinishStationPass()
{
    // The last hole ends at the last appended station.
    if (Holes.Count() > 0)
        Holes.At(Holes.LastIndex()).LastStationIndex = static_cast<int16_t>(StaticStations.LastIndex());
    for (GYRO_HOLE_INFO_TYPE &hole : Holes.Records()) {
        if (Options.HasDeclinationOverride)
            hole.MagneticDeclination = Options.DeclinationOverride;
        if (Options.HasCollarOverride) {
            hole.CollarEasting = Options.CollarOverride[0];
            hole.CollarNorthing = Options.CollarOverride[1];
            hole.CollarElevation = Options.CollarOverride[2];
        }
    }
    Hooks.SetBusy(false);
    // R4 data have no overrange counts, so its messages leave out the overrange part.
    const bool r4 = InstrumentType == 101;
    // Events before the first depth reading are shown only with all warnings enabled; events
    // during the survey are always shown.
    if ((BadGyroBefore != 0 || OverrangeBefore != 0) && Switches.CheckEnableAllWarnings)
        ShowInformation(QStringLiteral("Encountered %1 invalid gyro data points ").arg(BadGyroBefore) +
                            (r4 ? QString() : QStringLiteral("and %1 overrange events ").arg(OverrangeBefore)) +
                            QStringLiteral("before the first depth reading was taken. These interruptions were likely "
                                           "caused by connection and disconnection of the USB cable and are not a "
                                           "concern.") +
                            InSurveyFile(SurveyDataFileName),
                        nullptr, QString(), Options.QuietMode);
    if (BadGyroDuring != 0 || OverrangeDuring != 0)
        ShowInformation(QStringLiteral("Encountered %1 invalid gyro data points ").arg(BadGyroDuring) +
                            (r4 ? QString() : QStringLiteral("and %1 overrange events ").arg(OverrangeDuring)) +
                            QStringLiteral("during the survey. These events were likely caused by excessive rotation, "
                                           "vibration, and/or shock. Such events may invalidate portions of the survey "
                                           "which will be highlighted in the results.") +
                            InSurveyFile(SurveyDataFileName),
                        nullptr, QString(), Options.QuietMode);
    // Damage on the way from the tool is no reading of the tool.
    if (DamagedSurveyData > 0)
        ShowWarning(QStringLiteral("%1 record(s) or block(s) of the survey data file %2 are damaged, the first at byte "
                                   "%3: bytes were lost, doubled or changed on the way from the tool. Their data are "
                                   "processed as bad data and the stations they touch are marked in the results.\nTry "
                                   "downloading data again using the Corvell program (Tools|Operation|Download again), "
                                   "possibly at slow speed (Options|Download).")
                        .arg(DamagedSurveyData)
                        .arg(SurveyDataFileName)
                        .arg(FirstDamageOffset),
                    Options.QuietMode);
    // A survey data file that ends early drops every later station: say so
    // instead of presenting the survey as complete.
    if (RequestsPastDataEnd > 0)
        ShowWarning(QStringLiteral("The survey data file ends before the last station readings: %1 station reading(s) "
                                   "from UTC %2 (%3) on have no data and are missing from the results%4.\nTry "
                                   "downloading data again using the Corvell program (Tools|Operation|Download again), "
                                   "possibly at slow speed (Options|Download).")
                        .arg(RequestsPastDataEnd)
                        .arg(sFormatTime(FirstRequestPastDataEnd, Switches.CheckLocalTime))
                        .arg(FirstRequestPastDataEnd)
                        .arg(InSurveyFile(SurveyDataFileName)),
                    Options.QuietMode);
    // StationsWithoutData includes the requests past the data end, so only the rest are reported
    // here. For example, 5 stations without data, 3 of them past the end, give a count of 2.
    if (StationsWithoutData > RequestsPastDataEnd)
        ShowWarning(QStringLiteral("%1 station reading(s) found no data at their time in the survey data file %2 and "
                                   "are missing from the results.")
                        .arg(StationsWithoutData - RequestsPastDataEnd)
                        .arg(SurveyDataFileName),
                    Options.QuietMode);
    // Refused depth lines are only counted here; the lines themselves are listed in the log.
    if (RefusedDepthLines > 0)
        ShowWarning(QStringLiteral("%1 line(s) of %2 were refused and left out (listed in the log).")
                        .arg(RefusedDepthLines)
                        .arg(DepthFileName),
                    Options.QuietMode);
    return 0;
}

// Scales the matched record's sensors for the instrument and takes the battery voltage from a
// little-endian 16-bit word of the record. For example, bytes 0x00 and 0x04 give 1024, which is
// 10.8 with the R4 factor and 9.075 with the other factor.
int TSurveyReader::iScaleStationReadings()
{
    try {
        switch (InstrumentType) {
        case 101:
            vScaleR4Sensors();
            RecordBatteryVoltage = (R4Record[168] | (R4Record[169] << 8)) * 0.010546875;
            return 0;
        case 102:
            vScaleR7Sensors();
            RecordBatteryVoltage = (R7R8SlowRecord[88] | (R7R8SlowRecord[89] << 8)) * 0.0088623046875;
            return 0;
        // Instrument 103 uses the R8/R9 sensor scaling but reads the voltage from the R7/R8 slow
        // record.
        case 103:
            vScaleR8R9Sensors();
            RecordBatteryVoltage = (R7R8SlowRecord[88] | (R7R8SlowRecord[89] << 8)) * 0.0088623046875;
            return 0;
        case 104:
            vScaleR8R9Sensors();
            RecordBatteryVoltage = (R9SlowRecord[88] | (R9SlowRecord[89] << 8)) * 0.0088623046875;
            return 0;
        default:
            READER_ERROR_AT(QStringLiteral("Invalid data revision number - Internal error"), Options.QuietMode);
            return -1;
        }
    }
    VORTREL_CATCH("TBrantholm", return -1)
}

// Reports a record found later than the target. It returns true only when the survey has started
// and the user chooses to abort. Before the first match, nothing is marked and no abort question
// is asked.
bool TSurveyReader::bGapReportAborts(bool r4)
{
    // The depth in the user's format on screen, with a decimal point in the debug file.
    const double depth = LineDepth * Switches.DepthFactor;
    const auto report = [&](const QString &depthText) {
        return QStringLiteral("Found a gap in the data file. Looking for data at depth ") + depthText +
               (r4 ? QStringLiteral("\nSearching for station reading at time stamp UTC ")
                   : QStringLiteral("\nSearching for time stamp UTC ")) +
               sFormatTime(TargetUtc, Switches.CheckLocalTime) +
               QStringLiteral(" (%1:%2").arg(TargetUtc).arg(Unsigned(TargetPseudo)) +
               (r4 ? QStringLiteral("),\nbut found later time at UTC ") + sFormatBcdStamp(DataStamp)
                   : QStringLiteral("),\nbut found time UTC ") + sFormatTime(DataUtc, Switches.CheckLocalTime)) +
               QStringLiteral(" (%1:%2) first.\nSelect no to avoid display of this message.")
                   .arg(DataUtc)
                   .arg(Unsigned(DataPseudo));
    };
    // The on-screen text uses the user's number format, and the debug file gets the same text with
    // a C-locale decimal point.
    const QString text = report(FloatToText(depth, 'f', 2));
    if (Switches.CheckDisplayDebugWindow)
        Hooks.AddDebugMemo(text);
    if (Switches.CheckEnableDebugOutput && Hooks.DebugFileOpen())
        Hooks.WriteDebug(report(QLocale::c().toString(depth, 'f', 2)).toLocal8Bit() + '\n');
    // Once the user answers no, ShowGapMessages stays false and later gaps show no message. The
    // abort question below is still asked after the survey has started.
    if (ShowGapMessages)
        ShowGapMessages = ConfirmYesNo(text, nullptr, QString(), true, Options.QuietMode);
    if (!SurveyStarted)
        return false;
    // For block data, a gap marks the station as bad gyro in place of overrange.
    if (!r4)
        PendingStationType &= ~STATION_OVERRANGE;
    PendingStationType |= STATION_BAD_GYRO;
    return ConfirmYesNo(QStringLiteral("Abort processing?"), nullptr, QString(), false, Options.QuietMode);
}

// 0 matched; otherwise the matcher's result for a late (gap) or early record.
int TSurveyReader::iCompareTimes(bool r4, const QString &detail)
{
    // The difference is taken in 64 bits, so an earlier data time gives a negative value instead
    // of wrapping as uint32.
    const int64_t utcDifference = static_cast<int64_t>(DataUtc) - static_cast<int64_t>(TargetUtc);
    // A match needs both times within 1 s. With data at 1001 and target at 1000, the pseudo times
    // decide; data at 997 is early, and data at 1004 is a gap.
    if (utcDifference >= -1 && utcDifference <= 1) {
        const int64_t pseudoDifference = PseudoDifference(DataPseudo, TargetPseudo);
        if (pseudoDifference >= -1 && pseudoDifference <= 1)
            return 0;
        // For R4, the details go only to the log and the box shows a short text. For block data,
        // the details are in both.
        if (r4) {
            READER_LOG(detail);
            READER_ERROR_AT(QStringLiteral("Time Problem. Please contact technical support at Tarnwick Tools Corporation"),
                            Options.QuietMode);
        } else {
            const QString text = QStringLiteral("Time Problem. Please contact Tarnwick Tools Corporation and give the "
                                                "information in this message. ") +
                                 detail;
            READER_LOG(text);
            READER_ERROR_AT(text, Options.QuietMode);
        }
    }
    // A time problem falls through to here. With a UTC difference of 1 it is taken as a gap; with
    // 0 or -1 it is taken as early data and the next record is read.
    if (utcDifference > 0) {
        const bool abort = bGapReportAborts(r4);
        if (r4)
            return abort ? 42 : 40;
        return abort ? 62 : 60;
    }
    // Early data: the match loop reads the next record.
    return r4 ? 43 : 63;
}

// Reads the next R4 record, checks its time stamp against the records before it, counts and marks
// bad data, and stores the record in ShotIntervals whatever its time. It then compares the
// record's time with the target.
int TSurveyReader::iMatchR4Record()
{
    try {
        vClearDataDamage();
        if (const int read = iReadR4Record(); read != 0) {
            // Damage noted during a failed read is counted too.
            bTakeDataDamage(false);
            // The last time found is told only when a record gave one.
            const QString text =
                QStringLiteral("Unexpected end of data file") + InSurveyFile(SurveyDataFileName) +
                QStringLiteral(". Looking for data at time stamp UTC ") + sFormatTime(TargetUtc, Switches.CheckLocalTime) +
                QStringLiteral(" (%1)").arg(TargetUtc) +
                (DataUtc != 0 ? QStringLiteral(" but last data found at UTC ") +
                                    sFormatTime(DataUtc, Switches.CheckLocalTime) + QStringLiteral(" (%1)").arg(DataUtc)
                              : QStringLiteral(" but no data with a time was found")) +
                QStringLiteral(".\nTry downloading data again using the Corvell program (Tools|Operation|Download "
                               "again), possibly at slow speed (Options|Download).");
            if (Switches.CheckDisplayDebugWindow)
                Hooks.AddDebugMemo(text);
            // At the end of the file the stations before it are kept, as the
            // block readers do; the end of the pass says how many are missing.
            if (read == 30)
                READER_LOG(text);
            else
                READER_ERROR_AT(text, Options.QuietMode);
            return read;
        }
        // The 7-byte time stamp sits at offset 172 of the 180-byte record.
        std::memcpy(DataStamp, R4Record + 172, 7);
        const bool badStamp = surveylayout::IsBadR4Stamp(DataStamp);
        // The records follow each other 5 s apart; the tool marks one it
        // could not give a time with its bad time stamp.
        const int64_t seconds = badStamp ? -1 : surveylayout::R4StampSeconds(DataStamp);
        // The file position of the stamp's text, taking two characters per record byte after one
        // leading character. The stamp's place in the record depends on whether the data format
        // version is below 2.5.
        const int64_t stampAt =
            LineOffset + 1 + 2 * (DataFormatVersion < 2.5 ? surveylayout::kR4OldStampAt : surveylayout::kR4StampAt);
        // Without usable seconds, the time sequence skips this record. A stamp that the tool did
        // not mark bad but that still gives no time is noted as damage.
        if (seconds < 0) {
            DataTimes.Skip();
            if (!badStamp)
                vNoteDataDamage(stampAt, SurveyLineNumber, QStringLiteral("a record time stamp that is no time"));
        } else if (!DataTimes.bFollows(seconds)) {
            vNoteDataDamage(stampAt, SurveyLineNumber,
                            QStringLiteral("a record time (%1) that does not follow 5 s after the records before it")
                                .arg(sFormatBcdStamp(DataStamp)));
        }
        // A damaged line may hold what is left of the next record too.
        if (LineDamaged)
            DataTimes.Unsure();
        // A record without a usable time keeps the last good time: it is never
        // matched and never taken for a gap.
        if (seconds >= 0) {
            DataUtc = static_cast<uint32_t>(iBcdStampToUtc(DataStamp));
            DataPseudo = iBcdStampToPseudo(DataStamp);
        }
        Hooks.DebugRecord(*this);

        // The check runs once, on the first record that gets this far.
        if (FirmwareCheckPending) {
            // A 0.5-s sample of an R4 gyro holds about ten readings, one of an
            // R6 gyro about 160. The one sample of the older 64-byte layout
            // sums the whole 5-s record (about 99 readings from an R4 gyro, an
            // R6 gyro would overflow its count byte), so its count tells
            // nothing about the gyro and must not switch the rate factor.
            if (HardwareRevision == 4 && DataFormatVersion >= 2.5 && R4Record[124] > 50) {
                READER_LOG(QStringLiteral("Found inconsistent firmware in main CPU (R4 CPU with R6 gyro)"));
                // Both the field and bSetHardwareRevision are updated, so the rate factor switches
                // for the rest of the pass.
                HardwareRevision = 6;
                bSetHardwareRevision(6);
            }
            FirmwareCheckPending = false;
        }

        // Damage is counted on its own: the readings the tool marked
        // invalid are the ones the end report puts down to the run.
        bool invalid = bTakeDataDamage(false);
        if (!invalid) {
            if (badStamp) {
                vLogBadData(QStringLiteral("Found bad time stamp in data on or after time %1").arg(DataUtc));
                invalid = true;
            }
            // The flag byte must be 0xFF for the readings to count as valid.
            if (R4Record[1] != 0xFF) {
                vLogBadData(QStringLiteral("Data flags found %1 on or after time %2")
                                .arg(R4Record[1], 2, 16, QLatin1Char('0'))
                                .arg(DataUtc));
                invalid = true;
            }
            if (invalid)
                ++(SurveyStarted ? BadGyroDuring : BadGyroBefore);
        }
        // After the survey has started, a bad-stamp record returns 41 before it is stored. Before
        // then it is stored and returns 43 at the seconds check.
        if (SurveyStarted) {
            if (invalid)
                PendingStationType |= STATION_BAD_GYRO;
            if (badStamp)
                return 41;
        }
        // Every usable record is kept, matched or not; 45 is the out-of-memory code for the pass.
        if (ShotIntervals.AddR4Record(std::span<const uint8_t>(R4Record, 180), invalid) != 0)
            return 45;
        // A record without a time is treated as early, so the next record is read.
        if (seconds < 0)
            return 43;
        return iCompareTimes(true, QStringLiteral("UTM target time: %1, UTM data time: %2, Pseudo target time: %3, "
                                                  "Pseudo data time: %4")
                                       .arg(TargetUtc)
                                       .arg(DataUtc)
                                       .arg(Unsigned(TargetPseudo))
                                       .arg(Unsigned(DataPseudo)));
    }
    // An exception returns 43, which the match loop treats like early data.
    VORTREL_CATCH("TBrantholm", return 43)
}

int TSurveyReader::iMatchR7R8Block()
{
    return iMatchBlock(false);
}

int TSurveyReader::iMatchR9Block()
{
    return iMatchBlock(true);
}

// Reads the next R7/R8 or R9 block and takes its UTC from bytes 4 to 7 of the slow record,
// little-endian. It then decides from the packet flags whether the block is invalid or over range
// and marks the pending station. It stores the block, as full packets for R7/R8 or as a file
// pointer for R9, and compares its time with the target.
int TSurveyReader::iMatchBlock(bool r9)
{
    try {
        vClearDataDamage();
        const int read = r9 ? iReadR9Block() : iReadR7R8Block();
        const uint8_t *slow = r9 ? R9SlowRecord : R7R8SlowRecord;
        const uint32_t slowTime =
            static_cast<uint32_t>(slow[4]) | (static_cast<uint32_t>(slow[5]) << 8) |
            (static_cast<uint32_t>(slow[6]) << 16) | (static_cast<uint32_t>(slow[7]) << 24);
        bool invalid = false;
        bool overRange = false;
        switch (read) {
        case 0:
            DataUtc = slowTime;
            break;
        // Too many sync records leave the time usable, but the block's data are invalid.
        case 51:
        case 54:
            DataUtc = slowTime;
            vLogBadData(QStringLiteral("Excessive sync records encountered on or after time %1").arg(DataUtc));
            invalid = true;
            break;
        case 52:
        case 53:
            // The log message shows the previous DataUtc, since it is printed before DataUtc is
            // set to 0.
            vLogBadData((r9 ? QStringLiteral("No slow record was encountered on or after time %1")
                            : QStringLiteral("Missing slow record was encountered on or after time %1"))
                            .arg(DataUtc));
            // With DataUtc at 0, the sequence check below is skipped, and the block usually
            // compares as earlier than the target.
            DataUtc = 0;
            invalid = true;
            DataTimes.Unsure();
            break;
        // Lines passed over are counted as damage, and the code is returned so that the match loop
        // reads on.
        case 50:
        case 55:
            // Lines passed over that belong to no block.
            bTakeDataDamage(true);
            return read;
        default:
            // Other codes, such as 56 at the end of the data, go back to the match loop unchanged.
            return read;
        }
        // The blocks follow each other 5 s apart.
        if (DataUtc != 0 && !DataTimes.bFollows(DataUtc))
            vNoteDataDamage(SlowPosition + 1 + 2 * surveylayout::kSlowTimeAt, SlowLine + 1,
                            QStringLiteral("a block time (%1) that does not follow 5 s after the blocks before it")
                                .arg(sFormatTime(DataUtc, false)));
        // The lines passed over up to the next sync record may have been a block.
        if (!(r9 ? R9InSync : R7R8InSync))
            DataTimes.Unsure();
        // Block pseudo times are derived from the block's UTC; for R4 they come from the record's
        // stamp.
        DataPseudo = iUtcToPseudo(DataUtc, Switches.CheckLocalTime);
        Hooks.DebugRecord(*this);

        // Damage is counted on its own: the readings the tool marked
        // invalid or over range are the ones the end report puts down to the run.
        const bool damaged = bTakeDataDamage(true);
        invalid = invalid || damaged;
        // R7/R8 use the first six flag bytes and R9 uses all seven.
        uint8_t flags[7] = {};
        if (!invalid && !r9) {
            // Packet bytes 20 to 25 are ORed over all packets, so a flag set in any packet counts.
            // Axis 0 (Z) makes the block invalid; axes 1 to 5 make it only over range.
            for (int k = 0; k < R7R8PacketCount; ++k)
                for (int f = 0; f < 6; ++f)
                    flags[f] |= R7R8Packets[k][20 + f];
            if (flags[0] != 0) {
                vLogBadData(QStringLiteral("Z-axis overrange on or after time %1").arg(DataUtc));
                invalid = true;
            }
            for (int axis = 1; axis < 6; ++axis) {
                if (flags[axis] != 0) {
                    vLogBadData(QStringLiteral("Overrange on axis %1 on or after time %2").arg(axis).arg(DataUtc));
                    overRange = true;
                }
            }
        } else if (!invalid) {
            // A clear validity bit sets flags[n] to 1 and is logged, but does not by itself make
            // the block invalid or over range. An overrange bit n in byte 25 sets bit n of
            // flags[n] and makes the block over range. For example, sensor 6 over range in any
            // packet sets flags[6] to 0x40, and the block is then invalid.
            for (int k = 0; k < R9PacketCount; ++k) {
                for (int n = 0; n < 7; ++n) {
                    const int bit = R9_VALIDITY_BIT[n];
                    if ((R9Packets[k][24] & (1 << bit)) == 0) {
                        flags[n] |= 1;
                        vLogBadData(QStringLiteral("Sensor %1:%2 in subinterval %3 on or after time %4")
                                        .arg(n)
                                        .arg(bit)
                                        .arg(k)
                                        .arg(DataUtc));
                    }
                    if (R9Packets[k][25] & (1 << n)) {
                        flags[n] |= static_cast<uint8_t>(1 << n);
                        vLogBadData(QStringLiteral("Overrange on sensor %1 in subinterval %2 on or after time %3")
                                        .arg(n)
                                        .arg(k)
                                        .arg(DataUtc));
                        overRange = true;
                    }
                }
            }
            // Only sensor 6 can make an R9 block invalid, through either its validity bit or its
            // overrange bit.
            if (flags[6] != 0) {
                vLogBadData(QStringLiteral("ZH sensor overrange on or after time %1").arg(DataUtc));
                invalid = true;
            }
        }
        // A damaged block clears overRange and adds to no counter, since bTakeDataDamage already
        // counted it. Otherwise the block counts once, as bad gyro or as overrange.
        if (damaged)
            overRange = false;
        else if (invalid)
            ++(SurveyStarted ? BadGyroDuring : BadGyroBefore);
        else if (overRange)
            ++(SurveyStarted ? OverrangeDuring : OverrangeBefore);
        if (SurveyStarted) {
            // The overrange mark is set again from each block, so it reflects the last block read.
            // This method only adds the bad gyro mark and never clears it.
            PendingStationType &= ~STATION_OVERRANGE;
            if (invalid)
                PendingStationType |= STATION_BAD_GYRO;
            else if (overRange)
                PendingStationType |= STATION_OVERRANGE;
        }

        int stored = 0;
        if (r9) {
            // For R9, only the block's line and file positions and its flags are stored. A
            // fingerprint is pushed for each stored block, with 0 for invalid ones, so that the
            // fingerprint index follows the shot index that iRereadR9Range compares against.
            stored = ShotIntervals.AddFilePointer(BlockLine, SlowLine, invalid ? 1 : 0, overRange ? 1 : 0,
                                                  std::span<const uint8_t, 7>(flags), SlowPosition, BlockPosition);
            if (stored == 0)
                R9BlockFingerprints.push_back(invalid ? 0 : R9BlockFingerprint());
        } else {
            // R7/R8 blocks keep all their packets in memory, with the six flag bytes.
            stored = ShotIntervals.AddR7R8Record(std::span<const uint8_t>(&R7R8Packets[0][0], sizeof R7R8Packets),
                                                 std::span<const uint8_t, 6>(flags, 6), invalid);
        }
        if (stored != 0)
            return 65;

        const QString detail =
            (r9 ? QStringLiteral("At shot index ") : QStringLiteral("At station shot index ")) +
            QStringLiteral("%1: UTM target time: %2, UTM data time: %3, Pseudo target time: %4, Pseudo data time: %5")
                .arg(ShotIntervals.LastIndex(InstrumentType))
                .arg(TargetUtc)
                .arg(DataUtc)
                .arg(Unsigned(TargetPseudo))
                .arg(Unsigned(DataPseudo));
        // The debug text for R9 gets a newline and also goes to the breakout output in
        // Windows-1252; for R7/R8 it is written without a newline.
        const int compared = iCompareTimes(false, detail);
        if (compared == 0 && Switches.CheckEnableDebugOutput) {
            const QByteArray text = (QStringLiteral("Found match ") + detail).toLocal8Bit();
            if (Hooks.DebugFileOpen())
                Hooks.WriteDebug(r9 ? text + '\n' : text);
            if (r9)
                Hooks.WriteBreakout(platform::ToCp1252(QStringLiteral("Found match ") + detail) + '\n');
        }
        return compared;
    }
    VORTREL_CATCH("TBrantholm", return 64)
}

int TSurveyReader::iRereadR9Interval(int intervalIndex)
{
    try {
        const STATIC_STATION_INTERVAL_TYPE &interval = StationIntervals.At(intervalIndex);
        // An interval is reread from the shot index of its start station to that of its end
        // station.
        return iRereadR9Range(static_cast<uint16_t>(StaticStations.At(interval.StartStation).ShotIndex),
                              static_cast<uint16_t>(StaticStations.At(interval.EndStation).ShotIndex),
                              ShotIntervals, false);
    }
    // An exception returns 100.
    VORTREL_CATCH("TBrantholm", return 100)
}

int TSurveyReader::iRereadR9BlocksAhead(int first, int last, TShotInterval &into)
{
    return iRereadR9Range(first, last, into, true);
}

// Reads R9 blocks first to lastBlock again from their stored file positions. Each block is checked
// against the fingerprint taken in the station pass, and its packets and statistics are added to
// `into`. Returns 0 on success, 1 if the file cannot be used, 2 for a changed block in ahead mode,
// 3 if adding fails and 100 on an exception.
int TSurveyReader::iRereadR9Range(int first, int lastBlock, TShotInterval &into, bool ahead)
{
    const bool optionsQuiet = Options.QuietMode;
    // Ahead reads run quiet. The scope guard restores the user's quiet setting on every return,
    // exceptions included.
    Options.QuietMode = optionsQuiet || ahead;
    const auto restore = qScopeGuard([this, optionsQuiet] { Options.QuietMode = optionsQuiet; });
    try {
        if (BinarySurveyData) {
            ShowError(BinarySurveyDataText(SurveyDataFileName), Options.QuietMode);
            return 1;
        }
        if (!bReopenSurveyDataFile())
            return 1;
        // The reopened file is closed, and its pointer cleared, on every way out of the try block.
        const auto close = qScopeGuard([this] {
            std::fclose(SurveyDataFile);
            SurveyDataFile = nullptr;
        });
        // The range is clamped to the blocks the pass stored. For example, lastBlock 500 with 320
        // as the last shot index reads up to 320; if first is greater than last, nothing is read
        // and 0 is returned.
        const int last = std::min<int>(lastBlock, ShotIntervals.LastIndex(INSTRUMENT_R9));
        int changed = 0;
        int firstChangedLine = 0;
        for (int i = first; i <= last; ++i) {
            const SHOT_INTERVAL_DATA_FILE_POINTER_TYPE &entry = ShotIntervals.FilePointer(i);
            BlockPosition = entry.DataPosition;
            // The block's stored position and line are restored first, so that the read and its
            // messages point at the right place.
            SurveyLineNumber = BlockLine = entry.DataLine;
            // A failed seek gives -1, so the block counts as changed unless the pass already
            // marked it bad.
            const int read = bSeekSurveyData(entry.DataPosition)
                                 ? iReadR9BlockData(0, false, true)
                                 : -1;
            // A block the pass found bad stays bad whatever it reads as now.
            const bool same = entry.BadData != 0 ||
                              (read == 0 && !BlockDamaged && i < static_cast<int>(R9BlockFingerprints.size()) &&
                               R9BlockFingerprint() == R9BlockFingerprints[i]);
            if (!same) {
                // Its data are not the ones the station pass read: the block
                // is kept as bad data, its interval goes on without it.
                READER_LOG(QStringLiteral("BAD DATA: R9 data block at line %1 no longer reads as when the survey was "
                                          "opened; its data are marked bad")
                               .arg(entry.DataLine));
                // In ahead mode, the first changed block stops the read with 2 and is not added;
                // the blocks before it stay in `into`.
                if (ahead)
                    return 2;
                if (changed++ == 0)
                    firstChangedLine = entry.DataLine;
            }
            double statistics[30];
            // Statistics come from the packets just read, even for a changed block, which is
            // flagged bad below.
            vComputeR9BlockStatistics(R9Packets, R9PacketCount, statistics);
            // The span covers 5 × SamplingRate packets of PACKET_SIZE bytes, and the block is bad
            // if the pass marked it bad or it no longer matches.
            if (into.AddR9Record(std::span<const uint8_t>(&R9Packets[0][0], 5 * SamplingRate * PACKET_SIZE),
                                 std::span<const double, 30>(statistics),
                                 std::span<const uint8_t, 7>(entry.ChannelFlags), entry.BadData != 0 || !same,
                                 entry.OverRange != 0, SamplingRate) != 0)
                return 3;
        }
        // R9BlocksChanged adds up changes over every reread. Only the first report of the reader
        // shows an error box; later ones go to the log.
        if (changed > 0) {
            R9BlocksChanged += changed;
            const QString text =
                QStringLiteral("The survey data file %1 has changed since the survey was opened: %2 data block(s) "
                               "from line %3 no longer read as they did and are processed as bad data. Open the "
                               "survey again.")
                    .arg(SurveyDataFileName)
                    .arg(changed)
                    .arg(firstChangedLine);
            if (R9ChangeReported) {
                READER_LOG(text);
            } else {
                R9ChangeReported = true;
                READER_ERROR_AT(text, Options.QuietMode);
            }
        }
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return 100)
}
