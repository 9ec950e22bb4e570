#pragma once
// One physical press of a key is one press, whatever the window system says.
//
// X repeats a held key as a release and a press that carry the same server
// time. Qt marks the pair as a repeat only when it finds the press already
// queued behind the release, so how a busy program keeps up with its queue
// decides whether a held key looks like one press or like many. Here a press
// is a repeat when Qt says so, or, on X, when it carries the time of the same
// key's last release: no hand releases and presses a key in one millisecond.
#include <QtGlobal>

class QKeyEvent;

namespace platform {

// True for a press or release that only repeats a key held down. Filters
// that act on key presses ask it; filters that may swallow a release ask it
// for every key event they see, so that the release's time is noted.
bool IsKeyRepeat(const QKeyEvent *event);

} // namespace platform
