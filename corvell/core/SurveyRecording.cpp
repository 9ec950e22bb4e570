/*
 * Turns the operator's clicks on GO, pause, new hole and the depth buttons into depth/time file
 * lines timed by the shot clock, and mirrors the survey's progress into the survey settings so a
 * later start can go on from it. A reading or a pause end is read and checked from the depth box
 * first. Then vWaitForShot runs a callback once the shot's time is in LastShotTime, and that
 * callback writes the line, the settings and the next displayed depth. RecordInProgress and
 * PauseInProgress guard each action while it waits, and the catch handlers reset them and the
 * cursor. vTakeRestoredState fills the same members back from a stored survey state.
 */
#include "corvell/core/SurveyRecording.h"

#include "corvell/core/StartSurvey.h"
#include "lib/common/DepthValues.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/Settings.h"

#include <cmath>

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);
constexpr char kOwner[] = "TCorvellMainForm";
// Mask for ValidateEdit: a float that must not be negative.
constexpr uint8_t kNonNegative = kValidateFloat | kValidateNonNegative;

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

QString DepthFileError() { return QStringLiteral("Could not open and save to depth file."); }

const QString kSurveyInReference = QStringLiteral(
    "You are surveying into the hole, but you have not taken a collar reference shot. You have two options:\n"
    "1) use a shot with good magnetic readings as a reference\n"
    "2) if this hole is non-vertical, you can provide the collar azimuth when the data are processed.\n\n"
    "If you cannot provide either of these, then I strongly suggest that you restart the survey.\n"
    "A reference option for near-vertical holes is a sighted reference (scope sight).");
const QString kSurveyOutReference = QStringLiteral(
    "You are surveying out of the hole. Be prepared to provide one of the following\n"
    "Before completing the survey:\n"
    "1) a collar azimuth (non-vertical hole)\n"
    "2) a sighted reference shot at the collar\n"
    "3) a shot with good magnetic readings");

} // namespace

TSurveyRecorder::TSurveyRecorder(TShotClockState &survey, TShotClock &shotClock, TDepthFile &depthFile,
                                 platform::EditField &depthEntryEdit, platform::EditField &incrementEdit,
                                 const TComputerClock &clock)
    : survey_(survey), shotClock_(shotClock), depthFile_(depthFile), depthEntry_(depthEntryEdit),
      increment_(incrementEdit), clock_(clock)
{
}

void TSurveyRecorder::BusyCursor(bool busy)
{
    if (Hooks.SetBusyCursor)
        Hooks.SetBusyCursor(busy);
}

bool TSurveyRecorder::bReadDepth(double *metres)
{
    double value = 0;
    // The box holds display units; dividing by DepthFactor gives the unit that DepthProblem checks
    // and that the out value carries.
    if (!ValidateEdit(depthEntry_, kNonNegative) || !TextToFloat(depthEntry_.text(), &value)) {
        ShowErrorAt(QStringLiteral("Depth is not a valid number."), kSource, __LINE__, false);
        return false;
    }
    // A depth the depth/time file cannot carry is refused as its reader would.
    if (const QString problem = DepthProblem(value / DepthFactor); !problem.isEmpty()) {
        ShowErrorAt(TypedValueRefusal(QStringLiteral("Depth"), depthEntry_.text().trimmed(), problem), kSource,
                    __LINE__, false);
        return false;
    }
    *metres = value / DepthFactor;
    return true;
}

// A true return from bAppendRecord is taken as failure: the operator sees the depth file error and
// false comes back. The shot callbacks ignore this result and go on updating state.
bool TSurveyRecorder::bWriteLine(const QByteArray &head, uint32_t time)
{
    if (depthFile_.bAppendRecord(head, time)) {
        ShowErrorAt(DepthFileError(), kSource, __LINE__, false);
        return false;
    }
    return true;
}

// Recording needs a running survey and no pause in process; PauseEnabled also needs at least one
// recorded shot and no reading under way.
bool TSurveyRecorder::RecordEnabled() const { return survey_.SurveyRunning && !survey_.PauseInProcess; }

bool TSurveyRecorder::PauseEnabled() const
{
    return survey_.SurveyRunning && !RecordInProgress && survey_.RecordedShotCount > 0;
}

bool TSurveyRecorder::NewHoleEnabled() const
{
    return survey_.SurveyRunning && !survey_.PauseInProcess && !RecordInProgress && !PauseInProgress;
}

