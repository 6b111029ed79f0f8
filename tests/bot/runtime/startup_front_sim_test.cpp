// START with a window over the game: the user has just pressed START on the
// panel, which covers part of the game. The run brings the game to the front
// before its self-check looks, so the check sees the game and the bot plays; a
// window that stays on top of the game even then is refused as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bot/harvest/session.hpp"
#include "bot/runtime/startup.hpp"
#include "core/input.hpp"
#include "support/log_capture.hpp"
#include "support/session_world.hpp"
#include "support/temp_dir.hpp"

namespace zelto::bot {
namespace {

using testing::SessionWorld;

// A window over the left half of the game's client area.
struct Cover {
    const char* name;
    bool own_process;   // the panel, or another program's window
    bool stays_on_top;  // kept above the game whatever comes to the front
    bool starts;        // the self-check passes and the bot plays
};

void PrintTo(const Cover& c, std::ostream* os) { *os << c.name; }

// The desktop as a window manager keeps it: a window brought to the front is
// raised above the others, except a window pinned on top; the screen shows
// the game where no window above it covers it.
class Covered {
public:
    Covered(SessionWorld& game, const Cover& cover) : game_(game), os_(game.run.os) {
        const Box client = os_.window(game.run.desktop.game).client();
        platform::sim::SimWindow w;
        w.title = cover.own_process ? "Zelto Pro" : "Video";
        w.class_name = cover.own_process ? "Qt6QWindowIcon" : "PlayerWindow";
        if (cover.own_process) w.pid = os_.facts().pid;
        w.frame = {client.left - 100, client.top - 31, client.left + client.width() / 2, client.bottom + 8};
        window_ = os_.add_window(w);
        os_.set_active(window_);
        on_top_ = std::make_shared<bool>(true);
        const platform::WindowId game_window = game.run.desktop.game;
        const platform::WindowId cover_window = window_;
        const bool pinned = cover.stays_on_top;
        auto on_top = on_top_;
        os_.on("set_foreground", [this, game_window, cover_window, pinned, on_top] {
            // Only the bot asks, and only for the game.
            os_.raise_window(game_window);
            if (pinned) {
                os_.raise_window(cover_window);
            } else {
                *on_top = false;
            }
        });
        game.run.desktop.show_source([this] { return screen(); });
    }

    platform::WindowId window() const { return window_; }

private:
    // The game's client area as the screen shows it.
    cv::Mat screen() {
        cv::Mat f = game_.world.frame();
        const Rect c = game_.run.desktop.client();
        if (f.cols != c.width || f.rows != c.height)
            cv::resize(f, f, cv::Size(c.width, c.height), 0, 0, cv::INTER_AREA);
        if (*on_top_) {
            const Box w = os_.window(window_).frame;
            const cv::Rect over(std::max(w.left - c.left, 0), std::max(w.top - c.top, 0),
                                std::min(w.right, c.right()) - std::max(w.left, c.left),
                                std::min(w.bottom, c.bottom()) - std::max(w.top, c.top));
            if (over.width > 0 && over.height > 0) f(over).setTo(cv::Scalar(38, 30, 28));
        }
        return f;
    }

