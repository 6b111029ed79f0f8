// A stop can land anywhere in a teleport or a collection and leave the game's
// dialogs open; the next start must close what the bot left and go on. The
// stop points are taken from a run itself: every grab and every input of a
// collection and of a teleport.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bot/collect/collect_settings.hpp"
#include "bot/harvest/session.hpp"
#include "bot/nav/nav_lines.hpp"
#include "support/log_capture.hpp"
#include "support/session_world.hpp"
#include "support/temp_dir.hpp"
#include "support/world_checks.hpp"

namespace zelto::bot {
namespace {

using testing::GameWorld;
using testing::Trigger;

constexpr const char* VIEW_READY_LINE = "Referans gorunum hazir (kamera sehirde, tarama zoomunda)";
constexpr const char* CELL_LINE = "Hucre (";
// A start from a clean map needs about this long to its first scanned cell.
constexpr double kStartLimitS = 30.0;

// Every move of a cell (10 units) teleports; centring a node nearby goes by keys.
core::Config stop_config(const std::filesystem::path& dir) {
    core::Json data = testing::default_config_json();
    testing::set_dotted(data, "bot.game_language", "tr");
    testing::set_dotted(data, "teleport.min_units", 8);
    testing::set_dotted(data, "logging.error_dir", (dir / "hatalar").string());
    testing::set_dotted(data, "harvest.small_city.cache", (dir / "sehir_konumu.json").string());
    return core::Config(std::move(data), "config.json");
}

// What a point of the run has done so far: each grab and each click or key.
int run_events(GameWorld& w) { return w.grabs() + static_cast<int>(w.inputs().size()); }

// Space that reached the game while a dialog, panel or window of the bot's
// stood open.
struct SpaceWatch {
    std::vector<std::string> against;
    void attach(GameWorld& w) {
        // Looking at the world checks its triggers again: this one then keeps out.
        w.when(Trigger::once([this, &w, seen = 0, looking = false]() mutable {
                   if (looking) return false;
                   looking = true;
                   const int now = w.space_presses();
                   if (now > seen) {
                       const bool teleport = w.teleport_open();
                       const std::string name = w.screen();
                       if (teleport || name == "yeni_kitalar" || vision::holds(PANEL_SCREENS, name))
                           against.push_back(teleport ? "isinlanma kutusu" : name);
                   }
                   seen = now;
                   looking = false;
                   return false;
               }),
               [](GameWorld&) {});
    }
};

struct StopAnywhereRun : ::testing::Test {
    testing::TempDir dir;
    testing::LogCapture log{core::Level::Info};

    std::unique_ptr<testing::SessionWorld> world_with_gem() {
        auto game = std::make_unique<testing::SessionWorld>(stop_config(dir.path()));
        game->world.add_gem({604, 597});
        return game;
    }