void TSurveyRecorder::ActionRecordExecute()
{
    try {
        Log(QStringLiteral("Operator clicked on GO at depth ") + depthEntry_.text(), __LINE__);
        if (survey_.PauseInProcess) {
            ShowInformation(QStringLiteral("You cannot take readings while the survey is paused.\n"
                                           "Resume survey before taking new shots."),
                            nullptr, QString(), false);
            View.RecordButtonDown = false;
            return;
        }
        // TimerIntervalTimer presses the button before calling, so an automatic reading passes
        // this test.
        if (!View.RecordButtonDown) {
            // The click released the button a reading in progress holds down.
            View.RecordButtonDown = true;
            return;
        }
        // Held only around vRecordReading, so pause and new hole stay disabled while the shot is
        // awaited; the catch clears it if the reading throws.
        RecordInProgress = true;
        vRecordReading();
        RecordInProgress = false;
    }
    VORTREL_CATCH(kOwner, RecordInProgress = false; BusyCursor(false))
}

void TSurveyRecorder::vAssignDirection(double depth)
{
    // Runs once per hole: DirectionAssigned stays true until a new hole clears it, and a repeat of
    // LastDepth decides nothing. Deeper than before means surveying in, e.g. LastDepth 50 and
    // depth 60.
    if (DirectionAssigned || depth == LastDepth)
        return;
    DirectionAssigned = true;
    if (depth > LastDepth) {
        SurveyIsGoingUp = false;
        View.DirectionLable = QStringLiteral("Survey In");
        // The survey-in reminder appears only while no collar reference is known; after a restore
        // NoCollarReference is false, so it does not appear. The survey-out reminder is offered
        // whenever the direction comes out as out.
        if (NoCollarReference)
            ShowInformationOk(kSurveyInReference, CommonIni, QStringLiteral("SurveyInReference"), false);
    } else {
        SurveyIsGoingUp = true;
        View.DirectionLable = QStringLiteral("Survey Out");
        ShowInformationOk(kSurveyOutReference, CommonIni, QStringLiteral("SurveyOutReference"), false);
    }
}

void TSurveyRecorder::vRecordReading()
{
    double depth = 0;
    if (!bReadDepth(&depth)) {
        View.RecordButtonDown = false;
        return;
    }
    // A repeat of the last depth needs the operator's yes; a hole's first reading never asks.
    if (survey_.RecordedShotCount > 0 && depth == LastDepth
        && !ConfirmYesNo(QStringLiteral("Are you sure you want two shots at the same depth?"), CommonIni,
                         QStringLiteral("MultipleShotsSameDepth"), false, false)) {
        View.RecordButtonDown = false;
        return;
    }
    // A hole's first reading has no increment of its own yet: the box's
    // value is kept (what the restore shows again).
    double increment = 0;
    if (survey_.RecordedShotCount > 0) {
        // Example: LastDepth 120 and depth 110 give an increment of 10. vAssignDirection must see
        // LastDepth before it is overwritten below.
        increment = std::abs(LastDepth - depth);
        increment_.setText(DepthDisplayText(increment, DepthFactor));
        vAssignDirection(depth);
    } else if (double boxed = 0; TextToFloat(increment_.text().trimmed(), &boxed) && boxed >= 0) {
        increment = boxed / DepthFactor;
    }
    LastDepth = depth;
    ++survey_.RecordedShotCount;
    View.CountLabel = QString::number(survey_.RecordedShotCount);
    if (Hooks.ShowView)
        Hooks.ShowView();
    // Taken before the wait because the wait sets LastShotTime to the new shot; vMirrorReading
    // stores this earlier time.
    const uint32_t previousShotTime = static_cast<uint32_t>(survey_.LastShotTime);

    BusyCursor(true);
    // LastDepth and the count are already updated when the wait starts; the callback writes the DG
    // line at the shot's own time and depth, then the settings, then the next depth.
    shotClock_.vWaitForShot([&] {
        const uint32_t shot = static_cast<uint32_t>(survey_.LastShotTime);
        bWriteLine(depthfile::TimedRecordHead("DG", shot, depth), shot);
        vMirrorReading(increment, previousShotTime);
        vAdvanceDepth();
    });
    BusyCursor(false);
}

