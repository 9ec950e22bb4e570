#pragma once
// Scales a window or control by the screen scale (ScaleX, ScaleY of
// lib/common/Utils.h): width × scaleX and height × scaleY, truncated.
class QWidget;

namespace platform {

void ScaleControl(QWidget *control, double scaleX, double scaleY);

} // namespace platform
