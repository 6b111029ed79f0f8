/*
 * Drives a real Harvester through a simulated game and checks what it logs, counts and remembers.
 * The tests script node clicks and camera failures in HarvestGame, run a step such as collect,
 * visit_watched or next_cell, then compare log lines, stats and the sent, watch and bad lists.
 * OneNode covers a single gem node from click to outcome, SmallLayout covers finding the city by
 * box reading or cache, and the Lifecycle tests cover pause and resume. A script must be queued
 * before the step that uses it, because a click without one throws CollectError.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include <fmt/format.h>

#include "base/format.hpp"
#include "bot/harvest/city_cache.hpp"
#include "bot/harvest/harvest_fixture.hpp"
#include "bot/harvest/harvester.hpp"
#include "support/temp_dir.hpp"

namespace zelto::bot {
namespace {

using testing::GemDrawStatus;
using testing::HarvestGame;

// A spot where the drawn ground never passes for a pickaxe badge.
constexpr MapPos kNode{604, 597};

// The box position defaults to the node's own; nullopt gives an outcome that carries no position.
NodeOutcome result(std::string_view name, std::optional<MapPos> box = kNode) { return {std::string(name), box}; }

testing::FakeHands::Step sent_step() {
    return [](const vision::Blob&) { return result(outcome::sent); };
}

// A harvester in the reference view over the city, one free node beside it.
struct OneNode : ::testing::Test {
    // h is built from game's context, so game must be declared first; it then also outlives h on
    // teardown.
    HarvestGame game;
    std::unique_ptr<Harvester> h = game.harvester();
    cv::Mat frame;
    vision::GemNode node;

    // Takes the node from a real detection rather than by hand, so its blob matches the drawn
    // pixels. With the camera at (600, 600) the node (604, 597) is drawn at x = 800 + 4 * 103 =
    // 1212 and y = 450 + 3 * 49 = 597, and node_xy must turn that pixel back into (604, 597). The
    // log is cleared last so that the tests see only their own lines.
    void SetUp() override {
        h->ensure_map();
        game.nodes = {{kNode, GemDrawStatus::Free}};
        game.redraw();
        frame = game.ctx->grab();
        const auto found = game.ctx->gems->detect(frame);
        ASSERT_EQ(found.size(), 1u);
        node = found.front();
        ASSERT_EQ(node.status, vision::NodeStatus::BOS);
        ASSERT_EQ(h->node_xy({600, 600}, node.center(), frame), kNode);
        game.log.clear();
    }
    // Hands over the frame and camera position from SetUp, so the estimated position stays (604,
    // 597) even in tests that have moved the camera since.
    void collect() { h->collect(node, {600, 600}, frame); }
    // Builds the summary at the time of the call, so it has to be compared right after the send,
    // before the clock or the counters move on.
    std::string sent_line() { return "GONDERILDI -> node (604, 597) | " + h->stats.summary(h->now()); }
};

// troops_full is left unset here, and an unknown troop counter goes straight to collect_node
// without a probe.
TEST_F(OneNode, FreeTroopSendsWithTheSummary) {
    game.hands->collects = {sent_step()};
    collect();
    EXPECT_EQ(game.log.messages_of("harvest"),
              (std::vector<std::string>{"Node ~(604, 597) bulundu, ekranin ortasina aliniyor", sent_line()}));
    // A node met for the first time is centred without a teleport, hence the false.
    EXPECT_EQ(game.gos, (std::vector<std::tuple<int, int, bool>>{{604, 597, false}}));
    EXPECT_EQ(h->stats.sent, 1);
    EXPECT_TRUE(h->sent.has(kNode));
    EXPECT_EQ(h->view()->stats.sent, 1) << "the panel sees the send";
    ASSERT_EQ(h->view()->sent.size(), 1u);
    // Seen again: skipped before the camera moves.
    collect();
    EXPECT_EQ(h->stats.already_sent, 1);
    EXPECT_EQ(game.gos.size(), 1u);
    EXPECT_EQ(game.log.messages_of("harvest").back(), "Node ~(604, 597): yakin zamanda gonderilmisti, atlandi");
}

// With the troop counter full, the harvester clicks only to probe the node's box, then puts the
// position read from it on the watch list. Once a troop is free, visit_watched goes back, looks
// for the free node again and collects it.
TEST_F(OneNode, AllTroopsOutWatchesTheNodeThenVisitsAndSendsOnceFree) {
    game.troops_full = true;
    game.hands->probes = {[](const vision::Blob&) { return result(outcome::node_box); }};
    collect();
    EXPECT_EQ(game.log.messages_of("harvest").back(),
              "Kita sayaci 5/5: node (604, 597) izlemeye alindi (1 node, konum kutudan okundu)");
    EXPECT_TRUE(game.hands->collects.empty());
    EXPECT_EQ(h->stats.watched, 1);
    EXPECT_EQ(h->view()->watch_count, 1u);

    game.troops_full = false;
    game.hands->collects = {sent_step()};
    // The first collect left the camera centred on the node; moving it away makes the return a
    // real move.
    game.camera_at = {600, 600};
    game.redraw();
    game.log.clear();
    h->visit_watched();
    const auto lines = game.log.messages_of("harvest");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Izlenen node'a donuluyor: (604, 597) (1 node izleniyor)");
    EXPECT_EQ(lines.back(), sent_line());
    // Entry 0 is the centring done by collect; entry 1 is the return visit.
    EXPECT_EQ(std::get<2>(game.gos.at(1)), true) << "a watched node is reached by teleport";
    EXPECT_EQ(h->stats.sent, 1);
    EXPECT_EQ(h->watch.size(), 0u);
    EXPECT_EQ(game.hands->clicked.size(), 2u);  // the probe and the one send
}

// The scripted steps run in order: the first click throws ClickMissed, the look after the wait
// finds the node still free, and the second click sends. One wait followed by one success leaves
// miss_waits and miss_recovered both at 1.
TEST_F(OneNode, MissedClickWaitsAndClicksAgain) {
    game.hands->collects = {[](const vision::Blob&) -> NodeOutcome { throw ClickMissed("yanlis kutu acildi"); },
                            sent_step()};
    collect();
    const auto lines = game.log.messages_of("harvest");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Kristale tiklama yanlis pencere acti (yanlis kutu acildi); pencere kapatildi. 60 sn kamera "
                        "oynatilmadan beklenip ~(604, 597) yerinde kristal var mi bakilacak (deneme 2/3)"),
              lines.end())
        << game.log.dump();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Bekleme sonu: kristal ~(604, 597) yerinde ve bos, tekrar tiklaniyor"),
        lines.end());
    EXPECT_EQ(lines.back(), sent_line());
    EXPECT_EQ(h->stats.miss_waits, 1);
    EXPECT_EQ(h->stats.miss_recovered, 1);
    EXPECT_EQ(game.gos.size(), 1u) << "the camera stays put while it waits";
}

TEST_F(OneNode, NodeTakenDuringTheWaitIsSetAside) {
    // The node changes to taken in the middle of the click, so the look after the wait finds a
    // pickaxe on it. It goes on the bad list and is not clicked again, which leaves clicked at 1.
    game.hands->collects = {[&](const vision::Blob&) -> NodeOutcome {
        game.nodes[0].second = GemDrawStatus::Taken;
        game.redraw();
        throw ClickMissed("yanlis kutu acildi");
    }};
    collect();
    EXPECT_EQ(game.log.messages_of("harvest").back(),
              "Bekleme sonu: node ~(604, 597) birakildi (kazma var, kapilmis); taramaya devam");
    EXPECT_TRUE(h->bad.has(kNode));
    EXPECT_EQ(game.hands->clicked.size(), 1u);
    EXPECT_EQ(h->stats.miss_recovered, 0);
}

// Three clicks are allowed, with a wait before the second and the third only. The third miss ends
// the attempt at once, so miss_waits stops at 2 and the node goes on the bad list.
TEST_F(OneNode, ThirdMissGivesUpWithoutWaiting) {
    for (int i = 0; i < 3; ++i)
        game.hands->collects.push_back([](const vision::Blob&) -> NodeOutcome { throw ClickMissed("bos tik"); });
    collect();
    EXPECT_EQ(game.log.count("(deneme 2/3)"), 1u);
    EXPECT_EQ(game.log.count("(deneme 3/3)"), 1u);
    EXPECT_EQ(game.log.messages_of("harvest").back(),
              "Node ~(604, 597): 3 tiklamada da kutusu acilmadi (bos tik); bir sure kenara konuldu, taramaya devam")
        << game.log.dump();
    EXPECT_EQ(h->stats.miss_waits, 2);
    EXPECT_TRUE(h->bad.has(kNode));
}

// A failed move does not end the attempt; the node is looked for again from wherever the camera
// stopped. In the first half the hook shifts the camera to (606, 600), so the node is now drawn at
// x = 800 - 2 * 103 = 594 instead of 1212 and nothing may be clicked. In the second half the
// camera stays at (600, 600), so the node is still at its old pixel and is clicked there.
TEST_F(OneNode, FailedCentringLooksAgainBeforeClicking) {
    game.go_fails = [&](int, int, bool) {
        // The camera moved a little on the way and the node went with it.
        game.camera_at = {606, 600};
        game.redraw();
        throw NavigationError("Hedefe varilamadi");
    };
    collect();
    EXPECT_TRUE(game.log.contains("Node ~(604, 597) ortaya alinamadi (Hedefe varilamadi), oldugu yerden denenecek"));
    EXPECT_EQ(game.log.messages_of("harvest").back(),
              "Node ~(604, 597) ortaya alininca bos bulunamadi (kapilmis olabilir)");
    EXPECT_TRUE(game.hands->clicked.empty()) << "the old pixel now shows something else";

    game.go_fails = [](int, int, bool) { throw NavigationError("Hedefe varilamadi"); };
    game.camera_at = {600, 600};
    game.redraw();
    game.hands->collects = {sent_step()};
    collect();
    ASSERT_EQ(game.hands->clicked.size(), 1u) << game.log.dump();
    EXPECT_NEAR(game.hands->clicked[0].x, node.blob.x, 2);
    EXPECT_EQ(h->stats.sent, 1);
}

// Each row is one collect, judged by its last log line, one counter and the watch and bad lists. A
// busy node is skipped but not remembered, a spot whose click raises UnderUI goes on the bad list,
// and a panel that shows all troops out puts the node on the watch list even though the counter
// had said a troop was free.
TEST_F(OneNode, OutcomesOfTheBoxAndThePanel) {
    struct Case {
        std::optional<bool> troops_full;
        std::function<NodeOutcome(const vision::Blob&)> step;
        std::string line;
        // Points to the one Stats counter that must reach 1; nullptr where the row checks none.
        int Stats::*counter;
        bool watched;
        bool bad;
    };
    // The second row returns no box position, and the log still names (604, 597), the position
    // estimated from the frame.
    const std::vector<Case> cases = {
        {true, [](const vision::Blob&) { return result("node_kutusu_dolu"); },
         "Node (604, 597) dolu (node_kutusu_dolu), izlemeye alinmadi", &Stats::busy_after_click, false, false},
        {true, [](const vision::Blob&) { return result("node_kutusu_dolu", std::nullopt); },
         "Node (604, 597) dolu (node_kutusu_dolu), izlemeye alinmadi", &Stats::busy_after_click, false, false},
        {true, [](const vision::Blob&) -> NodeOutcome { throw UnderUI("panelin altinda"); },
         "Node ~(604, 597) kutusu acilamadi (panelin altinda); node degil sayildi, izlemeye alinmadi", nullptr, false,
         true},
        {false, [](const vision::Blob&) { return result(outcome::troops_out); },
         "Kitalar 5/5 (panelde gorundu): node (604, 597) izlemeye alindi (1 node)", &Stats::watched, true, false},
        {std::nullopt, [](const vision::Blob&) { return result("dolu"); },
         "Node (604, 597) tiklayinca dolu cikti (dolu), atlandi", &Stats::busy_after_click, false, false},
    };
    for (const auto& c : cases) {
        // Lists and counters carry over between rows, and a node left on the bad list would be
        // skipped before its click, so they are reset first. The sent list needs no reset, as no
        // row sends.
        h->watch.remove(kNode);
        h->bad.remove(kNode);
        h->stats = Stats(h->now());
        game.camera_at = {600, 600};
        game.redraw();
        // A full counter leads to probe_node and a free or unknown one to collect_node, so the
        // step is queued where this row's click will ask for it. Comparing the optional with true
        // makes nullopt count as not full.
        game.troops_full = c.troops_full;
        (c.troops_full == true ? game.hands->probes : game.hands->collects) = {c.step};
        collect();
        EXPECT_EQ(game.log.messages_of("harvest").back(), c.line);
        if (c.counter) {
            EXPECT_EQ(h->stats.*c.counter, 1) << c.line;
        }
        EXPECT_EQ(h->watch.has(kNode), c.watched) << c.line;
        EXPECT_EQ(h->bad.has(kNode), c.bad) << c.line;
    }
}

TEST_F(OneNode, AfterCentringOnlyAFreeNodeNearTheMiddleIsClicked) {
    // The hook returns without throwing, so the camera does reach (604, 597), but the node is now
    // at (601, 597) and is drawn 3 * 103 = 309 pixels left of the middle. A free node that far off
    // may be a different one, so it is not clicked.
    game.go_fails = [&](int, int, bool) { game.nodes = {{{601, 597}, GemDrawStatus::Free}}; };
    collect();
    const auto last = game.log.messages_of("harvest").back();
    EXPECT_EQ(last.rfind("Node ~(604, 597) ortaya alininca ortada bos node yok (en yakini (", 0), 0u)
        << game.log.dump();
    EXPECT_TRUE(last.ends_with(") ortadan uzak); tiklanmadi")) << last;
    EXPECT_TRUE(game.hands->clicked.empty());
}

TEST_F(OneNode, RememberedPlacesAreSkippedBeforeTheCameraMoves) {
    // (605, 599) is one off in x and two in y from the node, yet counts as the same place, since
    // the lists match by nearness.
    h->bad.add({605, 599});
    collect();
    EXPECT_EQ(game.log.messages_of("harvest"),
              (std::vector<std::string>{"Node ~(604, 597): daha once kutusu acilmamisti (yanlis alarm), atlandi"}));
    EXPECT_TRUE(game.gos.empty());
    EXPECT_EQ(h->stats.already_sent, 0);
}

// (605, 598) is near enough to the node to be treated as the same one, so the send clears it,
// while (620, 620) stays.
TEST_F(OneNode, SendingForgetsTheWatchedNodesAround) {
    h->watch.add({605, 598});
    h->watch.add({620, 620});
    game.hands->collects = {sent_step()};
    collect();
    EXPECT_FALSE(h->watch.has({605, 598})) << game.log.dump();
    EXPECT_TRUE(h->watch.has({620, 620}));
    EXPECT_EQ(std::get<2>(game.gos.at(0)), true) << "a node on the watch list is reached by teleport";
    EXPECT_TRUE(game.log.contains("Node ~(604, 597) izlenen node (605, 598); tam konumuna isinlaniliyor"));
}

// Each row puts one target on the watch list and makes one visit. The node stands at (604, 597)
// throughout: from a target four units away it is still found and sent, from five units away it is
// not. A failed move only drops the target, whereas a stopped collect also counts as an error and
// puts it on the bad list.
TEST_F(OneNode, WatchedVisits) {
    struct Case {
        MapPos target;
        std::function<void(int, int, bool)> go_fails;
        std::function<NodeOutcome(const vision::Blob&)> step;
        // Empty for the row that is checked by its send instead of by a log line.
        std::string line;
        bool bad;
        int errors;
    };
    const auto lost = [](int, int, bool) { throw NavigationError("Kamera hedefe varmadi"); };
    const std::vector<Case> cases = {
        {{608, 597}, nullptr, [](const vision::Blob&) { return result(outcome::sent); }, "", false, 0},
        {{609, 597}, nullptr, nullptr, "Izlenen node (609, 597) artik bos degil (yakinda bos node yok)", false, 0},
        {{604, 597}, lost, nullptr, "Izlenen node'a gidilemedi (Kamera hedefe varmadi); izlemeden cikarildi", false, 0},
        {{604, 597},
         nullptr,
         [](const vision::Blob&) -> NodeOutcome { throw CollectError("INTIKAL ET yok"); },
         "Izlenen node (604, 597): toplama akisi durdu (INTIKAL ET yok); bir sure tekrar denenmez",
         true,
         1},
    };
    for (const auto& c : cases) {
        h->bad.remove(c.target);
        // The scripted send reports kNode as the box position, not the watched target, so that is
        // the entry to forget between rows.
        h->sent.remove(kNode);
        h->stats = Stats(h->now());
        h->watch.add(c.target);
        game.go_fails = nullptr;
        game.camera_at = {600, 600};
        game.redraw();
        game.go_fails = c.go_fails;
        game.hands->collects.clear();
        // A row without a step must not click at all; a click would find the queue empty and
        // throw.
        if (c.step) game.hands->collects = {c.step};
        game.log.clear();
        h->visit_watched();
        const auto lines = game.log.messages_of("harvest");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(),
                  "Izlenen node'a donuluyor: " + format_point(c.target.x, c.target.y) + " (1 node izleniyor)");
        if (!c.line.empty()) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << game.log.dump();
        } else {
            EXPECT_EQ(h->stats.sent, 1) << game.log.dump();
        }
        EXPECT_EQ(h->watch.size(), 0u) << "the target leaves the list whatever happens";
        EXPECT_EQ(h->bad.has(c.target), c.bad);
        EXPECT_EQ(h->stats.errors, c.errors);
    }
    game.go_fails = nullptr;
    game.log.clear();
    h->visit_watched();
    EXPECT_TRUE(game.log.messages_of("harvest").empty()) << "nothing watched: nothing happens";
}

// A blocked teleport is counted in blocked_in_row, and the log gives that count as 1/2 along with
// the return to the city. The target still leaves the watch list.
TEST_F(OneNode, BlockedTeleportToAWatchedNode) {
    h->watch.add(kNode);
    h->blocked_in_row = 0;
    game.go_fails = [](int x, int y, bool) {
        throw TeleportBlocked(
            fmt::format("Isinlanma engellendi (hedef ({}, {})): buyutec ya da isinlanma kutusu acilmiyor", x, y));
    };
    h->visit_watched();
    EXPECT_TRUE(
        game.log.contains("Isinlanma engellendi (hedef (604, 597)): buyutec ya da isinlanma kutusu acilmiyor; "
                          "sehre donuluyor (1/2)"));
    EXPECT_EQ(h->blocked_in_row, 1);
    EXPECT_EQ(h->watch.size(), 0u);
}

// ---------------------------------------------------------------- the ring limit

TEST(RegionBand, AtRingFourLimitsTheSpiralToThree) {
    HarvestGame game;
    auto h = game.harvester();
    h->ensure_map();
    // Rings are counted from the city, so the centre has to be found before a sighting can be
    // placed in a ring.
    EXPECT_EQ(h->next_cell(), (MapPos{600, 600}));
    game.camera->seen = true;
    EXPECT_TRUE(h->region_changed({640, 600}));
    EXPECT_EQ(game.log.messages(core::Level::Warning).back(),
              "FARKLI BOLGE UYARISI: 4. halkada ((640, 600)) bolge seridi goruldu; burada cevherlere kita GONDERILMEZ. "
              "Sehre donulup spiral bastan baslar; bu oturumda en fazla 3. halka taranir");
    EXPECT_EQ(h->plan.region_limit, 3);
    EXPECT_FALSE(h->view_ready);
    EXPECT_FALSE(game.camera->seen);
    EXPECT_EQ(h->view()->region_limit, 3);
    EXPECT_FALSE(h->region_changed({640, 600})) << "a sighting is consumed once";
}

// ---------------------------------------------------------------- the city in the small layout

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The small window layout, in which the city's position comes from its box or from the cache file.
// Members are declared in order of need: cache uses dir, game's config uses both, and h uses
// game's context.
struct SmallLayout : ::testing::Test {
    testing::TempDir dir;
    std::filesystem::path cache = dir.path() / "logs" / "sehir_konumu.json";
    HarvestGame game{testing::game_config({{"harvest.small_city.cache", cache.string()},
                                           {"logging.error_dir", (dir.path() / "hatalar").string()}}),
                     true};
    std::unique_ptr<Harvester> h;

    void SetUp() override {
        game.city = game.camera_at = {512, 618};
        // A click at (800, 420) on the map opens the city's box. The same pixel is expected in
        // reclicks when the box is closed again.
        game.on_click = [this](cv::Point px) {
            if (game.screen == "harita" && px == cv::Point(800, 420)) game.show("sehir_kutusu");
        };
        h = game.harvester();
        h->ensure_map();
        ASSERT_TRUE(h->view_ready);
    }
};

// The reading alone is not enough: the harvester teleports to it and checks the picture there
// before it accepts the city and writes the cache.
TEST_F(SmallLayout, BoxReadVerifiedAndCached) {
    game.box_reading = [] { return std::optional<MapPos>(MapPos{512, 618}); };
    EXPECT_EQ(h->next_cell(), (MapPos{512, 618})) << game.log.dump();
    EXPECT_TRUE(game.log.contains("Sehir (kutu): (512, 618); dogrulama icin oraya isinlaniliyor"));
    const auto check = game.log.find("Sehir dogrulamasi (kutu): kayma ");
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->message.ends_with(" -> TAMAM")) << check->message;
    EXPECT_EQ(game.hands->reclicks, (std::vector<std::pair<int, int>>{{800, 420}}));
    EXPECT_TRUE(std::regex_match(read_all(cache),
                                 std::regex(R"(\{"x": 512, "y": 618, "time": "\d{4}-\d{2}-\d{2} \d{2}:\d{2}"\})")));
    EXPECT_FALSE(h->view_ready) << "the next step sets up the reference view again";
}

TEST_F(SmallLayout, CacheUsedAfterAnUnreadableBox) {
    // box_reading stays unset, so the reader gives nullopt for the box and the harvester falls
    // back to the file. The cached position goes through the same teleport check as a box reading.
    write_city_cache(cache, {512, 618});
    EXPECT_EQ(h->next_cell(), (MapPos{512, 618}));
    EXPECT_TRUE(game.log.contains("Kucuk ekran: sehir kutusundaki koordinat okunamadi"));
    EXPECT_FALSE(game.log.contains("Sehir (kutu)"));
    EXPECT_TRUE(game.log.contains("Sehir (hatirlanan): (512, 618); dogrulama icin oraya isinlaniliyor"));
    EXPECT_EQ(game.hands->reclicks.size(), 1u) << "the box is closed also when it could not be read";
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "hatalar"));
}

// Box and cache agree on (700, 300), so the failed check of the first also rules out the second
// and no anchor is set. In the second half the box still says (700, 300) but the file says (512,
// 618), and the cached position passes.
TEST_F(SmallLayout, EachCandidateIsTestedOnce) {
    // The box reads a place whose picture is not the city's.
    game.box_reading = [] { return std::optional<MapPos>(MapPos{700, 300}); };
    write_city_cache(cache, {700, 300});
    EXPECT_EQ(h->next_cell(), std::nullopt);
    // The check lines begin with "Sehir dogrulamasi", so this counts only the lines that announce
    // a candidate.
    EXPECT_EQ(game.log.count("Sehir ("), 1u) << "the same position is not tested twice";
    EXPECT_TRUE(game.log.find("Sehir dogrulamasi (kutu)")->message.ends_with(" -> TUTMADI"));
    EXPECT_FALSE(h->plan.anchor);

    write_city_cache(cache, {512, 618});
    // The failed check moved the camera away, so it is put back over the city and the view is set
    // up anew.
    game.camera_at = {512, 618};
    h->ensure_map();
    game.log.clear();
    EXPECT_EQ(h->next_cell(), (MapPos{512, 618}));
    EXPECT_TRUE(game.log.find("Sehir dogrulamasi (hatirlanan)")->message.ends_with(" -> TAMAM"));
    EXPECT_EQ(read_city_cache(cache), (MapPos{512, 618}));
}

// close_by_reclick throws here. The reading is still returned, and the failure shows only in the
// log and in the error folder.
TEST_F(SmallLayout, BoxThatWillNotCloseStillGivesItsReading) {
    game.box_reading = [] { return std::optional<MapPos>(MapPos{512, 618}); };
    game.hands->reclick_fails = true;
    EXPECT_EQ(h->read_city_box(), (MapPos{512, 618}));
    EXPECT_TRUE(game.log.contains("Sehir kutusu kapatilamadi (kutu kapanmadi)"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "hatalar"));
}

// With a timeout of 0 no reading is attempted, so there is no failed picture worth keeping and the
// error folder is not made. One closing click is still asked for.
TEST(SmallLayoutBox, NoTimeMeansNoLookAndNoScreenshot) {
    testing::TempDir dir;
    HarvestGame game(testing::game_config({{"harvest.small_city.box_timeout_s", 0},
                                           {"logging.error_dir", (dir.path() / "hatalar").string()}}),
                     true);
    auto h = game.harvester();
    EXPECT_EQ(h->read_city_box(), std::nullopt);
    EXPECT_TRUE(game.log.contains("Kucuk ekran: sehir kutusundaki koordinat okunamadi"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "hatalar"));
    EXPECT_EQ(game.hands->reclicks.size(), 1u);
}

TEST_F(SmallLayout, TypedCityIsTrustedAndWritten) {
    // A second harvester is built with a typed position. It takes (700, 300) without a click,
    // though the drawn city is at (512, 618), and writes it to the cache file.
    auto typed = game.harvester(MapPos{700, 300});
    EXPECT_EQ(typed->find_anchor(), (MapPos{700, 300}));
    EXPECT_TRUE(game.log.contains("Kucuk ekran: sehir konumu oyuncunun girdigi (700, 300) (sehir kutusu okunmuyor)"));
    EXPECT_EQ(read_city_cache(cache), (MapPos{700, 300}));
    EXPECT_TRUE(game.clicks.empty());
}

// ---------------------------------------------------------------- pause and resume

TEST(Lifecycle, PauseLetsGoOfTheRunAndResumeContinues) {
    HarvestGame game;
    auto h = game.harvester();
    game.camera->spd = 1.7;
    h->stats.cells = 4;
    const double started = h->stats.started;
    const double paused = game.run.clock.now();
    h->pause();
    h->pause();  // the first pause counts
    EXPECT_TRUE(h->paused());
    // A paused harvester refuses to work until resume gives it a new context.
    EXPECT_THROW(h->ensure_map(), RuntimeError);
    game.run.clock.advance(100);
    auto next = game.context();
    game.log.clear();
    h->resume(*next);
    EXPECT_DOUBLE_EQ(h->stats.started, started + (game.run.clock.now() - paused));
    EXPECT_GE(h->stats.started, started + 100);
    // A FakeCamera starts at 1.0, so a camera built for the next run shows 1.7 only if keep_speed
    // carried the value over.
    EXPECT_EQ(game.camera->spd, 1.7);
    EXPECT_TRUE(h->recheck_anchor);
    EXPECT_FALSE(h->view_ready);
    EXPECT_EQ(game.log.messages_of("harvest"),
              (std::vector<std::string>{
                  "Oturum devam ediyor: merkez None, halka 2/10, 4 hucre tarandi, 0 gonderildi, 0 izlemede"}));
    // Moving the unique_ptr keeps the new context at the same address, so the reference given to
    // resume stays valid. The old context is destroyed here, after the harvester has been handed
    // the new one.
    game.ctx = std::move(next);
    h->ensure_map();
    EXPECT_TRUE(h->view_ready);
}

TEST(Lifecycle, ResumeAfterTheCityMovedStartsAFreshSpiral) {
    HarvestGame game;
    auto h = game.harvester();
    h->ensure_map();
    EXPECT_EQ(h->next_cell(), (MapPos{600, 600}));
    h->pause();
    game.city = {604, 600};
    auto next = game.context();
    h->resume(*next);
    game.ctx = std::move(next);
    // From the city screen the next Space opens the map at the city's new place, (604, 600), which
    // the harvester compares with the old centre.
    game.show("sehir");
    h->ensure_map();
    EXPECT_TRUE(game.log.contains("Sehir yer degistirmis: (600, 600) -> (604, 600); spiral yeni merkezden basliyor"));
    EXPECT_EQ(h->next_cell(), (MapPos{604, 600}));
}

TEST(Lifecycle, ManualAreaLine) {
    // No ring limit applies to a polygon scan, so the region watch that FakeCamera starts with
    // must be off once the harvester is built.
    HarvestGame game(testing::game_config({{"bot.scan", "polygon"}}));
    auto h = game.harvester();
    EXPECT_EQ(game.log.messages_of("harvest"),
              (std::vector<std::string>{
                  "Tarama modu: MANUEL alan, 0 kose [] (bolge uyarisi ve halka siniri bu oturumda kapali)"}));
    EXPECT_FALSE(game.camera->watching);
}

}  // namespace
}  // namespace zelto::bot
