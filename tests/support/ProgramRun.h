#pragma once
// Runs one of the suite's programs as a process, as from a terminal without
// any display (no DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM, XDG_RUNTIME_DIR),
// in a settings and data root of its own.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testing_support {

struct ProgramRun {
    int Code = -1000; // -1000: it did not end normally in time
    QByteArray Out;
    QByteArray Err;
};

// Runs `program` in `root` (its VORTREL_ROOT and working folder) with no
// display; with `display`, DISPLAY names that one (one that cannot be reached).
ProgramRun RunWithoutDisplay(const QString &program, const QStringList &arguments, const QString &root,
                             const QString &display = {});

} // namespace testing_support
