/*
 * Pins down when a wait accepts a screen, how long it pauses between looks and which look it
 * returns when time runs out. A sure screen must appear twice with the same layout, an unsure one
 * must last for a confirmation time and a number of sightings, and the map is taken at once. The
 * fixture derives the pauses from the recorded look times and identifies the returned look by the
 * mark in its frame. `same_layout`, which decides whether two sightings match, is tested directly
 * at the end.
 */
#include "bot/collect/screen_wait.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "bot/collect/collect_fixture.hpp"

using namespace zelto;
using namespace zelto::testing;
using bot::Names;

namespace {

vision::Screen box_at(int x, int y, std::string name = "node_kutusu") {
    return screen(std::move(name), {button("topla", x, y)});
}
vision::Screen other() { return screen("bilinmeyen"); }
vision::Screen panel_full() { return screen("kita_paneli_dolu", {button("intikal_et_kucuk", 900, 600)}); }

// The index of the returned look and the pauses together fix the whole course of a wait: n looks
// leave n - 1 pauses.
struct WaitCase {
    std::string label;
    Names names;
    std::vector<vision::Screen> looks;
    int given;                   // index of the look handed back
    std::vector<double> pauses;  // every pause made, in order
    bool seen_before_line = false;
};

class ScreenWait : public ::testing::Test {
protected:
    CollectRun run;

    // The look handed back and the pauses between looks.
    std::pair<int, std::vector<double>> wait(bot::Collector& c, const Names& names) {
        const bot::Look got = c.wait_for(names);
        std::vector<double> pauses;
        // Starts at 1 because a pause lies between two looks, so a wait that ends on its first
        // look has none.
        for (std::size_t i = 1; i < run.look_times.size(); ++i)
            pauses.push_back(run.look_times[i] - run.look_times[i - 1]);
        return {frame_mark(got.frame), pauses};
    }
};

void expect_pauses(const std::vector<double>& got, const std::vector<double>& want, const std::string& label) {
    // A fatal check, since the loop below indexes both lists.
    ASSERT_EQ(got.size(), want.size()) << label;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << label << " pause " << i;
}

}  // namespace

TEST_F(ScreenWait, AcceptsWhatTheRulesTrust) {
    const Names node = {"node_kutusu", "node_kutusu_dolu"};
    const Names panel = {"kita_paneli", "kita_paneli_dolu"};
    const vision::Screen two_buttons = screen("node_kutusu", {button("topla", 100, 200), button("evet", 10, 10)});
    // The pause is 0.12 after a sure awaited screen that still has to settle, and 0.3 otherwise. A
    // new sighting is compared with the latest earlier one, even across a different screen, and
    // replaces it on a mismatch. For the unsure panel three pauses make 0.9 s, short of a second,
    // and the fourth makes 1.2 s, so the fifth look, index 4, is returned.
    const std::vector<WaitCase> cases = {
        {"map at once", {"harita"}, {map_screen()}, 0, {}},
        {"moved by exactly settle_px", node, {box_at(100, 200), box_at(103, 197)}, 1, {0.12}},
        {"moved by one more", node, {box_at(100, 200), box_at(104, 200), box_at(104, 200)}, 2, {0.12, 0.12}},
        {"a button more", node, {box_at(100, 200), two_buttons, two_buttons}, 2, {0.12, 0.12}},
        {"a button less", node, {two_buttons, box_at(100, 200), box_at(100, 200)}, 2, {0.12, 0.12}},
        {"compared across another screen", node, {box_at(100, 200), other(), box_at(101, 201)}, 2, {0.12, 0.3}},
        {"names differ",
         {"node_kutusu", "kita_paneli"},
         {box_at(100, 200), box_at(100, 200, "kita_paneli"), box_at(100, 200, "kita_paneli")},
         2,
         {0.12, 0.12}},
        {"unsure after a second and two sightings", panel, {panel_full()}, 4, {0.3, 0.3, 0.3, 0.3}},
        {"unsure then the sure screen",
         panel,
         {panel_full(), box_at(5, 5, "kita_paneli"), box_at(5, 5, "kita_paneli")},
         2,
         {0.3, 0.12},
         true},
        {"sure screen without an unsure one",
         panel,
         {box_at(5, 5, "kita_paneli"), box_at(5, 5, "kita_paneli")},
         1,
         {0.12}},
    };
    for (const auto& c : cases) {
        run.script(c.looks);
        // The row's last check searches the whole log, so a line left by an earlier row would be
        // found again.
        run.log.clear();
        auto collector = run.collector();
        const auto [given, pauses] = wait(collector, c.names);
        EXPECT_EQ(given, c.given) << c.label;
        expect_pauses(pauses, c.pauses, c.label);
        EXPECT_EQ(run.log.contains("Ekran once '"), c.seen_before_line) << c.label;
    }
}

TEST_F(ScreenWait, SeenBeforeLineNamesBothScreens) {
    run.script({panel_full(), box_at(5, 5, "kita_paneli"), box_at(5, 5, "kita_paneli")});
    auto c = run.collector();
    c.wait_for({"kita_paneli", "kita_paneli_dolu"});
    EXPECT_EQ(run.lines(core::Level::Info),
              (std::vector<std::string>{
                  "Ekran once 'kita_paneli_dolu' gibi gorundu, bakmaya devam edilince 'kita_paneli' oldu"}));
}

