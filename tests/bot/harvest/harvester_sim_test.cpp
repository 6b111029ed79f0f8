/*
 * Drives the harvester through a scripted game whose screens the tests set and whose keys, clicks
 * and log lines they read back. ensure_map goes to the city and back to the map, zooms and sets
 * view_ready; after that next_cell centres the spiral on the city. A lost connection comes out of
 * a guarded grab as NetworkLost, and on_network_lost then presses the confirm button within a
 * budget and clears view_ready, so ensure_map has to follow before scanning goes on. The two
 * checks that decide on a button or a city position are tested directly at their limits.
 */
#include "bot/harvest/harvester.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "bot/harvest/city_cache.hpp"
#include "bot/harvest/harvest_fixture.hpp"
#include "support/temp_dir.hpp"

namespace zelto::bot {
namespace {

using testing::GemDrawStatus;
using testing::HarvestGame;
using testing::kVkPgUp;
using testing::kVkSpace;

// ---------------------------------------------------------------- the reference view

TEST(ReferenceView, FromEveryStartingScreen) {
    struct Case {
        const char* start;
        int spaces;
    };
    // Only the city start needs a single Space. From every other screen here one press leads to
    // the city and a second one back to the map, after whatever covers the screen has been closed.
    const Case cases[] = {{"sehir", 1},         {"harita", 2},       {"acik_kutu", 2},   {"sohbet_paneli", 2},
                          {"savas_uyarisi", 2}, {"eleme_sinavi", 2}, {"birlik_testi", 2}};
    for (const auto& c : cases) {
        // Keys, clicks and log lines add up within a game, so each start gets a new one.
        HarvestGame game;
        auto h = game.harvester();
        game.show(c.start);
        h->ensure_map();
        EXPECT_EQ(game.count_keys(kVkSpace), c.spaces) << c.start;
        EXPECT_EQ(game.count_keys(kVkPgUp), 1) << c.start;
        // Only the open box costs an Esc in the game's key list; the chat panel and the warnings
        // leave none there.
        EXPECT_EQ(game.count_keys(testing::kVkEsc), std::string(c.start) == "acik_kutu" ? 1 : 0) << c.start;
        EXPECT_TRUE(h->view_ready) << c.start;
        EXPECT_EQ(game.screen, "harita") << c.start;
        EXPECT_TRUE(game.clicks.empty()) << c.start;
        const auto info = game.log.messages_of("harvest");
        ASSERT_FALSE(info.empty());
        EXPECT_EQ(game.log.count("Referans gorunume donuluyor (bot basliyor, deneme 1/2): sehir -> harita -> pgup x1"),
                  1u)
            << c.start << "\n"
            << game.log.dump();
        EXPECT_EQ(info.back(), "Referans gorunum hazir (kamera sehirde, tarama zoomunda)") << c.start;
        // The arrival is logged only when the bot had to travel to the city, not when it began
        // there.
        EXPECT_EQ(game.log.count("Sehre varildi"), std::string(c.start) == "sehir" ? 0u : 1u) << c.start;
        EXPECT_TRUE(game.camera->watching) << "the band is watched again after the reset";
    }
}

TEST(ReferenceView, NoSpaceButtonMeansTheCityCannotBeReached) {
    HarvestGame game;
    auto h = game.harvester();
    game.show("bilinmeyen");
    try {
        h->ensure_map();
        FAIL() << "no stop";
    } catch (const CityUnreachable& e) {
        EXPECT_STREQ(e.what(),
                     "Bot sehre ulasamiyor: Space butonu gorunmuyor (ekran: bilinmeyen). Lutfen oyunu elle SEHIR "
                     "ekranina getir, sonra botu yeniden baslat.");
    }
    // Space is not pressed blindly: without its button in view the bot cannot tell where the key
    // would lead.
    EXPECT_EQ(game.count_keys(kVkSpace), 0);
    EXPECT_TRUE(game.camera->watching) << "the watch comes back on an exception too";
}

TEST(ReferenceView, CityThatNeverComesStopsAfterEveryAttempt) {
    HarvestGame game;
    auto h = game.harvester();
    // Space now leads from the map to the map, so the city is waited for in vain each time.
    game.city_after_space = "harita";
    EXPECT_THROW(h->ensure_map(), HarvestStopped);
    // Two resets with three presses each make the 6 timeouts; only then does the run stop.
    EXPECT_EQ(game.log.count("Space'ten sonra 20 sn icinde sehir gorulmedi ("), 6u);
    EXPECT_TRUE(game.log.contains("Space'ten sonra 20 sn icinde sehir gorulmedi (3/3)"));
    EXPECT_TRUE(game.log.contains("Referans gorunume donuluyor (bot basliyor, deneme 2/2)"));
    EXPECT_FALSE(h->view_ready);
}

TEST(ReferenceView, MapInViewCostsOneLook) {
    HarvestGame game;
    auto h = game.harvester();
    h->ensure_map();
    // Clears the traces of the first reset, so that the empty lists below speak for the second
    // call alone.
    game.keys.clear();
    game.log.clear();
    h->ensure_map();
    EXPECT_TRUE(game.keys.empty());
    EXPECT_TRUE(game.log.messages_of("harvest").empty());
    // view_ready is still true here, yet the screen is not the map. The look finds that out and
    // starts a reset whose logged reason is the recovery, not the start of the bot.
    game.show("sehir");
    h->ensure_map();
    EXPECT_TRUE(game.log.contains("Haritada degilim, kurtarma: referans gorunume donulecek"));
    EXPECT_TRUE(game.log.contains("Referans gorunume donuluyor (kurtarma, deneme 1/2)"));
}

TEST(ReferenceView, BlockedTeleportsResetTwiceThenStop) {
    HarvestGame game;
    auto h = game.harvester();
    const TeleportBlocked blocked("Isinlanma engellendi (hedef (610, 620)): buyutec ya da isinlanma kutusu acilmiyor");
    // Each of the first two blocks is answered with a reset, counted 1/2 and 2/2. The third in a
    // row stops the run, because going back to the city has evidently not helped.
    h->teleport_blocked(blocked);
    h->teleport_blocked(blocked);
    EXPECT_TRUE(
        game.log.contains("Isinlanma engellendi (hedef (610, 620)): buyutec ya da isinlanma kutusu acilmiyor; "
                          "sehre donuluyor (1/2)"));
    EXPECT_TRUE(game.log.contains("; sehre donuluyor (2/2)"));
    EXPECT_TRUE(game.log.contains("Referans gorunume donuluyor (isinlanma engeli, deneme 1/2)"));
    try {
        h->teleport_blocked(blocked);
        FAIL() << "no stop";
    } catch (const HarvestStopped& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Isinlanma kutusu 3 kez ust uste acilmadi (sehre donmek de cozmedi).", 0),
                  0u);
        // The stop carries the error that led to it, so the original reason is not lost.
        EXPECT_TRUE(e.cause());
    }
}

TEST(ReferenceView, WarningThatStaysStopsTheRun) {
    HarvestGame game;
    auto h = game.harvester();
    game.show("savas_uyarisi");
    // The collector's error must not escape as it is: ensure_map turns it into a stop and puts its
    // text into the message.
    game.hands->dismiss_fails = [] { throw CollectError("HAYIR bulunamadi"); };
    try {
        h->ensure_map();
        FAIL() << "no stop";
    } catch (const HarvestStopped& e) {
        EXPECT_STREQ(e.what(), "Uyari penceresi kapatilamadi: HAYIR bulunamadi. Oyunu kontrol et.");
    }
}

TEST(ReferenceView, CityThatComesByItselfIsNotLeftAgain) {
    HarvestGame game;
    auto h = game.harvester();
    const auto loading = game.frame_of("yukleniyor");
    // The game is already in the city while the frames still show it loading. A Space pressed on
    // the strength of those first frames would leave the city again, so the bot has to wait and
    // look once more.
    game.screen = "sehir";
    game.run.show({loading, loading, game.frame_of("sehir")});
    h->ensure_map();
    EXPECT_EQ(game.count_keys(kVkSpace), 1) << "only the press from the city to the map";
    EXPECT_FALSE(game.log.contains("referans gorunum: sehre don"));
    EXPECT_TRUE(game.log.contains("Sehre varildi"));
    EXPECT_TRUE(h->view_ready);
}

TEST(ReferenceView, NoZoomTapsStillChecksTheMap) {
    HarvestGame game(testing::game_config({{"view.zoom_taps", 0}}));
    auto h = game.harvester();
    // With no taps to send, the step that follows them must still confirm the map, or view_ready
    // would rest on nothing.
    h->ensure_map();
    EXPECT_EQ(game.count_keys(kVkPgUp), 0);
    EXPECT_TRUE(game.log.contains("sehir -> harita -> pgup x0"));
    EXPECT_TRUE(h->view_ready);
}

TEST(ReferenceView, ChatPanelThatStaysLeadsToARecovery) {
    HarvestGame game;
    auto h = game.harvester();
    h->ensure_map();
    // The panel stays open whatever is tried, so the map that was ready a moment ago cannot be
    // recognised and the call turns into a recovery.
    game.hands->chat_closes = false;
    game.show("sohbet_paneli");
    game.log.clear();
    // The open panel hides the Space button as well.
    EXPECT_THROW(h->ensure_map(), CityUnreachable);
    EXPECT_GE(game.log.count("Sohbet paneli acik: Esc ile kapatiliyor"), 2u);
    EXPECT_TRUE(game.log.contains("Haritada degilim, kurtarma: referans gorunume donulecek"));
    EXPECT_TRUE(game.log.contains("Referans gorunume donuluyor (kurtarma, deneme 1/2)"));
}

TEST(ReferenceView, CityCheckAfterAResume) {
    struct Case {
        MapPos city;
        bool readable;
        const char* line;
        MapPos next;
    };
    // The shift is judged by axis: (603, 597) is about 4.2 away in a straight line but only 3 on
    // either axis, and the centre stays. (600, 604) is 4 away on one axis, and the centre moves.
    const Case cases[] = {
        {{603, 597}, true, nullptr, {600, 600}},
        {{600, 604},
         true,
         "Sehir yer degistirmis: (600, 600) -> (600, 604); spiral yeni merkezden basliyor",
         {600, 604}},
        {{640, 640}, false, "Devam: sehrin yeri kontrol edilemedi; merkez (600, 600) ile devam", {600, 600}},
    };
    for (const auto& c : cases) {
        HarvestGame game;
        auto h = game.harvester();
        h->ensure_map();
        // This first call fixes the centre at (600, 600), the position the check after the resume
        // compares with.
        ASSERT_EQ(h->next_cell(), (MapPos{600, 600}));
        h->memory.mark(600, 600);
        h->pause();
        // The new context is built and handed to the harvester before the assignment below
        // destroys the old one, so the harvester is not left with a context that is gone.
        auto next = game.context();
        h->resume(*next);
        game.ctx = std::move(next);
        game.city = c.city;
        game.show("sehir");
        // Only the read made under this label fails. The city really is at (640, 640) in that
        // case, but a position that could not be read must not move the centre.
        if (!c.readable) game.unreadable_for = "sehir kontrolu (devam)";
        game.log.clear();
        h->ensure_map();
        if (c.line)
            EXPECT_TRUE(game.log.contains(c.line)) << game.log.dump();
        else
            EXPECT_FALSE(game.log.contains("Sehir yer degistirmis"));
        const auto cell = h->next_cell();
        ASSERT_TRUE(cell);
        // The centre is compared rather than the cell, since it alone tells whether the spiral was
        // moved.
        EXPECT_EQ(h->plan.anchor, c.next);
    }
}

// ---------------------------------------------------------------- the network

TEST(ConfirmTrusted, BelowTheTitleAndInLineWithIt) {
    struct Case {
        int title_w;
        int x, y;
        bool trusted;
        const char* what;
    };
    // The title spans x 600.. and y 280..320; the button is 200 wide (centre x + 100).
    const Case cases[] = {
        {200, 600, 321, true, "just below, centred"},
        {200, 600, 320, false, "top on the title's bottom"},
        {200, 600, 200, false, "above"},
        {200, 540, 400, true, "exactly 60 to the left"},
        {200, 539, 400, false, "61 to the left"},
        {200, 660, 400, true, "exactly 60 to the right"},
        {200, 661, 400, false, "61 to the right"},
        {201, 540, 400, false, "the title's half pixel counts: 60.5"},
    };
    for (const auto& c : cases) {
        vision::Screen s;
        s.name = "ag_kesildi";
        // The title's bottom is 280 + 40 = 320, and the button's top has to lie below it, not on
        // it. A title 200 wide has its centre at 700; a button at x 540 has its own at 640, which
        // is exactly the 60 allowed. One pixel more of title moves its centre to 700.5 and breaks
        // the limit.
        s.anchors["ag_kesildi"] = vision::Match{"ag_kesildi", 0.9, 600, 280, c.title_w, 40};
        s.buttons["onayla"] = vision::Match{"onayla", 0.9, c.x, c.y, 200, 46};
        EXPECT_EQ(confirm_trusted(s, 60), c.trusted) << c.what;
    }
    // Either part missing means no trust: a button without the title could belong to another
    // window, and a title alone gives nothing to press.
    vision::Screen only_button;
    only_button.buttons["onayla"] = vision::Match{"onayla", 0.9, 600, 400, 200, 46};
    EXPECT_FALSE(confirm_trusted(only_button, 60));
    vision::Screen only_title;
    only_title.anchors["ag_kesildi"] = vision::Match{"ag_kesildi", 0.9, 600, 280, 200, 40};
    EXPECT_FALSE(confirm_trusted(only_title, 60));
}

TEST(CityVerified, BothBoundsIncluded) {
    struct Case {
        cv::Point2d delta;
        double response;
        bool ok;
    };
    // The limits are 2.5 times the size: 103 gives 257.5 across and 49 gives 122.5 down, whatever
    // the sign. These values are exact in binary, so equality can be tested. A good response does
    // not excuse a shift beyond them, nor a zero shift a response under 0.3.
    for (const Case c : {Case{{257.5, 0}, 0.3, true}, Case{{257.6, 0}, 0.9, false}, Case{{0, -122.5}, 0.3, true},
                         Case{{-10, 122.6}, 0.9, false}, Case{{0, 0}, 0.2999, false}})
        EXPECT_EQ(city_verified({c.delta, c.response}, {103, 49}, 0.3, 2.5), c.ok) << c.delta << " " << c.response;
}

// Cuts the load wait to 8 s for the tests in which the game does not come back.
HarvestGame network_game() { return HarvestGame(testing::game_config({{"harvest.network.load_timeout_s", 8}})); }

TEST(Network, LostMidCollectionIsConfirmedOnceAndHandedBack) {
    HarvestGame game;
    auto h = game.harvester();
    h->ensure_map();
    game.nodes = {{{603, 602}, GemDrawStatus::Free}};
    // The node exists for the detector only once the frame has been drawn anew.
    game.redraw();
    const cv::Mat frame = game.ctx->grab();
    const auto nodes = game.ctx->gems->detect(frame);
    ASSERT_FALSE(nodes.empty());
    // The dialog appears when the collection moves the camera, so the loss falls in the middle of
    // it and not at the first grab.
    game.go_fails = [&](int, int, bool) { game.show("ag_kesildi"); };
    game.after_confirm = {"harita"};
    {
        auto guard = h->network_guard();
        EXPECT_THROW(h->collect(nodes.front(), {600, 600}, frame), NetworkLost);
    }
    // The exception has already run the guard's destructor, so the flag is down before the
    // recovery starts.
    EXPECT_FALSE(game.ctx->net_guard);
    game.log.clear();
    h->on_network_lost();
    // The full list is compared, so an extra line or a changed order fails as well.
    EXPECT_EQ(game.log.messages_of("harvest"),
              (std::vector<std::string>{
                  "Ag baglantisi bir islemin ortasinda koptu; islem birakildi, yeniden baglaniliyor",
                  "Ag baglantisi kesildi: ONAYLA'ya basiliyor (1. deneme); oyun yeniden baglanip yuklenecek",
                  "Ag geri geldi; son ekran: harita",
                  "Ag yeniden baglandi; sehre donulup referans gorunum kuruluyor, spiral kaldigi hucreden devam edecek",
              }));
    // One press and nothing else: the loss was confirmed once, at a single point.
    EXPECT_EQ(game.clicks, (std::vector<cv::Point>{{800, 473}}));
    EXPECT_EQ(h->stats.reconnects, 1);
    // After a reload the old camera position means nothing, so the view counts as lost and the
    // camera forgets what it knew.
    EXPECT_FALSE(h->view_ready);
    EXPECT_TRUE(game.camera->forgot);
    EXPECT_TRUE(game.log.contains("TIK (800,473)"));
}

TEST(Network, ConfirmThatCannotBeTrustedIsNeverPressed) {
    HarvestGame game = network_game();
    auto h = game.harvester();
    game.show("ag_kesildi_onaylasiz");
    testing::TempDir dir;
    try {
        h->on_network_lost();
        FAIL() << "no stop";
    } catch (const HarvestStopped& e) {
        EXPECT_STREQ(e.what(), "Ag baglantisi kesildi penceresinde ONAYLA guvenle bulunamadi. Oyunu kontrol et.");
    }
    EXPECT_TRUE(game.clicks.empty());
    // An untrusted button is not given up at once; the bot looks again throughout the shortened 8
    // s wait, warning each time, and only then stops.
    EXPECT_GE(game.log.count("Ag baglantisi kesildi ama ONAYLA guvenle bulunamadi; bekleniyor"), 8u);
    // A loss is counted when the recovery begins, so one that ends in a stop is included.
    EXPECT_EQ(h->stats.reconnects, 1);
}

TEST(Network, FlappingLinkIsStoppedByTheBudget) {
    HarvestGame game(testing::game_config({{"harvest.network.max_confirms", 3}}));
    auto h = game.harvester();
    game.show("ag_kesildi");
    // Each press: the game loads for a moment, then the dialog is back.
    game.on_click = [&](cv::Point px) {
        // Only a press on the confirm button restarts the loading; other clicks leave the scene as
        // it is.
        if (!testing::kOnayla.contains(px)) return;
        const auto loading = game.frame_of("yukleniyor");
        game.run.show({loading, loading, game.frame_of("ag_kesildi")});
    };
    try {
        h->on_network_lost();
        FAIL() << "no stop";
    } catch (const HarvestStopped& e) {
        EXPECT_STREQ(e.what(), "Ag baglantisi 3 denemede geri gelmedi. Internet baglantini kontrol et.");
    }
    // The budget runs across the cycles. The press number in the log starts again at 1 each time,
    // so a limit on that number alone would not end a link that keeps dropping.
    EXPECT_EQ(game.confirms, 3);
    EXPECT_EQ(game.log.count("ONAYLA'ya basiliyor (1. deneme)"), 3u) << "each cycle counts its own presses";
    EXPECT_FALSE(game.log.contains("Ag yeniden baglandi"));
}

TEST(Network, NoSpaceAfterTheLoadWaitHandsBackWithTheWarningOnly) {
    HarvestGame game = network_game();
    auto h = game.harvester();
    game.show("ag_kesildi");
    // The game stays on the loading screen after the press. That is not a stop: the recovery
    // returns with a warning, and as view_ready is false the next ensure_map has to try the view.
    game.after_confirm = {"yukleniyor"};
    h->on_network_lost();
    EXPECT_TRUE(game.log.contains("Oyun yeniden yuklenirken Space gorunmedi; referans gorunum denenecek"));
    EXPECT_FALSE(game.log.contains("Ag geri geldi"));
    EXPECT_FALSE(game.log.contains("Ag yeniden baglandi"));
    EXPECT_FALSE(h->view_ready);
    EXPECT_TRUE(game.camera->forgot);
}

TEST(Network, DialogGoneAtTheFirstLookStillCountsAndHandsBack) {
    HarvestGame game;
    auto h = game.harvester();
    // A teleport box left open by the interrupted move would stand in the way afterwards, so the
    // recovery closes it once the network is back.
    game.camera->dialog_open = true;
    h->on_network_lost();
    EXPECT_TRUE(game.clicks.empty());
    // Counted although nothing had to be pressed, as the operation was broken off all the same.
    EXPECT_EQ(h->stats.reconnects, 1);
    EXPECT_EQ(game.log.messages_of("harvest"),
              (std::vector<std::string>{
                  "Ag baglantisi bir islemin ortasinda koptu; islem birakildi, yeniden baglaniliyor",
                  "Ag geri geldi; son ekran: harita",
                  "Acik kalan isinlanma kutusu kapatildi",
                  "Ag yeniden baglandi; sehre donulup referans gorunum kuruluyor, spiral kaldigi hucreden devam edecek",
              }));
}

TEST(Network, NoPressesAllowedStopsAtOnceAndRestoresTheFlag) {
    HarvestGame game(testing::game_config({{"harvest.network.max_confirms", 0}}));
    auto h = game.harvester();
    game.show("ag_kesildi");
    // Set by hand in place of network_guard(), so that the flag is still up when the recovery is
    // called.
    game.ctx->net_guard = true;
    try {
        h->ensure_map();  // the guarded grab finds the dialog first
        FAIL() << "no NetworkLost";
    } catch (const NetworkLost&) {
    }
    EXPECT_TRUE(game.ctx->net_guard);
    try {
        // The recovery has to look at the very dialog on which a guarded grab throws, so it works
        // with the flag down and must restore it even when it leaves by an exception.
        h->on_network_lost();
        FAIL() << "no stop";
    } catch (const HarvestStopped& e) {
        EXPECT_STREQ(e.what(), "Ag baglantisi 0 denemede geri gelmedi. Internet baglantini kontrol et.");
    }
    EXPECT_TRUE(game.ctx->net_guard) << "the recovery puts back the flag it found";
    EXPECT_EQ(h->stats.reconnects, 1);
    EXPECT_TRUE(game.clicks.empty());
}

TEST(Network, GuardClearsTheFlagOnEveryPath) {
    HarvestGame game;
    auto h = game.harvester();
    // The flag is already up before the guard is made. The guard does not restore that value but
    // clears it, unlike the recovery, and an exception that has nothing to do with the network
    // makes no difference.
    game.ctx->net_guard = true;
    try {
        auto guard = h->network_guard();
        throw RuntimeError("x");
    } catch (const RuntimeError&) {
    }
    EXPECT_FALSE(game.ctx->net_guard);
}

}  // namespace
}  // namespace zelto::bot