    // The stop points of an undisturbed run: every event from the reference
    // view to the first cell's collection, and from the teleport to the third
    // cell to that cell's scan (the key move to the second is left out).
    std::vector<int> stop_points() {
        auto game = world_with_gem();
        int ready = 0, sent = 0, teleporting = 0, third = 0;
        // What each event was: an input, or a grab between inputs.
        std::vector<bool> input_events;
        game->world.when(
            Trigger::once([&w = game->world, &input_events, grabs = 0, inputs = 0, looking = false]() mutable {
                if (looking) return false;
                looking = true;
                for (const int now = w.grabs(); grabs < now; ++grabs) input_events.push_back(false);
                for (const int now = static_cast<int>(w.inputs().size()); inputs < now; ++inputs)
                    input_events.push_back(true);
                looking = false;
                return false;
            }),
            [](GameWorld&) {});
        const auto mark = [&](std::function<bool()> test, int& at) {
            game->world.when(Trigger::once(std::move(test)), [&at](GameWorld& w) { at = run_events(w); });
        };
        mark([&] { return log.contains(VIEW_READY_LINE); }, ready);
        mark([&] { return log.contains("GONDERILDI -> node "); }, sent);
        mark([&] { return log.contains(TELEPORTING_PREFIX); }, teleporting);
        game->world.when(Trigger::once([&] { return log.count(CELL_LINE) >= 3; }), [&](GameWorld& w) {
            third = run_events(w);
            game->run.os.press_key("f12");
        });
        auto s = game->session();
        const auto end = testing::SessionWorld::play(*s);
        EXPECT_EQ(end.kind, "KillSwitchTriggered") << log.dump();
        EXPECT_GE(log.count(std::string(TELEPORTED_PREFIX)), 1u) << log.dump();
        EXPECT_TRUE(0 < ready && ready < sent && sent < teleporting && teleporting < third)
            << ready << " " << sent << " " << teleporting << " " << third << "\n"
            << log.dump();
        log.clear();
        // A stop can land just before an input, just after it, or in the wait
        // that follows it: its first grab, and its last one just before the
        // next input. The grabs between find the game as one of those two
        // does, and would only cost a replay each.
        const auto input_at = [&](int n) {
            return n >= 1 && n <= static_cast<int>(input_events.size()) && input_events[n - 1];
        };
        std::vector<int> points;
        const auto take = [&](int from, int to) {
            for (int n = from; n <= to; ++n)
                if (input_at(n - 1) || input_at(n) || input_at(n + 1)) points.push_back(n);
        };
        take(ready + 1, sent);
        take(teleporting - 1, third);
        EXPECT_GE(static_cast<int>(input_events.size()), third) << "an event was not seen";
        return points;
    }

