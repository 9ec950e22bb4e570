#pragma once
// A fixture for the tests that need a real X server with a window manager
// (run there by the "xserver" tests): elsewhere each of them skips.
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

namespace testing_support {

class OnXTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!OnXServer())
            GTEST_SKIP() << "needs an X server with a window manager";
    }
};

} // namespace testing_support
