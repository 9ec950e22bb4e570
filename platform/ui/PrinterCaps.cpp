/*
 * Reports a printer's colour capabilities, falling back to the one-bit defaults for greyscale.
 */
#include "platform/ui/PrinterCaps.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace platform {

PrinterColourCaps ColourCaps(QPrinter &printer)
{
    bool grey = printer.colorMode() == QPrinter::GrayScale;
    const QPrinterInfo info(printer);
    if (!info.isNull()) {
        const QList<QPrinter::ColorMode> modes = info.supportedColorModes();
        // An empty mode list proves nothing; only a listed set without Color means grey.
        grey = grey || (!modes.isEmpty() && !modes.contains(QPrinter::Color));
    }
    if (grey)
        return {};
    return {1, printer.depth(), printer.colorCount()};
}

} // namespace platform
