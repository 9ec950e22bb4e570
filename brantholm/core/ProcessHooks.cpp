#include "brantholm/core/ProcessHooks.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
ExitHookFunction &ExitHook()
{
    static ExitHookFunction hook;
    return hook;
}

SleepFunction &Sleeper()
{
    static SleepFunction sleep;
    return sleep;
}
} // namespace

void SetExitHook(ExitHookFunction hook)
{
    ExitHook() = std::move(hook);
}

void ProgramExit(int code)
{
    if (ExitHook())
        ExitHook()(code);
    else
        std::exit(code);
}

void SetSleepFunction(SleepFunction sleep)
{
    Sleeper() = std::move(sleep);
}

void ProgramSleep(int milliseconds)
{
    if (Sleeper())
        Sleeper()(milliseconds);
    else if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
