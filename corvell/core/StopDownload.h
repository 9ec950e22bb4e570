#pragma once
// Stopping the survey in the tool and downloading its data into the survey
// data file (".sry", named after the master hole, in the data folder).
//
// vDownload does both in one exchange: "!" stops the tool, an optional switch
// to 38400 baud, "V" and the 32-byte hole-name block ask for the survey, and
// everything the tool sends up to its closing '>' goes into the file unchanged,
// chunk by chunk as it arrives. "R" ends the exchange; the port is closed and
// put back to the setup rate whatever happened.
//
// From the tool's answer to the stop until the survey data file is complete,
// "CurrentSurvey"/"DownloadDue" names the file the survey still owes, so that
// a program that ended meanwhile offers the download at its next start
// (OfferDueDownload). Before asking for the survey the line must be quiet:
// a tool still sending the rest of an interrupted download is stopped again.
//
// The stream is written to a temporary file beside the survey data file
// ("<survey>.sry.XXXXXX.part") and checked on the way against the survey data
// layout (TSurveyStreamCheck). It is renamed over the survey data file only
// once the tool's closing '>' came and the stream is whole; so an existing
// survey data file is never lost to a download that fails. Every stream that
// does not come whole (damaged on the way, broken off, the tool silent) is
// kept beside the survey data file under a number of its own
// (DamagedStreamPath; one the operator stopped: StoppedStreamPath), never
// as the survey and never over another; the
// operator is told how far it came and where it is. A whole stream that the
// disk did not take (full, or failing) is told as a failed write, not as a
// file that could not be opened, with what to do. The survey stays owed
// until a whole stream is in place. A download the operator stops (a close
// he confirmed while it ran ends the link's waits) ends as one broken off
// does, what arrived kept beside and the survey still owed, and says that he
// stopped it, never that the tool did not answer. A capture left by a download that ended
// with the program is kept beside in the same way at the next start
// (KeepInterruptedCaptures).
//
// TDownloadState holds the main window's members that the download uses and
// serves the serial link as its capture host; the window-side steps (status
// line, cursor, debug memo, progress window, closing the program) are hooks the
// main window fills in, each optional.
#include "corvell/core/SurveyStreamCheck.h"
#include "lib/common/fSerial.h"
#include "platform/FileReplace.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;

namespace platform {
class Settings;
}

// Size of the block that names a survey in the tool.
inline constexpr int32_t kHoleNameBlockSize = 32;
// Rate of a high-speed download.
inline constexpr int32_t kHighSpeedBaud = 38400;

// The name block: the name without leading and trailing blanks, padded with
// blanks, as UTF-8 cut to its first 32 bytes.
QByteArray HoleNameBlock(const QString &masterSurveyName);

// The progress window's text for a tool's hardware revision (0: none known).
QString DownloadProgressText(uint16_t hardwareRevision);

// Why a master hole name cannot name the survey data file, or empty when it
// can: it must not be empty, hold a path separator or a control character, or
// be "." or "..".
QString SurveyFileNameProblem(const QString &masterSurveyName);

struct TDownloadHooks {
    std::function<void(const QString &)> SetStatus;      // vSetStatus
    std::function<void(bool)> SetBusyCursor;             // hourglass on / default cursor
    std::function<void(bool)> SetDebugMemoVisible;       // only called while DebugShowing
    std::function<void()> ResetProgressBar;              // StartProgressBar to its minimum
    std::function<void(const QString &)> OpenProgress;   // modeless progress window, counter 0
    std::function<void()> CountProgressRecord;           // one '@' of the stream
    std::function<void()> CloseProgress;                 // closes and frees the progress window
    std::function<void()> CloseMainWindow;               // after a failed rate change
    std::function<void()> SurveyChosen;                  // DataDirectory and MasterSurveyName newly settled
    std::function<void()> SurveyStopped;                 // the tool answered the stop: the survey is over
};

struct TDownloadState;

// The capture host of the serial link while the main window does not exist:
// writes into the state's survey data file under CAPTURE_SURVEY_DATA and
// echoes nothing.
class TDownloadCaptureHost : public TSerialLinkHost {
public:
    explicit TDownloadCaptureHost(TDownloadState &state) : state_(state) {}
    int32_t DownloadMode() const override;
    QIODevice *CaptureFile(int32_t downloadMode) override;
    void CountRecord() override;
    bool DebugEchoVisible() const override { return false; }
    void EchoSentToDebug(const QString &) override {}
    void EchoReceivedToDebug(const char *) override {}
    bool TerminalEcho() const override { return false; }
    void EchoReceivedToTerminal(const char *) override {}

private:
    TDownloadState &state_;
};