TEST_F(ScreenWait, AtTheDeadline) {
    struct Case {
        std::string label;
        Names names;
        std::vector<vision::Screen> looks;  // the last one repeats
        std::optional<int> given;           // none: the last look
    };
    std::vector<vision::Screen> unsettled = {panel_full()};
    // Steps of 10 pixels exceed the tolerance of 3, so no two neighbouring sightings match. Forty
    // of them at 0.12 s cover 4.8 s, more than the 3 s of waiting, so the script cannot run into
    // its repeating last screen and settle there.
    for (int i = 0; i < 40; ++i) unsettled.push_back(box_at(100 + 10 * i, 200, "kita_paneli"));
    const std::vector<Case> cases = {
        {"nothing awaited", {"harita"}, {other()}, std::nullopt},
        {"one unsure sighting, then others", {"kita_paneli", "kita_paneli_dolu"}, {panel_full(), other()}, 0},
        {"an unsettled sure screen beats the unsure one", {"kita_paneli", "kita_paneli_dolu"}, unsettled, std::nullopt},
        {"unsure but not awaited", {"harita"}, {panel_full()}, std::nullopt},
    };
    for (const auto& c : cases) {
        run.script(c.looks);
        auto collector = run.collector();
        const double start = run.now();
        const bot::Look got = collector.wait_for(c.names);
        const auto& t = run.look_times;
        ASSERT_GE(t.size(), 2u) << c.label;
        // The deadline is tested after each look: the last look is the first at or after it.
        EXPECT_GE(t.back() - start, 3.0) << c.label;
        EXPECT_LT(t[t.size() - 2] - start, 3.0) << c.label;
        // Without a fixed index the last look is expected. A single unsure sighting is still
        // preferred to later screens that were not awaited, which is why that row returns look 0.
        EXPECT_EQ(frame_mark(got.frame), c.given.value_or(static_cast<int>(t.size()) - 1)) << c.label;
        // The index is capped because the wait makes more looks than the script has entries: look
        // 7 of a script of two shows entry 1.
        EXPECT_EQ(got.screen.name, c.looks.at(std::min<std::size_t>(frame_mark(got.frame), c.looks.size() - 1)).name)
            << c.label;
    }
}

TEST_F(ScreenWait, NoTimeMeansOneLook) {
    auto s = run.settings();
    // The deadline has already passed at the start, but it is tested after looking, so one look is
    // made and returned whatever it shows.
    s.ui_timeout_s = 0.0;
    const std::vector<std::pair<vision::Screen, Names>> cases = {
        {map_screen(), {"harita"}},
        {box_at(1, 1), {"node_kutusu"}},
        {panel_full(), {"kita_paneli_dolu"}},
        {other(), {"harita"}},
    };
    for (const auto& [shown, names] : cases) {
        run.script({shown});
        auto c = run.collector(s);
        const bot::Look got = c.wait_for(names);
        EXPECT_EQ(run.looks, 1) << shown.name;
        EXPECT_EQ(got.screen.name, shown.name);
    }
}

TEST_F(ScreenWait, UnsureAtFirstSightWithoutConfirmation) {
    auto s = run.settings();
    s.absence_confirm_s = 0.0;
    // Both conditions must be relaxed, as the time and the number of sightings are required
    // together.
    s.absence_confirm_frames = 1;
    run.script({panel_full()});
    auto c = run.collector(s);
    EXPECT_EQ(c.wait_for({"kita_paneli_dolu"}).screen.name, "kita_paneli_dolu");
    EXPECT_EQ(run.looks, 1);
}

TEST_F(ScreenWait, StopDuringAPause) {
    run.script({other()});
    run.before_look = [this](int i) {
        // The stop is requested just before look 2, and that look still completes. The pause after
        // it is what throws, so three looks are counted and there is no fourth.
        if (i == 2) run.game.kill_switch->request_stop("f12");
    };
    auto c = run.collector();
    EXPECT_THROW(c.wait_for({"harita"}), KillSwitchTriggered);
    EXPECT_EQ(run.looks, 3);
}

TEST_F(ScreenWait, NetworkLostPassesThrough) {
    run.script({other()});
    run.before_look = [](int i) {
        // Thrown from inside the second look. The wait must not take it for a screen that was not
        // recognised and carry on until the deadline.
        if (i == 1) throw NetworkLost(bot::NETWORK_LOST_TEXT);
    };
    auto c = run.collector();
    EXPECT_THROW(c.wait_for({"harita"}), NetworkLost);
}

TEST(SameLayout, Cases) {
    struct Case {
        vision::Screen a, b;
        bool same;
    };
    // The tolerance applies to x and y separately and includes its limit: a shift of (3, -3) is
    // the same layout, a shift of 4 in y is not. Screen name and button names must be equal.
    const std::vector<Case> cases = {
        {screen("x"), screen("x"), true},
        {screen("x"), screen("y"), false},
        {box_at(100, 200), box_at(103, 197), true},
        {box_at(100, 200), box_at(100, 204), false},
        {box_at(100, 200), box_at(97, 203), true},
        {box_at(100, 200), screen("node_kutusu", {button("evet", 100, 200)}), false},
        // Sizes, scores and anchors do not count.
        {box_at(100, 200), screen("node_kutusu", {button("topla", 100, 200, 99, 99, 0.1)}, {button("a", 1, 1)}), true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(bot::same_layout(cases[i].a, cases[i].b, 3), cases[i].same) << "case " << i;
}
