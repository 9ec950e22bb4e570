/*
 * Reads, writes and offers for resuming the survey mirror kept in section "CurrentSurvey". The
 * readers in the anonymous namespace tell a damaged value from a missing one by reading it a
 * second time with a different default. They throw a runtime_error naming the value when it is not
 * of its kind or range. vRestoreSurveyState runs them inside a try closed by VORTREL_CATCH, so the
 * flags set at its end are reached only when every value passed. AskResumeSurvey uses SurveyActive
 * and the operator's answer to choose between restoring and marking the survey as no longer
 * followed.
 */
#include "corvell/core/SurveyState.h"
#include "platform/FileNames.h"

#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/InputFile.h"
#include "lib/common/NQ5Calib.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <unistd.h>

using platform::Settings;

namespace {

// SecondsPerPage is derived from this and ShotsPerPage: the default 2 shots a page give 10 s.
constexpr double kSecondsPerShot = 5.0;

QString Section() { return CurrentSurveySection(); }

// Reads the stored text again only to quote it; the message reads, for example, Stored survey
// value CurrentSurvey/MemPageMax is out of range ("0").
[[noreturn]] void Damaged(const Settings &ini, const char *name, const char *what)
{
    const QString stored = ini.ReadString(Section(), QLatin1String(name), QString());
    throw std::runtime_error(QStringLiteral("Stored survey value %1/%2 %3 (\"%4\")")
                                 .arg(Section(), QLatin1String(name), QLatin1String(what), stored)
                                 .toStdString());
}

// A stored value that exists but reads as the default whichever default is
// asked for is not of its kind.
int32_t ReadCount(const Settings &ini, const char *name, int32_t defaultValue)
{
    const QString n = QLatin1String(name);
    // A missing value returns the default unchecked; each caller's default already lies within its
    // range.
    if (!ini.ValueExists(Section(), n))
        return defaultValue;
    constexpr int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const int32_t value = ini.ReadInteger(Section(), n, lo);
    // A stored -2147483648 reads as lo under both defaults and is kept. Text such as "abc" reads
    // as lo and then as hi, so it is refused.
    if (value == lo && ini.ReadInteger(Section(), n, hi) == hi)
        Damaged(ini, name, "is no integer");
    return value;
}

// Times are stored as the 32-bit pattern of an int32, and the cast brings the unsigned seconds
// back: a stored -1 becomes 4294967295. A missing time reads as 0.
uint32_t ReadTime(const Settings &ini, const char *name) { return static_cast<uint32_t>(ReadCount(ini, name, 0)); }

int32_t ReadAtLeast(const Settings &ini, const char *name, int32_t defaultValue, int32_t least)
{
    const int32_t value = ReadCount(ini, name, defaultValue);
    // A stored count below its least is refused rather than clamped: for example a MemPageMax of 0
    // against a least of 1.
    if (value < least)
        Damaged(ini, name, "is out of range");
    return value;
}

double ReadReal(const Settings &ini, const char *name, double defaultValue)
{
    const QString n = QLatin1String(name);
    if (!ini.ValueExists(Section(), n))
        return defaultValue;
    const double value = ini.ReadFloat(Section(), n, -1.0);
    // This is the same double-default test with -1.0 and 1.0, so a stored "-1" passes. Infinities
    // and NaN are refused as well, since depths and factors are later used in arithmetic.
    if ((value == -1.0 && ini.ReadFloat(Section(), n, 1.0) == 1.0) || !std::isfinite(value))
        Damaged(ini, name, "is no number");
    return value;
}

bool ReadTruth(const Settings &ini, const char *name)
{
    const QString n = QLatin1String(name);
    const bool value = ini.ReadBool(Section(), n, false);
    // Only a stored value reading false under default false and true under default true is
    // damaged. A stored "0" reads false both times, and a missing value is simply false.
    if (!value && ini.ValueExists(Section(), n) && ini.ReadBool(Section(), n, true))
        Damaged(ini, name, "is no truth value");
    return value;
}

} // namespace

QString DepthDisplayText(double metres, double depthFactor)
{
    // Rounds half up to hundredths of a display unit. For example 1.234 m with a factor of 3.28084
    // gives 404.856 + 0.5, floored to 405, which is 4.05.
    return FloatToText(std::floor(100.0 * metres * depthFactor + 0.5) / 100.0);
}

