#pragma once
// The field computer of one survey start in a test: serial link, survey
// state, shot clock, settings and files in a fresh folder, the computer's
// clock a virtual one that the simulated tool shares, the operator's answers
// scripted. Every wait the tool answers may take up to the harness's guard;
// the tool a start runs against paces the link's waits (GuardTimes.h).
#include "BoxTexts.h"
#include "GuardTimes.h"
#include "VirtualTimeTool.h"
#include "corvell/core/CorvellSettings.h"
#include "corvell/core/StartSurvey.h"
#include "corvell/core/StopDownload.h"
#include "corvell/core/SurveyState.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "platform/TimeZone.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace start_test {

using platform::MessageButton;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::TVirtualClock;
using testing_support::VirtualTimeTool;

inline constexpr uint32_t kNow = 1772694488; // 2026-03-05 07:08:08 UTC
inline const QString kHole = QStringLiteral("NORTH-1");
inline const QString kSerial = QStringLiteral("QX800017"); // the r8 preset's tool
inline const QString kNoResponse = QStringLiteral("Error: No response from tool. Check that tool has batteries and that "
                                           "correct COM port was chosen.");
inline const QString kIncorrectResponse = QStringLiteral("Error: No response or incorrect response from tool. Check that "
                                                  "tool has batteries and that correct COM port was chosen.");

inline QByteArray RecordBytes(const CALIBRATION_RECORD_TYPE &record) { return CalibrationBytes(record); }

// Lists of box texts compare as one text each, readable in a failure.
inline std::string Lines(const QStringList &texts) { return texts.join(QLatin1Char('\n')).toStdString(); }

class StartSurveyFixture : public ::testing::Test {
protected:
    StartSurveyFixture()
    {
        SetDialogsBuild(DialogsBuild::Corvell);
        LogFilePath = temp.file(QStringLiteral("CorvellLog.txt"));
        TempFilesPath = temp.path() + QLatin1Char('/');
        contact.WakeTimes = testing_support::WakeTimesAtGuard();
        start.Times = testing_support::StartTimesAtGuard();
        start.Form.HoleName = kHole;
        start.Setup.DataDirectory = temp.path() + QLatin1Char('/');
        start.Setup.PackedVersion = 0x01020003;
        start.Setup.ProgramVersion = QStringLiteral("1.2.0.3");
        start.Setup.ExecutionCount = 2; // no firmware notice at this start
        start.Hooks.SetStatus = [this](const QString &text, bool) { statuses << text; };
        // Each pass of the message loop is one second of the shot clock.
        start.Hooks.PumpMessages = [this] {
            ++clock.now;
            shotClock.ClockTimerTimer();
            if (onPump)
                onPump();
            QCoreApplication::processEvents();
        };
        start.Hooks.ShowStopwatch = [this] { ++stopwatchShown; };
    }
    ~StartSurveyFixture() override
    {
        LogFilePath.clear();
        TempFilesPath.clear();
    }

    // Runs the start against `tool`.
    bool Run(VirtualTimeTool &tool)
    {
        EXPECT_TRUE(tool.ok()) << tool.error().toStdString();
        tool.PaceWaitsOf(link, *port);
        return RunOn(tool.device());
    }
    // Runs the start against the port `device` (a tool or a line in front of it).
    bool RunOn(const QString &device)
    {
        link.PortDevice = device;
        link.BaudRate = baud;
        return ActionStartExecute(start);
    }

    QStringList BoxTexts() const { return testing_support::BoxTexts(boxes); }
    // Box texts without the source position ShowErrorAt appends.
    QStringList Messages() const { return testing_support::BoxMessages(boxes); }

    QString CurrentValue(const char *name) const
    {
        return surveyIni.ReadString(CurrentSurveySection(), QLatin1String(name), QStringLiteral("<none>"));
    }

    QString CalibrationFile(const QString &serial = kSerial) const
    {
        return temp.file(serial + QStringLiteral(".calb"));
    }

    // A calibration file from the tool's own record, changed by `change`.
    void WriteCalibrationFile(const QByteArray &toolRecord, void (*change)(CALIBRATION_RECORD_TYPE &),
                              const QString &serial = kSerial)
    {
        CALIBRATION_RECORD_TYPE record;
        ASSERT_TRUE(CalibrationFromBytes(toolRecord, record));
        if (change)
            change(record);
        ASSERT_EQ(SaveCalibrationFile(TempFilesPath, serial, record), CalibrationSave::Saved);
    }

    QByteArray ActiveBytes() const
    {
        return calibrations.ActiveCalibration ? RecordBytes(*calibrations.ActiveCalibration) : QByteArray();
    }

    platform::ScopedTimeZone zone{"UTC0"};
    TempDir temp;
    platform::ScriptedMessageService boxes;
    platform::Settings surveyIni{temp.file(QStringLiteral("SurveyGyroProgram.ini"))};
    TVirtualClock clock{kNow};
    testing_support::CountedSerialPort *port = new testing_support::CountedSerialPort; // the link's
    TFormSerial link{std::unique_ptr<platform::SerialPort>(port),
                     [] { return std::vector<platform::SerialPortEntry>(); }};
    testing_support::PausesEndAtPrompt pauses{link, *port};
    TToolContact contact{link};
    TShotClockState survey;
    TDepthFile depthFile;
    TFieldCalibrations calibrations;
    TShotClock shotClock{survey, depthFile, clock};
    TSurveyStart start{contact, survey, depthFile, calibrations, &surveyIni, clock};
    QStringList statuses;
    int stopwatchShown = 0;
    std::function<void()> onPump;
    int32_t baud = 9600;
};

} // namespace start_test
