#pragma once
// A helper program of a kill test: started with its arguments, it stops
// itself (SIGSTOP) at a chosen point, where the test kills it (SIGKILL), so
// the kill falls on a known point instead of a moment chosen by timing.
#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <gtest/gtest.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace testing_support {

// Starts `args[0]` with the rest as its arguments; its pid, -1 when it did not start.
inline pid_t SpawnChild(const QByteArrayList &args)
{
    std::vector<char *> argv;
    for (const QByteArray &arg : args)
        argv.push_back(const_cast<char *>(arg.constData()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (args.isEmpty() || posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Waits until the child stops itself and kills it there; a failure when it ended first.
inline ::testing::AssertionResult KillWhenStopped(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, WUNTRACED) != pid)
        return ::testing::AssertionFailure() << "no child " << pid;
    if (!WIFSTOPPED(status))
        return ::testing::AssertionFailure() << "the child ended before its stop point, status " << status;
    if (kill(pid, SIGKILL) != 0 || waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status))
        return ::testing::AssertionFailure() << "the child was not killed";
    return ::testing::AssertionSuccess();
}

// Whether the process `pid` waits for a lock (a waiter's line in /proc/locks).
inline bool WaitsForALock(pid_t pid)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray waiter = " " + QByteArray::number(pid) + " ";
    for (const QByteArray &line : locks.readAll().split('\n'))
        if (line.contains("->") && line.contains(waiter))
            return true;
    return false;
}

} // namespace testing_support
