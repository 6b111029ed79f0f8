// The harvest engine with the program's own navigator and collector, against
// the game world: every scenario ends with no forbidden input.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/format.hpp"
#include "bot/harvest/city_cache.hpp"
#include "bot/harvest/harvest_standard_tools.hpp"
#include "bot/harvest/harvester.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/world_checks.hpp"
#include "support/world_run.hpp"

namespace zelto::bot {
namespace {

using testing::GemDrawStatus;
using testing::Overlay;
using testing::View;

// Members are built in this order and destroyed in reverse, so the harvester goes before the
// context it was built on, the context before the run that made it, and the capture hears
// everything in between.
struct WorldHarvest : ::testing::Test {
    testing::LogCapture log;
    testing::WorldRun run;
    std::unique_ptr<BotContext> ctx = run.context();
    std::unique_ptr<Harvester> h = std::make_unique<Harvester>(*ctx, standard_tools());

    // gtest runs this even after an ASSERT has cut a test short, so each scenario built on this
    // fixture is checked for forbidden input without asking for it. A test that makes a run of its
    // own has to check that one itself.
    void TearDown() override { testing::expect_no_forbidden_input(run.world); }
    std::vector<std::string> lines() const { return log.messages_of("harvest"); }
};

TEST_F(WorldHarvest, ReferenceViewFromTheCity) {
    run.world.set_view(View::city);
    h->ensure_map();
    // From the city one Space is enough, since it leads straight to the map. Started on the map,
    // the same call needs two: one to the city and one back, which leaves the camera over the
    // city.
    EXPECT_EQ(run.world.space_presses(), 1);
    EXPECT_EQ(run.world.pgup_taps(), 1);
    EXPECT_EQ(lines().back(), "Referans gorunum hazir (kamera sehirde, tarama zoomunda)");
}

TEST_F(WorldHarvest, ReferenceViewFromTheMapAndUnderEveryOverlay) {
    h->ensure_map();
    EXPECT_EQ(run.world.space_presses(), 2);
    for (const auto overlay :
         {Overlay::war_warning, Overlay::exam, Overlay::alliance_test, Overlay::chat, Overlay::popup_card}) {
        // With view_ready still set, ensure_map would be content with a look at the map; clearing
        // it forces the whole reset under the overlay.
        h->view_ready = false;
        // The world counts over its whole life, so each round compares with the counts taken just
        // before its overlay was shown.
        const int spaces = run.world.space_presses();
        const int taps = run.world.pgup_taps();
        run.world.show(overlay);
        h->ensure_map();
        EXPECT_EQ(run.world.space_presses() - spaces, 2) << static_cast<int>(overlay);
        EXPECT_EQ(run.world.pgup_taps() - taps, 1) << static_cast<int>(overlay);
        EXPECT_EQ(run.world.screen(), "harita");
    }
}

TEST_F(WorldHarvest, NoSpaceButtonStopsNamingTheScreen) {
    run.world.show(Overlay::unknown);
    try {
        h->ensure_map();
        FAIL() << "no stop";
    } catch (const CityUnreachable& e) {
        // Only this part of the text is checked: the stop has to name the screen the bot was stuck
        // on.
        EXPECT_NE(std::string(e.what()).find("(ekran: bilinmeyen)"), std::string::npos) << e.what();
    }
}

// A harvester in the reference view over the city, one free gem beside it.
struct WorldNode : WorldHarvest {
    MapPos city;
    MapPos gem;
    int gem_id = 0;

