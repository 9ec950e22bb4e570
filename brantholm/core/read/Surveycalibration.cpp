// The calibration choice as a stage of the survey open.
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/read/Readerlog.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/Dialogs.h"

// Gathers the reader's calibration-related state into one TCalibrationChoice value, which is then
// passed to Calib. iLoadToolCalibration and iJudgeCalibrationByStations each build a fresh choice
// just before they call Calib. Each of them counts one more refused depth line when Calib turns
// the survey's calibration down. The damaged flag is set only when the survey calibration is
// incomplete, some chunks arrived, and some are still missing. A survey with no calibration chunks
// at all therefore counts as absent, not damaged.
TCalibrationChoice TSurveyReader::CalibrationChoice()
{
    TCalibrationChoice choice;
    choice.CalibrationFolder = TempFilesPath;
    choice.ToolSerialNumber = QString::fromLatin1(ToolSerialNumber);
    choice.SurveyCalibrationComplete = SurveyCalibrationComplete;
    choice.SurveyCalibrationDamaged =
        !SurveyCalibrationComplete && !CalibrationChunks.Empty() && !CalibrationChunks.Missing().isEmpty();
    choice.HasCalibrationOverride = Options.HasCalibrationOverride;
    choice.InstrumentType = InstrumentType;
    choice.QuietMode = Options.QuietMode;
    choice.DepthFileName = DepthFileName;
    choice.CalibrationChunkLines = CalibrationChunkLines;
    if (Switches.CheckEnableDebugOutput && Hooks.DebugFileOpen())
        choice.DebugOutput = [this](const QByteArray &text) { Hooks.WriteDebug(text); };
    return choice;
}

int TSurveyReader::iLoadToolCalibration()
{
    // Calibration lines that never made a whole record: the ones missing
    // are damage of the depth/time file as a refused line is, and the
    // calibration they carry counts as found and refused.
    const TCalibrationChoice choice = CalibrationChoice();
    if (choice.SurveyCalibrationDamaged) {
        QStringList missing;
        for (const int chunk : CalibrationChunks.Missing())
            missing.append(QStringLiteral(":CA%1").arg(chunk, 2, 10, QLatin1Char('0')));
        const QString text = QStringLiteral("The calibration lines of %1 lack %2: the depth/time file's "
                                            "calibration is not used.")
                                 .arg(DepthFileName, missing.join(QStringLiteral(", ")));
        READER_LOG(QStringLiteral("BAD DATA: ") + text);
        WriteStandardErrorLine(text);
    }
    const int result = Calib.iLoadToolCalibration(choice);
    if (Calib.SurveyCalibrationRefused)
        ++RefusedDepthLines;
    return result;
}

int TSurveyReader::iJudgeCalibrationByStations()
{
    std::vector<StillReading> readings;
    for (int i = 0; i < StaticStations.Count(); ++i) {
        const ResultType &station = StaticStations.At(i);
        // Only interval-boundary stations supply still readings; their raw averages are copied
        // whole.
        if (!IsIntervalBoundary(station.StationType))
            continue;
        StillReading reading;
        std::copy(std::begin(station.RawAverage), std::end(station.RawAverage), reading.begin());
        readings.push_back(reading);
    }
    // Saved before judging, so that only a change from usable to unusable adds one refused line.
    const bool surveyWasUsable = Calib.SurveyCalibrationUsable;
    const TCalibrationChoice choice = CalibrationChoice();
    const int result = Calib.iJudgeByStillReadings(choice, readings, Switches.CheckBoxIgnoreZ);
    if (surveyWasUsable && !Calib.SurveyCalibrationUsable)
        ++RefusedDepthLines;
    Calib.KeepDiskCalibration(choice);
    return result;
}