void TSurveyRecorder::vMirrorReading(double increment, uint32_t previousShotTime)
{
    // With no settings store the reading lives only in memory and in the depth file.
    if (!SurveyIni)
        return;
    namespace V = SurveyValue;
    const QString sec = CurrentSurveySection();
    SurveyIni->WriteInteger(sec, QLatin1String(V::RecordedShotCount), survey_.RecordedShotCount);
    SurveyIni->WriteFloat(sec, QLatin1String(V::LastDepth), LastDepth);
    SurveyIni->WriteBool(sec, QLatin1String(V::DirectionAssigned), DirectionAssigned);
    SurveyIni->WriteBool(sec, QLatin1String(V::SurveyIsGoingUp), SurveyIsGoingUp);
    SurveyIni->WriteFloat(sec, QLatin1String(V::Increment), increment);
    // The time of the reading before this one, as the stored value has always meant.
    SurveyIni->WriteInteger(sec, QLatin1String(V::LastShotTime), static_cast<int32_t>(previousShotTime));
}

void TSurveyRecorder::vAdvanceDepth()
{
    // Before a direction is known the increment has no sign, so the depth box is left as it is.
    if (!DirectionAssigned)
        return;
    double depth = 0;
    double increment = 0;
    if (!ValidateEdit(depthEntry_, kNonNegative) || !ValidateEdit(increment_, kNonNegative)
        || !TextToFloat(depthEntry_.text(), &depth) || !TextToFloat(increment_.text(), &increment)) {
        increment_.setText(QStringLiteral("0"));
        return;
    }
    const double d = depth / DepthFactor;
    const double inc = increment / DepthFactor;
    // Example with DepthFactor 1: depth 100 and increment 10 give 90 going out and 110 going in;
    // going out stops at 0, so depth 5 and increment 10 give 0.
    const double next = SurveyIsGoingUp ? std::max(d - inc, 0.0) : d + inc;
    if (SurveyIni)
        SurveyIni->WriteFloat(CurrentSurveySection(), QLatin1String(SurveyValue::DisplayedDepth), next);
    depthEntry_.setText(DepthDisplayText(next, DepthFactor));
}

void TSurveyRecorder::ActionPauseExecute()
{
    try {
        Log(QStringLiteral("Pause click"), __LINE__);
        // A click while a pause action waits only undoes that click's toggle, so the pending
        // action keeps the state it began with.
        if (PauseInProgress) {
            View.PauseButtonDown = !View.PauseButtonDown;
            return;
        }
        PauseInProgress = true;
        vPauseReading();
        PauseInProgress = false;
    }
    VORTREL_CATCH(kOwner, PauseInProgress = false; BusyCursor(false))
}

void TSurveyRecorder::vPauseReading()
{
    double depth = 0;
    if (!bReadDepth(&depth)) {
        // An invalid depth undoes the click's toggle and changes nothing else.
        View.PauseButtonDown = !View.PauseButtonDown;
        return;
    }
    // The click has already toggled the button: down means a pause starts, up means it ends.
    const bool starting = View.PauseButtonDown;
    if (starting) {
        PauseDepth = depth;
        // Set before the shot wait, so RecordEnabled turns false at once and the timer cannot
        // start a reading during it.
        survey_.PauseInProcess = 1;
    } else {
        if (!bConfirmPauseEndDepth(depth)) {
            View.PauseButtonDown = !View.PauseButtonDown;
            return;
        }
        if (Hooks.CloseResumeForm)
            Hooks.CloseResumeForm();
    }

    BusyCursor(true);
    // Starting writes the PS line at PauseDepth and stores the pause in the settings; ending hands
    // over to vWritePauseEnd and returns before the pause flag is stored again.
    shotClock_.vWaitForShot([&] {
        const uint32_t shot = static_cast<uint32_t>(survey_.LastShotTime);
        const QString sec = CurrentSurveySection();
        namespace V = SurveyValue;
        if (starting) {
            bWriteLine(depthfile::TimedRecordHead("PS", shot, PauseDepth), shot);
            if (SurveyIni)
                SurveyIni->WriteFloat(sec, QLatin1String(V::PauseDepth), PauseDepth);
        } else {
            vWritePauseEnd(depth);
            return;
        }
        if (SurveyIni)
            SurveyIni->WriteBool(sec, QLatin1String(V::PauseInProcess), true);
    });
    BusyCursor(false);
    // The resume form opens only after the start's shot has been written.
    if (starting && Hooks.ShowResumeForm)
        Hooks.ShowResumeForm();
}

