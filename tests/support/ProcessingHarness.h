#pragma once
// Headless processing of generated surveys with the user's answers scripted:
// the azimuth reference taken from the generator's truth, and every hole
// processed with the same switches.
#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/hole/Holeprocess.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/data/ProcessHooks.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/NQ5Proc.h"
#include "platform/ScriptedMessageService.h"
#include "support/GeneratedSurvey.h"
#include "support/TempDir.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace testing_support {

// The program's common folder (Dir/common/) with the parameter templates, the
// message service and the recorded exits, for one test; the previous common
// folder and the exit and sleep functions come back when it goes.
struct ProcessingEnvironment {
    ProcessingEnvironment();
    ~ProcessingEnvironment();
    ProcessingEnvironment(const ProcessingEnvironment &) = delete;
    ProcessingEnvironment &operator=(const ProcessingEnvironment &) = delete;

    TempDir Dir;
    QString SavedTemp;
    platform::ScriptedMessageService Messages;
    std::vector<int> Exits;
};

// The data objects a survey is read into, with the calibration, the switches
// and the station math, as the main window holds them.
struct SurveyContainers {
    THoles Holes;
    TStaticStation Stations;
    TStationInterval Intervals;
    TShotInterval Shots;
    TCalib Calib;
    TProcessSwitches Switches;
    TProcessShot Shot;
};

// The azimuth dialog's answer: the hole's deepest station that `candidate`
// accepts and the truth file lists, given its true azimuth.
class DeepestStationReference : public THoleProcessView {
public:
    using Candidate = bool (*)(uint32_t stationType);
    DeepestStationReference(const std::map<uint32_t, TruthStation> &truth, Candidate candidate);
    int RunAzimuthReference(TProcessContext &context, int hole, bool ask, TAzimuthChoice &choice,
                            TPickMode &pick) override;
    int WaitForPick() override { return Picked; }

    const std::map<uint32_t, TruthStation> &Truth;
    Candidate IsCandidate;
    int Picked = -1;
};

// Processes every hole the reader opens through `view`; each hole's result in order.
class ProcessingHooks : public TSurveyReaderHooks {
public:
    ProcessingHooks(THoleProcessView &view, const TProcessSwitches &switches);
    int ProcessHole(TSurveyReader &reader, int hole) override;

    THoleProcessView &View;
    const TProcessSwitches &Switches;
    TProcessShot Shot;
    std::vector<int> Results;
};

} // namespace testing_support