bool WriteSurveyState(Settings &surveyIni, const TSurveyState &s, double displayedDepth, double increment,
                      bool surveyActive)
{
    namespace V = SurveyValue;
    const QString sec = Section();
    auto I = [&](const char *name, int32_t v) { return surveyIni.WriteInteger(sec, QLatin1String(name), v); };
    auto F = [&](const char *name, double v) { return surveyIni.WriteFloat(sec, QLatin1String(name), v); };
    auto T = [&](const char *name, const QString &v) { return surveyIni.WriteString(sec, QLatin1String(name), v); };
    auto B = [&](const char *name, bool v) { return surveyIni.WriteBool(sec, QLatin1String(name), v); };
    // The && chain stops at the first failed write, so the values after it keep their old
    // contents. SurveyActive is written last, so it is never changed by a call that failed
    // earlier.
    return T(V::ToolSerialNo, s.ToolSerialNo) && I(V::MemPageMax, s.MemPageMax) &&
           I(V::MemPageUsedCount, s.MemPageUsedCount) && I(V::MemPageSize, s.MemPageSize) &&
           F(V::ShotsPerPage, s.ShotsPerPage) && surveyIni.WritePath(sec, QLatin1String(V::MasterSurveyName), s.MasterSurveyName) &&
           T(V::CurrentSurveyName, s.CurrentSurveyName) && surveyIni.WritePath(sec, QLatin1String(V::DepthFile), s.DepthFilePath) &&
           I(V::FirstShotTime, static_cast<int32_t>(s.FirstShotTime)) && I(V::TakenShotCount, s.TakenShotCount) &&
           I(V::RecordedShotCount, s.RecordedShotCount) && I(V::LastShotTime, static_cast<int32_t>(s.LastShotTime)) &&
           F(V::LastDepth, s.LastDepth) && F(V::DisplayedDepth, displayedDepth) && F(V::Increment, increment) &&
           B(V::DirectionAssigned, s.DirectionAssigned) && B(V::SurveyIsGoingUp, s.SurveyIsGoingUp) &&
           B(V::PauseInProcess, s.PauseInProcess) && F(V::PauseDepth, s.PauseDepth) &&
           I(V::ClockOffset, s.ClockOffset) &&
           B(V::SurveyActive, surveyActive);
}

void vRestoreSurveyState(const Settings &ini, const QString &heldSerialNo, double depthFactor, TSurveyState &state,
                         TSurveyStateView &view)
{
    namespace V = SurveyValue;
    try {
        // A serial number that is no tool's (too long, say) would name the
        // wrong calibration file; it is refused rather than cut.
        const QString serial = ini.ReadString(Section(), QLatin1String(V::ToolSerialNo), heldSerialNo);
        // An empty serial is accepted (no tool held); a missing value falls back to heldSerialNo.
        if (!serial.isEmpty() && !IsValidCalibrationSerial(serial))
            Damaged(ini, V::ToolSerialNo, "is no tool serial number");
        view.SerialNoEdit = serial;
        state.ToolSerialNo = serial;

        state.TakenShotCount = ReadAtLeast(ini, V::TakenShotCount, 0, 0);
        state.RecordedShotCount = ReadAtLeast(ini, V::RecordedShotCount, 0, 0);
        view.CountLabel = QString::number(state.RecordedShotCount);

        state.MemPageMax = ReadAtLeast(ini, V::MemPageMax, 4096, 1);
        state.MemPageUsedCount = ReadAtLeast(ini, V::MemPageUsedCount, 0, 0);
        // The used page count may equal MemPageMax (a full memory) but never exceed it.
        if (state.MemPageUsedCount > state.MemPageMax)
            Damaged(ini, V::MemPageUsedCount, "is more than the tool's memory");
        state.MemPageSize = ReadAtLeast(ini, V::MemPageSize, 528, 1);
        const double shotsPerPage = ReadReal(ini, V::ShotsPerPage, 2.0);
        if (shotsPerPage <= 0)
            Damaged(ini, V::ShotsPerPage, "is out of range");
        state.ShotsPerPage = shotsPerPage;
        // The factor must be positive; for example 3 shots a page give 15 s a page.
        state.SecondsPerPage = kSecondsPerShot * state.ShotsPerPage;

        state.MasterSurveyName = ini.ReadPath(Section(), QLatin1String(V::MasterSurveyName), QString());
        state.CurrentSurveyName = ini.ReadString(Section(), QLatin1String(V::CurrentSurveyName), QString());
        state.DepthFilePath = ini.ReadPath(Section(), QLatin1String(V::DepthFile), QString());
        // Appending to a depth/time file that is gone would start a file
        // without its header; to a named pipe, wait for a reader.
        if (!state.DepthFilePath.isEmpty()) {
            QString reason;
            // Only whether the file can be opened matters here; the descriptor is closed at once,
            // and reason receives the text quoted in the exception.
            const int fd = OpenInputFile(state.DepthFilePath, DEPTH_TIME_FILE, &reason);
            if (fd < 0)
                throw std::runtime_error(QStringLiteral("The depth file of the active survey cannot be used: %1: %2")
                                             .arg(state.DepthFilePath, reason)
                                             .toStdString());
            ::close(fd);
        }
        view.HoleName = state.CurrentSurveyName;
        view.ApplicationTitle = state.CurrentSurveyName;

        state.FirstShotTime = ReadTime(ini, V::FirstShotTime);
        state.LastShotTime = ReadTime(ini, V::LastShotTime);
        state.LastDepth = ReadReal(ini, V::LastDepth, 0.0);

        // Both boxes are stored in metres and shown in display units, so a change of DepthFactor
        // between sessions still shows the right length.
        view.DepthEntryEdit = DepthDisplayText(ReadReal(ini, V::DisplayedDepth, 0.0), depthFactor);
        view.IncrementEdit = DepthDisplayText(ReadReal(ini, V::Increment, 0.0), depthFactor);

        state.DirectionAssigned = ReadTruth(ini, V::DirectionAssigned);
        state.SurveyIsGoingUp = ReadTruth(ini, V::SurveyIsGoingUp);
        state.PauseInProcess = ReadTruth(ini, V::PauseInProcess);
        view.PauseButtonDown = state.PauseInProcess;
        state.PauseDepth = ReadReal(ini, V::PauseDepth, 0.0);
        // The shot clock's correction for a computer clock changed during the
        // survey: without it the resumed clock would leave the tool's grid.
        state.ClockOffset = ReadCount(ini, V::ClockOffset, 0);

        // These are reached only when every read above passed. An exception skips them, so
        // SurveyRunning keeps the value it had on entry.
        state.RecordInProgress = false;
        state.PauseInProgress = false;
        state.SurveyRunning = true;
        state.ShotClockStarted = true;
    }
    VORTREL_CATCH("TCorvellMainForm")
}