bool TSurveyRecorder::bConfirmPauseEndDepth(double depth)
{
    // Ending at the pause's own depth needs no question; any other depth needs the operator's yes.
    return depth == PauseDepth
           || ConfirmYesNo(QStringLiteral("Ending pause at a different depth from where it was started. If you have "
                                          "not taken a shot at this new depth (at any earlier time), pause processing "
                                          "will fail. Do you want to continue?"),
                           nullptr, QString(), false, false);
}

// The end of a pause at the reading of LastShotTime: the line, then the state.
void TSurveyRecorder::vWritePauseEnd(double depth)
{
    // Shared by the pause callback and bEndPauseAtReading; both leave the reading's time in
    // LastShotTime first. The end depth becomes the stored displayed depth.
    const uint32_t shot = static_cast<uint32_t>(survey_.LastShotTime);
    bWriteLine(depthfile::TimedRecordHead("PE", shot, depth), shot);
    survey_.PauseInProcess = 0;
    if (!SurveyIni)
        return;
    SurveyIni->WriteFloat(CurrentSurveySection(), QLatin1String(SurveyValue::DisplayedDepth), depth);
    SurveyIni->WriteBool(CurrentSurveySection(), QLatin1String(SurveyValue::PauseInProcess), false);
}

bool TSurveyRecorder::bEndPauseAtReading(uint32_t readingTime)
{
    try {
        double depth = 0;
        // False, with nothing changed, when the depth is invalid or the operator refuses a
        // different end depth.
        if (!bReadDepth(&depth) || !bConfirmPauseEndDepth(depth))
            return false;
        // No shot is awaited here: the given time stands for the reading, and the button and
        // PauseInProgress are cleared as the waiting path would leave them.
        survey_.LastShotTime = static_cast<int32_t>(readingTime);
        View.PauseButtonDown = false;
        PauseInProgress = false;
        vWritePauseEnd(depth);
        return true;
    }
    VORTREL_CATCH(kOwner, return false)
}

void TSurveyRecorder::ActionNewHoleExecute()
{
    try {
        Log(QStringLiteral("New hole click"), __LINE__);
        // No start form hook, or a cancelled form, leaves the survey unchanged.
        const std::optional<QString> edit = Hooks.ShowStartForm ? Hooks.ShowStartForm() : std::nullopt;
        if (!edit)
            return;
        // The new hole's name goes into the depth/time file and names its
        // output files: the start's rules hold for it as well.
        const QString name = TrimmedHoleName(*edit);
        if (!bCheckHoleName(name))
            return;
        survey_.CurrentSurveyName = name;
        const QString sec = CurrentSurveySection();
        if (SurveyIni)
            SurveyIni->WriteString(sec, QLatin1String(SurveyValue::CurrentSurveyName), name);
        DirectionAssigned = false;
        NoCollarReference = true;
        // Negative zero compares equal to 0; the count is reset to 0 below, so a first reading
        // never compares its depth with this.
        LastDepth = -0.0;
        View.DirectionLable.clear();
        CollarX = CollarY = CollarZ = 0.0;
        // The three collar lines share this one time; the declination line keeps its own
        // DeclinationTime.
        const uint32_t t = clock_.Now();

        // The hole's lines go out together, before the operator is told.
        if (depthFile_.bOpenDepthFile()) {
            ShowErrorAt(DepthFileError(), kSource, __LINE__, false);
        } else {
            QString problem;
            // A refused hole name line is only logged; the collar and declination lines still
            // follow it.
            if (depthFile_.bWriteHoleName("NN", name, &problem))
                Log(QStringLiteral("New hole line not written: ") + problem, __LINE__);
            for (const auto &[tag, value] : {std::pair{"WX", CollarX}, {"WY", CollarY}, {"WZ", CollarZ}}) {
                depthFile_.Write(depthfile::CollarRecordHead(tag, t, value));
                depthFile_.vEndDepthLine(t);
            }
            depthFile_.Write(depthfile::TimedRecordHead("MD", DeclinationTime, Declination));
            depthFile_.vEndDepthLine(DeclinationTime);
            depthFile_.vCloseDepthFile();
            // The writes are not checked one by one; WriteFailed after the close reports any of
            // them with a single error.
            if (depthFile_.WriteFailed())
                ShowErrorAt(DepthFileError(), kSource, __LINE__, false);
        }
        ShowInformationOk(QStringLiteral("Collar coordinates set to zero. To enter new coordinates, use the LOCATION "
                                         "button."),
                          CommonIni, QStringLiteral("CollarZeroed"), false);
        View.ApplicationTitle = name;
        // The count restarts only here, after the lines; a cancelled form or refused name leaves
        // it as it was.
        survey_.RecordedShotCount = 0;
        View.CountLabel = QStringLiteral("0");
        if (SurveyIni)
            SurveyIni->WriteInteger(sec, QLatin1String(SurveyValue::RecordedShotCount), 0);
    }
    VORTREL_CATCH(kOwner, return)
}

