#pragma once
// Shared set-up of the fit tests: quiet exception boxes and an exit hook
// that records the code instead of ending the test program.
#include "brantholm/core/data/ProcessHooks.h"
#include "lib/common/Dialogs.h"

#include <gtest/gtest.h>

class FitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetExceptionBoxesQuiet(true);
        SetExitHook([this](int code) { ExitCode = code; });
    }
    void TearDown() override { SetExitHook({}); }

    int ExitCode = 0;
};
