#pragma once
// Recording a running survey: static readings at each station (Record, a "DG"
// line), pauses ("PS" / "PE"), new holes in the same survey ("NN" with fresh
// collar lines), the depth increment buttons and the automatic-shot timer.
//
// Every reading waits for the shot clock's guard band (vWaitForShot), so the
// line carries the time of a shot the tool took while standing still. A
// reading's line is written and synced to disk, and the survey state it
// changes is mirrored in section "CurrentSurvey", before the reading window
// ends (status cleared, Record released, beep): what the operator sees as
// recorded survives a crash at any moment after, and a crash before it
// resumes as if the reading had not been taken.
//
// No window here: questions go through the message service, the depth and
// increment boxes are edit fields, and what the window shows is TRecordView
// and the hooks.
#include "corvell/core/ShotClock.h"
#include "corvell/core/SurveyState.h"
#include "lib/common/DepthFile.h"
#include "platform/EditField.h"

#include <QString>
#include <functional>
#include <optional>

namespace platform {
class Settings;
}

// The window's side of the recording actions; every hook is optional.
struct TRecordHooks {
    std::function<void(bool busy)> SetBusyCursor;
    std::function<void()> ShowView; // the window shows View now (the new count, before a reading's wait)
    std::function<void()> FocusOffEdits; // the increment buttons move the focus off the boxes
    // Shows the survey start form modally for a new hole: its hole name box's
    // text when confirmed, nothing when cancelled.
    std::function<std::optional<QString>()> ShowStartForm;
    std::function<void()> ShowResumeForm;  // modeless, at the start of a pause
    std::function<void()> CloseResumeForm; // at the end of a pause, when it shows
};

// What the main window shows of the recording.
struct TRecordView {
    bool RecordButtonDown = false; // RecordButton (toggled by the click before the action runs)
    bool PauseButtonDown = false;  // PauseButton: down means paused
    QString DirectionLable;        // "Survey In", "Survey Out" or empty
    QString CountLabel = QStringLiteral("0");
    QString ApplicationTitle;
};

class TSurveyRecorder {
public:
    TSurveyRecorder(TShotClockState &survey, TShotClock &shotClock, TDepthFile &depthFile,
                    platform::EditField &depthEntryEdit, platform::EditField &incrementEdit,
                    const TComputerClock &clock);

    platform::Settings *SurveyIni = nullptr; // the survey's mirror; nullptr writes nothing
    platform::Settings *CommonIni = nullptr; // the do-not-show-again keys
    double DepthFactor = 1.0;                // display length units per metre
    TRecordHooks Hooks;
    TRecordView View;

    // Members of the main window used here (metres, radians).
    double LastDepth = -0.0; // negative zero: the hole has no reading
    double PauseDepth = 0;
    bool DirectionAssigned = false;
    bool SurveyIsGoingUp = false;
    bool NoCollarReference = true;
    bool RecordInProgress = false;
    bool PauseInProgress = false;
    double CollarX = 0, CollarY = 0, CollarZ = 0;
    double Declination = 0;
    uint32_t DeclinationTime = 0;

    // The actions, each after the window's click has toggled its button.
    void ActionRecordExecute();
    void ActionPauseExecute();
    void ActionNewHoleExecute();
    // The resume form's past reading: ends the pause at a reading the tool
    // has already taken at `readingTime` (no reading window). False when the
    // depth is refused or the operator keeps the pause (the form stays).
    bool bEndPauseAtReading(uint32_t readingTime);
    // RaiseBtn (raise) or LowerBtn.
    void IncrementBtnClick(bool raise);
    // The automatic-shot timer.
    void TimerIntervalTimer();
    // Moves the depth box one increment in the survey direction.
    void vAdvanceDepth();

    // The idle handler's enabling of the actions.
    bool RecordEnabled() const;
    bool PauseEnabled() const;
    bool NewHoleEnabled() const;

    // Takes over a restored survey (after vRestoreSurveyState succeeded): the
    // shot clock's members, these members and the boxes.
    void vTakeRestoredState(const TSurveyState &state, const TSurveyStateView &view);

private:
    bool bReadDepth(double *metres);
    bool bConfirmPauseEndDepth(double depth);
    void vWritePauseEnd(double depth);
    void vRecordReading();
    void vPauseReading();
    void vAssignDirection(double depth);
    void vMirrorReading(double increment, uint32_t previousShotTime);
    bool bWriteLine(const QByteArray &head, uint32_t time);
    void BusyCursor(bool busy);

    TShotClockState &survey_;
    TShotClock &shotClock_;
    TDepthFile &depthFile_;
    platform::EditField &depthEntry_;
    platform::EditField &increment_;
    const TComputerClock &clock_;
};
