/*
 * Checks how a scan plan picks the next map cell, either on a spiral round the city or on a route
 * inside a hand-drawn area. A call first settles the anchor, from a moved city or a city search,
 * then offers an unscanned cell, and once everything is scanned returns to the oldest one. The
 * plan does not mark cells itself: the tests mark them in the shared scan memory, and that decides
 * what comes next. A region sighting lowers the ring limit and restarts the spiral.
 */
#include "bot/harvest/scan_plan.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/test_config.hpp"

namespace zelto::bot {
namespace {

using testing::FakeClock;
using testing::LogCapture;

HarvestSettings settings(std::initializer_list<std::pair<std::string, core::Json>> overrides = {}) {
    return HarvestSettings::from_config(testing::test_config(overrides));
}

// A plan with its scan memory on a fake clock and a scripted city search.
struct PlanFixture : ::testing::Test {
    FakeClock clock{0.0};
    // Cells are 10 wide and 9 high and a mark lives 1800 s, far longer than the tests advance the
    // clock, so marks expire only where a test shortens the lifetime.
    ScanMemory memory{CellSize{10, 9}, 1800, clock};
    std::vector<std::optional<MapPos>> finds;  // answers of the city search, in order
    int searches = 0;
    std::vector<MapPos> remembered;
    LogCapture log;

