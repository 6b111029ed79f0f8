// The minimap on screen: redraws only on a changed payload, and its three
// pictures, written under the build tree and checked by probe pixels.
#include "ui/area/minimap.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "support/log_capture.hpp"
#include "ui/panel/panel_fixture.hpp"
#include "ui/screenshots.hpp"

namespace {

// While set, C++ allocations of at least this many bytes fail as they do when
// memory runs out (0: none fail). Qt allocates through malloc and is not affected.
std::atomic<std::size_t> fail_from{0};

}  // namespace

void* operator new(std::size_t n) {
    const std::size_t limit = fail_from.load(std::memory_order_relaxed);
    if (limit != 0 && n >= limit) throw std::bad_alloc();
    if (void* p = std::malloc(n != 0 ? n : 1)) return p;
    throw std::bad_alloc();
}

namespace zelto::ui {
namespace {

// Runs f with the allocations of `bytes` or more failing; whether it threw std::bad_alloc.
template <typename F>
bool out_of_memory(std::size_t bytes, F f) {
    bool threw = false;
    fail_from = bytes;
    try {
        f();
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    fail_from = 0;
    return threw;
}

MapData spiral_payload() {
    MapData m({600, 600}, {10, 9}, 2, 6, 1800.0);
    m.scanned = {{600, 600, 0}, {610, 600, 600}, {610, 609, 1200}, {600, 609, 1800}, {590, 609, 5}};
    m.sent = {{612, 598}};
    m.watch = {{588, 611}};
    m.camera = MapPos{610, 600};
    return m;
}

MapData route_payload() {
    MapData m({600, 600}, {10, 9}, 0, 6, 1800.0);
    m.route = std::vector<MapPos>{};
    for (int i = -3; i <= 3; ++i)
        for (int j = -2; j <= 2; ++j) m.route->push_back({i, j});
    m.upcoming = {{1, 0}, {2, 0}, {3, 0}, {3, 1}};
    m.scanned = {{600, 600, 10}, {590, 600, 900}};
    m.area = {{565, 580}, {635, 580}, {635, 620}, {565, 620}};
    m.camera = MapPos{600, 600};
    return m;
}

QColor probe(const MiniMap& map, double x, double y) {
    return map.image().pixelColor(static_cast<int>(x), static_cast<int>(y));
}

// An idle panel asks for the empty state on every refresh: it is drawn again
// only when its text changed, as a payload only when its key did.
TEST(MiniMapView, TheEmptyStateAndEqualKeysDrawOnce) {
    MiniMap map(nullptr, 190);
    EXPECT_EQ(map.px(), canvas_side(190, map.scale()));
    EXPECT_EQ(map.draws(), 1);
    map.draw(std::nullopt);
    EXPECT_EQ(map.draws(), 1);
    MapData first = spiral_payload();
    map.draw(first);
    EXPECT_EQ(map.draws(), 2);
    MapData second = first;
    second.scanned[0].age = 14.0;  // same 15-second step
    second.ttl_s = 10;             // not in the key
    map.draw(second);
    EXPECT_EQ(map.draws(), 2);
    EXPECT_EQ(map.last()->ttl_s, 1800.0);
    second.scanned[0].age = 15.0;
    map.draw(second);
    EXPECT_EQ(map.draws(), 3);
    EXPECT_EQ(map.last()->ttl_s, 10.0);
    EXPECT_EQ(map.follow(), (std::pair{4, 12}));
    map.draw(std::nullopt);
    map.draw(std::nullopt);
    EXPECT_EQ(map.draws(), 4);
    EXPECT_FALSE(map.last());
    const std::string before = core::i18n::current();
    core::i18n::set_language(before == "en" ? "tr" : "en");
    map.draw(std::nullopt);
    EXPECT_EQ(map.draws(), 5);  // the empty state's text in the new language
    core::i18n::set_language(before);
}

TEST(MiniMapView, RescaleRedrawsOnlyOnARealChange) {
    MiniMap map(nullptr, 190);
    map.draw(spiral_payload());
    const int draws = map.draws();
    map.rescale(map.scale() + 0.005);
    EXPECT_EQ(map.draws(), draws);
    map.rescale(1.25);
    EXPECT_EQ(map.px(), 238);
    EXPECT_EQ(map.draws(), draws + 1);  // the same payload, drawn anew
    EXPECT_EQ(map.image().width(), 238);
    map.draw(spiral_payload());
    EXPECT_EQ(map.draws(), draws + 1);
}

// A draw that runs out of memory leaves nothing recorded: the same payload is
// drawn once memory is back, at the scale in force, instead of the minimap
// staying as it was until the payload changes.
TEST(MiniMapView, ADrawThatFailsIsNotRecordedAsDrawn) {
    struct Case {
        const char* name;
        bool rescale;  // the failing draw is a rescale's
    };
    for (const Case c : {Case{"draw", false}, Case{"rescale", true}}) {
        SCOPED_TRACE(c.name);
        MiniMap map(nullptr, 190);
        if (c.rescale) map.draw(spiral_payload());
        const int draws = map.draws();
        const DrawList before = map.items();
        // The picture's list of squares is the draw's one large allocation.
        const bool threw = out_of_memory(4096, [&] {
            if (c.rescale)
                map.rescale(1.25);
            else
                map.draw(spiral_payload());
        });
        ASSERT_TRUE(threw);
        EXPECT_EQ(map.draws(), draws);
        EXPECT_EQ(map.items().size(), before.size());

        map.draw(spiral_payload());
        EXPECT_EQ(map.draws(), draws + 1);
        EXPECT_EQ(map.px(), c.rescale ? 238 : 190);
        const double step = map.px() / 7.0;
        EXPECT_EQ(probe(map, 3.2 * step, 3.2 * step), qcolor(RUBY));
        EXPECT_EQ(map.last()->rings, 2);
    }
}

// In the panel's refresh a minimap that cannot be drawn holds nothing else
// back: the counters and the feed go on, the failure is logged once, and the
// map shows once memory is back.
TEST(MiniMapInPanel, ARefreshGoesOnPastAFailingDrawAndTheMapShowsOnceItCan) {
    testing::PanelWorld world;
    Snapshot snap;
    snap.running = true;
    snap.stats["cells"] = 7;
    world.source.snapshots.push_back(snap);
    snap.stats["cells"] = 8;
    snap.map = spiral_payload();
    world.source.snapshots.push_back(snap);
    testing::LogCapture log;
    auto panel = world.panel();
    panel->tick();  // the run's state and its styles, before the map comes
    const MiniMap& map = *panel->widgets().minimap;
    const int draws = map.draws();

    for (int tick = 0; tick < 2; ++tick) {
        world.source.events = {{"10:00:0" + std::to_string(tick), "info", "line " + std::to_string(tick)}};
        ASSERT_FALSE(out_of_memory(4096, [&] { panel->tick(); }));
    }
    EXPECT_EQ(map.draws(), draws);
    EXPECT_EQ(panel->feed_log().size(), 2u);
    EXPECT_EQ(panel->widgets().c_cells->value->text().toStdString(), "8");
    EXPECT_EQ(log.count("Arayuz hatasi (tick): MemoryError: std::bad_alloc"), 1u) << log.dump();

    panel->tick();
    EXPECT_EQ(map.draws(), draws + 1);
    ASSERT_TRUE(map.last().has_value());
    EXPECT_EQ(map.last()->camera, spiral_payload().camera);
    EXPECT_EQ(log.count("Arayuz hatasi (tick): MemoryError: std::bad_alloc"), 1u);
}

TEST(MiniMapView, PicturesInEveryLanguage) {
    for (const char* code : {"tr", "en", "vi", "zh"}) {
        core::i18n::set_language(code);
        MiniMap map(nullptr, 190);
        map.resize(190, 190);
        testing::save_screenshot(map, std::string("minimap_empty_") + code);
        EXPECT_EQ(map.image().pixelColor(2, 2), qcolor(SURFACE));
    }
    core::i18n::set_language("tr");
}

TEST(MiniMapView, SpiralAndRoutePictures) {
    MiniMap map(nullptr, 190);
    map.draw(spiral_payload());
    testing::save_screenshot(map, "minimap_spiral");
    ASSERT_EQ(map.px(), 190);
    // r = 3: 7 squares of 190/7; the anchor's square is the middle one.
    const double step = 190.0 / 7;
    EXPECT_EQ(probe(map, 3.2 * step, 3.2 * step), qcolor(RUBY));  // scanned now (off the diamond)
    EXPECT_EQ(probe(map, 0.5 * step, 0.5 * step), qcolor(FUTURE));
    EXPECT_EQ(probe(map, 2.5 * step, 3.5 * step), qcolor(EMPTY));
    EXPECT_EQ(probe(map, 2.85 * step, 2.85 * step), qcolor(mix(RUBY, OLD, 5 / 1800.0)));  // (-1, 1)

    map.draw(route_payload());
    testing::save_screenshot(map, "minimap_route");
    const double rstep = 190.0 / 9;  // r = lo = 4 round the camera's cell
    EXPECT_EQ(probe(map, 5.5 * rstep, 4.8 * rstep), qcolor(NEXT));
    EXPECT_EQ(probe(map, 7.5 * rstep, 4.8 * rstep), qcolor(mix(NEXT, NEXT_FAR, 2 / 3.0)));
    EXPECT_EQ(probe(map, 0.5 * rstep, 0.5 * rstep), qcolor(FUTURE));
    EXPECT_EQ(probe(map, 4.5 * rstep, 6.5 * rstep), qcolor(EMPTY));
}

}  // namespace
}  // namespace zelto::ui
