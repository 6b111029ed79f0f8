// The teleport dialog, the region band and the scripted faults, seen through the
// program's recogniser, readers and input.
#include <gtest/gtest.h>

#include <cmath>

#include "core/resources.hpp"
#include "vision/field_digits.hpp"
#include "vision/region_band.hpp"
#include "vision/template.hpp"
#include "support/game_world.hpp"
#include "support/world_checks.hpp"
#include "support/world_run.hpp"

using namespace zelto;
using namespace zelto::testing;

namespace {

// Each test gets its own world, built for the layout that GetParam() hands over. The member order
// matters: world refers into run and ctx is made from it, so run must be declared first, and ctx
// is destroyed before the run it came from. screen_now() grabs a new frame on each call, so its
// answer reflects the clock and the input up to that moment.
class Faults : public ::testing::TestWithParam<SceneLayout> {
protected:
    WorldRun run{GetParam()};
    GameWorld& world = run.world;
    std::unique_ptr<bot::BotContext> ctx = run.context();

    vision::Screen screen_now() { return ctx->screens->recognize(ctx->grab()); }
    std::string seen() { return screen_now().name; }
    // The half second added to the run's clock lets the next grab show what the click led to. A
    // test that needs the very first frames after a click must call ctx->input->click itself.
    void click(cv::Point p) {
        ctx->input->click(p.x, p.y, "test", false);
        run.clock.advance(0.5);
    }
    void esc() {
        ctx->input->press_guarded("esc", "test", [] { return true; });
        run.clock.advance(0.5);
    }
};

std::string layout_name(const ::testing::TestParamInfo<SceneLayout>& p) {
    return p.param == SceneLayout::small ? "small" : "normal";
}

INSTANTIATE_TEST_SUITE_P(Layouts, Faults, ::testing::Values(SceneLayout::normal, SceneLayout::small), layout_name);

// Reads the image from disk on each call, so callers that match it repeatedly keep the returned
// template.
vision::Template templ(const std::string& file) {
    return vision::load_template(core::project_root() / "templates" / file);
}

// The region is clipped first because cv::Mat throws on a rectangle that leaves the frame. The
// match comes back relative to the crop, so the clipped origin is added: a hit at (12, 5) in a
// region starting at (300, 0) becomes (312, 5). The score is not judged here; callers set their
// own limit.
std::optional<vision::Match> find(const cv::Mat& frame, const vision::Template& t, cv::Rect roi) {
    roi &= cv::Rect(0, 0, frame.cols, frame.rows);
    auto m = vision::best_match(frame(roi), std::span(&t, 1));
    if (m) {
        m->x += roi.x;
        m->y += roi.y;
    }
    return m;
}

// The dialog as the teleporter judges it: the Git button's centre when found,
// with both labels where they must lie.
struct Dialog {
    // Empty means that no dialog was recognised, and labels is then false as well.
    std::optional<cv::Point> go;
    bool labels = false;
};

Dialog look_for_dialog(const cv::Mat& frame, const core::Config& cfg) {
    Dialog d;
    const auto& roi = cfg.get("teleport.dialog_roi");
    const auto g = find(frame, templ("teleport/git.png"),
                        {roi[0].get<int>(), roi[1].get<int>(), roi[2].get<int>(), roi[3].get<int>()});
    // A weak match counts as no dialog. Returning here also matters because the label regions
    // below are measured from the button's centre.
    if (!g || g->score < cfg.get("teleport.go_min_score").get<double>()) return d;
    d.go = g->center();
    // Starts true and can only fall in the loop, so one missing label is enough to make it false.
    d.labels = true;
    for (const char* name : {"x", "y"}) {
        const auto& off = cfg.get("teleport.field_offsets").at(name);
        const cv::Point f = *d.go + cv::Point(off[0].get<int>(), off[1].get<int>());
        const vision::Template t = templ(std::string("teleport/") + name + ".png");
        const int hw = cfg.get("teleport.field_half")[0].get<int>();
        // The strip ends at the field's left edge, three label widths wide and four label heights
        // tall around the field's middle. With a field centre of (800, 450), a half width of 40
        // and a 20x15 label, it runs from x 700 to 760 and from y 420 to 480. Near the frame's
        // edge the start is held at 0 while the size stays.
        const cv::Rect region(std::max(0, f.x - hw - 3 * t.size().width), std::max(0, f.y - 2 * t.size().height),
                              3 * t.size().width, 4 * t.size().height);
        const auto m = find(frame, t, region);
        d.labels = d.labels && m && m->score >= cfg.get("teleport.label_min_score").get<double>();
    }
    return d;
}

// Fields are placed relative to the found button, not the frame, so a dialog drawn elsewhere needs
// no other numbers.
cv::Point field_centre(const core::Config& cfg, cv::Point go, const char* name) {
    const auto& off = cfg.get("teleport.field_offsets").at(name);
    return go + cv::Point(off[0].get<int>(), off[1].get<int>());
}

}  // namespace

