/*
 * Computes the axis ranges of the plan and profile charts so that a unit of length spans the same
 * number of pixels along each axis of a chart. ChartExtremes collects each series group's extremes
 * through DataExtremes. EqualScaleAxes turns those extremes and the plotting rectangle's pixel
 * size into centred ranges. DrawableRange widens a range of zero span before drawing.
 */
#include "brantholm/core/export/Chartscale.h"

#include <algorithm>

TAxisRange DataExtremes(const TResultGrid &grid, std::initializer_list<TChartSeries> series, bool x)
{
    std::optional<TAxisRange> range;
    for (TChartSeries kind : series)
        for (const TChartPoint &p : grid.Series(kind)) {
            const double v = x ? p.X : p.Y;
            if (!range)
                range = TAxisRange{v, v};
            range->Minimum = std::min(range->Minimum, v);
            range->Maximum = std::max(range->Maximum, v);
        }
    return range.value_or(TAxisRange{});
}

TChartExtremes ChartExtremes(const TResultGrid &grid)
{
    const auto plan = {SERIES_PLAN_DATA, SERIES_PLAN_SMOOTH, SERIES_PLAN_COLLAR};
    const auto northSouth = {SERIES_NS_DATA, SERIES_NS_SMOOTH, SERIES_NS_COLLAR};
    return {DataExtremes(grid, plan, true), DataExtremes(grid, plan, false), DataExtremes(grid, northSouth, false)};
}

namespace {

// Centred on the data (`sum` is minimum + maximum), `pixels` x `perPixel`
// wide and 10 % more.
TAxisRange Centred(double sum, double pixels, double perPixel)
{
    // `half` is the full width. For data 0 to 10 (sum 10), 100 pixels and 0.1 per pixel, it is 11
    // and the range is −0.5 to 10.5.
    const double half = 1.1 * pixels * perPixel;
    return {(sum - half) / 2, (sum + half) / 2};
}

} // namespace

std::optional<TChartAxes> EqualScaleAxes(const TChartExtremes &data, double width, double height,
                                         bool permitVariableVerticalScale)
{
    // Written with negation so that a NaN size is also refused.
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    const double rx = data.Easting.Maximum - data.Easting.Minimum;
    const double sx = data.Easting.Maximum + data.Easting.Minimum;
    const double ry = data.Northing.Maximum - data.Northing.Minimum;
    const double sy = data.Northing.Maximum + data.Northing.Minimum;
    const double rz = data.Elevation.Maximum - data.Elevation.Minimum;
    const double sz = data.Elevation.Maximum + data.Elevation.Minimum;

    TChartAxes axes;
    // The larger length-per-pixel of the two axes is used for both, so the wider extent fits and
    // the other axis gets the same scale.
    const double s = std::max(rx / width, ry / height);
    axes.PlanBottom = Centred(sx, width, s);
    axes.PlanLeft = Centred(sy, height, s);

    // Both profiles run their horizontal axis across the width, so northing and easting are both
    // divided by width.
    double h = std::max(rx / width, ry / width);
    double v = rz / height;
    // Without variable vertical scale, both profile axes take the coarser of the two scales, so
    // lengths match across and up.
    if (!permitVariableVerticalScale)
        h = v = std::max(h, v);
    axes.NSBottom = Centred(sy, width, h);
    axes.EWBottom = Centred(sx, width, h);
    axes.ProfileLeft = Centred(sz, height, v);
    return axes;
}

TAxisRange DrawableRange(TAxisRange range)
{
    // Only a span greater than zero is kept. A zero or inverted span is replaced by a range of two
    // units around its midpoint.
    if (range.Maximum > range.Minimum)
        return range;
    const double centre = (range.Minimum + range.Maximum) / 2;
    return {centre - 1, centre + 1};
}
