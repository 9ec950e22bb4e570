/*
 * Runs hole processing for a survey held by a TSurveyReader. iProcessSurveyHole fills a
 * TProcessContext from the reader's tables, calibration, sampling values and options plus the
 * command-line overrides. It wires callbacks for debug output, breakout lines, R9 rereads and
 * message pumping, runs THoleProcessor, and copies the toolface offsets back into the reader.
 * THeadlessProcessingHooks plugs this into the reader with a headless view and records each hole's
 * result.
 */
#include "brantholm/core/hole/Holeprocessreader.h"

#include <memory>

#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/read/Processparam.h"
#include "brantholm/core/data/Processswitches.h"

int iProcessSurveyHole(TSurveyReader &reader, int hole, THoleProcessView &view, TProcessShot &shot,
                       const TProcessSwitches &switches, const TProcessOverrides &overrides)
{
    TProcessContext context{reader.Holes,          reader.StaticStations, reader.StationIntervals,
                            reader.ShotIntervals,  shot,                  switches,
                            ProcessParameters};
    context.ActiveCalibration = reader.Calib.ActiveRecord;
    context.InstrumentType = reader.InstrumentType;
    context.SamplingRate = reader.SamplingRate;
    context.SamplePeriod = reader.SamplePeriod;
    context.GyroRateFactor = reader.GyroRateFactor;
    context.RereadR9Interval = [&reader](int interval) { return reader.iRereadR9Interval(interval); };
    // Each call gives a block reader backed by its own reread copy of the reader. The shared
    // pointer captured in the returned function keeps that copy alive as long as the function, so
    // reading ahead runs on a separate reader object.
    context.MakeR9BlockReader = [&reader]() -> TProcessContext::R9BlockReader {
        auto own = std::make_shared<TSurveyReader>(reader, TSurveyReader::RereadCopy{});
        return [own](int first, int last, TShotInterval &into) { return own->iRereadR9BlocksAhead(first, last, into); };
    };
    context.QuietMode = reader.Options.QuietMode;
    context.Settings = view.MessageSettings();
    context.HasPrimaryOffsetOverride = reader.Options.HasPrimaryOffsetOverride;
    context.HasSecondaryOffsetOverride = reader.Options.HasSecondaryOffsetOverride;
    context.HasZeroDepthOverride = overrides.HasZeroDepthOverride;
    context.ZeroDepthValue = overrides.ZeroDepthValue;
    context.HasUserAzimuth = overrides.HasUserAzimuth;
    context.UserAzimuth = overrides.UserAzimuth;
    context.HasSightedAzimuth = overrides.HasSightedAzimuth;
    context.SightedAzimuth = overrides.SightedAzimuth;
    // Fit lines go to the debug window's result memo and the debug file.
    context.DebugLine = [&reader, &switches](const QByteArray &line) {
        if (switches.CheckDisplayDebugWindow)
            reader.Hooks.AddResultMemo(QString::fromLatin1(line));
        if (switches.CheckEnableDebugOutput && reader.Hooks.DebugFileOpen())
            reader.Hooks.WriteDebug(line + '\n');
    };
    context.DebugDump = [&reader](TProcessContext::DebugDumpPoint point, const TFitState &state) {
        reader.Hooks.DebugInterval(reader, point, state);
    };
    context.WriteBreakout = [&reader](const QByteArray &line) { reader.Hooks.WriteBreakout(line); };
    context.ProcessMessages = [&view]() { view.ProcessMessages(); };
    // Offsets flow in from the reader and back out after processing, so a sight derived in this
    // hole carries into the next hole processed.
    context.CurrentPrimaryOffset = reader.CurrentPrimaryOffset;
    context.CurrentSecondaryOffset = reader.CurrentSecondaryOffset;

    THoleProcessor processor(context, view);
    const int result = processor.iProcessHole(hole);
    reader.CurrentPrimaryOffset = context.CurrentPrimaryOffset;
    reader.CurrentSecondaryOffset = context.CurrentSecondaryOffset;
    return result;
}

THeadlessProcessingHooks::THeadlessProcessingHooks(TProcessShot &shot, const TProcessSwitches &switches,
                                                   const TDiagnosticOptions &options)
    : TDiagnosticHooks(shot, switches, options)
    , Shot(shot)
    , Switches(switches)
{
}

// One result is appended per call in processing order, including -1 for an abandoned hole.
int THeadlessProcessingHooks::ProcessHole(TSurveyReader &reader, int holeIndex)
{
    const int result = iProcessSurveyHole(reader, holeIndex, View, Shot, Switches, Overrides);
    Results.push_back(result);
    return result;
}
