#pragma once
// Size locks on top-level windows: a locked window has one fixed size and no
// maximize button, so neither the user nor the window manager can resize it.
#include <QWidget>

namespace zelto::ui {

// The native handle of win's top-level window; 0 until Qt has made it. Never
// makes one (winId() would).
WId hwnd_of(const QWidget& win);

// Fixes win's top-level window at its present size and takes away its
// maximize button (on Windows also the sizing frame). Writes nothing when the
// window is locked already. A changed window flag makes Qt recreate the native
// window: the flags are set only when they differ, and a visible window is
// shown again at its place.
void lock_size(QWidget& win);

// Whether win's top-level window has one fixed size (minimum = maximum) and
// window flags without a maximize button.
bool is_locked(const QWidget& win);

}  // namespace zelto::ui
