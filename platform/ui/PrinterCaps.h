#pragma once
// The colour capabilities of a printer as the device reports them: colour
// planes, bits per pixel and number of colours. A printer set to greyscale,
// or one that offers no colour mode, reports one plane of one bit with two
// colours.
#include <cstdint>

class QPrinter;

namespace platform {

struct PrinterColourCaps {
    int ColourPlanes = 1;
    int BitsPerPixel = 1;
    int64_t Colours = 2;
};

PrinterColourCaps ColourCaps(QPrinter &printer);

} // namespace platform
