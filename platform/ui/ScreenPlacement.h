#pragma once
// Where a window first shows: centred on the primary screen's work area, and
// wholly on it when it fits.
class QWidget;

namespace platform {

// Moves the top-level `window` so that its frame is centred on the work area
// of the primary screen (a frame larger than the work area keeps its top
// left corner on it).
void CentreOnScreen(QWidget *window);

} // namespace platform
