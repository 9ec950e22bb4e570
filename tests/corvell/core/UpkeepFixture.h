#pragma once
// The field computer of the toolface measurement, the tool upkeep actions and
// the stop and download, each against the simulated tool's model behind a
// real pseudo-terminal: link, calibrations, settings and files in a fresh
// folder, the operator's answers scripted. Every wait the tool answers may
// take up to the harness's guard; a connected simulated tool paces the link's
// waits (GuardTimes.h).
#include "BoxTexts.h"
#include "GuardTimes.h"
#include "StartSurveyFixture.h"
#include "VirtualTimeTool.h"
#include "corvell/core/CorvellSettings.h"
#include "corvell/core/StopDownload.h"
#include "corvell/core/ToolUpkeep.h"
#include "corvell/core/ToolfaceReference.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace upkeep_test {

using platform::MessageButton;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::TVirtualClock;
using testing_support::VirtualTimeTool;

// The clock, tool and hole of the survey start's tests.
using start_test::kHole;
using start_test::kNow;
using start_test::kSerial;
using start_test::Lines;
using testing_support::kGuardMs;

class UpkeepFixture : public ::testing::Test {
protected:
    UpkeepFixture()
    {
        SetDialogsBuild(DialogsBuild::Corvell);
        LogFilePath = temp.file(QStringLiteral("CorvellLog.txt"));
        TempFilesPath = temp.path() + QLatin1Char('/');
        contact.WakeTimes = testing_support::WakeTimesAtGuard();
        measurement.Now = [this] { return clock.now; };
        measurement.Times = {kGuardMs, kGuardMs, kGuardMs, kGuardMs, kGuardMs, 10}; // "P" gets no answer
        measurement.Hooks.SetStatus = [this](const QString &text, bool) { statuses << text; };
        measurement.Hooks.StepProgress = [this] { ++steps; };
        upkeep.Folder = TempFilesPath;
        upkeep.LocalNow = [] { return QDateTime(QDate(2026, 3, 3), QTime(9, 5, 41)); };
        upkeep.Times = {kGuardMs, kGuardMs, kGuardMs, kGuardMs, kGuardMs, kGuardMs, kGuardMs,
                        testing_support::StoreTimesAtGuard()};
        upkeep.Hooks.SetStatus = [this](const QString &text, bool) { statuses << text; };
        upkeep.Hooks.OpenProgress = [this](const QString &text) { progressTexts << text; };
        upkeep.Hooks.CloseProgress = [this] { ++progressClosed; };
        upkeep.Hooks.MemoryCleared = [this] { ++memoryCleared; };
        download.DataDirectory = TempFilesPath;
        download.MasterSurveyName = kHole;
        download.SurveyRunning = true;
        download.PauseMs = kGuardMs;
        download.QuietMs = kGuardMs;
        download.StopTimeoutMs = kGuardMs;
        download.RequestTimeoutMs = kGuardMs;
        download.SilenceTimeoutMs = kGuardMs;
    }
    ~UpkeepFixture() override
    {
        link.SetHost(nullptr);
        LogFilePath.clear();
        TempFilesPath.clear();
    }

    // The tool of the r8 preset at `device`'s end; true when it started.
    void Connect(VirtualTimeTool &tool)
    {
        ASSERT_TRUE(tool.ok()) << tool.error().toStdString();
        tool.PaceWaitsOf(link, *port);
        link.PortDevice = tool.device();
        link.BaudRate = 9600;
    }

    // The tool's calibration record as the computer's calibration file.
    void WriteCalibrationFile(const QByteArray &toolRecord, const QString &serial = kSerial)
    {
        CALIBRATION_RECORD_TYPE record;
        ASSERT_TRUE(CalibrationFromBytes(toolRecord, record));
        ASSERT_EQ(SaveCalibrationFile(TempFilesPath, serial, record), CalibrationSave::Saved);
    }

    QStringList BoxTexts() const { return testing_support::BoxTexts(boxes); }
    // Box texts without the source position ShowErrorAt appends.
    QStringList Messages() const { return testing_support::BoxMessages(boxes); }
    bool ErrorShown() const
    {
        for (const platform::MessageRequest &box : boxes.Shown())
            if (box.caption == QStringLiteral("Error"))
                return true;
        return false;
    }
    // The files of the folder with this ending.
    QStringList Files(const QString &ending) const
    {
        return QDir(temp.path()).entryList({QStringLiteral("*") + ending}, QDir::Files, QDir::Name);
    }

    TempDir temp;
    platform::ScriptedMessageService boxes;
    platform::Settings surveyIni{temp.file(QStringLiteral("SurveyGyroProgram.ini"))};
    TVirtualClock clock{kNow};
    testing_support::CountedSerialPort *port = new testing_support::CountedSerialPort; // the link's
    TFormSerial link{std::unique_ptr<platform::SerialPort>(port),
                     [] { return std::vector<platform::SerialPortEntry>(); }};
    testing_support::PausesEndAtPrompt pauses{link, *port};
    TToolContact contact{link};
    TFieldCalibrations calibrations;
    TToolfaceMeasurement measurement{contact, calibrations, &surveyIni};
    TToolUpkeep upkeep{contact};
    TDownloadState download{link, &surveyIni};
    QStringList statuses;
    QStringList progressTexts;
    int progressClosed = 0;
    int memoryCleared = 0;
    int steps = 0;
};

} // namespace upkeep_test
