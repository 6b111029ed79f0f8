#pragma once
// A bot run against the game world: the simulated desktop with the world drawn
// into its game window, the fake clock, the stop switch, and the program's own
// services (recognisers, glyph readers, gem detector, input) over them.
//
//   WorldRun run;                          // 1600 x 900; WorldRun(SceneLayout::small) for 1280 x 720
//   run.world.add_gem({603, 598});
//   auto ctx = run.context();              // build_context with the standard services
//   ctx->input->press("space", "test");    // reaches the world at once, on the fake clock
//   expect_no_forbidden_input(run.world);  // world_checks.hpp
#include <memory>

#include "bot/runtime/context.hpp"
#include "bot/runtime/startup.hpp"
#include "core/display.hpp"
#include "core/game_window.hpp"
#include "core/killswitch.hpp"
#include "support/fake_clock.hpp"
#include "support/game_world.hpp"
#include "support/sim_game.hpp"
#include "support/sim_run.hpp"

namespace zelto::testing {

class WorldRun {
public:
    explicit WorldRun(SceneLayout in_layout = SceneLayout::normal, core::Config config = game_config())
        : layout(in_layout),
          cfg(std::move(config)),
          desktop(in_layout == SceneLayout::small ? Size{1280, 720} : Size{1600, 900}),
          world(clock, cfg, in_layout) {
        kill_switch = std::make_unique<core::KillSwitch>(os, "f12", false, 0, 0.0, clock);
        world.attach(desktop);
    }

    // The standard services; in the small layout the window step keeps the
    // window as it stands and takes the small layout.
    bot::ServiceMakers makers() const {
        bot::ServiceMakers m = bot::ServiceMakers::standard();
        if (layout == SceneLayout::small) {
            m.window = [](platform::Platform& p, const core::Config& c, Clock&) {
                const auto hwnd = core::find_game_window(p, "Rise of Kingdoms", "UnityWndClass");
                return core::GameWindow{hwnd, core::list_monitors(p).front(), core::get_client_rect(p, hwnd),
                                        core::layouts(c).second};
            };
        }
        return m;
    }
    std::unique_ptr<bot::BotContext> context() { return context(makers()); }
    std::unique_ptr<bot::BotContext> context(const bot::ServiceMakers& m) {
        return bot::build_context(os, cfg, *kill_switch, clock, m);
    }

    const SceneLayout layout;
    FakeClock clock{1000.0};
    core::Config cfg;
    SimGame desktop;
    platform::sim::SimPlatform& os = desktop.sim;
    std::unique_ptr<core::KillSwitch> kill_switch;
    GameWorld world;
};

}  // namespace zelto::testing
