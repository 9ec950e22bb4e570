// The calibration choice as a stage of the survey open.
#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/Dialogs.h"

int TSurveyReader::iLoadToolCalibration()
{
    TCalibrationChoice choice;
    choice.CalibrationFolder = TempFilesPath;
    choice.ToolSerialNumber = QString::fromLatin1(ToolSerialNumber);
    choice.SurveyCalibrationComplete = SurveyCalibrationComplete;
    choice.HasCalibrationOverride = Options.HasCalibrationOverride;
    choice.InstrumentType = InstrumentType;
    choice.QuietMode = Options.QuietMode;
    choice.DepthFileName = DepthFileName;
    choice.CalibrationChunkLines = CalibrationChunkLines;
    if (Switches.CheckEnableDebugOutput && Hooks.DebugFileOpen())
        choice.DebugOutput = [this](const QByteArray &text) { Hooks.WriteDebug(text); };
    return Calib.iLoadToolCalibration(choice);
}
