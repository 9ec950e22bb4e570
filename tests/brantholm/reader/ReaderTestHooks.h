#pragma once
// Process hooks for the reader tests: exits are recorded instead of taken,
// pauses are counted instead of slept.
#include "brantholm/core/data/ProcessHooks.h"

#include <vector>

class RecordedProcessHooks {
public:
    RecordedProcessHooks()
    {
        SetExitHook([this](int code) { exitCodes.push_back(code); });
        SetSleepFunction([this](int ms) { pauses.push_back(ms); });
    }
    ~RecordedProcessHooks()
    {
        SetExitHook({});
        SetSleepFunction({});
    }
    RecordedProcessHooks(const RecordedProcessHooks &) = delete;
    RecordedProcessHooks &operator=(const RecordedProcessHooks &) = delete;

    std::vector<int> exitCodes;
    std::vector<int> pauses;
};
