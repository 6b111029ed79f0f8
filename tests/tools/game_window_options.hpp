#pragma once
// The game world's window program as these tests open it: the game's own
// window size, the camera in the middle of the map.
#include "x11_harness.hpp"

namespace zelto::testing {

inline TestWindow::Options game_window_options() {
    TestWindow::Options o;
    o.program = ZELTO_GAME_WINDOW;
    o.width = 1600;
    o.height = 900;
    o.args = {"--camera", "600,600"};
    return o;
}

}  // namespace zelto::testing
