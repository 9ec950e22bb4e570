/*
 * Routes the survey reader's diagnostic calls to two writers owned here: the debug output, for the
 * debug and breakout files and the dumps, and the semi-processed output. Both writers read the
 * caller's switches and this object's copy of the options. OpenDebugFile passes the reader's quiet
 * mode to both writers before the file opens. CloseDebugFile closes every file, so OutputsLost is
 * final only after it. Calls that depend on the instrument go to the R9 writer or to the R7/R8
 * one.
 */
#include "brantholm/core/diagnostics/Diagnostichooks.h"

#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/fit/Fitstate.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"

// Debug and Semi get the member copy Options, not the parameter, so their references outlive the
// caller's options. This holds because Options is declared before them and is built first.
TDiagnosticHooks::TDiagnosticHooks(const TProcessShot &shot, const TProcessSwitches &switches,
                                   const TDiagnosticOptions &options)
    : Options(options)
    , Debug(switches, Options)
    , Semi(switches, Options)
    , Shot(shot)
    , Switches(switches)
{
    // Dump lines for the debug window's lower pane reach AddResultMemo of this object.
    Debug.ResultMemo = [this](const QString &text) { AddResultMemo(text); };
}

int TDiagnosticHooks::OpenDebugFile(TSurveyReader &reader, const QString &baseName)
{
    // Set before the open, so a failure to create the file is reported as batch mode wants.
    Debug.QuietMode = Semi.QuietMode = reader.Options.QuietMode;
    return Debug.iOpenDebugFile(reader.DataDirectory, baseName);
}

void TDiagnosticHooks::CloseDebugFile()
{
    Debug.vCloseDebugFile();
    Debug.vCloseBreakoutFile();
    Semi.vCloseFiles();
}

bool TDiagnosticHooks::OutputsLost() const
{
    // Any one of the five files being lost makes the survey's outputs lost.
    for (const TDiagnosticFile *file :
         {&Debug.DebugFile, &Debug.BreakoutFile, &Semi.SemiFile, &Semi.ZGyroFile, &Semi.AccelGyroFile})
        if (file->Lost())
            return true;
    return false;
}

void TDiagnosticHooks::OpenHoleOutputFiles(TSurveyReader &reader, const QString &holeName)
{
    // Each writer closes the previous hole's file before starting this hole's.
    Semi.vOpenHoleOutputFiles(reader.DataDirectory, holeName);
    Debug.vOpenBreakoutFile(reader.DataDirectory, holeName);
}

void TDiagnosticHooks::SurveyCalibrationLoaded(TSurveyReader &reader)
{
    if (!Switches.CheckEnableDebugOutput || !Debug.DebugFile.IsOpen())
        return;
    Debug.vWriteDebugSeparator();
    Debug.vWriteDebug("Calibration loaded from dth file:\n" + CalibrationText(reader.Calib.SurveyCalibration));
    Debug.vWriteDebugSeparator();
    Debug.vWriteDebug("Data records found:\n");
}

void TDiagnosticHooks::WriteSemiStation(TSurveyReader &reader)
{
    // Every instrument other than R9 takes the R7/R8 path.
    if (reader.InstrumentType == INSTRUMENT_R9)
        Semi.vWriteSemiStationR9(reader, Shot);
    else
        Semi.vWriteSemiStationR7R8(reader, Shot);
}

void TDiagnosticHooks::WriteSemiInterval(TSurveyReader &reader)
{
    if (reader.InstrumentType == INSTRUMENT_R9)
        Semi.vWriteSemiIntervalR9(reader);
    else
        Semi.vWriteSemiIntervalR7R8(reader);
}

void TDiagnosticHooks::WriteSemiSampleR7R8(TSurveyReader &reader, const char *line, uint32_t blockTime, int index)
{
    Semi.vWriteSemiSampleR7R8(reader, line, blockTime, index);
}

void TDiagnosticHooks::WriteSemiSampleR9(TSurveyReader &reader, const uint8_t *packet, uint32_t blockTime, int index)
{
    Semi.vWriteSemiSampleR9(reader, packet, blockTime, index);
}

void TDiagnosticHooks::DebugRecord(TSurveyReader &reader)
{
    // R4 is dumped per record, R7, R8 and R9 per block; other instrument types produce no dump.
    switch (reader.InstrumentType) {
    case INSTRUMENT_R4:
        Debug.vDebugR4Record(reader, Shot);
        break;
    case INSTRUMENT_R7:
    case INSTRUMENT_R8:
        Debug.vDebugR7R8Block(reader, Shot);
        break;
    case INSTRUMENT_R9:
        Debug.vDebugR9Block(reader, Shot);
        break;
    default:
        break;
    }
}

void TDiagnosticHooks::DebugStationRequestR9(TSurveyReader &reader)
{
    Debug.vDebugStationRequestR9(reader);
}

void TDiagnosticHooks::DebugInterval(TSurveyReader &reader, TProcessContext::DebugDumpPoint point,
                                     const TFitState &state)
{
    switch (point) {
    case TProcessContext::DebugDumpPoint::Stations: {
        // Stations are turned into positions in StaticStations, and a null pointer gives -1. An
        // IntervalEnd pointing at the fourth record gives 3. This needs the fit's pointers to lie
        // in that same array.
        const ResultType *first = reader.StaticStations.Records().data();
        const auto index = [first](const ResultType *station) {
            return station ? static_cast<int>(station - first) : -1;
        };
        Debug.vDebugIntervalHeader(index(state.IntervalStart), index(state.IntervalEnd), state);
        break;
    }
    case TProcessContext::DebugDumpPoint::Averages:
        Debug.vDebugOffsetsAndSlopes(state);
        break;
    case TProcessContext::DebugDumpPoint::Results:
        Debug.vDebugIntervalResult(state);
        break;
    }
}