    // The order matters: the position is readable once the reference view stands, and the gem is
    // placed from that reading. A city at (600, 600) gives a gem at (603, 598), near enough to be
    // in the same frame.
    void SetUp() override {
        h->ensure_map();
        city = *h->camera().read_or_nudge("test");
        gem = {city.x + 3, city.y - 2};
        gem_id = run.world.add_gem({static_cast<double>(gem.x), static_cast<double>(gem.y)});
        // Drops the lines of the reset, so that lines() and has() see only what the test itself
        // causes.
        log.clear();
    }
    // Collects the free node of a fresh scan, as the step hands it over.
    void collect() {
        // One frame serves both the detection and the collection, so the node's pixels belong to
        // the picture handed on with it.
        const cv::Mat frame = ctx->grab();
        const auto nodes = ctx->gems->detect(frame);
        // Points into nodes, which therefore has to outlive the collect call below. If several
        // nodes were free, the last one would be taken.
        const vision::GemNode* free = nullptr;
        for (const auto& n : nodes)
            if (n.status == vision::NodeStatus::BOS) free = &n;
        // A fatal check in a helper leaves only the helper; the calling test runs on and fails at
        // its own expectations too.
        ASSERT_TRUE(free) << "no free node seen";
        h->collect(*free, city, frame);
    }
    std::string at(MapPos p) const { return format_point(p.x, p.y); }
    bool has(const std::string& line) const {
        const auto l = lines();
        // Compares whole lines, so a message with anything added before or after it does not
        // count.
        return std::find(l.begin(), l.end(), line) != l.end();
    }
};

TEST_F(WorldNode, SendsWithTheSummary) {
    collect();
    const auto last = lines().back();
    EXPECT_EQ(last.rfind("GONDERILDI -> node " + at(gem) + " | ", 0), 0u) << log.dump();
    // The summary is computed afresh here and matches only if neither the counts nor the clock
    // have moved since the line was logged.
    EXPECT_EQ(last, "GONDERILDI -> node " + at(gem) + " | " + h->stats.summary(h->now()));
    EXPECT_EQ(run.world.troops_out(), 1);
}

TEST_F(WorldNode, AllTroopsOutWatchesThenVisitsOnceOneIsFree) {
    // With 5 of 5 troops out nothing can be sent, so the node goes on the watch list. Once the
    // counter says 4 of 5, the visit sends the free one, which makes the 5 out expected at the
    // end.
    run.world.set_troops(5, 5);
    collect();
    EXPECT_TRUE(has("Kita sayaci 5/5: node " + at(gem) + " izlemeye alindi (1 node, konum kutudan okundu)"))
        << log.dump();
    run.world.set_troops(4, 5);
    h->ensure_map();
    h->visit_watched();
    EXPECT_TRUE(has("Izlenen node'a donuluyor: " + at(gem) + " (1 node izleniyor)")) << log.dump();
    EXPECT_EQ(lines().back().rfind("GONDERILDI -> node " + at(gem) + " | ", 0), 0u) << log.dump();
    EXPECT_EQ(run.world.troops_out(), 5);
}

TEST_F(WorldNode, MissedClickIsClosedWaitedOutAndClickedAgain) {
    // The first click gets the city's box although it was aimed at the gem, which is how a miss
    // looks to the collector.
    run.world.next_click_opens(testing::ObjectKind::city);
    collect();
    const auto l = lines();
    // Searched as a part of the line, because the message begins with a waiting time that the test
    // does not fix.
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const std::string& line) {
        return line.find("sn kamera oynatilmadan beklenip ~" + at(gem) +
                         " yerinde kristal var mi bakilacak (deneme 2/3)") != std::string::npos;
    })) << log.dump();
    EXPECT_TRUE(has("Bekleme sonu: kristal ~" + at(gem) + " yerinde ve bos, tekrar tiklaniyor")) << log.dump();
    // The attack box went by a second click on the very pixel of the first.
    const auto inputs = run.world.inputs();
    ASSERT_GE(inputs.size(), 2u);
    std::vector<cv::Point> clicks;
    for (const auto& in : inputs)
        if (in.click) clicks.push_back(in.at);
    ASSERT_GE(clicks.size(), 2u);
    // Equal pixels also show that the camera was not moved and the target not worked out again
    // between the two clicks.
    EXPECT_EQ(clicks[0], clicks[1]);
    EXPECT_EQ(lines().back().rfind("GONDERILDI -> node " + at(gem) + " | ", 0), 0u) << log.dump();
}

