// The move loop on Windows: the system runs it inside the window's own
// procedure and brackets it with WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE.
#include "platform/move_loop.hpp"

#include <windows.h>

namespace zelto::platform {

bool move_loop_reported() { return true; }

MoveLoopEdge move_loop_edge(std::string_view event_type, const void* message, std::uint64_t window) {
    // Qt hands the messages sent to its windows' procedure as "generic"; the
    // "dispatcher" ones are the posted messages it reads before dispatching
    // them to that same procedure.
    if (message == nullptr || window == 0 || event_type != "windows_generic_MSG") return MoveLoopEdge::none;
    const MSG& msg = *static_cast<const MSG*>(message);
    if (reinterpret_cast<std::uintptr_t>(msg.hwnd) != window) return MoveLoopEdge::none;
    switch (msg.message) {
        case WM_ENTERSIZEMOVE: return MoveLoopEdge::entered;
        case WM_EXITSIZEMOVE: return MoveLoopEdge::exited;
        default: return MoveLoopEdge::none;
    }
}

bool pointer_button_held() {
    // With swapped buttons the virtual keys still name the physical ones.
    for (const int vk : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON})
        if ((GetAsyncKeyState(vk) & 0x8000) != 0) return true;
    return false;
}

}  // namespace zelto::platform