    // Stops the run at event n, then starts again: the new run reaches the
    // reference view and scans a cell within the limit, with no Space against
    // an open dialog and no forbidden input.
    void stop_then_start(int n) {
        SCOPED_TRACE("stop at event " + std::to_string(n));
        auto game = world_with_gem();
        SpaceWatch space;
        space.attach(game->world);
        game->f12_once([&w = game->world, n] { return run_events(w) >= n; });
        {
            auto s = game->session();
            const auto end = testing::SessionWorld::play(*s);
            ASSERT_EQ(end.kind, "KillSwitchTriggered") << end.text << "\n" << log.dump();
        }
        const bool teleport_left = game->world.teleport_open();
        const std::string left = teleport_left ? "isinlanma kutusu" : game->world.screen();
        log.clear();
        game->next_switch();
        const double t0 = game->run.clock.now();
        game->f12_once([&] { return log.count(CELL_LINE) >= 1 || game->run.clock.now() > t0 + 4 * kStartLimitS; });
        auto s = game->session();
        const auto end = testing::SessionWorld::play(*s);
        const double took = game->run.clock.now() - t0;
        EXPECT_EQ(end.kind, "KillSwitchTriggered") << "left open: " << left << "\n" << end.text << "\n" << log.dump();
        EXPECT_TRUE(log.contains(VIEW_READY_LINE)) << "left open: " << left << "\n" << log.dump();
        EXPECT_GE(log.count(CELL_LINE), 1u) << "left open: " << left << "\n" << log.dump();
        EXPECT_LE(took, kStartLimitS) << "left open: " << left << "\n" << log.dump();
        if (teleport_left) {
            EXPECT_TRUE(log.contains("Acik kalan isinlanma kutusu kapatildi")) << log.dump();
        }
        EXPECT_FALSE(game->world.teleport_open());
        EXPECT_TRUE(space.against.empty())
            << "left open: " << left << "; Space against " << ::testing::PrintToString(space.against) << "\n"
            << log.dump();
        testing::expect_no_forbidden_input(game->world);
        log.clear();
    }
};

// The points are dealt round the shards, which run side by side.
constexpr int kShards = 16;

struct StopAnywhereThenStart : StopAnywhereRun, ::testing::WithParamInterface<int> {};

TEST_P(StopAnywhereThenStart, EveryPointOfATeleportAndACollection) {
    const std::vector<int> points = stop_points();
    ASSERT_FALSE(HasFailure());
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < points.size(); i += kShards) {
        stop_then_start(points[i]);
        if (HasFatalFailure()) return;
    }
}

// The first share is also the one the Windows build runs under Wine.
INSTANTIATE_TEST_SUITE_P(Sample, StopAnywhereThenStart, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Shards, StopAnywhereThenStart, ::testing::Range(1, kShards));

// A collection that stops with the bot's own troop panel or 'Yeni Kitalar'
// window still open: the bot leaves it by that screen's own exit and goes on.
struct LeftOpenAfterCollectError : StopAnywhereRun {};

TEST_F(LeftOpenAfterCollectError, TheBotLeavesItsOwnPanelAndGoesOn) {
    struct Case {
        const char* name;
        std::function<void(GameWorld&)> fault;
        std::string error;  // the collection's stop
        std::string left;   // the line of the close
        std::string exit;   // a line of the exit
    };
    const auto slow_from = [](std::string shown, std::string until) {
        return [shown, until](GameWorld& w) {
            w.when(Trigger::screen(shown), [](GameWorld& g) { g.times().box_open_s = 5.0; });
            w.when(Trigger::screen(until), [](GameWorld& g) { g.times().box_open_s = 0.15; });
        };
    };
    const std::vector<Case> cases = {
        // The click on 'Yeni Kitalar' reaches nothing: the mouse rests on the button.
        {"window click lost", [](GameWorld& w) { w.ignore_clicks("yeni_kitalar", 1); },
         "Toplama akisi durdu: 'Yeni Kitalar' penceresi acilmadi, ekran: kita_paneli",
         "Acik kalan kita paneli kapatiliyor (kita_paneli)",
         "Fare 'yeni_kitalar' butonunun ustunde; panelden cikmak icin tiklanmadi; panel Esc ile kapatiliyor"},
        // The panel comes after the wait: left by a click where TOPLA's click rests.
        {"panel late", slow_from("node_kutusu", "kita_paneli"),
         "Toplama akisi durdu: TOPLA sonrasi kita paneli gelmedi, ekran: harita",
         "Acik kalan kita paneli kapatiliyor (kita_paneli)", "panelden cik: fare oldugu yere"},
        // The window comes after the wait: closed by its X.
        {"window late", slow_from("kita_paneli", "yeni_kitalar"),
         "Toplama akisi durdu: 'Yeni Kitalar' penceresi acilmadi, ekran: harita",
         "Acik kalan 'Yeni Kitalar' penceresi kapatiliyor", "Yeni Kitalar penceresini kapat (X)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto game = world_with_gem();
        SpaceWatch space;
        space.attach(game->world);
        c.fault(game->world);
        const std::string error = c.error + " (bu nokta bir sure tekrar denenmez)";
        game->f12_once([&] {
            const auto at = log.find(error);
            return (at && log.count(CELL_LINE) >= 3) || game->run.clock.now() > 1000.0 + 300.0;
        });
        auto s = game->session();
        const auto end = testing::SessionWorld::play(*s);
        EXPECT_EQ(end.kind, "KillSwitchTriggered") << end.text << "\n" << log.dump();
        EXPECT_FALSE(log.contains("BOT DURDU")) << log.dump();
        EXPECT_FALSE(log.contains("Bot sehre ulasamiyor")) << log.dump();
        const auto all = log.messages();
        const auto at = [&](const std::string& text, std::size_t from) {
            for (std::size_t i = from; i < all.size(); ++i)
                if (all[i].find(text) != std::string::npos) return i;
            return all.size();
        };
        const std::size_t stopped = at(error, 0);
        const std::size_t closed = at(c.left, stopped);
        const std::size_t exited = at(c.exit, closed);
        ASSERT_LT(stopped, all.size()) << log.dump();
        EXPECT_LT(closed, all.size()) << log.dump();
        EXPECT_LT(exited, all.size()) << log.dump();
        // Scanning goes on after the close, without a reset through the city.
        EXPECT_LT(at(CELL_LINE, exited), all.size()) << log.dump();
        EXPECT_FALSE(log.contains("Haritada degilim, kurtarma")) << log.dump();
        EXPECT_TRUE(space.against.empty()) << ::testing::PrintToString(space.against) << "\n" << log.dump();
        EXPECT_NE(game->world.screen(), "kita_paneli");
        EXPECT_NE(game->world.screen(), "yeni_kitalar");
        testing::expect_no_forbidden_input(game->world);
    }
}

}  // namespace
}  // namespace zelto::bot
