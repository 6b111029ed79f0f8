// Whole gathering runs in which the game's window changes under the bot: resized
// (the frames kept working, the clicks did not) and closed (what came to the
// front was taken for the user's hand).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/log_capture.hpp"
#include "support/session_world.hpp"
#include "support/temp_dir.hpp"
#include "support/world_checks.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

core::Config config_in(const std::filesystem::path& dir) {
    core::Json data = default_config_json();
    set_dotted(data, "bot.game_language", "tr");
    set_dotted(data, "logging.error_dir", (dir / "hatalar").string());
    set_dotted(data, "harvest.small_city.cache", (dir / "sehir_konumu.json").string());
    return core::Config(std::move(data), "config.json");
}

class WindowChangesMidRun : public ::testing::Test {
protected:
    void SetUp() override {
        game = std::make_unique<SessionWorld>(config_in(dir.path()));
        session = game->session();
        // A run that misses its end still ends, and fails on its checks.
        game->f12_at(game->run.clock.now() + 1200.0);
    }

    GameWorld& world() { return game->world; }
    platform::sim::SimPlatform& os() { return game->run.os; }
    platform::WindowId game_window() const { return game->run.desktop.game; }
    std::function<bool()> after_line(std::string text) {
        return [this, text = std::move(text)] { return log.count(text) > 0; };
    }
    // The game's client area takes this size where it stands, as a user's drag
    // of the window's corner leaves it.
    void resize_game(int width, int height) {
        os().update_window(game_window(), [&](platform::sim::SimWindow& w) {
            const Box c = w.client();
            w.frame.right = c.left + width + w.insets.right;
            w.frame.bottom = c.top + height + w.insets.bottom;
        });
    }

    TempDir dir;
    LogCapture log{core::Level::Info};
    std::unique_ptr<SessionWorld> game;
    std::unique_ptr<bot::Session> session;
};

}  // namespace

TEST_F(WindowChangesMidRun, AResizedWindowIsPutBackAndTheTroopsGoToTheRightNodes) {
    const int first = world().add_gem({604, 597});
    const int second = world().add_gem({621, 608});
    // Right after the first cell is scanned, before its node is opened.
    world().when(Trigger::once(after_line("Hucre (600, 600): ")), [this](GameWorld&) { resize_game(1200, 700); });
    game->f12_once(after_line("Spiral tamamlandi"));
    const RunEnd end = SessionWorld::play(*session);

    EXPECT_EQ(end.kind, "KillSwitchTriggered") << end.text << "\n" << log.dump();
    const auto h = session->harvester();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->stats.sent, 2) << log.dump();
    EXPECT_EQ(h->stats.miss_waits, 0);
    EXPECT_NE(world().node(first).march, March::none);
    EXPECT_NE(world().node(second).march, March::none);
    EXPECT_EQ(log.count("Kristale tiklama yanlis pencere acti"), 0u);
    // Said once, in the words the feed shows, and the window is at its size again.
    const auto warnings = log.messages(core::Level::Warning);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& m) {
                                return m.starts_with("Oyun penceresinin boyutu degisti (ic alan 1200x700 @ ") &&
                                       m.ends_with("); yerlestirilen 1600x900 boyutuna geri getiriliyor");
                            }),
              1)
        << log.dump();
    EXPECT_EQ(game->run.desktop.client().width, 1600);
    EXPECT_EQ(game->run.desktop.client().height, 900);
    expect_no_forbidden_input(world());
}

TEST_F(WindowChangesMidRun, AClosedWindowStopsTheRunAsTheGameLostNotAsTheUsersHand) {
    // The panel: a window of the program's own process, beside the game.
    platform::sim::SimWindow panel;
    panel.title = "Zelto Pro";
    panel.class_name = "Qt6QWindowIcon";
    panel.frame = {1780, 40, 1900, 400};
    panel.pid = os().facts().pid;
    const auto panel_id = os().add_window(panel);
    os().raise_window(game_window());
    os().set_active(game_window());
    // While an arrow key is held, the game ends and the window manager gives
    // the focus to the panel.
    world().when(Trigger::once([this] {
                     const auto in = world().inputs();
                     if (in.empty() || in.back().click) return false;
                     const std::string& key = in.back().key;
                     return key == "up" || key == "down" || key == "left" || key == "right";
                 }),
                 [this, panel_id](GameWorld&) {
                     os().remove_window(game_window());
                     os().set_active(panel_id);
                 });
    const RunEnd end = SessionWorld::play(*session);

    EXPECT_EQ(end.kind, "WindowError") << end.text << "\n" << log.dump();
    EXPECT_EQ(end.text, core::window_gone_text(game_window()));
    EXPECT_TRUE(end.text.starts_with("Oyun penceresi bulunamadi")) << "the panel's game-window alert";
    EXPECT_EQ(log.count("kullanici mudahalesi"), 0u) << log.dump();
    EXPECT_EQ(log.count("BOT DURDU (WindowError): " + end.text), 1u) << log.dump();
    EXPECT_TRUE(os().held_keys().empty()) << "the arrow key came up";
}
