#pragma once
// Runs the processing program as a process in a private root folder, and
// generates surveys with the tool simulator.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cli {

// A private VORTREL_ROOT for one program run, with its survey folder.
class ProgramRoot {
public:
    explicit ProgramRoot(const QString &path);
    QString Root() const { return root_; }
    QString Surveys() const { return root_ + QStringLiteral("/surveys/"); }
    QString CalibrationFolder() const { return root_ + QStringLiteral("/appdata/Tarnwick/Vortrel/"); }
    QString SettingsFile() const { return root_ + QStringLiteral("/config/Tarnwick/Vortrel/CommonGyroProgram.ini"); }
    QString LogFile() const { return CalibrationFolder() + QStringLiteral("BrantholmLog.txt"); }
    QString SocketFile() const { return root_ + QStringLiteral("/run/TBrantholm.socket"); }

    // Writes the preset's survey into Surveys(); with `installCalibration`
    // its calibration file goes where the program looks for it. Returns the
    // depth/time file's path ("" on failure).
    QString Generate(const QString &preset, bool installCalibration = true) const;

private:
    QString root_;
};

// Runs the program with `arguments` in `root`, without any display, and
// returns its exit code; -1000 when it did not end normally in time.
int RunBrantholm(const ProgramRoot &root, const QStringList &arguments);

// Sets VORTREL_ROOT for the lifetime of the object.
class RootedAt {
public:
    explicit RootedAt(const QString &root);
    ~RootedAt();

private:
    QByteArray saved_;
};

} // namespace cli
