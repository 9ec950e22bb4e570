#pragma once
// Download Again: fetches a survey that is still in the tool while no survey
// runs in the program. The operator either picks the survey's depth/time file
// (which names the survey and its data folder) or, when that file is not on
// this computer, names the survey in a folder, and a minimal depth/time file
// (program version, time zone, hole name) is written for it. Then the survey
// is downloaded as at the end of a run. The folder and name so chosen are the
// program's data folder and master survey from then on (the SurveyChosen hook
// hands them to the window before anything is written), so the settings keep
// the folder at close and the next start and Download Again begin there.
#include "corvell/core/StopDownload.h"

#include <functional>

class TDepthFile;

// The main window's open dialog ("Depth Files (*.dth)|*.dth", starting in the
// data folder): the chosen path, or "" when cancelled. `mustExist` false lets
// the operator type the name of a file that does not exist yet.
using TChooseDepthFile = std::function<QString(const QString &initialFolder, bool mustExist)>;

// Data folder and master hole name of a chosen depth/time file path: the
// folder up to and including its last separator, the name between that and
// the last '.' (the whole file name when it has none).
void SplitSurveyPath(const QString &path, QString &dataDirectory, QString &masterSurveyName);

void ActionDownloadAgainExecute(TDownloadState &state, TDepthFile &depthFile, const TChooseDepthFile &choose,
                                bool highSpeed);

// At the program's start: a survey stopped in the tool whose survey data
// file never came complete (the program ended during its download) is
// offered for downloading. Yes downloads it into that file; No keeps it owed
// for the next start, unless the operator then answers Yes to forgetting it
// (Download Again still fetches it later). A close of either question is
// no answer: the download stays owed.
void OfferDueDownload(TDownloadState &state, bool highSpeed);
