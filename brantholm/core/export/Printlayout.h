#pragma once
// Page arithmetic and rules of the result window's printouts.
#include <QString>
#include <cstdint>

// A printout is in colour when the printer is a colour device (more than one
// colour plane, more than one bit per pixel, or more than two colours) and
// black and white is not forced.
bool IsColourPrintout(int colourPlanes, int bitsPerPixel, int64_t colours, bool forceBlackAndWhite);

struct TPrintRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TPrintRect &, const TPrintRect &) = default;
};

// Where a chart of `chartWidth` x `chartHeight` goes on a page (device
// units): as large as fits in 90 % of the page with the chart's own aspect,
// centred. A chart without area fills the 90 %.
TPrintRect ChartPrintRect(double pageWidth, double pageHeight, double chartWidth, double chartHeight);

// `caption` + " (printed at yyyy-mm-dd hh:mm:ss)" with `utc` as local time.
QString PrintedAtTitle(const QString &caption, uint32_t utc);
