// A small program that starts a survey with the control program's core, for
// the kill test: it stops itself (SIGSTOP) once the tool has taken the hole
// name that starts its survey, before the start has ended, so the test kills
// it at that point instead of at a moment chosen by timing.
//
//   corvell_start_driver <folder> <port> <hole>
//
// The settings and the survey's files are in <folder>; every box takes its
// default answer; every wait the tool answers may take up to the harness's guard.
#include "GuardTimes.h"
#include "corvell/core/FieldCalibration.h"
#include "corvell/core/StartSurvey.h"
#include "lib/common/DepthFile.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    QCoreApplication app(argc, argv); // the serial link waits on the event loop
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    SetDialogsBuild(DialogsBuild::Corvell);
    LogFilePath = folder + QStringLiteral("CorvellLog.txt");
    TempFilesPath = folder;
    platform::ScriptedMessageService boxes;
    platform::Settings surveyIni(folder + QStringLiteral("SurveyGyroProgram.ini"));
    auto *port = new testing_support::CountedSerialPort; // the link's
    TFormSerial link{std::unique_ptr<platform::SerialPort>(port),
                     [] { return std::vector<platform::SerialPortEntry>(); }};
    link.PortDevice = QString::fromLocal8Bit(argv[2]);
    link.BaudRate = 9600;
    const testing_support::PausesEndAtPrompt pauses{link, *port};
    TToolContact contact{link};
    contact.WakeTimes = testing_support::WakeTimesAtGuard();
    TShotClockState survey;
    TDepthFile depthFile;
    TFieldCalibrations calibrations;
    const TComputerClock clock;
    TSurveyStart start{contact, survey, depthFile, calibrations, &surveyIni, clock};
    start.Form.HoleName = QString::fromLocal8Bit(argv[3]);
    start.Setup.DataDirectory = folder;
    start.Setup.ExecutionCount = 2; // no firmware notice
    start.Times = testing_support::StartTimesAtGuard();
    start.Setup.UseStopwatch = false;
    start.Setup.LowMemoryWarningThreshold = QStringLiteral("1");
    bool nameSent = false;
    start.Hooks.SetStatus = [&nameSent](const QString &text, bool) {
        nameSent = nameSent || text == QStringLiteral("Send hole name");
    };
    // The first step after the hole name went out: the tool answered it.
    start.Hooks.StepProgress = [&nameSent](int32_t) {
        if (nameSent)
            std::raise(SIGSTOP);
    };
    return ActionStartExecute(start) ? 0 : 1;
}