    SessionWorld& game_;
    platform::sim::SimPlatform& os_;
    platform::WindowId window_ = 0;
    std::shared_ptr<bool> on_top_;
};

// The game world takes every key sent, whichever window is in front; the Alt
// tap that brings the game forward goes to the window in front, not the game.
// Every other input must keep the game's rules.
void expect_no_forbidden_input_to_the_game(testing::GameWorld& world, platform::sim::SimPlatform& os,
                                           platform::WindowId game) {
    std::size_t alt_taps = 0;
    for (const auto& r : os.sent()) {
        if (r.event.type != platform::InputEvent::Type::key || r.event.vk != core::VK_ALT || r.event.up) continue;
        EXPECT_NE(r.foreground, game) << "Alt reached the game";
        ++alt_taps;
    }
    std::vector<testing::Violation> others;
    std::size_t alt_seen = 0;
    for (const auto& v : world.violations()) {
        if (v.what.rfind("key alt", 0) == 0 && alt_seen < alt_taps) {
            ++alt_seen;
            continue;
        }
        others.push_back(v);
    }
    for (const auto& v : others) ADD_FAILURE() << "forbidden input at t=" << v.t << ": " << v.what << ": " << v.rule;
}

core::Config config_in(const std::filesystem::path& dir) {
    core::Json data = testing::default_config_json();
    testing::set_dotted(data, "bot.game_language", "tr");
    testing::set_dotted(data, "logging.error_dir", (dir / "hatalar").string());
    testing::set_dotted(data, "harvest.small_city.cache", (dir / "sehir_konumu.json").string());
    return core::Config(std::move(data), "config.json");
}

std::size_t files_in(const std::filesystem::path& dir) {
    if (!std::filesystem::exists(dir)) return 0;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

class StartWithThePanelOverTheGame : public ::testing::TestWithParam<Cover> {
protected:
    testing::TempDir dir;
    testing::LogCapture log{core::Level::Info};
};

TEST_P(StartWithThePanelOverTheGame, TheGameComesToTheFrontBeforeTheCheck) {
    const Cover& cover = GetParam();
    SessionWorld game(config_in(dir.path()));
    game.f12_at(game.run.clock.now() + 1200.0);  // a run that misses its end still ends
    Covered desktop(game, cover);
    game.f12_once([this] { return log.count("Hucre (") >= 2; });
    auto session = game.session();
    const testing::RunEnd end = SessionWorld::play(*session);

    EXPECT_EQ(log.count("Oyun onde degil, one getiriliyor"), 1u) << log.dump();
    const auto lines = log.messages();
    const auto front = std::find(lines.begin(), lines.end(), "Oyun onde degil, one getiriliyor");
    const auto check = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& m) { return m.rfind("Oz-kontrol: ekranlar ", 0) == 0; });
    ASSERT_NE(check, lines.end()) << log.dump();
    EXPECT_LT(front, check) << "the game came to the front before the check looked\n" << log.dump();
    if (cover.starts) {
        EXPECT_EQ(end.kind, "KillSwitchTriggered") << end.text << "\n" << log.dump();
        EXPECT_TRUE(log.contains(GATHER_READY)) << log.dump();
        EXPECT_GE(log.count("Hucre ("), 2u);
        EXPECT_EQ(files_in(dir.path() / "hatalar"), 0u);
    } else {
        EXPECT_EQ(end.kind, "StartupError") << end.text << "\n" << log.dump();
        EXPECT_EQ(end.text, std::string(NO_SCREEN_PREFIX) + SETTINGS_HINT);
        EXPECT_FALSE(log.contains(GATHER_READY));
        EXPECT_EQ(files_in(dir.path() / "hatalar"), 1u) << "one screenshot of the covered game";
    }
    expect_no_forbidden_input_to_the_game(game.world, game.run.os, game.run.desktop.game);
}

INSTANTIATE_TEST_SUITE_P(Covers, StartWithThePanelOverTheGame,
                         ::testing::Values(Cover{"ThePanel", true, false, true},
                                           Cover{"AnotherProgramOnTop", false, true, false}),
                         [](const ::testing::TestParamInfo<Cover>& c) { return std::string(c.param.name); });

// The user clicks the panel in the middle of a run, and its window comes to the
// front over half the game. The frames show the panel until the game is in
// front again: the bot brings it back and plays on, as its next input would.
TEST(PanelClickedDuringTheRun, TheBotBringsTheGameBackAndPlaysOn) {
    testing::TempDir dir;
    testing::LogCapture log{core::Level::Info};
    SessionWorld game(config_in(dir.path()));
    game.f12_at(game.run.clock.now() + 1200.0);
    std::optional<Covered> panel;
    game.world.when(testing::Trigger::once([&log] { return log.count("Hucre (") >= 1; }), [&](testing::GameWorld&) {
        panel.emplace(game, Cover{"ThePanel", true, false, true});
    });
    game.f12_once([&log] { return log.count("Hucre (") >= 3; });
    auto session = game.session();
    const testing::RunEnd end = SessionWorld::play(*session);

    ASSERT_TRUE(panel.has_value()) << log.dump();
    EXPECT_EQ(end.kind, "KillSwitchTriggered") << end.text << "\n" << log.dump();
    EXPECT_GE(log.count("Hucre ("), 3u) << log.dump();
    EXPECT_EQ(log.count("Oyun onde degil, one getiriliyor"), 1u) << log.dump();
    EXPECT_EQ(files_in(dir.path() / "hatalar"), 0u);
    expect_no_forbidden_input_to_the_game(game.world, game.run.os, game.run.desktop.game);
}

}  // namespace
}  // namespace zelto::bot
