#pragma once
// Tiling the child windows of an MDI area in one direction (the framework's
// tile modes): horizontal tiling stacks the windows top to bottom, each as
// wide as the area; vertical tiling sets them side by side, each as high as
// the area. Minimised and hidden children keep their places.
#include <Qt>

class QMdiArea;

namespace platform {

void TileSubWindows(QMdiArea &area, Qt::Orientation orientation);

} // namespace platform
