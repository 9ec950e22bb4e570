/*
 * Helpers for printing a chart: one decides between colour and black-and-white, one fits the chart
 * into a page rectangle, and one builds the title with the print time.
 */
#include "brantholm/core/export/Printlayout.h"

#include "brantholm/core/read/Surveytime.h"

bool IsColourPrintout(int colourPlanes, int bitsPerPixel, int64_t colours, bool forceBlackAndWhite)
{
    // Any of more than one plane, more than one bit per pixel, or more than two colours counts as
    // a colour device.
    const bool colourDevice = colourPlanes > 1 || bitsPerPixel > 1 || colours > 2;
    return colourDevice && !forceBlackAndWhite;
}

TPrintRect ChartPrintRect(double pageWidth, double pageHeight, double chartWidth, double chartHeight)
{
    double w = 0.9 * pageWidth;
    double h = 0.9 * pageHeight;
    // For a 1000 × 800 page and a 400 × 200 chart, w = 900, h = 720, aspect 2 > 1.25, so h = 450,
    // giving the rectangle 50, 175, 950, 625.
    if (chartWidth > 0 && chartHeight > 0 && h > 0) {
        const double aspect = chartWidth / chartHeight;
        if (aspect > w / h)
            h = w / aspect;
        else
            w = h * aspect;
    }
    return {static_cast<int>((pageWidth - w) / 2), static_cast<int>((pageHeight - h) / 2),
            static_cast<int>((pageWidth + w) / 2), static_cast<int>((pageHeight + h) / 2)};
}

QString PrintedAtTitle(const QString &caption, uint32_t utc)
{
    return caption + QStringLiteral(" (printed at ") + sFormatTime(utc, true) + QStringLiteral(")");
}
