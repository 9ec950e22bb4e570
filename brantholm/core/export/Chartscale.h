#pragma once
// Equal scales for the plan and profile charts of a result window: from the
// extremes of the well path and the size of the active chart's plotting
// rectangle, the axis ranges that give one unit of length the same size on
// the screen in every direction, each centred on the data and 10 % wider.
#include "brantholm/core/results/Resultgrid.h"

#include <initializer_list>
#include <optional>

struct TAxisRange {
    double Minimum = 0;
    double Maximum = 0;
    friend bool operator==(const TAxisRange &, const TAxisRange &) = default;
};

// The data extremes the layout starts from: easting and northing of the plan
// chart, elevation of the north-south chart.
struct TChartExtremes {
    TAxisRange Easting;
    TAxisRange Northing;
    TAxisRange Elevation;
};

// Smallest and largest X (`x`) or Y of every point of `series`; 0 to 0 when
// they hold no point.
TAxisRange DataExtremes(const TResultGrid &grid, std::initializer_list<TChartSeries> series, bool x);
TChartExtremes ChartExtremes(const TResultGrid &grid);

struct TChartAxes {
    TAxisRange PlanBottom;  // easting
    TAxisRange PlanLeft;    // northing
    TAxisRange NSBottom;    // northing
    TAxisRange EWBottom;    // easting
    TAxisRange ProfileLeft; // elevation, both profiles
};

// The axes of all three charts for a plotting rectangle of `width` x
// `height` pixels. The plan view takes one length per pixel for both axes;
// the profiles take the larger horizontal extent per pixel of width across
// and the elevation per pixel of height up, the same for both unless
// `permitVariableVerticalScale`. Nothing when the rectangle has no area.
std::optional<TChartAxes> EqualScaleAxes(const TChartExtremes &data, double width, double height,
                                         bool permitVariableVerticalScale);

// A range as a chart can draw it: a span of zero (one point, or a straight
// vertical hole seen from above) becomes one length unit either side of it.
TAxisRange DrawableRange(TAxisRange range);
