#include "platform/ui/BorderIcons.h"

#include <QWidget>

namespace platform {

void SetBorderIcons(QWidget *window, Qt::WindowType type, Qt::WindowFlags buttons)
{
    window->setWindowFlags(type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | buttons);
}

} // namespace platform
