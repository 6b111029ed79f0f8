#pragma once
// Whole bot runs on the game world: the session with the program's own
// services over the world of world_run.hpp, the stop key on the simulated
// desktop, and the run played to its end on the fake clock.
//
//   SessionWorld game;                           // the city at (600, 600), 1600 x 900
//   game.world.add_gem({612, 603});
//   game.f12_once([&] { return log.contains("GONDERILDI"); });
//   auto s = game.session();
//   const auto end = game.play(*s);              // run, then close
//   EXPECT_EQ(end.kind, "KillSwitchTriggered");
//
// A pause is a stop request with the panel's reason; the harvester then goes
// on in a new session with a new stop switch (next_switch()), as the live
// source does it.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/errors.hpp"
#include "bot/harvest/session.hpp"
#include "support/world_run.hpp"

namespace zelto::testing {

// How a run ended.
struct RunEnd {
    std::exception_ptr error;
    std::string kind;   // the error's kind name; empty when run returned
    std::string text;   // its message
    std::string cause;  // the kind of its explicit cause, empty without one
};

inline RunEnd run_end(std::exception_ptr error) {
    RunEnd end{error, {}, {}, {}};
    if (!error) return end;
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        end.kind = std::string(kind_of(e));
        end.text = e.what();
        if (e.cause()) end.cause = run_end(e.cause()).kind;
    } catch (const std::exception& e) {
        end.kind = std::string(kind_of(e));
        end.text = e.what();
    }
    return end;
}

class SessionWorld {
public:
    explicit SessionWorld(core::Config config = game_config(), SceneLayout layout = SceneLayout::normal)
        : run(layout, std::move(config)) {
        world.set_home(cv::Point2d{600, 600});
        run.kill_switch->start();
    }
    ~SessionWorld() {
        if (run.kill_switch) run.kill_switch->stop();
    }
    SessionWorld(const SessionWorld&) = delete;
    SessionWorld& operator=(const SessionWorld&) = delete;

    // A session of the world's settings (or the given ones) with the program's own services.
    std::unique_ptr<bot::Session> session(std::shared_ptr<bot::Harvester> resume = nullptr,
                                          std::optional<MapPos> city = std::nullopt) {
        return session(run.cfg, std::move(resume), city);
    }
    std::unique_ptr<bot::Session> session(const core::Config& cfg, std::shared_ptr<bot::Harvester> resume = nullptr,
                                          std::optional<MapPos> city = std::nullopt) {
        return std::make_unique<bot::Session>(run.os, cfg, *run.kill_switch, std::move(resume), city,
                                              bot::SessionParts{run.makers(), {}});
    }

    // The user presses the stop key once the condition holds (checked at every
    // grab and input), or at a clock time.
    void f12_once(std::function<bool()> test) {
        world.when(Trigger::once(std::move(test)), [this](GameWorld&) { run.os.press_key("f12"); });
    }
    void f12_at(double t) {
        world.when(Trigger::at(t), [this](GameWorld&) { run.os.press_key("f12"); });
    }
    // The panel's pause or end: a stop request with its reason.
    void request_once(std::function<bool()> test, std::string reason) {
        world.when(Trigger::once(std::move(test)),
                   [this, reason = std::move(reason)](GameWorld&) { run.kill_switch->request_stop(reason); });
    }

    // Runs the session until it raises, then closes it, as the live source's
    // worker does.
    static RunEnd play(bot::Session& s) {
        std::exception_ptr error;
        try {
            s.run();
        } catch (...) {
            error = std::current_exception();
        }
        s.close();
        return run_end(error);
    }

    // After a session has gone: a new stop switch for the next start or resume.
    void next_switch() {
        run.kill_switch->stop();
        run.kill_switch = std::make_unique<core::KillSwitch>(run.os, "f12", false, 0, 0.0, run.clock);
        run.kill_switch->start();
    }

    WorldRun run;
    GameWorld& world = run.world;
};

}  // namespace zelto::testing
