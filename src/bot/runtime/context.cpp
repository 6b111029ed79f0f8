#include "bot/runtime/context.hpp"

#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"

namespace zelto::bot {

using namespace core;

BotContext::BotContext(Config cfg_, platform::Platform& os_, GameWindow game_, std::unique_ptr<ScreenCapture> capture_,
                       KillSwitch& kill_switch_, std::unique_ptr<GameInput> input_,
                       std::unique_ptr<vision::ScreenRecognizer> screens_, std::unique_ptr<CoordReader> reader_,
                       std::unique_ptr<vision::GemDetector> gems_, bool net_guard_)
    : cfg(std::move(cfg_)),
      os(os_),
      game(std::move(game_)),
      capture(std::move(capture_)),
      kill_switch(kill_switch_),
      input(std::move(input_)),
      screens(std::move(screens_)),
      reader(std::move(reader_)),
      gems(std::move(gems_)),
      net_guard(net_guard_),
      window(std::make_shared<PlacedWindow>(os, kill_switch.clock(), game, Placement::from_config(cfg))) {
    if (input) input->keep_window(window);
}

BotContext::~BotContext() = default;

namespace {

// Whether a window of this program, not the game, is in front: the user has
// clicked the panel, whose window may now cover the game.
bool panel_in_front(platform::Platform& os, platform::WindowId game) {
    platform::WindowId fg = 0;
    try {
        fg = os.windows().foreground();
    } catch (const std::exception&) {
        return false;
    }
    return fg != game && is_own_window(os, fg);
}

}  // namespace

cv::Mat BotContext::grab() {
    // The frames would show the panel where it covers the game: bring the game
    // back first, as the next input would.
    if (input && panel_in_front(os, game.hwnd)) input->ensure_foreground();
    // The window is asked anew: the user may have moved it since start-up.
    const Rect client = window->client();
    cv::Mat frame = capture->grab(client);
    const cv::Size eye(game.layout.eye.width, game.layout.eye.height);
    if (frame.size() != eye) {
        cv::Mat scaled;
        cv::resize(frame, scaled, eye, 0, 0, cv::INTER_CUBIC);
        frame = scaled;
    }
    if (net_guard && screens->network_lost(frame)) throw NetworkLost(NETWORK_LOST_TEXT);
    return frame;
}

}  // namespace zelto::bot
