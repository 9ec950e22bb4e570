// The survey open pipeline: from a file name to processed holes.
#include "brantholm/core/data/Holeclass.h"
#include "platform/Text.h"
#include "brantholm/core/data/ProcessHooks.h"
#include "brantholm/core/read/Readerlog.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/read/Surveyreader.h"

#include "platform/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

// Binds the reader to stores and hooks its owner keeps; the reader only refers to them, so they
// must outlive it.
TSurveyReader::TSurveyReader(THoles &holes, TStaticStation &stations, TStationInterval &intervals,
                             TShotInterval &shots, TCalib &calib, TSurveyReaderHooks &hooks)
    : Holes(holes), StaticStations(stations), StationIntervals(intervals), ShotIntervals(shots), Calib(calib),
      Hooks(hooks)
{
}

// The copy shares every store, the calibration and the hooks of `source` by reference. Its file
// handles start null, so the survey data file must be opened again before any block is read. It is
// quiet, so it shows no boxes.
TSurveyReader::TSurveyReader(const TSurveyReader &source, RereadCopy)
    : TSurveyReader(source.Holes, source.StaticStations, source.StationIntervals, source.ShotIntervals, source.Calib,
                    source.Hooks)
{
    Options.QuietMode = true;
    SurveyDataFileName = source.SurveyDataFileName;
    InstrumentType = source.InstrumentType;
    BinarySurveyData = source.BinarySurveyData;
    DataFormatVersion = source.DataFormatVersion;
    SamplingRate = source.SamplingRate;
    SamplePeriod = source.SamplePeriod;
    SurveyStarted = source.SurveyStarted;
    DataLayout = source.DataLayout;
    DataLayoutKnown = source.DataLayoutKnown;
    // The fingerprints travel with the copy so that its re-read checks blocks against what the
    // source's station pass saw.
    R9BlockFingerprints = source.R9BlockFingerprints;
}

TSurveyReader::~TSurveyReader()
{
    // Closing here means a reader that is destroyed mid-pass leaves no stream open.
    vCloseSurveyFiles();
}

// Each handle is nulled after fclose, so calling this twice, or after a failed open, closes
// nothing twice.
void TSurveyReader::vCloseSurveyFiles()
{
    if (DepthFile) {
        std::fclose(DepthFile);
        DepthFile = nullptr;
    }
    if (SurveyDataFile) {
        std::fclose(SurveyDataFile);
        SurveyDataFile = nullptr;
    }
}

namespace {
// Folder (absolute, with '/') and base name of the survey a chosen file names.
void SplitSurveyName(const QString &fileName, QString &folder, QString &base)
{
    // The path is made absolute and the folder given a trailing '/' so that DataDirectory +
    // SurveyBaseName + ".dth" forms a path directly; "/d/x/name.sry" gives "/d/x/" and "name".
    const QString absolute = platform::AbsoluteFileName(fileName);
    folder = platform::FolderOf(absolute);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    base = platform::StemOf(absolute); // "name.dth" and "name.sry" share "name"
}

// The system error codes the retry rule tells apart.
enum OpenFailure { kNotFound, kAccessDenied, kSharingViolation, kUnexpected };

// Maps an errno value to the three retry classes; any code not listed counts as unexpected.
OpenFailure ClassifyOpenError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return kNotFound;
    case EACCES:
    case EPERM:
        return kAccessDenied;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return kSharingViolation;
    default:
        return kUnexpected;
    }
}
} // namespace

