#pragma once
// Before the bot touches the game: the run's services built in their fixed
// order, then a look at the first frames. The bot may start only when a frame
// shows a known screen and, on screens that print the map coordinates, enough
// of them can be read.
#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "base/clock.hpp"
#include "bot/runtime/context.hpp"
#include "core/config.hpp"
#include "core/game_window.hpp"

namespace zelto::bot {

// Appended to both self-check refusals.
inline constexpr const char* SETTINGS_HINT =
    "Oyunun grafik ayari ORTA mi? Oyun penceresinin ustunde baska pencere var mi? Oyunda acik bir menu/pencere var "
    "mi?";
inline constexpr const char* BOX_TEMPLATES_MISSING =
    "Kucuk ekran modu: kutu koordinati sablonlari eksik (templates/box720).";
inline constexpr const char* NO_SCREEN_PREFIX = "Hicbir karede ekran taninamadi. ";

// How each service of a run is made. standard() gives the program's own; a
// test may replace any of them.
struct ServiceMakers {
    std::function<core::GameWindow(platform::Platform&, const core::Config&, Clock&)> window;
    std::function<std::unique_ptr<core::ScreenCapture>(platform::Platform&, const core::Config&, const core::Monitor&,
                                                       Clock&)>
        capture;
    std::function<std::unique_ptr<core::GameInput>(platform::Platform&, const core::Config&, platform::WindowId,
                                                   core::KillSwitch&, Clock&)>
        input;
    // The coordinate reader for a reading profile ("900", "720").
    std::function<std::unique_ptr<CoordReader>(const core::Config&, const std::string& profile)> reader;
    // Gives the reader its city-box reader (small layout); false when the box
    // templates are incomplete. Unset: there is none.
    std::function<bool(CoordReader&, const core::Config&)> box_reader;
    std::function<std::unique_ptr<vision::ScreenRecognizer>(const core::Config&)> screens;
    std::function<std::unique_ptr<vision::GemDetector>(const core::Config&)> gems;

    static ServiceMakers standard();
};

// Game window, capture, input (view scale = layout scale), coordinate reader
// (with the box reader in the small layout), screen recogniser, gem detector,
// in this order. The failing step's error passes through; what the earlier
// steps made is released (the capture closed) before it does.
std::unique_ptr<BotContext> build_context(platform::Platform& os, const core::Config& cfg,
                                          core::KillSwitch& kill_switch, Clock& clock = steady_clock(),
                                          const ServiceMakers& makers = ServiceMakers::standard());

// The self-check's settings (bot.selfcheck_*).
struct SelfCheckSettings {
    int frames = 0;
    double frame_wait_s = 0.0;
    int min_coord_reads = 0;

    static SelfCheckSettings from_config(const core::Config& cfg);
};

// Brings the game to the front, then looks at bot.selfcheck_frames frames;
// StartupError (after an error screenshot) when none shows a known screen or
// too few coordinates read, even after nudging the camera. Stop requests and
// input errors (the game will not come to the front) pass through.
void self_check(BotContext& ctx);

}  // namespace zelto::bot
