#pragma once
// The main window's survey actions: Start Survey, Record, Pause, New Hole,
// Location, Reference, Stop & Download and Download Again, bound to the
// procedures of corvell/core and to the forms they show (start, collar,
// azimuth reference, stopwatch), the shot clock's 1-second tick and the
// survey panel (Record and Pause buttons, clock labels).
//
// Keys: the space bar takes a reading wherever the focus is in the window
// (no Shift, Ctrl or Alt; Record enabled and up; one reading for one press,
// however long the key is held, and its repeats type nothing into the box
// the focus goes back to), the Up and Down arrows in
// the depth, increment and serial number boxes move the depth by one
// increment. The Keyboard button shows and hides the on-screen keypad, which
// types into the depth or increment box that last had the focus.
//
// The survey's time: the computer clock, the window's 1-second timer ticking
// the shot clock and the waits pumping messages. A test puts a virtual clock
// and a pump of its own in their place (SetClock), so that the shot clock,
// the waits and a simulated tool that reads the same clock run on one time.
#include "corvell/core/ShotClock.h"
#include "corvell/core/SurveyRecording.h"
#include "corvell/core/FieldCalibration.h"
#include "corvell/ui/fKeypad.h"
#include "corvell/ui/fProgress.h"
#include "lib/common/DepthFile.h"
#include "platform/ui/LineEditField.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;
class TAzimuthForm;
class TCollarForm;
class TCorvellMainForm;
class TResumeForm;
class TSetupForm;
class TStartForm;
class TStopwatchForm;
struct TDownloadState;
struct TStartView;
struct TSurveyState;
struct TSurveyStateView;
struct TToolContact;

namespace platform {
class ClockNotices;
}

// A clock that asks another one, or the computer clock when it has none.
class TForwardClock : public TComputerClock {
public:
    const TComputerClock *Target = nullptr;
    uint32_t Now() const override { return Target ? Target->Now() : TComputerClock::Now(); }
    int64_t RunningMs() const override { return Target ? Target->RunningMs() : TComputerClock::RunningMs(); }
};

class TSurveyActions : public QObject {
public:
    TSurveyActions(TCorvellMainForm &main, TSetupForm *setup);
    ~TSurveyActions() override;

    // Runs the survey on `clock`: every pass of a wait calls `pump` (which
    // moves the clock on and ticks), and the window's timer no longer ticks.
    void SetClock(const TComputerClock *clock, std::function<void()> pump);

    // The shot clock's tick and what the window shows of it.
    void ClockTimerTimer();

    // The survey members the idle enabling reads (the window's Survey): set
    // after every action and at every pass of a wait.
    void SyncTo(TSurveyState &state) const;
    // A resumed survey (its stored state and what the window shows of it).
    void TakeRestored(const TSurveyState &state, const TSurveyStateView &view);
    // The start form's stored name and time-stamp choice (settings loaded / to save).
    void LoadSettings();
    void SaveSettings();
    // Stop & Download after the operator's yes.
    void vDownload(bool highSpeed);
    // At the first showing: a download the last run left unfinished is offered.
    void OfferDueDownload();
    // Another action the operator let end the running survey stopped it in
    // the tool: the program ends it as Stop does (no longer running, its
    // download due).
    void vSurveyStoppedInTool();
    // A toolface sight of the running survey ("TF"/"TS" at the next shot);
    // false when the survey is paused.
    bool RecordSight(int alignment, double sightAngle);

    TForwardClock Clock;
    TShotClockState Survey;
    TDepthFile DepthFile;
    TFieldCalibrations Calibrations;
    TShotClock ShotClock;
    platform::LineEditField DepthField;
    platform::LineEditField IncrementField;
    TSurveyRecorder Recorder;
    QString MasterSurveyName;
    uint16_t HardwareRevision = 0;

    TKeypadHost KeypadHost;
    TKeyPadForm *KeypadForm = nullptr;
    TStartForm *StartForm = nullptr;
    TCollarForm *CollarForm = nullptr;
    TAzimuthForm *AzimuthForm = nullptr;
    QPointer<TStopwatchForm> StopwatchForm;
    TResumeForm *ResumeForm = nullptr;
    QToolButton *RecordButton = nullptr;
    QToolButton *PauseButton = nullptr;
    QLabel *CurrentTimeLabel = nullptr, *StopwatchTimeLabel = nullptr, *NextShotLabel = nullptr,
           *TimeLeftLabel = nullptr, *TimeSinceLabel = nullptr, *DirectionLable = nullptr;
    QFrame *TimeSincePanel = nullptr; // holds TimeSinceLabel; coloured by the age of the last reading

    void ActionStartExecute();
    void ActionRecordExecute();
    void ActionPauseExecute();
    void ActionNewHoleExecute();
    void ActionCollarExecute();
    void ActionReferenceExecute();
    void ActionDownloadAgainExecute();
    void KeyboardButtonClick();
    // An edit box the keypad types into got the focus: with the automatic
    // keypad on, the keypad shows.
    void EditEnter(QLineEdit *edit);
    // The focus went on from `edit` to another control: the keypad no longer
    // types into it.
    void EditExit(QLineEdit *edit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPanel();
    // A download or Download Again with the window's side of it filled in;
    // the window counts as busy with the tool meanwhile.
    void RunDownload(const std::function<void(TDownloadState &)> &run);
    void Bind();
    void Pump();
    void BusyCursor(bool busy);
    // The recorder's view on the window's controls.
    void ShowRecordView();
    // A survey runs: the focus goes to the depth box.
    void FocusDepth();
    // After an action: the focus back where it was when its work began.
    void ReturnFocus();
    // The tool has answered the stop: the window shows no survey from here
    // on, while the download still runs and shows its boxes.
    void vSurveyEnded();
    // What the survey start has found of the tool so far: serial number,
    // battery voltage, memory.
    void ShowStartView(const TStartView &view);
    bool ShowStartFormModal();
    QString DataDirectory() const;
    // The data folder the operator chose: kept in the settings, shown by the setup form.
    void TakeDataDirectory(const QString &folder);

    TCorvellMainForm &main_;
    QPointer<TSetupForm> setup_;
    std::function<void()> pump_;
    std::unique_ptr<platform::ClockNotices> notices_;
    TProgressWindow progress_;
    bool busy_ = false;
    QPointer<QWidget> focusBefore_; // where the focus was when the work began
    bool spaceTookReading_ = false;  // the space bar held down (or last pressed) took a reading
};
