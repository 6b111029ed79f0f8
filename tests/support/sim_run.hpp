#pragma once
// A bot run on the simulated desktop: the game world of sim_game.hpp, a fake
// clock, the stop switch, the run's settings and a scripted coordinate reader.
//
//   SimRun game;
//   game.show({map_frame(), map_frame(), city_frame()});  // one per grab
//   auto ctx = game.context();        // build_context with the scripted reader
//   bot::StateMachine machine(*ctx);
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "bot/runtime/context.hpp"
#include "bot/runtime/startup.hpp"
#include "core/game_window.hpp"
#include "core/killswitch.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/fake_clock.hpp"
#include "support/scene.hpp"
#include "support/sim_game.hpp"
#include "support/test_config.hpp"

namespace zelto::testing {

// Reads what the test says: a function of the frame, or nothing.
class ScriptedReader : public bot::CoordReader {
public:
    std::function<std::optional<MapPos>(const cv::Mat&)> map;
    std::function<std::optional<MapPos>(const cv::Mat&, const vision::Match&)> box;
    int map_reads = 0;
    int box_reads = 0;

    std::optional<MapPos> read_map_coords(const cv::Mat& frame) override {
        ++map_reads;
        return map ? map(frame) : std::nullopt;
    }
    std::optional<MapPos> read_box_coords(const cv::Mat& frame, const vision::Match& anchor) override {
        ++box_reads;
        return box ? box(frame, anchor) : std::nullopt;
    }
    std::optional<bool> troops_full(const cv::Mat&) override { return std::nullopt; }
};

// A frame's mark: the blue value of its top-left pixel, so that a scripted
// reader can tell frames apart.
inline int frame_mark(const cv::Mat& frame) { return frame.empty() ? -1 : frame.at<cv::Vec3b>(0, 0)[0]; }
inline cv::Mat marked(cv::Mat frame, int mark) {
    frame = frame.clone();
    frame.at<cv::Vec3b>(0, 0)[0] = static_cast<std::uint8_t>(mark);
    return frame;
}

// Rendered once: screens as the game's client area shows them (1600 x 900).
inline const cv::Mat& map_frame() {
    static const cv::Mat m = render(Scene{}).frame;
    return m;
}
inline const cv::Mat& city_frame() {
    static const cv::Mat m = [] {
        Scene s;
        s.backdrop = Backdrop::city;
        return render(s).frame;
    }();
    return m;
}
inline const cv::Mat& node_frame() {
    static const cv::Mat m = [] {
        Scene s;
        s.add(node_box());
        return render(s).frame;
    }();
    return m;
}
// Nothing the recogniser knows: no head-up display, no Space button.
inline const cv::Mat& unknown_frame() {
    static const cv::Mat m = [] {
        Scene s;
        s.backdrop = Backdrop::plain;
        s.hud = false;
        s.space = false;
        return render(s).frame;
    }();
    return m;
}

// The built-in settings with the Turkish game templates (the built-in "auto"
// leaves the language-bound screens out) and the given keys laid over.
inline core::Config game_config(std::initializer_list<std::pair<std::string, core::Json>> overrides = {}) {
    core::Json data = default_config_json();
    set_dotted(data, "bot.game_language", "tr");
    for (const auto& [key, value] : overrides) set_dotted(data, key, value);
    return core::Config(std::move(data), "config.json");
}

class SimRun {
public:
    explicit SimRun(core::Config config = game_config()) : cfg(std::move(config)) {
        kill_switch = std::make_unique<core::KillSwitch>(os, "f12", false, 0, 0.0, clock);
    }

    // The client area shows these frames, one per grab from the next grab on;
    // the last one stays.
    void show(std::vector<cv::Mat> frames) { world.show_sequence(std::move(frames)); }

    // The standard services with the scripted reader (and, unless told
    // otherwise, a box reader in the small layout); standard_makers() keeps the
    // program's own glyph reader.
    bot::ServiceMakers standard_makers() {
        bot::ServiceMakers m = bot::ServiceMakers::standard();
        auto reader_of = m.reader;
        m.reader = [this, reader_of](const core::Config& c, const std::string& profile) {
            profiles.push_back(profile);
            return reader_of(c, profile);
        };
        return m;
    }
    bot::ServiceMakers makers() {
        bot::ServiceMakers m = bot::ServiceMakers::standard();
        m.reader = [this](const core::Config&, const std::string& profile) {
            profiles.push_back(profile);
            auto r = std::make_unique<ScriptedReader>();
            r->map = map_reads;
            r->box = box_reads;
            reader = r.get();
            return r;
        };
        m.box_reader = [](bot::CoordReader&, const core::Config&) { return true; };
        return m;
    }

    std::unique_ptr<bot::BotContext> context() { return context(makers()); }
    std::unique_ptr<bot::BotContext> context(const bot::ServiceMakers& m) {
        return bot::build_context(os, cfg, *kill_switch, clock, m);
    }

    SimGame world;
    platform::sim::SimPlatform& os = world.sim;
    const platform::WindowId hwnd = world.game;
    core::Config cfg;
    FakeClock clock{0.0};
    std::unique_ptr<core::KillSwitch> kill_switch;
    // The reader of the last context built, and the profiles asked for.
    ScriptedReader* reader = nullptr;
    std::vector<std::string> profiles;
    // Handed to the reader of every context built from now on.
    std::function<std::optional<MapPos>(const cv::Mat&)> map_reads;
    std::function<std::optional<MapPos>(const cv::Mat&, const vision::Match&)> box_reads;
};

}  // namespace zelto::testing
