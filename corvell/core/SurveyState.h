#pragma once
// The running survey mirrored in section "CurrentSurvey" of the control
// program's own key, so that the operator can carry on with a survey after the
// program was closed or the computer failed while the tool kept surveying.
//
// Every action writes the values it changes at once (names below); the survey
// start replaces the section just before it tells the tool to start. At the main window's first showing an active
// survey is offered for continuing (AskResumeSurvey); Yes restores the
// section into the main window's survey members (vRestoreSurveyState).
//
// Storage kinds: integers and times as 32-bit integers (times are seconds since
// 1970 UTC kept as their 32-bit pattern), reals as doubles, texts as texts,
// truth values as "0"/"1". A missing value reads as its default.
#include "platform/Settings.h"

#include <QString>
#include <cstdint>

inline QString CurrentSurveySection() { return QStringLiteral("CurrentSurvey"); }

// Value names of the section.
namespace SurveyValue {
inline constexpr char SurveyActive[] = "SurveyActive";           // truth
inline constexpr char ToolSerialNo[] = "ToolSerialNo";           // text
inline constexpr char MemPageMax[] = "MemPageMax";               // integer
inline constexpr char MemPageUsedCount[] = "MemPageUsedCount";   // integer
inline constexpr char MemPageSize[] = "MemPageSize";             // integer
inline constexpr char ShotsPerPage[] = "ShotsPerPage";           // real
inline constexpr char MasterSurveyName[] = "MasterSurveyName";   // file name (base of the survey's files)
inline constexpr char CurrentSurveyName[] = "CurrentSurveyName"; // text
inline constexpr char DepthFile[] = "DepthFile";                 // file name, full path
inline constexpr char FirstShotTime[] = "FirstShotTime";         // time
inline constexpr char TakenShotCount[] = "TakenShotCount";       // integer
inline constexpr char RecordedShotCount[] = "RecordedShotCount"; // integer
inline constexpr char LastShotTime[] = "LastShotTime";           // time
inline constexpr char LastDepth[] = "LastDepth";                 // real, m
inline constexpr char DisplayedDepth[] = "DisplayedDepth";       // real, m
inline constexpr char Increment[] = "Increment";                 // real, m
inline constexpr char DirectionAssigned[] = "DirectionAssigned"; // truth
inline constexpr char SurveyIsGoingUp[] = "SurveyIsGoingUp";     // truth
inline constexpr char PauseInProcess[] = "PauseInProcess";       // truth
inline constexpr char PauseDepth[] = "PauseDepth";               // real, m
inline constexpr char ClockOffset[] = "ClockOffset";             // integer, s: the shot clock's correction
// file name: the survey data file a survey stopped in the tool still owes, from
// the stop until the file is complete ("" or missing: none)
inline constexpr char DownloadDue[] = "DownloadDue";
} // namespace SurveyValue

// The main window's survey members that the restore fills.
struct TSurveyState {
    QString ToolSerialNo;          // at most 8 characters
    int32_t TakenShotCount = 0;
    int32_t RecordedShotCount = 0;
    int32_t MemPageMax = 4096;
    int32_t MemPageUsedCount = 0;
    int32_t MemPageSize = 528;
    double ShotsPerPage = 2.0;
    double SecondsPerPage = 10.0;  // 5 s a shot × ShotsPerPage
    QString MasterSurveyName;
    QString CurrentSurveyName;
    QString DepthFilePath;
    uint32_t FirstShotTime = 0;
    uint32_t LastShotTime = 0;
    double LastDepth = 0;          // metres
    bool DirectionAssigned = false;
    bool SurveyIsGoingUp = false;
    bool PauseInProcess = false;
    double PauseDepth = 0;         // metres
    int32_t ClockOffset = 0;       // seconds added to the computer clock
    bool RecordInProgress = false;
    bool PauseInProgress = false;
    bool SurveyRunning = false;
    bool ShotClockStarted = false;
};

// What the restore shows in the main window's controls. The start form's
// HoleNameEdit takes HoleName with its change handler suppressed.
struct TSurveyStateView {
    QString SerialNoEdit;
    QString CountLabel;
    QString DepthEntryEdit;        // display units, two decimals
    QString IncrementEdit;         // display units, two decimals
    bool PauseButtonDown = false;
    QString HoleName;
    QString ApplicationTitle;
};

// A depth in display units brought to two decimals, as the boxes show it.
QString DepthDisplayText(double metres, double depthFactor);

// A whole survey state as one write (the survey start's values and anything
// that changed since); false when a write failed. Used where every value is
// known at once; single actions write their own values by name.
bool WriteSurveyState(platform::Settings &surveyIni, const TSurveyState &state, double displayedDepth,
                      double increment, bool surveyActive);

// Brings the stored survey back: `heldSerialNo` is the serial number text the
// program holds now (the default of ToolSerialNo), `depthFactor` the display
// factor of depths. A stored value that is not of its kind or out of its range
// (counts below 0, no memory pages, a used count above the tool's memory, a
// serial number that is no tool's, a depth that is no number) or a depth file
// that no longer exists stops the restore with the program's exception report
// naming the value: the values read until then stay, the survey is not
// followed (SurveyRunning stays false) and the section is left as it is.
void vRestoreSurveyState(const platform::Settings &surveyIni, const QString &heldSerialNo, double depthFactor,
                         TSurveyState &state, TSurveyStateView &view);

enum class TResumeOutcome {
    NoActiveSurvey, // nothing was asked
    Declined,       // the operator chose not to continue
    Resumed,        // the survey is followed again
    RestoreFailed,  // Yes, but the stored state could not be restored (reported)
};

// The main window's first showing: SurveyActive true asks "Found active survey
// information. Continue with this survey?" (Yes the default); Yes restores.
// Not active or No: RecordedShotCount 0 (member, count label and stored) and
// SurveyActive false are written; the rest of the section stays until the next
// survey start. After No the survey's data file (beside its depth/time file)
// is owed ("DownloadDue"): the survey still runs in the tool. A failed restore leaves the section alone, so the survey is
// offered again at the next start.
TResumeOutcome AskResumeSurvey(platform::Settings &surveyIni, const QString &heldSerialNo, double depthFactor,
                               TSurveyState &state, TSurveyStateView &view);
