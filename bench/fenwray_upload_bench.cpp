// Firmware upload throughput over a pseudo-terminal: the loader's dialogue on
// the serial link against the simulated bootloader (the toolsim program beside
// this one), which hears the loader's bytes at the pace of a real 9600-baud
// line. Reported: the data phase's throughput as a fraction of the line rate
// (target at least 0.90), i.e. how little the per-block turnaround costs.
//
//   fenwray_upload_bench
#include "fenwray/core/BootloaderUpload.h"
#include "fenwray/core/SerialBootLine.h"
#include "lib/common/Dialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Times the data phase: from the baud echo to the tool's completion.
struct Stopwatch : TUploadDisplay {
    QElapsedTimer clock;
    qint64 startNs = -1;
    qint64 endNs = -1;
    void DebugMessage(const QString &) override {}
    void DebugStatus(const QString &text) override
    {
        if (startNs < 0 && text.contains(QLatin1Char('&')))
            startNs = clock.nsecsElapsed();
    }
    void EchoReceived(const QByteArray &) override {}
    void ShowProgress(int32_t, const QString &) override {}
    void ShowCompleted() override { endNs = clock.nsecsElapsed(); }
    bool CloseOnCompletion() const override { return false; }
    void CloseMainWindow() override {}
};

QCoreApplication &App()
{
    static int argc = 1;
    static char name[] = "fenwray_upload_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void BM_UploadAtLineRate(benchmark::State &state)
{
    App();
    SetDialogsBuild(DialogsBuild::Fenwray);
    const int blocks = static_cast<int>(state.range(0));
    constexpr int kBlockSize = 149;
    QTemporaryDir dir;
    const QString firmware = dir.filePath(QStringLiteral("fw.gbl"));
    {
        QFile file(firmware);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the firmware file");
            return;
        }
        for (int i = 0; i < blocks; ++i)
            file.write(QByteArray(kBlockSize - 1, char('0' + i % 10)) + "\r\n");
    }
    const QString toolsim =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).dir().filePath(QStringLiteral("toolsim"));

    double fraction = 0;
    for (auto _ : state) {
        QProcess boot;
        boot.start(toolsim, {QStringLiteral("boot"), QStringLiteral("--paced"), QStringLiteral("--firmware"), firmware});
        if (!boot.waitForStarted() || !boot.waitForReadyRead()) {
            state.SkipWithError("toolsim boot did not start (toolsim is expected beside this program)");
            return;
        }
        const QString path = QString::fromUtf8(boot.readLine().trimmed());
        TFormSerial link;
        TSerialBootLine line(link);
        Stopwatch watch;
        watch.clock.start();
        TBootloaderUpload upload(line, watch);
        link.SetBuild(SerialLinkBuild::Fenwray);
        link.SetReceiver([&upload](const QByteArray &chunk) { upload.ForwardReceived(chunk); });
        upload.SendButtonClick(path, firmware);
        QDeadlineTimer guard(600000);
        while (!upload.Stopped && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        link.CloseComm();
        boot.kill();
        boot.waitForFinished();
        if (watch.endNs < 0 || watch.startNs < 0) {
            state.SkipWithError("the upload did not complete");
            return;
        }
        const double seconds = double(watch.endNs - watch.startNs) * 1e-9;
        const double lineSeconds = double(blocks) * kBlockSize * 10 / TBootloaderUpload::kBaudRate;
        fraction = lineSeconds / seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["line_fraction"] = fraction;
    state.counters["bytes_per_s"] = benchmark::Counter(double(blocks) * kBlockSize, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_UploadAtLineRate)->Arg(40)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