int TSurveyReader::iOpenOneSurveyFile(const QString &path, const TInputFileKind &kind, const char *mode,
                                      const QString &logLabel, const QString &failText, int exitCode,
                                      std::FILE *&file)
{
    // A stream left from an earlier open is closed first, so opening again replaces the handle
    // instead of keeping two open.
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    QString reason;
    // Up to SURVEY_OPEN_ATTEMPTS (10) tries. Not found and access denied retry at once, a sharing
    // violation pauses first, and an unexpected error ends the loop through ProgramExit.
    for (int attempt = 1; attempt <= SURVEY_OPEN_ATTEMPTS; ++attempt) {
        READER_LOG(logLabel + path + QStringLiteral(" (attempt number %1)").arg(attempt));
        int error = 0;
        // On failure `reason` holds the text for the final report and `error` the system code that
        // the switch below classifies.
        file = OpenInputStream(path, kind, mode, &reason, &error);
        if (file)
            return 0;
        if (error == 0) // not a file of its kind: no later attempt finds another
            break;
        switch (ClassifyOpenError(error)) {
        case kNotFound:
        case kAccessDenied:
            break;
        case kSharingViolation:
            // The pause is 2000 plus rand() % 1000, so it falls between 2000 and 2999, and readers
            // retrying together spread out.
            ProgramSleep(2000 + std::rand() % 1000);
            break;
        case kUnexpected:
            ProgramExit(exitCode);
            return 1;
        }
    }
    // Reached after every attempt failed, or at once when the file is not of its kind; `reason` is
    // from the last attempt.
    READER_ERROR_AT(failText + path + QStringLiteral(": ") + reason, Options.QuietMode);
    return 1;
}

int TSurveyReader::iOpenSurveyFiles()
{
    // Seeds rand() from the clock so the retry pauses differ from run to run.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    DepthFileName = DataDirectory + SurveyBaseName + QStringLiteral(".dth");
    DepthLineNumber = 0;
    RefusedDepthLines = 0;
    // The depth/time file is opened as text and the survey data file as binary; a depth failure
    // returns 1 without trying the data file.
    if (iOpenOneSurveyFile(DepthFileName, DEPTH_TIME_FILE, "r", QStringLiteral("*** Open survey depth file "),
                           QStringLiteral("Could not open survey depth file "), 104, DepthFile) != 0)
        return 1;
    SurveyDataFileName = DataDirectory + SurveyBaseName + QStringLiteral(".sry");
    if (iOpenOneSurveyFile(SurveyDataFileName, SURVEY_DATA_FILE, "rb", QStringLiteral("*** Open survey data file "),
                           QStringLiteral("Could not open survey data file "), 106, SurveyDataFile) != 0)
        return 2;
    return 0;
}

bool TSurveyReader::bReopenSurveyDataFile()
{
    if (SurveyDataFile)
        std::fclose(SurveyDataFile);
    QString reason;
    // Opens the data file again as text ("r"), unlike the binary open of iOpenSurveyFiles.
    SurveyDataFile = OpenInputStream(SurveyDataFileName, SURVEY_DATA_FILE, "r", &reason);
    if (!SurveyDataFile) {
        READER_ERROR_AT(QStringLiteral("Could not re-open data file ") + SurveyDataFileName + QStringLiteral(": ")
                            + reason,
                        Options.QuietMode);
        return false;
    }
    // The new stream reads through SurveyDataBuffer like the first one.
    vBufferSurveyDataFile();
    return true;
}

void TSurveyReader::vResetSurveyState()
{
    Holes.Clear();
    StaticStations.Clear();
    ShotIntervals.Clear();
    // Fingerprints are indexed like the raw store, so they are dropped with it.
    R9BlockFingerprints.clear();
    R9BlocksChanged = 0;
    R9ChangeReported = false;
    StationIntervals.Clear();
    CurrentPrimaryOffset = 0;
    CurrentPrimaryScopePosition = 0;
    CurrentSecondaryOffset = 0;
    CurrentSecondaryScopePosition = 0;
    HoleStarted = false;
    ReportedBeforeHole.clear();
    PreviousDepth = RESULT_NO_DEPTH;
    DepthDirection = 0;
    CalibrationChunks.Clear();
    // Resizes the list to CALIBRATION_CHUNK_COUNT entries, all 0, meaning no chunk read yet.
    CalibrationChunkLines.fill(0, CALIBRATION_CHUNK_COUNT);
    SurveyCalibrationComplete = false;
    BadGyroBefore = BadGyroDuring = OverrangeBefore = OverrangeDuring = 0;
    SurveyStarted = false;
    HoleStartPending = true;
    FirmwareCheckPending = true;
    ShowGapMessages = true;
    LastSyncIndex = -9999;
    BlockRecordCount = 0;
    R7R8InSync = R9InSync = false;
    SyncSeen = false;
    DataTimes.Clear();
    vClearDataDamage();
    DamagedSurveyData = 0;
    FirstDamageOffset = -1;
    RequestsPastDataEnd = 0;
    FirstRequestPastDataEnd = 0;
    StationsWithoutData = 0;
    DataUtc = 0;
    DataPseudo = 0;
}