TEST_F(WorldNode, NodeTakenWhileWaitingIsLeft) {
    // Click 1 opens the wrong box and click 2 closes it, so the look changes after the node was
    // chosen as free and before the wait ends. The new look at the end of the wait has to catch
    // it.
    run.world.next_click_opens(testing::ObjectKind::city);
    run.world.when(testing::Trigger::click(2),
                   [this](testing::GameWorld& w) { w.set_look(gem_id, GemDrawStatus::Taken); });
    collect();
    EXPECT_TRUE(has("Bekleme sonu: node ~" + at(gem) + " birakildi (kazma var, kapilmis); taramaya devam"))
        << log.dump();
    EXPECT_EQ(run.world.troops_out(), 0);
    // The position is kept in bad as well, besides no troop having gone out.
    EXPECT_TRUE(h->bad.has(gem));
}

TEST_F(WorldNode, NetworkLostMidCollection) {
    run.world.when(testing::Trigger::click(1), [](testing::GameWorld& w) { w.drop_network(); });
    {
        // While the guard lives, a grab that meets the dialog throws NetworkLost out of the
        // collection. The inner block ends it before the recovery begins.
        auto guard = h->network_guard();
        EXPECT_THROW(collect(), NetworkLost);
    }
    log.clear();
    h->on_network_lost();
    const auto l = lines();
    // The first three lines have fixed places, but others may come before the closing one, so that
    // is read from the back.
    ASSERT_GE(l.size(), 4u) << log.dump();
    EXPECT_EQ(l[0], "Ag baglantisi bir islemin ortasinda koptu; islem birakildi, yeniden baglaniliyor");
    EXPECT_EQ(l[1], "Ag baglantisi kesildi: ONAYLA'ya basiliyor (1. deneme); oyun yeniden baglanip yuklenecek");
    EXPECT_EQ(l[2].rfind("Ag geri geldi; son ekran: ", 0), 0u);
    EXPECT_EQ(l.back(),
              "Ag yeniden baglandi; sehre donulup referans gorunum kuruluyor, spiral kaldigi hucreden devam edecek");
    // The recovery itself does not rebuild the view; this call does, and only then is view_ready
    // true again.
    h->ensure_map();
    EXPECT_TRUE(h->view_ready);
}

TEST_F(WorldHarvest, MisplacedConfirmIsNeverPressed) {
    run.world.drop_network();
    // Moved 200 px sideways, the button is out of line with the dialog's title, so the recovery
    // has to give up rather than press it.
    run.world.move_button("onayla", {200, 0});
    EXPECT_THROW(h->on_network_lost(), HarvestStopped);
    // No click of any kind is allowed, not just none on the button; a failure names the element
    // that was hit.
    for (const auto& in : run.world.inputs()) EXPECT_FALSE(in.click) << in.element;
}

TEST_F(WorldHarvest, FlappingLinkIsStoppedByTheBudget) {
    // The budget of 3 needs its own configuration and so its own world, which TearDown does not
    // see; hence the explicit check at the end.
    testing::WorldRun flappy(testing::SceneLayout::normal, testing::game_config({{"harvest.network.max_confirms", 3}}));
    auto c = flappy.context();
    Harvester f(*c, standard_tools());
    flappy.world.drop_network(1000);
    try {
        f.on_network_lost();
        FAIL() << "no stop";
    } catch (const HarvestStopped& e) {
        EXPECT_STREQ(e.what(), "Ag baglantisi 3 denemede geri gelmedi. Internet baglantini kontrol et.");
    }
    testing::expect_no_forbidden_input(flappy.world);
}