// ---------------------------------------------------------------- teleport

TEST_P(Faults, MagnifierDigitsAndGitLandTheCamera) {
    const auto fields = vision::FieldReader::from_config(run.cfg);
    ASSERT_TRUE(fields);
    const vision::Template mag = templ("screens/buyutec.png");
    const auto m = find(ctx->grab(), mag, {300, 0, 130, 36});
    ASSERT_TRUE(m);
    EXPECT_GE(m->score, 0.8);
    click(m->center());
    Dialog d = look_for_dialog(ctx->grab(), run.cfg);
    ASSERT_TRUE(d.go) << "the dialog shows a set time after the click";
    EXPECT_TRUE(d.labels);
    const cv::Point click_off(run.cfg.get("teleport.field_click_dx").get<int>(),
                              run.cfg.get("teleport.field_click_dy").get<int>());
    // Returns what the field shows on a new frame, not what was sent. d is captured by reference,
    // so after the dialog is reopened the same lambda works from the newly found button.
    auto type = [&](const char* name, const std::string& digits) {
        click(field_centre(run.cfg, *d.go, name) + click_off);
        ctx->input->type_digits(digits, "test", {0.04, 0.1}, std::nullopt, 5);
        run.clock.advance(0.1);
        return fields->read(ctx->grab(), field_centre(run.cfg, *d.go, name));
    };
    EXPECT_EQ(type("x", "7"), "7");
    EXPECT_EQ(type("x", "123"), "123") << "Delete and Backspace cleared it first";
    EXPECT_EQ(type("y", "98765"), "9876") << "four digits at most";
    // Esc closes it; the text stays for the next opening.
    esc();
    EXPECT_FALSE(look_for_dialog(ctx->grab(), run.cfg).go);
    click(m->center());
    d = look_for_dialog(ctx->grab(), run.cfg);
    ASSERT_TRUE(d.go);
    EXPECT_EQ(fields->read(ctx->grab(), field_centre(run.cfg, *d.go, "y")), "9876");
    // Only y is typed again. The x field still holds "123" from before, which makes the target
    // (123, 987) and puts the three nodes added next close around it.
    EXPECT_EQ(type("y", "987"), "987");
    // Git: moving frames, then the camera stands on the target and the nodes come in.
    world.add_gem({124, 986});
    world.add_gem({121, 988});
    world.add_gem({126, 989});
    // Clicked without the fixture's half second, so that the first frame of the loop still catches
    // the camera on its way.
    ctx->input->click(d.go->x, d.go->y, "test", false);
    EXPECT_FALSE(world.teleport_open());
    std::vector<std::optional<MapPos>> reads;
    std::vector<std::size_t> nodes;
    for (int k = 0; k < 12; ++k) {
        const cv::Mat f = ctx->grab();
        reads.push_back(ctx->reader->read_map_coords(f));
        nodes.push_back(ctx->gems->detect(f).size());
        run.clock.advance(0.1);
    }
    EXPECT_NE(reads.front(), reads.back()) << "the camera flies first";
    EXPECT_EQ(reads.back(), (MapPos{123, 987}));
    // Only the last six frames count: earlier ones could show few nodes merely because the camera
    // was still elsewhere.
    EXPECT_LT(*std::min_element(nodes.begin() + 6, nodes.end()), 3u) << "nodes come in over a few frames";
    EXPECT_EQ(nodes.back(), 3u);
    // Off target once.
    world.off_target_once({4, -3});
    click(m->center());
    d = look_for_dialog(ctx->grab(), run.cfg);
    ASSERT_TRUE(d.go);
    click(*d.go);
    run.clock.advance(2);
    EXPECT_EQ(ctx->reader->read_map_coords(ctx->grab()), (MapPos{127, 984}));
    expect_no_forbidden_input(world);
}