void TSurveyRecorder::IncrementBtnClick(bool raise)
{
    try {
        Log(QStringLiteral("Increment depth"), __LINE__);
        if (Hooks.FocusOffEdits)
            Hooks.FocusOffEdits();
        double d = 0;
        // Here the depth may be negative (plain float check), and an invalid one becomes 0; an
        // invalid increment becomes 10 display units.
        if (ValidateEdit(depthEntry_, kValidateFloat) && TextToFloat(depthEntry_.text(), &d))
            d /= DepthFactor;
        else {
            depthEntry_.setText(QStringLiteral("0"));
            d = 0;
        }
        double inc = 0;
        if (ValidateEdit(increment_, kNonNegative) && TextToFloat(increment_.text(), &inc))
            inc /= DepthFactor;
        else {
            increment_.setText(QStringLiteral("10"));
            inc = 10 / DepthFactor;
        }
        // Lowering is not held at 0 here: depth 5 with increment 10 gives -5.
        d = raise ? d + inc : d - inc;
        if (SurveyIni)
            SurveyIni->WriteFloat(CurrentSurveySection(), QLatin1String(SurveyValue::DisplayedDepth), d);
        depthEntry_.setText(DepthDisplayText(d, DepthFactor));
    }
    VORTREL_CATCH(kOwner, return)
}

void TSurveyRecorder::TimerIntervalTimer()
{
    // One automatic reading per tick, skipped while recording is not enabled or a reading still
    // holds the button down.
    if (!RecordEnabled() || View.RecordButtonDown)
        return;
    View.RecordButtonDown = true;
    ActionRecordExecute();
}

void TSurveyRecorder::vTakeRestoredState(const TSurveyState &state, const TSurveyStateView &view)
{
    survey_.TakenShotCount = state.TakenShotCount;
    // The tool went on taking shots while the program was closed.
    survey_.CountFromFirstShot = true;
    survey_.RecordedShotCount = state.RecordedShotCount;
    survey_.MemPageMax = state.MemPageMax;
    survey_.MemPageUsedCount = state.MemPageUsedCount;
    survey_.ShotsPerPage = state.ShotsPerPage;
    survey_.SecondsPerPage = state.SecondsPerPage;
    survey_.CurrentSurveyName = state.CurrentSurveyName;
    survey_.FirstShotTime = static_cast<int32_t>(state.FirstShotTime);
    survey_.LastShotTime = static_cast<int32_t>(state.LastShotTime);
    survey_.PauseInProcess = state.PauseInProcess ? 1 : 0;
    survey_.SurveyRunning = state.SurveyRunning;
    survey_.ShotClockStarted = state.ShotClockStarted;
    // The stored correction stays in force: the tracker goes on from it
    // instead of starting afresh at zero.
    survey_.ClockOffset = state.ClockOffset;
    // The time history starts empty, yet the tracker counts as valid so it goes on at once from
    // the stored offset.
    survey_.TimeHistory.fill(0);
    survey_.ClockTrackerValid = true;
    depthFile_.DepthFilePath = state.DepthFilePath;
    LastDepth = state.LastDepth;
    DirectionAssigned = state.DirectionAssigned;
    SurveyIsGoingUp = state.SurveyIsGoingUp;
    PauseDepth = state.PauseDepth;
    RecordInProgress = state.RecordInProgress;
    PauseInProgress = state.PauseInProgress;
    // A restored survey is treated as having its collar reference settled, so the survey-in
    // reminder is not shown.
    NoCollarReference = false;
    View.CountLabel = view.CountLabel;
    View.PauseButtonDown = view.PauseButtonDown;
    View.ApplicationTitle = view.ApplicationTitle;
    depthEntry_.setText(view.DepthEntryEdit);
    increment_.setText(view.IncrementEdit);
}
