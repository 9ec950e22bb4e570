// A small program that records a survey with the control program's core, for
// the kill test: the program stops itself (SIGSTOP) at a chosen event, so the
// test kills it at a known point instead of a moment chosen by timing.
//
//   corvell_recording_driver <folder> <virtual time> <stop at event> <readings>
//
// A folder whose survey is active is resumed (the question answered with its
// default, Yes, and "resumed" appended to <folder>/runs.txt); otherwise a
// survey is started there. Events are the shot clock's ticks and the readings'
// confirmations; 0 never stops. Each confirmed reading (its beep) appends
// "DG <shot time>" to <folder>/confirmed.txt.
#include "RecordingWindow.h"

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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const auto now = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const long stopAt = std::strtol(argv[3], nullptr, 10);
    const long readings = std::strtol(argv[4], nullptr, 10);

    recording_test::RecordingWindow w(folder, now);
    long events = 0;
    const auto event = [&] {
        if (++events == stopAt)
            std::raise(SIGSTOP);
    };
    const bool active =
        w.surveyIni.ReadBool(CurrentSurveySection(), QLatin1String(SurveyValue::SurveyActive), false);
    if (active) {
        if (!w.Resume())
            return 3;
        Append(folder + QStringLiteral("/runs.txt"), "resumed");
    } else {
        w.Run();
    }
    w.onTick = event;
    w.shotClock.Beep = [&] {
        Append(folder + QStringLiteral("/confirmed.txt"), "DG " + w.Time(uint32_t(w.survey.LastShotTime)));
        event();
    };
    // Each reading 5 m deeper than the one before.
    for (long i = 0; i < readings; ++i) {
        w.depth.setText(QString::number(10 + 5 * w.survey.RecordedShotCount));
        w.Record();
    }
    return 0;
}
