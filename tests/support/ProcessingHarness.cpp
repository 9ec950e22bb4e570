/*
 * Prepares a test's common folder and hooks, then drives hole processing with scripted answers.
 * ProcessingEnvironment copies the templates into Dir/common/CommonCopy, points TempFilesPath at
 * Dir/common/, records exit codes instead of exiting and makes sleeps return at once; its
 * destructor clears both hooks and restores TempFilesPath. DeepestStationReference answers the
 * azimuth question from the truth map, and ProcessingHooks runs each hole the reader opens through
 * iProcessSurveyHole with that view, keeping the results.
 */
#include "support/ProcessingHarness.h"

#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/hole/Holeprocessreader.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "lib/common/Dialogs.h"
#include "support/ParameterTemplates.h"

namespace testing_support {

ProcessingEnvironment::ProcessingEnvironment()
    : SavedTemp(TempFilesPath)
{
    CopyParameterTemplates(Dir.file(QStringLiteral("common/CommonCopy")));
    TempFilesPath = Dir.file(QStringLiteral("common/"));
    SetExitHook([this](int code) { Exits.push_back(code); });
    SetSleepFunction([](int) {});
}

ProcessingEnvironment::~ProcessingEnvironment()
{
    SetExitHook({});
    SetSleepFunction({});
    TempFilesPath = SavedTemp;
}

DeepestStationReference::DeepestStationReference(const std::map<uint32_t, TruthStation> &truth, Candidate candidate)
    : Truth(truth)
    , IsCandidate(candidate)
{
}

int DeepestStationReference::RunAzimuthReference(TProcessContext &context, int hole, bool ask, TAzimuthChoice &choice,
                                                 TPickMode &pick)
{
    vPropagateReference(context, hole);
    pick = TPickMode::None;
    if (!ask)
        return 0;
    const GYRO_HOLE_INFO_TYPE &h = context.Holes.At(hole);
    Picked = -1;
    for (int i = h.FirstStationIndex; i <= h.LastStationIndex; ++i) {
        const ResultType &s = context.StaticStations.At(i);
        // A station qualifies only when IsCandidate accepts its type and the truth map holds its
        // time; the strict comparison keeps the first index among equally deep stations.
        if (IsCandidate(s.StationType) && Truth.count(s.Time) &&
            (Picked < 0 || s.Depth > context.StaticStations.At(Picked).Depth))
            Picked = i;
    }
    // With no qualifying station, pick stays None, Picked stays -1 for WaitForPick, and 1 is
    // returned.
    if (Picked < 0)
        return 1;
    // As the dialog does for a pick: the list is filled and accepted (the
    // reference readings not chosen drop out of the hole), then the station
    // is picked with its angle.
    iFillAzimuthList(context, hole, choice);
    vAcceptAzimuthChoice(context, choice, true);
    choice.RefAngle = Truth.at(context.StaticStations.At(Picked).Time).azimuth;
    pick = TPickMode::ReferenceStation;
    return 0;
}

ProcessingHooks::ProcessingHooks(THoleProcessView &view, const TProcessSwitches &switches)
    : View(view)
    , Switches(switches)
{
}

int ProcessingHooks::ProcessHole(TSurveyReader &reader, int hole)
{
    Results.push_back(iProcessSurveyHole(reader, hole, View, Shot, Switches, TProcessOverrides{}));
    return Results.back();
}

} // namespace testing_support
