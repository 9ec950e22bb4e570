#pragma once
// The application's tool tips (hints): how long the pointer rests before one
// shows, how long it stays, and its background colour. Set once for the
// whole application; setting it again changes the figures.
#include <QColor>

namespace platform {

void SetHintTiming(int showAfterMs, int hideAfterMs, const QColor &background);

} // namespace platform
