#pragma once
// The survey reader's diagnostic stages: the debug file of the survey, the
// breakout and semi-processed files of each hole, the per-record and interval
// dumps. The processing hooks of batch mode, the main window and the tests
// derive from this class and add their own stages.
#include "brantholm/core/diagnostics/Debugoutput.h"
#include "brantholm/core/diagnostics/Semiprocessed.h"
#include "brantholm/core/read/Surveyreader.h"

class TProcessShot;
struct TProcessSwitches;

class TDiagnosticHooks : public TSurveyReaderHooks {
public:
    // `shot` and `switches` must outlive the hooks; the switches are read
    // whenever a line is written.
    TDiagnosticHooks(const TProcessShot &shot, const TProcessSwitches &switches,
                     const TDiagnosticOptions &options = {});

    int OpenDebugFile(TSurveyReader &reader, const QString &baseName) override;
    // The open is over: the debug file and the last hole's files take their places.
    void CloseDebugFile() override;
    bool DebugFileOpen() const override { return Debug.DebugFile.IsOpen(); }
    // Whether a debug, breakout or semi-processed file of the survey could
    // not be created or written (each said when it happened).
    bool OutputsLost() const;
    void WriteDebug(const QByteArray &text) override { Debug.vWriteDebug(text); }
    void WriteBreakout(const QByteArray &text) override { Debug.vWriteBreakout(text); }
    void OpenHoleOutputFiles(TSurveyReader &reader, const QString &holeName) override;
    void SurveyCalibrationLoaded(TSurveyReader &reader) override;
    void WriteSemiStation(TSurveyReader &reader) override;
    void WriteSemiInterval(TSurveyReader &reader) override;
    void WriteSemiSampleR7R8(TSurveyReader &reader, const char *line, uint32_t blockTime, int index) override;
    void WriteSemiSampleR9(TSurveyReader &reader, const uint8_t *packet, uint32_t blockTime, int index) override;
    void DebugRecord(TSurveyReader &reader) override;
    void DebugStationRequestR9(TSurveyReader &reader) override;
    void DebugInterval(TSurveyReader &reader, TProcessContext::DebugDumpPoint point, const TFitState &state) override;

    const TDiagnosticOptions Options;
    TDebugOutput Debug;
    TSemiProcessedOutput Semi;

private:
    const TProcessShot &Shot;
    const TProcessSwitches &Switches;
};
