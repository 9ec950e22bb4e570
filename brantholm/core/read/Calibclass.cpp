#include "brantholm/core/read/Calibclass.h"

#include "brantholm/core/data/ProcessHooks.h"
#include "brantholm/core/data/StationType.h"
#include "lib/common/Dialogs.h"

namespace {

const QString Source = QStringLiteral("Calibclass");

QByteArray Separator()
{
    return QByteArray(80, '*') + '\n';
}

void Log(const QString &text, unsigned line)
{
    LogToFile(text, Source, line, MaxLogSize);
}

} // namespace

TCalib::TCalib()
{
    FillCalibration(DiskCalibration, 0xFF);
    FillCalibration(SurveyCalibration, 0xFF);
}

int TCalib::LoadCalibration(const QString &folder, const QString &serial, QString &message, bool allowOldBinary,
                            bool deleteSuperseded, CALIBRATION_RECORD_TYPE &record)
{
    const CalibrationFileOptions options{
        .AllowOldBinary = allowOldBinary, .DeleteSuperseded = deleteSuperseded, .Quiet = Quiet};
    return ::LoadCalibration(folder, serial, message, options, FillerState, record);
}

int TCalib::iLoadToolCalibration(const TCalibrationChoice &choice)
{
    try {
        const auto debug = [&choice](const QByteArray &text) {
            if (choice.DebugOutput)
                choice.DebugOutput(text);
        };

        QString message;
        const int loaded = LoadCalibration(choice.CalibrationFolder, choice.ToolSerialNumber, message, false, true,
                                           DiskCalibration);
        DiskCalibrationFound = loaded == CALIBRATION_LOADED;
        if (loaded >= CALIBRATION_LOAD_ERROR)
            ShowErrorAt(message, Source, __LINE__, choice.QuietMode);

        debug(Separator());
        if (DiskCalibrationFound)
            debug("Calibration loaded from computer's common directory:\n" + CalibrationText(DiskCalibration));
        else
            debug("No calibration for this tool found in computer's common directory:\n");
        debug(Separator() + "Data records found:\n");

        if (iReconcileCalibration(choice.SurveyCalibrationComplete, choice.QuietMode) != 0) {
            ShowError(QStringLiteral("No calibration for instrument ") + choice.ToolSerialNumber +
                          QStringLiteral(" found on disk (.cal or .calb file) or in the depth file (.dth file). "
                                         "Cannot process data."),
                      choice.QuietMode);
            return 203;
        }

        if (choice.HasCalibrationOverride) {
            const QString overrideText = QStringLiteral("Calibration override - use the calibration from file.");
            Log(overrideText, __LINE__);
            debug(overrideText.toUtf8() + '\n');
            if (!DiskCalibrationFound) {
                const QString noneText = QStringLiteral("... but no calibration from file was found.");
                Log(noneText, __LINE__);
                debug(noneText.toUtf8() + '\n');
                return 204;
            }
            UseDiskCalibration();
        }

        if (UsesRAxes(*ActiveRecord) && !vNegateRCosines(choice.InstrumentType, choice.QuietMode))
            return -1;

        debug(Separator() + "Calibration used for processing:\n" + CalibrationText(*ActiveRecord) + Separator() +
              "Data records found:\n");
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return -1)
}

int TCalib::iReconcileCalibration(bool surveyComplete, bool quiet)
{
    try {
        if (!surveyComplete && !DiskCalibrationFound)
            return 1;
        if (!DiskCalibrationFound) {
            UseSurveyCalibration();
            return 0;
        }
        if (!surveyComplete) {
            UseDiskCalibration();
            return 0;
        }
        QString question;
        QString onNo;
        switch (CompareCalibrations(SurveyCalibration, DiskCalibration)) {
        case CALIBRATIONS_SAME:
            UseSurveyCalibration();
            return 0;
        case CALIBRATION_FIRST_OLDER:
            question = QStringLiteral("Calibration on disk is more recent than calibration at time of survey.\n"
                                      "Use the calibration at time of survey? (recommended)");
            onNo = QStringLiteral("Using newer calibration stored on disk.");
            break;
        case CALIBRATION_FIRST_NEWER:
            question = QStringLiteral("Calibration on disk is older than calibration at time of survey.\n"
                                      "Use the calibration at time of survey? (recommended)");
            onNo = QStringLiteral("Using older calibration stored on disk.");
            break;
        default:
            question = QStringLiteral("Calibration on disk is different than calibration at time of survey, but "
                                      "with same time stamp.\nUse the calibration at time of survey? (recommended)");
            onNo = QStringLiteral("Using calibration stored on disk.");
            break;
        }
        if (ConfirmYesNo(question, nullptr, QString(), true, quiet)) {
            UseSurveyCalibration();
        } else {
            ShowInformation(onNo, nullptr, QString(), quiet);
            UseDiskCalibration();
        }
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return -1)
}

bool TCalib::vNegateRCosines(int instrumentType, bool quiet)
{
    CALIBRATION_RECORD_TYPE &r = *ActiveRecord;
    // By index: the record is packed, so no reference to its rows is formed.
    const auto negateThreeSensor = [&r](int k) {
        r.GyroCosines3[k][1] = -r.GyroCosines3[k][1];
        r.GyroCosines3[k][2] = -r.GyroCosines3[k][2];
    };
    const auto negateSensor = [&r](int k) {
        r.GyroCosines[k][1] = -r.GyroCosines[k][1];
        r.GyroCosines[k][2] = -r.GyroCosines[k][2];
    };
    switch (instrumentType) {
    case INSTRUMENT_R4:
        for (int k = 0; k < 3; ++k)
            negateThreeSensor(k);
        return true;
    case INSTRUMENT_R7:
    case INSTRUMENT_R8:
        for (int k = 0; k < 6; ++k)
            negateSensor(k);
        return true;
    case INSTRUMENT_R9:
        for (int k = 0; k < 7; ++k)
            negateSensor(k);
        return true;
    default:
        ShowErrorAt(QStringLiteral("Invalid data revision number - Internal error"), Source, __LINE__, quiet);
        ProgramExit(112);
        return false;
    }
}
