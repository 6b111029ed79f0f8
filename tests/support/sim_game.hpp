#pragma once
// A simulated desktop with the game on it, for tests of everything above the
// platform layer:
//
//   zelto::testing::SimGame world;              // 1600x900 client, in front
//   world.show(scene);                          // what the next grabs see
//   auto input = GameInput(world.sim, world.game, ...);
//
// One 1920x1080 primary monitor "\\.\DISPLAY1" (work area without a 40-pixel
// taskbar), the game window ("Rise of Kingdoms", "UnityWndClass") placed as the
// bot would place it, the process per-monitor-v2 aware, the cursor in the middle.
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "core/display.hpp"
#include "platform/sim/sim_platform.hpp"

namespace zelto::testing {

class SimGame {
public:
    explicit SimGame(Size size = {1600, 900});
    SimGame(const SimGame&) = delete;
    SimGame& operator=(const SimGame&) = delete;

    // The client area on the screen, as the game window has it now.
    Rect client() const;
    // The monitor the game is on, as list_monitors gives it.
    core::Monitor monitor() const;

    // The game's client area shows this BGR image (drawn at its top-left,
    // clipped; the rest of the screen is black) for every grab from now on.
    void show(const cv::Mat& bgr);
    // The next grabs see these images in turn; the last one stays.
    void show_sequence(std::vector<cv::Mat> frames);
    // Every grab from now on asks `source` for the client area's image (a game
    // world draws itself this way); show() and show_sequence() end it.
    void show_source(std::function<cv::Mat()> source);

    platform::sim::SimPlatform sim;
    platform::WindowId game = 0;

private:
    struct Screen {
        std::mutex lock;
        std::deque<cv::Mat> frames;
        std::function<cv::Mat()> source;
    };
    Screen screen_;
};

}  // namespace zelto::testing
