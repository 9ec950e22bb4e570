// A small program that runs a survey with the control program's core, for
// the kill test: the program stops itself (SIGSTOP) at a chosen event, so the
// test kills it at a known point instead of a moment chosen by timing.
//
//   corvell_recording_driver <folder> <virtual time> <stop at event> <readings> <port>
//
// A folder whose survey is active is resumed (the question answered with its
// default, Yes, and "resumed" appended to <folder>/runs.txt). Otherwise the
// survey is started on the tool at <port> through the whole start sequence
// ("start <hole>" appended before, "running <depth/time file>" once the tool
// runs); a start that was cut off after the tool began surveying leaves that
// survey's name in the tool, so each new start takes a name of its own, as
// the start's refusal tells the operator to. Events are the shot clock's
// ticks (during the start too) and the readings' confirmations; 0 never
// stops. Each confirmed reading (its beep) appends "DG <shot time>" to
// <folder>/confirmed.txt.
#include "GuardTimes.h"
#include "RecordingWindow.h"
#include "corvell/core/StartSurvey.h"

#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cstdlib>

namespace {

void Append(const QString &path, const QByteArray &line)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

// The operator's Start Survey on the tool at `port`; true once the survey runs.
bool StartSurvey(recording_test::RecordingWindow &w, const QString &folder, const QString &port,
                 const QString &hole)
{
    auto *line = new testing_support::CountedSerialPort; // the link's
    TFormSerial link{std::unique_ptr<platform::SerialPort>(line),
                     [] { return std::vector<platform::SerialPortEntry>(); }};
    link.PortDevice = port;
    link.BaudRate = 9600;
    const testing_support::PausesEndAtPrompt pauses{link, *line};
    TToolContact contact{link};
    contact.WakeTimes = testing_support::WakeTimesAtGuard();
    TFieldCalibrations calibrations;
    TSurveyStart start{contact, w.survey, w.depthFile, calibrations, &w.surveyIni, w.clock};
    start.Form.HoleName = hole;
    start.Setup.DataDirectory = folder + QLatin1Char('/');
    start.Setup.ExecutionCount = 2; // no firmware notice
    start.Setup.LowMemoryWarningThreshold = QStringLiteral("1");
    start.Times = testing_support::StartTimesAtGuard();
    // Each pass of the message loop is one second of the shot clock.
    start.Hooks.PumpMessages = [&w] {
        w.Tick();
        QCoreApplication::processEvents();
    };
    if (!ActionStartExecute(start))
        return false;
    w.recorder.LastDepth = start.LastDepth;
    w.recorder.NoCollarReference = start.NoCollarReference;
    w.recorder.DirectionAssigned = start.DirectionAssigned;
    w.recorder.View.ApplicationTitle = start.View.ApplicationTitle;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6)
        return 2;
    QCoreApplication app(argc, argv); // the serial link waits on the event loop
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const auto now = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const long stopAt = std::strtol(argv[3], nullptr, 10);
    const long readings = std::strtol(argv[4], nullptr, 10);
    const QString port = QString::fromLocal8Bit(argv[5]);
    const QString runs = folder + QStringLiteral("/runs.txt");

    recording_test::RecordingWindow w(folder, now);
    TempFilesPath = folder + QLatin1Char('/'); // the calibration files
    long events = 0;
    const auto event = [&] {
        if (++events == stopAt)
            std::raise(SIGSTOP);
    };
    w.onTick = event;
    w.shotClock.Beep = [&] {
        Append(folder + QStringLiteral("/confirmed.txt"), "DG " + w.Time(uint32_t(w.survey.LastShotTime)));
        event();
    };
    const bool active =
        w.surveyIni.ReadBool(CurrentSurveySection(), QLatin1String(SurveyValue::SurveyActive), false);
    if (active) {
        if (!w.Resume())
            return 3;
        Append(runs, "resumed");
    } else {
        const qsizetype starts = testing_support::ReadAll(runs).count("start ");
        const QString hole = QStringLiteral("NORTH-%1").arg(starts + 1);
        Append(runs, "start " + hole.toUtf8());
        if (!StartSurvey(w, folder, port, hole))
            return 4;
        Append(runs, "running " + w.depthFile.DepthFilePath.toUtf8());
    }
    // Each reading 5 m deeper than the one before.
    for (long i = 0; i < readings; ++i) {
        w.depth.setText(QString::number(10 + 5 * w.survey.RecordedShotCount));
        w.Record();
    }
    return 0;
}