    // Makes one call with scripted surroundings: the city search answers from finds, and the
    // anchor the plan reports is collected in remembered. The returned cell is not marked, so a
    // test that wants it counted as scanned must mark it.
    std::optional<MapPos> next(ScanPlan& plan) {
        return plan.next_cell(
            memory,
            [&]() -> std::optional<MapPos> {
                // Counting comes first, so the k-th search reads index k - 1; searches past the
                // end of the list find no city.
                ++searches;
                return searches <= static_cast<int>(finds.size()) ? finds[searches - 1] : std::nullopt;
            },
            [&](MapPos xy) { remembered.push_back(xy); });
    }
    void mark_spiral(MapPos center, int rings) {
        // With n rings this marks the centre and the rings round it, (2n + 1) squared cells: 9 for
        // one ring, 49 for three.
        for (const auto& item : spiral_cells(center, {10, 9}, rings)) memory.mark(item.pos.x, item.pos.y);
    }
};

TEST_F(PlanFixture, NoCityNoCellAndTheNextCallSearchesAgain) {
    ScanPlan plan(settings());
    finds = {std::nullopt, MapPos{500, 500}};
    EXPECT_EQ(next(plan), std::nullopt);
    EXPECT_FALSE(plan.anchor);
    EXPECT_EQ(next(plan), (MapPos{500, 500}));  // the city's own cell first
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(remembered, (std::vector<MapPos>{{500, 500}}));
    EXPECT_TRUE(log.contains("Spiralin merkezi (sehir) belirlendi: (500, 500)"));
}

TEST_F(PlanFixture, MovedCityIsTakenWithoutASearch) {
    ScanPlan plan(settings());
    finds = {MapPos{500, 500}};
    next(plan);
    // Any value other than the starting 2 will do; it shows that the move resets the ring count at
    // once, before the next call.
    plan.rings = 5;
    plan.city_moved({600, 610});
    EXPECT_EQ(plan.rings, 2);
    EXPECT_EQ(next(plan), (MapPos{600, 610}));
    // The new position waits in pending_anchor until the next call takes it as the centre, so the
    // count stays at the one search made at the start.
    EXPECT_EQ(searches, 1);
    EXPECT_FALSE(plan.pending_anchor);
    EXPECT_EQ(remembered.back(), (MapPos{600, 610}));
}

TEST_F(PlanFixture, OneCallMayAddSeveralRingsOneLineEach) {
    ScanPlan plan(settings({{"spiral.rings_max", 4}}));
    finds = {MapPos{500, 500}};
    mark_spiral({500, 500}, 3);
    // The plan starts with 2 rings, all marked. It grows to 3, finds those cells marked too, grows
    // to 4 and stops at the first unmarked cell: x = 500 + 4 * 10 = 540, y = 500 - 3 * 9 = 473.
    const auto got = next(plan);
    EXPECT_EQ(plan.rings, 4);
    EXPECT_EQ(got, (MapPos{540, 500 - 3 * 9}));  // ring 4 starts at (4, 1 - 4)
    EXPECT_EQ(log.messages(core::Level::Info),
              (std::vector<std::string>{"Spiralin merkezi (sehir) belirlendi: (500, 500)",
                                        "Spiral tamamlandi; merkez (500, 500), halka sayisi -> 3",
                                        "Spiral tamamlandi; merkez (500, 500), halka sayisi -> 4"}));
}

TEST_F(PlanFixture, SaturatedSpiralReturnsToTheOldestCell) {
    ScanPlan plan(settings({{"spiral.rings", 1}, {"spiral.rings_max", 1}}));
    finds = {MapPos{500, 500}};
    mark_spiral({500, 500}, 1);
    clock.advance(120);
    EXPECT_EQ(next(plan), (MapPos{500, 500}));  // equal ages: first in spiral order
    // Marked anew at 120 s, the centre becomes the youngest cell, so the next call must move on to
    // the second cell of the spiral.
    memory.mark(500, 500);
    clock.advance(60);
    EXPECT_EQ(next(plan), (MapPos{510, 500}));
    const auto lines = log.messages(core::Level::Info);
    EXPECT_EQ(log.count("Butun spiral tarandi (9 hucre); bundan sonra en eski taranan hucreler tazelenecek "
                        "(node'lar yeniden cikar)"),
              1u);
    // The cell was marked at 0 s and the clock reads 180 s, hence 3 minutes.
    EXPECT_EQ(lines.back(), "En eski hucreye donuluyor (510, 500) (3 dk once tarandi)");
    EXPECT_FALSE(log.contains("Spiral tamamlandi"));
    // A cell whose marks expired comes before any scanned one, at 0 minutes.
    memory.set_ttl_s(150);
    // With a lifetime of 150 s the marks made at 0 s are 180 s old and gone, while the centre's,
    // made at 120 s, is 60 s old and holds.
    EXPECT_EQ(next(plan), (MapPos{510, 500}));
    EXPECT_EQ(log.messages().back(), "En eski hucreye donuluyor (510, 500) (0 dk once tarandi)");
}

TEST_F(PlanFixture, RestartClearsSaturationButACityMoveDoesNot) {
    ScanPlan plan(settings({{"spiral.rings", 1}, {"spiral.rings_max", 1}}));
    finds = {MapPos{500, 500}};
    mark_spiral({500, 500}, 1);
    next(plan);
    ASSERT_TRUE(plan.saturated);
    // The city is reported at the same place, so the marks still cover the whole spiral. The
    // saturated flag survives, which keeps the line from being logged again.
    plan.city_moved({500, 500});
    next(plan);
    EXPECT_EQ(log.count("Butun spiral tarandi"), 1u);
    Stats stats;
    // (520, 500) is on ring 2, so the limit becomes 1, which is already the maximum here; the
    // restart is what clears the flag.
    ASSERT_TRUE(plan.region_sighting({520, 500}, stats));
    next(plan);
    EXPECT_TRUE(log.contains("Spiral sehirden bastan: merkez (500, 500), halka 1/1"));
    EXPECT_EQ(log.count("Butun spiral tarandi"), 2u);
}

TEST(RingOf, RoundsHalfToEvenAroundTheAnchor) {
    ScanPlan plan(settings());
    EXPECT_EQ(plan.ring_of({900, 900}), 0);  // no anchor yet
    plan.anchor = MapPos{500, 500};
    struct Case {
        MapPos xy;
        int ring;
    };
    // The ring is the larger of the two rounded cell offsets. The cases at exact halves fix the
    // rule: 475 is -2.5 cells and gives 2, not 3, and 505 is 0.5 and gives 0, not 1. On the other
    // axis 13 / 9 = 1.44 gives 1 and 14 / 9 = 1.56 gives 2.
    for (const Case c : {Case{{515, 500}, 2},
                         {{514, 500}, 1},
                         {{500, 513}, 1},
                         {{500, 514}, 2},
                         {{475, 500}, 2},
                         {{485, 500}, 2},
                         {{505, 504}, 0}})
        EXPECT_EQ(plan.ring_of(c.xy), c.ring) << c.xy.x << "," << c.xy.y;
}

TEST(RegionSighting, LimitOnlyFalls) {
    LogCapture log;
    ScanPlan plan(settings());
    plan.anchor = MapPos{500, 500};
    plan.rings = 6;
    Stats stats;
    // x = 540 is ring 4, so the limit is the ring inside it, 3, and both the maximum and the
    // current 6 rings are cut down to it.
    EXPECT_TRUE(plan.region_sighting({540, 500}, stats));
    EXPECT_EQ(plan.region_limit, 3);
    EXPECT_EQ(plan.rings_max, 3);
    EXPECT_EQ(plan.rings, 3);
    EXPECT_TRUE(plan.restart_spiral);
    EXPECT_EQ(stats.region_changes, 1);
    EXPECT_EQ(log.messages(core::Level::Warning).back(),
              "FARKLI BOLGE UYARISI: 4. halkada ((540, 500)) bolge seridi goruldu; burada cevherlere kita "
              "GONDERILMEZ. Sehre donulup spiral bastan baslar; bu oturumda en fazla 3. halka taranir");
    // Ring 6 would allow 5 rings, but a limit already at 3 is not raised. The sighting still
    // returns true and is counted.
    EXPECT_TRUE(plan.region_sighting({560, 500}, stats));
    EXPECT_EQ(plan.region_limit, 3);
    // Two rows of 9 make ring 2, so the limit falls to 1; the sighting at ring 1 below then leaves
    // only the city's own cell.
    EXPECT_TRUE(plan.region_sighting({500, 518}, stats));
    EXPECT_EQ(plan.region_limit, 1);
    EXPECT_TRUE(plan.region_sighting({510, 500}, stats));
    EXPECT_EQ(plan.region_limit, 0);
    EXPECT_EQ(plan.rings_max, 0);
    EXPECT_EQ(plan.rings, 0);
    EXPECT_TRUE(log.messages().back().ends_with("en fazla 0. halka taranir"));
    EXPECT_EQ(stats.region_changes, 4);
}

TEST(RegionSighting, CityCellAndManualAreaChangeNothing) {
    LogCapture log;
    Stats stats;
    ScanPlan plan(settings());
    EXPECT_FALSE(plan.region_sighting({700, 700}, stats));  // no anchor: ring 0
    EXPECT_EQ(
        log.messages(),
        (std::vector<std::string>{"Bolge seridi sehrin hucresinde goruldu (kendi bolgemize donus); yok sayildi"}));
    ScanPlan manual(settings({{"bot.scan", "polygon"}}));
    // With an anchor set, (560, 500) would be ring 6. The refusal therefore comes from the manual
    // mode and not from a missing centre.
    manual.anchor = MapPos{500, 500};
    log.clear();
    EXPECT_FALSE(manual.region_sighting({560, 500}, stats));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_FALSE(manual.region_limit);
    EXPECT_EQ(stats.region_changes, 0);
}

// The corners run round the outline in order, so the edges do not cross and the area passes the
// self-intersection check.
core::Json square(int x0, int y0, int x1, int y1) {
    return core::Json::array({core::Json::array({x0, y0}), core::Json::array({x1, y0}), core::Json::array({x1, y1}),
                              core::Json::array({x0, y1})});
}

TEST_F(PlanFixture, ManualRouteToursAndSaturates) {
    ScanPlan plan(settings({{"bot.scan", "polygon"}, {"manual.points", square(485, 486, 515, 514)}}));
    // The route is built by the first call that knows the city. Until then a manual plan reports
    // zero of zero, where a spiral plan has no progress at all.
    EXPECT_EQ(plan.route_progress(), (RouteProgress{0, 0}));
    EXPECT_EQ(plan.route_view({}), RouteView{});
    finds = {MapPos{500, 500}};
    const auto first = next(plan);
    ASSERT_TRUE(first);
    ASSERT_TRUE(plan.route());
    const int n = static_cast<int>(plan.route()->size());
    ASSERT_GT(n, 1);
    EXPECT_TRUE(
        log.contains(fmt::format("Manuel rota hazir: {} hucre, sehirden en uzak {}. halka", n, plan.rings_max)));
    EXPECT_EQ(plan.route_progress(), (RouteProgress{1, n}));
    // On a route the ring count follows the cell just handed out instead of growing.
    EXPECT_EQ(plan.rings, plan.ring_of(*first));
    memory.mark(first->x, first->y);
    for (int k = 1; k < n; ++k) {
        const auto cell = next(plan);
        ASSERT_TRUE(cell);
        EXPECT_EQ(plan.route_progress(), (RouteProgress{k + 1, n}));
        memory.mark(cell->x, cell->y);
    }
    clock.advance(60);
    // All marks were made at 0 s and are equally old, so the tie goes to the first cell in route
    // order. A return to an old cell does not count as a new tour, hence no tour line.
    EXPECT_EQ(next(plan), first);  // all fresh: the oldest
    EXPECT_FALSE(log.contains("Manuel alanin bir turu bitti"));
    EXPECT_EQ(log.count("Butun manuel alan tarandi"), 1u);
    EXPECT_EQ(log.messages().back(),
              "En eski hucreye donuluyor " + format_point(first->x, first->y) + " (1 dk once tarandi)");
    const auto [cells, upcoming] = plan.route_view(memory.snapshot());
    EXPECT_EQ(static_cast<int>(cells.size()), n);
    EXPECT_FALSE(upcoming.empty());
}

TEST_F(PlanFixture, TourLineWhenANewTourHandsOutACell) {
    ScanPlan plan(settings({{"bot.scan", "polygon"}, {"manual.points", square(485, 486, 515, 514)}}));
    finds = {MapPos{500, 500}};
    const auto first = next(plan);
    const int n = static_cast<int>(plan.route()->size());
    for (int k = 1; k < n; ++k) next(plan);  // nothing marked: every cell handed out once
    EXPECT_EQ(next(plan), first);
    EXPECT_EQ(log.count("Manuel alanin bir turu bitti; rota bastan (yakin zamanda taranan hucreler atlanir)"), 1u);
}

TEST_F(PlanFixture, UnusableManualAreaStopsWithItsReasons) {
    struct Case {
        core::Json points;
        std::string reason;
    };
    const Case cases[] = {
        {core::Json::array(), "too_few"},
        {core::Json::parse("[[0, 0], [1300, 0], [0, 200], [700, 300]]"), "out_of_range, self_intersect"},
        {core::Json::parse("[[500, 500], [501, 500], [500, 501]]"), "sehre gore hic hucre yok"},
    };
    for (const auto& c : cases) {
        ScanPlan plan(settings({{"bot.scan", "polygon"}, {"manual.points", c.points}}));
        // The fixture is shared by the cases, so the script is rewound for each new plan.
        searches = 0;
        finds = {MapPos{500, 500}};
        try {
            next(plan);
            ADD_FAILURE() << "no stop for " << c.reason;
        } catch (const HarvestStopped& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Manuel tarama alani kullanilamiyor (" + c.reason + "); panelden alani duzelt");
        }
        // The anchor is set before the area is judged, because the last case, a valid but tiny
        // triangle, can only be refused once the city is known.
        EXPECT_EQ(plan.anchor, (MapPos{500, 500}));
        EXPECT_EQ(plan.route_progress(), (RouteProgress{0, 0}));
    }
}

TEST(RouteProgress, NothingOnTheSpiral) { EXPECT_EQ(ScanPlan(settings()).route_progress(), std::nullopt); }

}  // namespace
}  // namespace zelto::bot
