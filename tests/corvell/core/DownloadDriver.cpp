// A small program that stops and downloads a survey with the control
// program's core, for the kill test: it stops itself (SIGSTOP) at a chosen
// step of the download, so the test kills it at a known point instead of a
// moment chosen by timing.
//
//   corvell_download_driver <folder> <port> <step> [<silence ms>]
//
// The survey "NORTH-1" runs (its settings in <folder>) and is stopped and
// downloaded from the tool at <port> into <folder>. Steps: "stopped" (the
// tool answered the stop and the survey data file is open), "request" (the
// survey is about to be asked for), "record" (the first record of its stream
// arrived), "done" (the stream ended, the file not yet in place), "after"
// (the download has ended); any other step runs it through. <silence ms>:
// how long the request and the capture wait for the tool (default the program's).
// Once the download has ended, every box it showed is printed on standard
// output, one line each: caption, ": ", text (line breaks as "\n").
#include "corvell/core/StopDownload.h"
#include "corvell/core/SurveyState.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5)
        return 2;
    QCoreApplication app(argc, argv); // the serial link waits on the event loop
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const QString port = QString::fromLocal8Bit(argv[2]);
    const QByteArray step = argv[3];
    const auto at = [&step](const char *point) {
        if (step == point)
            std::raise(SIGSTOP);
    };

    SetDialogsBuild(DialogsBuild::Corvell);
    LogFilePath = folder + QStringLiteral("CorvellLog.txt");
    platform::ScriptedMessageService boxes; // every box takes its default answer
    platform::Settings surveyIni(folder + QStringLiteral("SurveyGyroProgram.ini"));
    surveyIni.WriteBool(CurrentSurveySection(), QLatin1String(SurveyValue::SurveyActive), true);
    TFormSerial link{nullptr, [] { return std::vector<platform::SerialPortEntry>(); }};
    link.PortDevice = port;
    link.BaudRate = 9600;
    TDownloadState state(link, &surveyIni);
    state.DataDirectory = folder;
    state.MasterSurveyName = QStringLiteral("NORTH-1");
    state.SurveyRunning = true;
    state.SetupBaudRate = 9600;
    state.HardwareRevision = 8;
    if (argc == 5)
        state.SilenceTimeoutMs = state.RequestTimeoutMs = QByteArray(argv[4]).toInt();
    state.Hooks.ResetProgressBar = [&] { at("stopped"); };
    bool recorded = false;
    state.Hooks.CountProgressRecord = [&] {
        if (!recorded)
            at("record");
        recorded = true;
    };
    state.Hooks.SetStatus = [&](const QString &text) {
        if (text == QStringLiteral("Starting data download..."))
            at("request");
        else if (text == QStringLiteral("Data collection done..."))
            at("done");
    };
    vDownload(state, false);
    at("after");
    QTextStream out(stdout);
    for (const platform::MessageRequest &box : boxes.Shown())
        out << box.caption << ": " << QString(box.text).replace(QLatin1Char('\n'), QStringLiteral("\\n")) << '\n';
    return 0;
}