TResumeOutcome AskResumeSurvey(Settings &surveyIni, const QString &heldSerialNo, double depthFactor,
                               TSurveyState &state, TSurveyStateView &view)
{
    // A missing SurveyActive reads as false, so a program with no stored survey asks nothing.
    const bool active = surveyIni.ReadBool(Section(), QLatin1String(SurveyValue::SurveyActive), false);
    if (active && ConfirmYesNo(QStringLiteral("Found active survey information. Continue with this survey?"), nullptr,
                               QString(), true, false)) {
        vRestoreSurveyState(surveyIni, heldSerialNo, depthFactor, state, view);
        // The restore reports its own failure; SurveyRunning, set only at its end, is the sign of
        // success.
        return state.SurveyRunning ? TResumeOutcome::Resumed : TResumeOutcome::RestoreFailed;
    }
    // The survey is no longer followed; the tool runs on until a download
    // stops it: its survey data file is owed from now on.
    if (active) {
        const QString master = surveyIni.ReadPath(Section(), QLatin1String(SurveyValue::MasterSurveyName), QString());
        const QString depthFile = surveyIni.ReadPath(Section(), QLatin1String(SurveyValue::DepthFile), QString());
        // The owed file is named after the master survey, beside the absolute depth file: a depth
        // file in /data with master "H12" gives /data/H12.sry. Nothing is owed when either name is
        // missing.
        if (!master.isEmpty() && !depthFile.isEmpty())
            surveyIni.WritePath(Section(), QLatin1String(SurveyValue::DownloadDue),
                                platform::FolderOf(platform::AbsoluteFileName(depthFile)) + QLatin1Char('/') + master
                                    + QStringLiteral(".sry"));
    }
    state.RecordedShotCount = 0;
    view.CountLabel = QStringLiteral("0");
    // The stored count is zeroed along with the member and label, so a later restore cannot bring
    // back the abandoned count.
    surveyIni.WriteInteger(Section(), QLatin1String(SurveyValue::RecordedShotCount), 0);
    surveyIni.WriteBool(Section(), QLatin1String(SurveyValue::SurveyActive), false);
    // Declined is returned only when a survey was active and the operator answered No.
    return active ? TResumeOutcome::Declined : TResumeOutcome::NoActiveSurvey;
}
