// Brantholm's forms with a fixed border that show while a hole is processed,
// on a real X server with a window manager (run there by the "xserver"
// tests; elsewhere they skip). The About and Setup forms are met in the
// running program (tests/programs/xserver).
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fProgress.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

namespace {

TEST(BrantholmFormsOnX, TheWindowManagerOffersNoResizeOrMaximiseForAFixedBorder)
{
    if (!testing_support::OnXServer())
        GTEST_SKIP() << "needs an X server with a window manager";
    TProgressForm progress(nullptr);
    progress.ShowInterval(1000, 1001); // the longest status it shows
    EXPECT_TRUE(testing_support::OffersNoResize(&progress));
    progress.hide();
    TAzimuthForm azimuth(nullptr);
    EXPECT_TRUE(testing_support::OffersNoResize(&azimuth));
    azimuth.hide();
}

} // namespace
