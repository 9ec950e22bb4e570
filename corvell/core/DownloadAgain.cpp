// The Download Again action: settling the survey's name and folder, the
// minimal depth/time file, then the download.
#include "corvell/core/DownloadAgain.h"

#include "corvell/core/SurveyState.h"
#include "lib/common/DepthFile.h"
#include "lib/common/DepthRecord.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/Settings.h"

namespace {

// The file name is given to each log and error call as the source place, together with the line of
// that call.
const QString kSource = QStringLiteral(__FILE_NAME__);
const char *const kOwner = "TCorvellMainForm";

// The minimal depth/time file of a survey whose own file is not here. False
// when nothing may be downloaded (declined, or the file could not be written).
bool WriteMinimalDepthFile(TDownloadState &state, TDepthFile &depthFile, const QString &path)
{
    // The path is set before the existence check, so the file is created at the chosen path.
    depthFile.DepthFilePath = path;
    // If a file already exists, answering No ends the action without an error message, and the old
    // file stays untouched.
    if (platform::FileExists(path)
        && !ConfirmYesNo(QStringLiteral("Depth file ") + path
                             + QStringLiteral(" already exists. May I overwrite the previous survey?\r"
                                              "NOTE: All prior data will be lost!"),
                         nullptr, QString(), false, false))
        return false;
    // A name that cannot stand on the "HN" line is refused like a file that cannot be written.
    if (depthfile::HoleNameProblem(state.MasterSurveyName).isEmpty() && !depthFile.bCreateDepthFile()) {
        // Reached only for a usable hole name and a created file (bCreateDepthFile reports failure
        // as true). A refused name or a failed creation skips to the error below.
        uint32_t bias = 0;
        bool daylight = false;
        depthfile::CurrentTimeZone(&bias, &daylight);
        // The header begins with three plain lines in this order: program version, time-zone bias
        // and daylight flag. Their write errors are not checked one by one.
        for (const QByteArray &line : {depthfile::ProgramVersionLine(state.PackedVersion, state.ProgramVersion),
                                       depthfile::TimeZoneLine(bias), depthfile::DaylightLine(daylight)}) {
            depthFile.Write(line);
            depthFile.EndPlainLine();
        }
        // bWriteHoleName returns true on failure. WriteFailed also covers the three header lines,
        // so one failed write anywhere counts as failed.
        const bool failed = depthFile.bWriteHoleName(DepthTag::HoleName, state.MasterSurveyName)
                            || depthFile.WriteFailed();
        // The file is closed whether or not a write failed, before any error is shown.
        depthFile.vCloseDepthFile();
        if (!failed)
            return true;
    }
    // The same message covers a refused hole name, a file that could not be created and a failed
    // write.
    ShowErrorAt(QStringLiteral("Cannot open depth file ") + path, kSource, __LINE__, false);
    return false;
}

} // namespace

void SplitSurveyPath(const QString &path, QString &dataDirectory, QString &masterSurveyName)
{
    // With no '/', lastIndexOf gives -1, so the folder is empty and the whole path is the file
    // name. For "/data/A12.dth": slash 5, folder "/data/", file name "A12.dth", dot 3, name "A12".
    // Only '/' is treated as a separator.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    dataDirectory = path.left(slash + 1);
    const QString fileName = path.mid(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only the last dot is cut: "A.1.dth" gives "A.1".
    masterSurveyName = dot < 0 ? fileName : fileName.left(dot);
}

void ActionDownloadAgainExecute(TDownloadState &state, TDepthFile &depthFile, const TChooseDepthFile &choose,
                                bool highSpeed)
{
    try {
        LogToFile(QStringLiteral("Enter ActionDownloadAgainExecute"), kSource, __LINE__, MaxLogSize);
        // The answer decides both whether the dialog needs an existing file and whether a minimal
        // file is written later.
        const bool haveDepthFile = ConfirmYesNo(
            QStringLiteral("Does this computer have the dth file from this survey?\n(the \"dth\" file is created by "
                           "Corvell and contains the depth and time information for the survey)."),
            nullptr, QString(), true, false);
        if (!haveDepthFile)
            ShowInformation(QStringLiteral("In the open dialog, select the desired data directory and type in the "
                                           "name of the survey.\nDo not add \".dth\" to the name. The survey name is "
                                           "case-sensitive."),
                            nullptr, QString(), false);
        // A missing chooser behaves like a cancelled dialog: the action ends and the state is
        // unchanged.
        QString path = choose ? choose(state.DataDirectory, haveDepthFile) : QString();
        if (path.isEmpty())
            return;
        // The operator types the bare survey name, so the extension is added here before the path
        // is split.
        if (!haveDepthFile)
            path += QStringLiteral(".dth");
        // The data folder and master survey name change before the hook runs and before anything
        // is written.
        SplitSurveyPath(path, state.DataDirectory, state.MasterSurveyName);
        if (state.Hooks.SurveyChosen)
            state.Hooks.SurveyChosen(); // the program's data folder and master survey from now on
        // An existing depth/time file is used as it stands. Only a typed name gets a minimal file,
        // and a failure there stops the download.
        if (!haveDepthFile && !WriteMinimalDepthFile(state, depthFile, path))
            return;
        vDownload(state, highSpeed);
    }
    // Any exception in the action ends it and is reported under kOwner.
    VORTREL_CATCH(kOwner)
}

void OfferDueDownload(TDownloadState &state, bool highSpeed)
{
    try {
        // Without the survey settings nothing can be owed, so nothing is asked.
        if (!state.SurveyIni)
            return;
        const QString section = CurrentSurveySection();
        const QString due = QLatin1String(SurveyValue::DownloadDue);
        // An empty path under the current survey section means no download is owed.
        const QString path = state.SurveyIni->ReadPath(section, due, QString());
        if (path.isEmpty())
            return;
        LogToFile(QStringLiteral("Download due: ") + path, kSource, __LINE__, MaxLogSize);
        if (!ConfirmYesNo(QStringLiteral("The download of the survey data file ") + path
                              + QStringLiteral(" did not complete. Download the survey from the tool now?"),
                          nullptr, QString(), true, false)) {
            // Not now: asked again at the next start, unless the operator
            // says here that it is to be forgotten.
            if (ConfirmYesNo(QStringLiteral("Forget the download of the survey data file ") + path
                                 + QStringLiteral("? It will not be offered again (Download Again still fetches the "
                                                  "survey while the tool holds it)."),
                             nullptr, QString(), false, false)) {
                LogToFile(QStringLiteral("Download due forgotten: ") + path, kSource, __LINE__, MaxLogSize);
                // Clearing the stored path makes the empty check above return at the next start,
                // so the question is not asked again.
                state.SurveyIni->WritePath(section, due, QString());
            }
            // Any other answer to the second question leaves the path stored, so the offer returns
            // at the next start.
            return;
        }
        // The owed path sets the data folder and master name just as a chosen file does in
        // Download Again.
        SplitSurveyPath(path, state.DataDirectory, state.MasterSurveyName);
        vDownload(state, highSpeed);
    }
    VORTREL_CATCH(kOwner)
}
