#pragma once
// The simulated tool as a separate process: `toolsim tool` (or another verb,
// such as `toolsim boot` for the bootloader) on a pseudo-terminal whose path
// it prints on its first line; what it prints after that is its event log.
// Killed when the object goes. The including test target defines TOOLSIM_BINARY.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing_support {

class SimulatedTool {
public:
    // Guards against a hang only; no test asserts on time.
    static constexpr int kGuardMs = 60000;

    explicit SimulatedTool(const QStringList &options, const QString &verb = QStringLiteral("tool"))
    {
        process_.start(QStringLiteral(TOOLSIM_BINARY), QStringList{verb} + options);
        if (process_.waitForStarted(kGuardMs))
            while (!process_.canReadLine() && process_.waitForReadyRead(kGuardMs)) {
            }
        path_ = QString::fromUtf8(process_.readLine().trimmed());
    }
    ~SimulatedTool()
    {
        process_.kill();
        process_.waitForFinished(kGuardMs);
    }
    SimulatedTool(const SimulatedTool &) = delete;
    SimulatedTool &operator=(const SimulatedTool &) = delete;

    // Writes `line` and a line feed to its standard input (what `toolsim boot
    // --hold-at` holds back goes on).
    void Tell(const QByteArray &line)
    {
        process_.write(line + '\n');
        process_.waitForBytesWritten(kGuardMs);
    }
    // The port's path, "" when the tool did not start.
    const QString &Path() const { return path_; }
    // Everything printed after the path so far (read as events are processed).
    const QByteArray &Output()
    {
        output_ += process_.readAllStandardOutput();
        return output_;
    }

private:
    QProcess process_;
    QString path_;
    QByteArray output_;
};

// The options of `toolsim relay` between a program and `tool`, striking the
// line with each of `faults` (toolsim/relay/LineDamage.h).
inline QStringList RelayOptions(const SimulatedTool &tool, const QStringList &faults = {})
{
    QStringList options{QStringLiteral("--to"), tool.Path()};
    for (const QString &fault : faults)
        options << QStringLiteral("--fault") << fault;
    return options;
}

} // namespace testing_support
