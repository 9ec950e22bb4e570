#pragma once
// The main window around a running survey in a test: shot clock, recorder,
// depth and increment boxes, settings and depth/time file in a fresh folder,
// the computer clock a virtual one. Every pass of a reading's message loop is
// one tick a second later, so a reading runs exactly as its guard band says.
#include "corvell/core/SurveyRecording.h"
#include "corvell/core/SurveyState.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "platform/TimeZone.h"
#include "support/TempDir.h"

#include <functional>
#include <stdexcept>
#include <memory>
#include <optional>
#include <vector>

namespace recording_test {

class TVirtualClock : public TComputerClock {
public:
    explicit TVirtualClock(uint32_t start) : now(start) {}
    uint32_t now;
    uint32_t Now() const override { return now; }
};

class RecordingWindow {
public:
    static constexpr uint32_t kStart = 1772694488; // 2026-03-05 07:08:08 UTC
    static constexpr uint32_t kFirst = 1772694500; // the survey's first shot

    RecordingWindow() : dir_(std::make_shared<testing_support::TempDir>()), clock(kStart) { Wire(); }
    // A window over an existing folder (a program run of the kill test).
    RecordingWindow(const QString &folder, uint32_t now) : folder_(folder), clock(now) { Wire(); }
    // The program started again on the same computer after `before` ended.
    explicit RecordingWindow(const RecordingWindow &before) : dir_(before.dir_), folder_(before.folder_), clock(before.clock.now + 1)
    {
        headerSize_ = before.headerSize_;
        Wire();
    }
    ~RecordingWindow() { LogFilePath.clear(); }

    // A survey whose tool was started with its first shot at kFirst; the
    // shot clock runs until it.
    void Run()
    {
        depthFile.DepthFilePath = File(QStringLiteral("NORTH-1.dth"));
        if (depthFile.bCreateDepthFile())
            throw std::runtime_error("depth/time file not created");
        depthFile.Write(":SN QX800017");
        depthFile.EndPlainLine();
        depthFile.vCloseDepthFile();
        headerSize_ = testing_support::ReadAll(depthFile.DepthFilePath).size();
        TSurveyState s;
        s.ToolSerialNo = QStringLiteral("QX800017");
        s.MasterSurveyName = s.CurrentSurveyName = QStringLiteral("NORTH-1");
        s.DepthFilePath = depthFile.DepthFilePath;
        s.FirstShotTime = kFirst;
        if (!WriteSurveyState(surveyIni, s, 0.0, 10.0, true))
            throw std::runtime_error("survey state not written");
        survey.SurveyRunning = true;
        survey.FirstShotTime = kFirst;
        survey.CurrentSurveyName = s.CurrentSurveyName;
        survey.MemPageMax = 4096;
        survey.ShotsPerPage = 2.0;
        survey.SecondsPerPage = 10.0;
        recorder.View.ApplicationTitle = s.CurrentSurveyName;
        TickTo(kFirst + 1);
    }

    // The first showing of the main window: the resume question.
    bool Resume()
    {
        TSurveyState state;
        TSurveyStateView view;
        if (AskResumeSurvey(surveyIni, QString(), 1.0, state, view) != TResumeOutcome::Resumed)
            return false;
        recorder.vTakeRestoredState(state, view);
        return true;
    }

    void Tick()
    {
        ++clock.now;
        shotClock.ClockTimerTimer();
        if (onTick)
            onTick();
    }
    void TickTo(uint32_t at)
    {
        while (clock.now < at)
            Tick();
    }
    // A click on Record (the button goes down, then the action runs).
    void Record()
    {
        recorder.View.RecordButtonDown = true;
        recorder.ActionRecordExecute();
    }
    // A click on Pause: down starts a pause, up ends it.
    void Pause(bool down)
    {
        recorder.View.PauseButtonDown = down;
        recorder.ActionPauseExecute();
    }
    void TimeChange()
    {
        TClockNotice notice;
        shotClock.vOnTimeChange(notice);
    }
    void Power(uint32_t code)
    {
        TClockNotice notice{code};
        shotClock.vOnPowerBroadcast(notice);
    }

    // What the survey added to the depth/time file after its header.
    QByteArray Added() const { return testing_support::ReadAll(depthFile.DepthFilePath).mid(headerSize_); }
    QString Stored(const char *name) const
    {
        return surveyIni.ReadString(CurrentSurveySection(), QLatin1String(name), QStringLiteral("<none>"));
    }
    double StoredReal(const char *name) const { return surveyIni.ReadFloat(CurrentSurveySection(), QLatin1String(name), -1e9); }
    static QByteArray Time(uint32_t t) { return depthfile::FormatUnsigned(t, 10); }
    static QByteArray Comment(uint32_t t) { return depthfile::TimeComment(t); }

private:
    std::shared_ptr<testing_support::TempDir> dir_;
    QString folder_;
    QString File(const QString &name) const { return dir_ ? dir_->file(name) : folder_ + QLatin1Char('/') + name; }
    qsizetype headerSize_ = 0;

    void Wire()
    {
        SetDialogsBuild(DialogsBuild::Corvell);
        LogFilePath = File(QStringLiteral("CorvellLog.txt"));
        recorder.SurveyIni = &surveyIni;
        recorder.CommonIni = &commonIni;
        recorder.Hooks.ShowStartForm = [this] { return formAnswer; };
        increment.setText(QStringLiteral("10"));
        shotClock.SurveyIni = &surveyIni;
        shotClock.PumpMessages = [this] { Tick(); };
        shotClock.SetStatus = [this](const QString &s) { events.push_back(QStringLiteral("status ") + s); };
        shotClock.SetRecordButtonPressed = [this](bool pressed) {
            recorder.View.RecordButtonDown = pressed;
            events.push_back(pressed ? QStringLiteral("pressed") : QStringLiteral("released"));
            if (!pressed && onRelease)
                onRelease();
        };
        shotClock.Beep = [this] { events.push_back(QStringLiteral("beep")); };
    }

public:
    platform::ScopedTimeZone zone{"UTC0"};
    platform::ScriptedMessageService boxes;
    platform::Settings surveyIni{File(QStringLiteral("SurveyGyroProgram.ini"))};
    platform::Settings commonIni{File(QStringLiteral("Common.ini"))};
    TVirtualClock clock;
    TShotClockState survey;
    TDepthFile depthFile;
    TShotClock shotClock{survey, depthFile, clock};
    platform::TextEditField depth{QStringLiteral("0")};
    platform::TextEditField increment;
    TSurveyRecorder recorder{survey, shotClock, depthFile, depth, increment, clock};
    std::optional<QString> formAnswer; // the start form's hole name box; nothing: cancelled
    std::vector<QString> events;
    std::function<void()> onTick;
    std::function<void()> onRelease;
};

} // namespace recording_test
