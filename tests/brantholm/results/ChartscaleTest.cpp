// Equal chart scales and the page arithmetic of the printouts.
#include "brantholm/core/export/Chartscale.h"
#include "brantholm/core/export/Printlayout.h"

#include "platform/TimeZone.h"

#include <gtest/gtest.h>

namespace {

void ExpectRange(const TAxisRange &range, double minimum, double maximum, const char *what)
{
    EXPECT_NEAR(range.Minimum, minimum, 1e-9) << what;
    EXPECT_NEAR(range.Maximum, maximum, 1e-9) << what;
}

TEST(ChartScale, EqualScaleCases)
{
    struct Case {
        const char *name;
        TChartExtremes data;
        double width, height;
        bool permitVariable;
        TChartAxes expected;
    };
    const Case cases[] = {
        // Plan 100 m east-west by 10 m north-south in 1000 x 500 pixels:
        // 0.1 m per pixel, 110 m across and 55 m up, centred on the data.
        {"plan wide",
         {{0, 100}, {20, 30}, {-50, 0}},
         1000,
         500,
         true,
         {{-5, 105}, {-2.5, 52.5}, {-30, 80}, {-5, 105}, {-52.5, 2.5}}},
        // Northing the larger extent: it sets the plan scale and the profiles' width scale.
        {"plan tall",
         {{0, 10}, {0, 400}, {-100, 0}},
         800,
         400,
         true,
         {{-435, 445}, {-20, 420}, {-20, 420}, {-215, 225}, {-105, 5}}},
        // 500 m of elevation, 50 m across: each axis fills its side on its own...
        {"profile variable",
         {{0, 50}, {0, 0}, {-500, 0}},
         1000,
         500,
         true,
         {{-2.5, 52.5}, {-13.75, 13.75}, {-27.5, 27.5}, {-2.5, 52.5}, {-525, 25}}},
        // ...or both take the larger length per pixel (1 m) when variable scales are off.
        {"profile equal",
         {{0, 50}, {0, 0}, {-500, 0}},
         1000,
         500,
         false,
         {{-2.5, 52.5}, {-13.75, 13.75}, {-550, 550}, {-525, 575}, {-525, 25}}},
        // One point: every span is zero, centred on the point.
        {"single point",
         {{7, 7}, {-3, -3}, {12, 12}},
         640,
         480,
         true,
         {{7, 7}, {-3, -3}, {-3, -3}, {7, 7}, {12, 12}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TChartAxes> axes = EqualScaleAxes(c.data, c.width, c.height, c.permitVariable);
        ASSERT_TRUE(axes.has_value());
        ExpectRange(axes->PlanBottom, c.expected.PlanBottom.Minimum, c.expected.PlanBottom.Maximum, "plan bottom");
        ExpectRange(axes->PlanLeft, c.expected.PlanLeft.Minimum, c.expected.PlanLeft.Maximum, "plan left");
        ExpectRange(axes->NSBottom, c.expected.NSBottom.Minimum, c.expected.NSBottom.Maximum, "NS bottom");
        ExpectRange(axes->EWBottom, c.expected.EWBottom.Minimum, c.expected.EWBottom.Maximum, "EW bottom");
        ExpectRange(axes->ProfileLeft, c.expected.ProfileLeft.Minimum, c.expected.ProfileLeft.Maximum, "profile left");
    }
}

TEST(ChartScale, PlotAreaWithoutSizeLeavesAxesAlone)
{
    const TChartExtremes data{{0, 1}, {0, 1}, {0, 1}};
    EXPECT_FALSE(EqualScaleAxes(data, 0, 300, true));
    EXPECT_FALSE(EqualScaleAxes(data, 300, 0, false));
    EXPECT_TRUE(EqualScaleAxes(data, 1, 1, true));
}

TEST(ChartScale, ZeroSpanIsWidenedForDrawing)
{
    EXPECT_EQ(DrawableRange({5, 5}), (TAxisRange{4, 6}));
    EXPECT_EQ(DrawableRange({-1, 3}), (TAxisRange{-1, 3}));
}

TEST(PrintLayout, ColourRule)
{
    struct Case {
        int planes, bits;
        int64_t colours;
        bool force, colour;
    };
    const Case cases[] = {
        {1, 1, 2, false, false},  // monochrome
        {3, 1, 2, false, true},   // colour planes
        {1, 24, 2, false, true},  // bits per pixel
        {1, 1, 256, false, true}, // colour table
        {1, 24, 1 << 24, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsColourPrintout(c.planes, c.bits, c.colours, c.force), c.colour)
            << c.planes << ' ' << c.bits << ' ' << c.colours << ' ' << c.force;
}

TEST(PrintLayout, ChartRectangleKeepsAspectAndCentres)
{
    struct Case {
        double pageW, pageH, chartW, chartH;
        TPrintRect expected;
    };
    const Case cases[] = {
        // 2:1 chart on a portrait page: 90 % of the width, centred vertically.
        {4000, 6000, 800, 400, {200, 2100, 3800, 3900}},
        // Tall chart on a landscape page: 90 % of the height, centred across.
        {6000, 4000, 300, 600, {2100, 200, 3900, 3800}},
        // Odd sizes truncate.
        {1001, 1001, 100, 100, {50, 50, 950, 950}},
        // A chart without size fills the 90 %.
        {1000, 2000, 0, 0, {50, 100, 950, 1900}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChartPrintRect(c.pageW, c.pageH, c.chartW, c.chartH), c.expected) << c.pageW << 'x' << c.pageH;
}

TEST(PrintLayout, PrintedAtTitleUsesLocalTime)
{
    const platform::ScopedTimeZone zone("UTC-2");
    // 2026-03-04 05:06:07 UTC
    EXPECT_EQ(PrintedAtTitle(QStringLiteral("/data/H1"), 1772600767u),
              QStringLiteral("/data/H1 (printed at 2026-03-04 07:06:07)"));
}

} // namespace
