#pragma once
// Hole processing of a survey the reader has opened: the processing context
// built from the reader's containers, calibration and survey values, and the
// reader's ProcessHole stage.
#include "brantholm/core/diagnostics/Diagnostichooks.h"
#include "brantholm/core/hole/Holeprocess.h"
#include "brantholm/core/read/Surveyreader.h"

struct TProcessSwitches;
class TProcessShot;

// Command-line values that steer hole processing and the azimuth reference
// (radians, metres); the reader's own options supply the toolface overrides.
struct TProcessOverrides {
    bool HasZeroDepthOverride = false;
    double ZeroDepthValue = 0;
    bool HasUserAzimuth = false;
    double UserAzimuth = 0;
    bool HasSightedAzimuth = false;
    double SightedAzimuth = 0;
};

// Processes hole `hole` of the survey open in `reader` with `view`; the
// toolface offsets derived from sight stations go back into the reader.
// 0 processed and a reference applied, -1 abandoned.
int iProcessSurveyHole(TSurveyReader &reader, int hole, THoleProcessView &view, TProcessShot &shot,
                       const TProcessSwitches &switches, const TProcessOverrides &overrides);

// Reader hooks that process every chosen hole headless (batch mode, tests),
// with the diagnostic files the switches ask for; the results of the holes in
// the order processed.
class THeadlessProcessingHooks : public TDiagnosticHooks {
public:
    THeadlessProcessingHooks(TProcessShot &shot, const TProcessSwitches &switches,
                             const TDiagnosticOptions &options = {});
    int ProcessHole(TSurveyReader &reader, int holeIndex) override;

    TProcessOverrides Overrides;
    std::vector<int> Results;

private:
    TProcessShot &Shot;
    const TProcessSwitches &Switches;
    THeadlessHoleView View;
};