TEST_P(Faults, ANotificationHidesTheLabelsAndAFaintMagnifierStaysFindable) {
    world.set_magnifier(1.0, true);
    const vision::Template mag = templ("screens/buyutec.png");
    const auto hidden = find(ctx->grab(), mag, {300, 0, 130, 36});
    // The matcher may still return its best poor candidate, so both no match and a low score count
    // as hidden.
    EXPECT_TRUE(!hidden || hidden->score < 0.6) << "hidden until the camera moves";
    ctx->input->hold("up", 0.1, "test");
    const auto back = find(ctx->grab(), mag, {300, 0, 130, 36});
    ASSERT_TRUE(back);
    EXPECT_GE(back->score, 0.8);
    world.set_magnifier(0.5);
    const auto faint = find(ctx->grab(), mag, {300, 0, 130, 36});
    ASSERT_TRUE(faint);
    // The faint icon has to score from 0.6 up to just under 0.8: weaker than the full one, yet
    // above the limit used for hidden.
    EXPECT_LT(faint->score, 0.8);
    EXPECT_GE(faint->score, 0.6);
    click(faint->center());
    world.notify({600, 230, 300, 100}, 5.0);
    const Dialog d = look_for_dialog(ctx->grab(), run.cfg);
    EXPECT_TRUE(d.go);
    EXPECT_FALSE(d.labels) << "open, but its labels are covered";
    // The notification's five seconds run out while the dialog stays open, so the labels can be
    // found again without another click.
    run.clock.advance(5);
    EXPECT_TRUE(look_for_dialog(ctx->grab(), run.cfg).labels);
}

// ---------------------------------------------------------------- regions

TEST_P(Faults, TheBandShowsAfterACrossingEitherWay) {
    const auto band = vision::RegionBand::from_config(run.cfg);
    world.add_region_border('x', 604.5);
    EXPECT_FALSE(band.visible(ctx->grab()));
    ctx->input->hold("right", 0.3, "test");
    // The band comes up only some time after the crossing, so the clock must pass the delay before
    // it is looked for.
    run.clock.advance(world.times().band_delay_s);
    EXPECT_TRUE(band.visible(ctx->grab()));
    EXPECT_EQ(seen(), "harita");
    run.clock.advance(world.times().band_show_s);
    EXPECT_FALSE(band.visible(ctx->grab()));
    // The way back crosses the same border, this time with the pass shown, and the recogniser must
    // then name another screen than the plain map.
    world.band_with_pass(true);
    ctx->input->hold("left", 0.3, "test");
    run.clock.advance(world.times().band_delay_s);
    EXPECT_TRUE(band.visible(ctx->grab()));
    EXPECT_EQ(seen(), "gecit_uyarisi");
    expect_no_forbidden_input(world);
}

// ---------------------------------------------------------------- faults

TEST_P(Faults, ClicksThatOpenTheWrongThingOrNothing) {
    world.next_click_opens(ObjectKind::barbarian);
    click({900, 600});
    EXPECT_EQ(seen(), "barbar_kutusu");
    // A second click on the same point closes the box, which leaves the map ready for the next
    // fault.
    click({900, 600});
    EXPECT_EQ(seen(), "harita");
    world.next_click_opens(ObjectKind::city, true);
    click({900, 600});
    const vision::Screen s = screen_now();
    EXPECT_EQ(s.name, "saldiri_kutusu");
    const auto box = world.where("sehir_etiket");
    ASSERT_TRUE(box);
    EXPECT_LT(std::abs(box->y - 600), 200) << "the box lies over the clicked point";
    click({900, 600});  // on the box, off its buttons
    EXPECT_EQ(seen(), "harita");

    world.drop_network();
    // The first two clicks on the button are swallowed and leave the screen as it was; the third
    // gets through.
    world.ignore_clicks("onayla", 2);
    const cv::Point ok = (world.where("onayla")->tl() + world.where("onayla")->br()) / 2;
    click(ok);
    click(ok);
    EXPECT_EQ(seen(), "ag_kesildi");
    click(ok);
    EXPECT_EQ(seen(), "bilinmeyen");
    expect_no_forbidden_input(world);
}

