/*
 * Resizes a widget by separate horizontal and vertical factors; a null widget is ignored.
 */
#include "platform/ui/ScaleControl.h"

#include <QWidget>

namespace platform {

void ScaleControl(QWidget *control, double scaleX, double scaleY)
{
    if (!control)
        return;
    control->resize(static_cast<int>(control->width() * scaleX), static_cast<int>(control->height() * scaleY));
}

} // namespace platform