// `checked` must have an entry for each name. Every entry is overwritten, so a name absent from
// the list becomes false. Both sides are compared after TrimControls, and matches are exact.
void TSurveyReader::vSelectHolesFromCommandLine(const QStringList &names, std::vector<bool> &checked) const
{
    if (!Options.HasHoleList)
        return;
    for (int i = 0; i < names.size(); ++i) {
        checked[i] = false;
        const QString name = platform::TrimControls(names[i]);
        for (const QString &wanted : Options.HoleList) {
            if (platform::TrimControls(wanted) == name) {
                checked[i] = true;
                break;
            }
        }
    }
}

// Stages run in order and the first failure sets the result: debug file 207, depth header 201,
// calibration its own code, station pass 201, judging its code, no stations 202, cancelled
// selection 205.
int TSurveyReader::iOpenSurvey(const QString &fileName)
{
    int result = 0;
    try {
        READER_LOG(QStringLiteral("*** Open survey file ") + fileName);
        SplitSurveyName(fileName, DataDirectory, SurveyBaseName);

        if (Hooks.OpenDebugFile(*this, SurveyBaseName) != 0) {
            result = 207;
        } else if (iReadDepthFileHeader() != 0) {
            result = 201;
        } else if (const int calibration = iLoadToolCalibration(); calibration != 0) {
            result = calibration;
        } else if ((InstrumentType == 104 ? iReadStationsR9() : iReadStations()) != 0) {
            result = 201;
        } else if (const int judged = StaticStations.Count() == 0 ? 0 : iJudgeCalibrationByStations(); judged != 0) {
            result = judged;
        } else if (StaticStations.Count() == 0) {
            ShowError(QStringLiteral("No data found in this survey file.") + InSurveyFile(DepthFileName),
                      Options.QuietMode);
            result = 202;
        } else {
            HoleNames.clear();
            for (const GYRO_HOLE_INFO_TYPE &hole : Holes.Records())
                HoleNames.append(hole.HoleName);
            // Every hole starts checked; a single-hole survey keeps that whatever the hole list
            // says.
            HoleChecked.assign(HoleNames.size(), true);
            if (HoleNames.size() > 1) {
                if (Options.QuietMode) {
                    vSelectHolesFromCommandLine(HoleNames, HoleChecked);
                    // In batch mode a list that matches none of several holes only warns: the
                    // result stays 0 and no hole is processed.
                    if (std::find(HoleChecked.begin(), HoleChecked.end(), true) == HoleChecked.end())
                        ShowWarning(QStringLiteral("No hole of the hole list (") + Options.HoleList.join(QLatin1Char('|')) +
                                        QStringLiteral(") is in this survey: no hole was processed."),
                                    true);
                }
                else if (!Hooks.SelectHoles(HoleNames, HoleChecked))
                    result = 205;
            } else if (Options.QuietMode && Options.HasHoleList) {
                // A survey of one hole processes that hole, whatever the list names.
                std::vector<bool> listed(1, true);
                vSelectHolesFromCommandLine(HoleNames, listed);
                if (!listed.front())
                    ShowWarning(QStringLiteral("No hole of the hole list (") + Options.HoleList.join(QLatin1Char('|')) +
                                    QStringLiteral(") is in this survey; its only hole, ") + HoleNames.front() +
                                    QStringLiteral(", is processed."),
                                true);
            }
            // A cancelled selection (205) processes nothing; hole results never change `result`.
            if (result == 0)
                for (int hole = 0; hole < HoleNames.size(); ++hole)
                    if (HoleChecked[hole])
                        Hooks.ProcessHole(*this, hole);
        }
    }
    // An exception from any stage ends here with result -1, and the closing steps below still run.
    VORTREL_CATCH("TBrantholm", result = -1)
    // Early ends leave nothing open behind them.
    vCloseSurveyFiles();
    // Pairs with OpenDebugFile and runs even when that open failed.
    Hooks.CloseDebugFile();
    return result;
}