TEST_P(Faults, AMovedOrMissingButtonIsSeenWhereItIs) {
    world.show(Overlay::war_warning);
    const auto before = screen_now().buttons;
    ASSERT_EQ(before.count("hayir"), 1u);
    world.move_button("hayir", {-120, 40});
    const vision::Screen moved = screen_now();
    ASSERT_EQ(moved.buttons.count("hayir"), 1u);
    // Compared as a shift from the earlier position, with two pixels of slack for the matching, so
    // the check holds in both layouts.
    EXPECT_NEAR(moved.buttons.at("hayir").x - before.at("hayir").x, -120, 2);
    EXPECT_NEAR(moved.buttons.at("hayir").y - before.at("hayir").y, 40, 2);
    click(before.at("hayir").center());
    EXPECT_EQ(seen(), "savas_uyarisi") << "nothing is left at the old place";
    click(moved.buttons.at("hayir").center());
    EXPECT_EQ(seen(), "harita");
    // A zero offset takes the button away instead of leaving it in place: the screen is still
    // recognised, but without this button.
    world.move_button("onayla", {0, 0});
    world.drop_network();
    const vision::Screen lost = screen_now();
    EXPECT_EQ(lost.name, "ag_kesildi");
    EXPECT_EQ(lost.buttons.count("onayla"), 0u);
    expect_no_forbidden_input(world);
}

// The triggers form a chain: the first click brings up the war warning, and that screen in turn
// drops the network. The recogniser sees "ag_kesildi" only if both have fired.
TEST(WorldFaults, TriggersOnScreensElementsAndADriftingCamera) {
    WorldRun run;
    GameWorld& w = run.world;
    const auto ctx = run.context();
    w.when(Trigger::screen("savas_uyarisi"), [](GameWorld& g) { g.drop_network(); });
    w.when(Trigger::element("hayir"), [](GameWorld& g) { g.set_troops(5); });
    w.when(Trigger::click(1), [](GameWorld& g) { g.show(Overlay::war_warning); });
    ctx->input->click(900, 600, "test", false);
    EXPECT_EQ(ctx->screens->recognize(ctx->grab()).name, "ag_kesildi");
    // Two units a second for three seconds: from 600 the camera is at 602 after one second and
    // stops at 606, although six seconds pass in all.
    w.drift({2, 0}, 3);
    run.clock.advance(1);
    EXPECT_NEAR(w.camera().x, 602, 1e-9);
    run.clock.advance(5);
    EXPECT_NEAR(w.camera().x, 606, 1e-9);
}

// Equal seeds must give equal schedules in separate worlds, and another seed a different one. Only
// the first world is then played through, one second and one frame at a time.
TEST(WorldFaults, TheRandomScheduleIsSeededAndFires) {
    WorldRun a, b, c;
    const auto first = a.world.random_faults(42, 1010, 1100, 6);
    EXPECT_EQ(first, b.world.random_faults(42, 1010, 1100, 6));
    EXPECT_NE(first, c.world.random_faults(43, 1010, 1100, 6));
    ASSERT_EQ(first.size(), 6u);
    std::set<std::string> screens;
    for (int k = 0; k < 120; ++k) {
        a.clock.advance(1);
        a.world.frame();
        screens.insert(a.world.screen());
    }
    // The set holds distinct screen names, so a second entry means that the screen changed at
    // least once.
    EXPECT_GT(screens.size(), 1u) << "some fault showed";
}
