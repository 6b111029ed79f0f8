#pragma once
// The system's move and size loop of a top-level window: while the user drags
// the frame (or its edge), the window may cross onto another monitor, whose
// DPI is not yet the one it will rest on.
#include <cstdint>
#include <string_view>

namespace zelto::platform {

enum class MoveLoopEdge { none, entered, exited };

// Whether the system tells a window where its move loop starts and ends
// (Windows does, by messages to the window). Where it does not (X11: the
// window manager moves the frame), the owner judges from the window's frame
// and pointer_button_held().
bool move_loop_reported();

// What one native message says of the move loop of `window` (a native window
// handle): `event_type` is the UI toolkit's name for the kind of message
// ("windows_generic_MSG" for a Win32 MSG) and `message` points at it. Any
// other message, any other window's and a null message give none.
MoveLoopEdge move_loop_edge(std::string_view event_type, const void* message, std::uint64_t window);

// Whether a pointer button is held down now, wherever on the desktop; false
// where the state cannot be read.
bool pointer_button_held();

}  // namespace zelto::platform