// Installs its capture host on the serial link for its lifetime.
struct TDownloadState {
    TDownloadState(TFormSerial &serial, platform::Settings *surveyIni);
    ~TDownloadState();
    TDownloadState(const TDownloadState &) = delete;
    TDownloadState &operator=(const TDownloadState &) = delete;

    TFormSerial &Serial;
    platform::Settings *SurveyIni; // "SurveyGyroProgram"; nullptr writes nothing
    TDownloadHooks Hooks;

    QString DataDirectory;         // ends with '/'
    int32_t SetupBaudRate = 9600;  // the setup form's BaudCombo
    bool SurveyRunning = false;
    bool CommBusy = false;
    bool DebugShowing = false;
    QString MasterSurveyName;
    uint16_t HardwareRevision = 0;
    uint32_t PackedVersion = 0;    // for the ":PV" line of Download Again's depth/time file
    QString ProgramVersion;
    int32_t DownloadMode = 0;
    std::unique_ptr<platform::ReplacingFile> SurveyDataFile; // open during the capture
    TSurveyStreamCheck StreamCheck;                 // of the last download's stream
    std::unique_ptr<QIODevice> CheckedCapture;      // what the serial link writes into
    int32_t RecordCount = 0;                   // '@' records of the last download

    // How long the exchanges wait (milliseconds).
    int32_t StopTimeoutMs = 90000;
    int32_t RequestTimeoutMs = 5000;
    int32_t SilenceTimeoutMs = 90000;
    int32_t PauseMs = 1000;
    int32_t QuietMs = 1000;        // the line is quiet after the stop's answer

    TDownloadCaptureHost Host{*this};
};

// The survey data file of the state's data folder and master hole.
QString SurveyDataFilePath(const TDownloadState &state);
// The survey data file of a data folder (ending with '/') and master hole.
QString SurveyDataFilePath(const QString &dataDirectory, const QString &masterSurveyName);

// The tool has answered a stop: the survey no longer runs ("SurveyActive"
// false) and its survey data file `surveyDataFile` is owed ("DownloadDue")
// until a download completes it. `surveyIni` may be nullptr.
void MarkSurveyStopped(platform::Settings *surveyIni, const QString &surveyDataFile);

// Where what a capture that did not end whole brought went, as a sentence
// (with a blank after it) for the operator: kept under `keptAs`; nothing to
// say when nothing was to be kept (`kept` and no `keptAs`); else not kept,
// and why (`failure`).
QString WhatArrivedText(bool kept, const QString &keptAs, const QString &failure);
// Where the n-th stream of the survey `masterSurveyName` in `dataDirectory`
// (ending with '/') that did not come whole is kept (n from 1):
// "<survey>-damaged-<n>.sry".
QString DamagedStreamPath(const QString &dataDirectory, const QString &masterSurveyName, int n);
// Where the n-th stream of that survey whose download the operator stopped
// is kept: "<survey>-stopped-<n>.sry". Nothing in it was found damaged; it
// ends where the operator stopped the download.
QString StoppedStreamPath(const QString &dataDirectory, const QString &masterSurveyName, int n);

// Where the n-th whole stream of a survey of that name from another tool than
// the survey's own (the ":SN" line of its depth/time file) is kept:
// "<survey>-other-tool-<n>.sry". The survey stays owed.
QString OtherToolStreamPath(const QString &dataDirectory, const QString &masterSurveyName, int n);

// At the program's start: the captures that downloads ending with the program
// (killed, power lost) left as "<survey>.sry.XXXXXX.part" in the data folder
// and in the folder of the survey data file still owed (from `surveyIni`, may
// be nullptr) are kept beside their survey data files as a stream that broke
// off is, and the operator is told where; empty ones are removed. The paths
// they are kept under.
QStringList KeepInterruptedCaptures(platform::Settings *surveyIni, const QString &dataDirectory);

// Stops the survey in the tool and downloads it; every outcome is told to the
// operator. `highSpeed`: the setup's high-speed download choice.
void vDownload(TDownloadState &state, bool highSpeed);
