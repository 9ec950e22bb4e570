// The download progress window's cost per counted record, on the offscreen
// platform: a fast line delivers many thousand records a second, and each is
// counted into the shown window (the counter, the animation's timer and the
// processing of pending events). Reported: time per record.
//
//   corvell_progress_bench
#include "corvell/ui/fProgress.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace {

QApplication &Application()
{
    static int argc = 1;
    static char name[] = "corvell_progress_bench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void CountRecords(benchmark::State &state)
{
    Application();
    QWidget owner;
    auto *form = new TProgressForm(&owner);
    form->SetStatusText(QStringLiteral("Each record represents 0.1s survey time."));
    form->show();
    for (auto _ : state)
        form->CountRecord();
    state.SetItemsProcessed(state.iterations());
    form->close();
}
BENCHMARK(CountRecords)->MinTime(2.0);

} // namespace
