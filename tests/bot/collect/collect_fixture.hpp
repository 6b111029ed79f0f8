#pragma once
// Node-collection tests on the simulated desktop: a run's context, a collector
// whose looks are scripted screens (or the real game frames), and readers of
// what happened (clicks, keys, log lines, error screenshots).
//
//   CollectRun run;
//   run.script({map(), screen("node_kutusu", {button("topla", 700, 400)})});
//   auto c = run.collector();
//   c.open_node(blob);
//   EXPECT_EQ(run.clicks().size(), 1u);
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "base/errors.hpp"
#include "bot/collect/collector.hpp"
#include "support/log_capture.hpp"
#include "support/sim_run.hpp"
#include "support/temp_dir.hpp"

namespace zelto::testing {

inline vision::Match button(std::string name, int x, int y, int w = 40, int h = 20, double score = 0.9) {
    return vision::Match{std::move(name), score, x, y, w, h};
}

inline vision::Screen screen(std::string name, std::vector<vision::Match> buttons = {},
                             std::vector<vision::Match> anchors = {}) {
    vision::Screen s;
    s.name = std::move(name);
    for (auto& b : buttons) s.buttons[b.name] = b;
    for (auto& a : anchors) s.anchors[a.name] = a;
    return s;
}
// A node whose click points (built-in fractions) are (800, 465) and (780, 480).
inline const vision::Blob NODE{750, 400, 100, 100, 5000};

inline vision::Screen map_screen() { return screen("harita", {button("space_harita", 1500, 820, 80, 60)}); }

// Scripted looks: the same screen n looks in a row, and scripts one after the other.
inline std::vector<vision::Screen> times(const vision::Screen& s, int n) { return std::vector<vision::Screen>(n, s); }
inline std::vector<vision::Screen> operator+(const std::vector<vision::Screen>& a,
                                             const std::vector<vision::Screen>& b) {
    std::vector<vision::Screen> out;  // screens copy but do not assign
    out.reserve(a.size() + b.size());
    for (const auto& s : a) out.push_back(s);
    for (const auto& s : b) out.push_back(s);
    return out;
}

// The message of the CollectError a call raises, "no error" when it returns;
// the error's kind goes to `kind` when given.
inline std::string error_of(const std::function<void()>& f, std::string* kind = nullptr) {
    try {
        f();
    } catch (const CollectError& e) {
        if (kind) *kind = std::string(e.kind());
        return e.what();
    }
    return "no error";
}

// One click as the input logged it.
struct Click {
    int x = 0;
    int y = 0;
    std::string reason;
};

class CollectRun {
public:
    explicit CollectRun(std::initializer_list<std::pair<std::string, core::Json>> overrides = {})
        : game(config(overrides)) {
        ctx = game.context();
    }

    // The settings of the run's configuration, for a test to change before collector().
    bot::CollectSettings settings() const { return bot::CollectSettings::from_config(ctx->cfg); }

    // A collector whose looks give the scripted screens in turn (the last one
    // stays), each with a small frame marked by its index in the script.
    bot::Collector collector() { return collector(settings()); }
    bot::Collector collector(bot::CollectSettings s) {
        return bot::Collector(*ctx, std::move(s), [this] { return next_look(); });
    }
    // A collector that looks at the simulated game's frames (show()).
    bot::Collector real_collector(std::optional<bot::CollectSettings> s = std::nullopt) {
        return bot::Collector(*ctx, s ? *s : settings());
    }

    void script(const std::vector<vision::Screen>& screens) {
        std::vector<bot::Look> out;
        for (const auto& s : screens) out.push_back({s, cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(40))});
        script_looks(std::move(out));
    }
    void script_looks(std::vector<bot::Look> in_turn) {
        scripted = std::move(in_turn);
        looks = 0;
        look_times.clear();
    }
    // A real look at a rendered scene: its frame and what the recogniser makes of it.
    bot::Look look_at(const cv::Mat& frame) const { return {ctx->screens->recognize(frame), frame}; }
    // Runs before each scripted look with its number (from 0).
    std::function<void(int)> before_look;

    std::vector<Click> clicks() const {
        static const std::regex tik(R"(^TIK \((-?\d+),(-?\d+)\) -> ekran \(.*\) \| neden: (.*)$)");
        std::vector<Click> out;
        for (const auto& m : log.messages_of("input")) {
            std::smatch g;
            if (std::regex_match(m, g, tik)) out.push_back({std::stoi(g[1]), std::stoi(g[2]), g[3]});
        }
        return out;
    }
    std::vector<std::string> click_reasons() const {
        std::vector<std::string> out;
        for (const auto& c : clicks()) out.push_back(c.reason);
        return out;
    }
    // Key lines of the input ("TUS '...").
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& m : log.messages_of("input"))
            if (m.rfind("TUS ", 0) == 0) out.push_back(m);
        return out;
    }
    std::vector<std::string> lines() const { return log.messages_of("collect"); }
    std::vector<std::string> lines(core::Level level) const {
        std::vector<std::string> out;
        for (const auto& r : log.records())
            if (r.short_name == "collect" && r.level == level) out.push_back(r.message);
        return out;
    }
    // Error screenshots written so far, by reason (the file name without time and extension).
    std::vector<std::string> shots() const {
        std::vector<std::string> out;
        if (!std::filesystem::exists(dir / "hatalar")) return out;
        for (const auto& e : std::filesystem::directory_iterator(dir / "hatalar")) {
            const std::string stem = e.path().stem().string();
            out.push_back(stem.size() > 16 ? stem.substr(16) : stem);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    double now() const { return game.clock.now(); }

    TempDir dir;
    LogCapture log;
    SimRun game;
    std::unique_ptr<bot::BotContext> ctx;
    std::vector<bot::Look> scripted;
    int looks = 0;
    std::vector<double> look_times;

private:
    core::Config config(std::initializer_list<std::pair<std::string, core::Json>> overrides) {
        core::Json data = default_config_json();
        set_dotted(data, "bot.game_language", "tr");
        set_dotted(data, "logging.error_dir", (dir / "hatalar").string());
        for (const auto& [key, value] : overrides) set_dotted(data, key, value);
        return core::Config(std::move(data), "config.json");
    }

    bot::Look next_look() {
        const int i = looks++;
        if (before_look) before_look(i);
        look_times.push_back(game.clock.now());
        const auto& s = scripted.at(std::min<std::size_t>(i, scripted.size() - 1));
        return {s.screen, marked(s.frame, i)};
    }
};

}  // namespace zelto::testing