TEST(WorldBand, AtRingFourLimitsTheRings) {
    testing::LogCapture log;
    testing::WorldRun run(testing::SceneLayout::normal, testing::game_config({{"teleport.enabled", false}}));
    auto ctx = run.context();
    Harvester harvester(*ctx, standard_tools());
    auto* h = &harvester;
    h->ensure_map();
    // The first cell is the city itself, and asking for it fixes the centre from which the rings
    // are counted.
    const auto city = *h->next_cell();
    // With the city at x 600 the border lies at 635 and the camera goes to 640, just past it. That
    // distance of 40 counts as ring 4, so rings up to 3 stay allowed.
    run.world.add_region_border('x', city.x + 35);
    h->camera().go(city.x + 40, city.y, false);
    ASSERT_TRUE(h->region_changed({city.x + 40, city.y})) << log.dump();
    testing::expect_no_forbidden_input(run.world);
    EXPECT_EQ(log.messages(core::Level::Warning).back(),
              "FARKLI BOLGE UYARISI: 4. halkada (" + format_point(city.x + 40, city.y) +
                  ") bolge seridi goruldu; burada cevherlere kita GONDERILMEZ. Sehre donulup spiral bastan baslar; bu "
                  "oturumda en fazla 3. halka taranir");
}

// The small layout: the city's position comes from its own box, tested by a
// teleport there, and is kept in the cache file.
struct WorldSmall : ::testing::Test {
    // The directory comes before the run because the configuration is built from its paths, and it
    // is removed only after the harvester and the context are gone.
    testing::LogCapture log;
    testing::TempDir dir;
    std::filesystem::path cache = dir.path() / "logs" / "sehir_konumu.json";
    testing::WorldRun run{testing::SceneLayout::small,
                          testing::game_config({{"harvest.small_city.cache", cache.string()},
                                                {"logging.error_dir", (dir.path() / "hatalar").string()}})};
    std::unique_ptr<BotContext> ctx = run.context();
    std::unique_ptr<Harvester> h = std::make_unique<Harvester>(*ctx, standard_tools());
    int city_id = 0;

    void SetUp() override {
        h->ensure_map();
        city_id = run.world.own_city();
    }
    void TearDown() override { testing::expect_no_forbidden_input(run.world); }
    std::string cache_bytes() const {
        // Binary mode keeps line ends as they are, so the test compares the very bytes of the
        // file.
        std::ifstream in(cache, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(WorldSmall, BoxReadVerifiedAndCached) {
    const auto at = run.world.node(city_id).at;
    // The world may hold fractions while the box and the cache hold whole numbers, so the expected
    // city is rounded to the nearest one.
    const MapPos city{static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))};
    EXPECT_EQ(h->next_cell(), city) << log.dump();
    EXPECT_TRUE(log.contains("Sehir (kutu): " + format_point(city.x, city.y) + "; dogrulama icin oraya isinlaniliyor"));
    const auto check = log.find("Sehir dogrulamasi (kutu): ");
    ASSERT_TRUE(check);
    // The measured values in the middle of the line are left open; only the verdict at its end
    // counts.
    EXPECT_TRUE(check->message.ends_with(" -> TAMAM")) << check->message;
    // regex_match has to cover the whole file, so even a trailing newline would fail. The
    // coordinates are exact, the time is checked only for its form.
    EXPECT_TRUE(std::regex_match(
        cache_bytes(), std::regex("\\{\"x\": " + std::to_string(city.x) + ", \"y\": " + std::to_string(city.y) +
                                  ", \"time\": \"\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}\"\\}")))
        << cache_bytes();
}

TEST_F(WorldSmall, CacheUsedAfterAnUnreadableBox) {
    const auto at = run.world.node(city_id).at;
    const MapPos city{static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))};
    // Written before next_cell is asked, since the remembered position is what it falls back on
    // when the box gives none.
    write_city_cache(cache, city);
    // Clicks on the city are swallowed, so its box does not open and no coordinate can be read
    // from it.
    run.world.ignore_clicks("obj:" + std::to_string(city_id), 1000);
    EXPECT_EQ(h->next_cell(), city) << log.dump();
    EXPECT_TRUE(log.contains("Kucuk ekran: sehir kutusundaki koordinat okunamadi"));
    EXPECT_TRUE(log.contains("Sehir (hatirlanan): " + format_point(city.x, city.y)));
}

}  // namespace
}  // namespace zelto::bot
