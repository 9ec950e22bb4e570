/*
 * Reports whether any input device Qt lists is a touch screen, skipping any null entry in the
 * device list.
 */
#include "platform/ui/TouchScreen.h"

#include <QInputDevice>
#include <algorithm>

namespace platform {

bool HasTouchScreen()
{
    const QList<const QInputDevice *> devices = QInputDevice::devices();
    return std::any_of(devices.begin(), devices.end(), [](const QInputDevice *device) {
        return device && device->type() == QInputDevice::DeviceType::TouchScreen;
    });
}

} // namespace platform
