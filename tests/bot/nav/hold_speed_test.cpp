// Hold times from the table and the learned factor.
#include "bot/nav/hold_speed.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/log_capture.hpp"

using namespace zelto;
using namespace zelto::bot;
using zelto::testing::LogCapture;

namespace {

const std::vector<HoldRow> kTable = {{0.08, 1.5}, {0.15, 3.5}, {0.3, 7.0}, {1.0, 38.0}};

SpeedSettings builtin_speed() {
    SpeedSettings s;
    s.min = 0.5;
    s.max = 8.0;
    s.max_hold_cap_s = 3.0;
    return s;
}

HoldSpeed builtin(double factor = 1.0) {
    HoldSpeed h(kTable, 1.0, builtin_speed());
    h.speed = h.logged_speed = factor;
    return h;
}

}  // namespace

TEST(HoldSpeed, HoldTimeInterpolatesAndNeverExtrapolates) {
    struct Case {
        double factor, units, seconds;
    };
    const std::vector<Case> cases = {
        {1.0, 8.5, 0.3 + 1.5 * 0.7 / 31},  // 0.3339
        {1.0, 38.0, 1.0},
        {1.0, 100.0, 1.0},  // past the last row: the last row
        {1.0, 1.5, 0.08},
        {1.0, 0.2, 0.08},  // below the first row: the first row
        {1.0, 2.55, 0.08 + 1.05 * 0.07 / 2.0},
        {2.0, 8.5, 2 * (0.3 + 1.5 * 0.7 / 31)},      // 0.6677
        {2.0, 50.0, 2.0},                            // max_hold_s x factor
        {3.0, 50.0, 3.0},                            // the cap
        {4.0, 38.0, 3.0},                            // 4.0 s wanted, the cap holds
        {4.0, 26.0, 4.0 * (0.3 + 19.0 * 0.7 / 31)},  // just under 0.75 s of table: not capped
        {0.5, 0.0, 0.04},                            // the first row scaled down
    };
    for (const auto& c : cases) {
        const HoldSpeed h = builtin(c.factor);
        EXPECT_NEAR(h.hold_time(c.units), c.seconds, 1e-12) << c.factor << " x " << c.units;
    }
}

TEST(HoldSpeed, RowsAreSortedAndAnEmptyTableRefused) {
    const HoldSpeed h({{0.3, 7.0}, {0.08, 1.5}, {0.08, 1.0}}, 1.0, {});
    EXPECT_EQ(h.table(), (std::vector<HoldRow>{{0.08, 1.0}, {0.08, 1.5}, {0.3, 7.0}}));
    EXPECT_NEAR(h.hold_time(4.25), 0.08 + 2.75 * 0.22 / 5.5, 1e-12);
    // Without a cap the longest hold at factor 1.0 is the cap.
    EXPECT_EQ(h.max_hold_cap(), 1.0);
    EXPECT_THROW(HoldSpeed({}, 1.0, {}), ConfigError);
}

TEST(HoldSpeed, NudgesScaleByTheFactorAndStopAtTheCapAlone) {
    struct Case {
        double factor, seconds, held;
    };
    for (const Case& c : std::vector<Case>{{1.0, 0.36, 0.36}, {4.0, 0.36, 1.44}, {8.0, 0.36, 2.88}, {8.0, 0.5, 3.0}}) {
        EXPECT_NEAR(builtin(c.factor).scaled(c.seconds), c.held, 1e-12) << c.factor << " x " << c.seconds;
    }
}

TEST(HoldSpeed, LearningMovesTheFactorByAWeightedGeometricMean) {
    struct Case {
        double held, moved, factor;
        bool logged;
    };
    const double t85 = 0.3 + 1.5 * 0.7 / 31;
    const std::vector<Case> cases = {
        {t85, 6.0, 1.1395, false},   // observed 1.2984: 13.95 % is below 15 %
        {t85, 0.0, 1.4142, true},    // observed 4.17 clamped to 2.0
        {0.08, 5.0, 1.0, false},     // shorter than learn_min_hold_s
        {1.0, 38.0, 1.0, false},     // exactly the table
        {0.2, 100.0, 0.7071, true},  // observed far below: clamped to 0.5
    };
    for (const auto& c : cases) {
        LogCapture log;
        HoldSpeed h = builtin();
        h.learn(c.held, c.moved);
        EXPECT_NEAR(h.speed, c.factor, 1e-4) << c.held << " / " << c.moved;
        EXPECT_EQ(log.count("Kamera hizi ayarlandi: "), c.logged ? 1u : 0u) << log.dump();
        EXPECT_EQ(h.logged_speed, c.logged ? h.speed : 1.0);
    }
    LogCapture log;
    HoldSpeed h = builtin();
    h.learn(t85, 0.0);
    EXPECT_EQ(
        log.messages(),
        (std::vector<std::string>{
            "Kamera hizi ayarlandi: tus basma katsayisi x1.41 (1 = 120 FPS; buyukse oyun FPS'i dusuk olabilir)"}));
}

TEST(HoldSpeed, FactorStaysInsideItsBounds) {
    HoldSpeed slow = builtin(7.9);
    slow.learn(3.0, 0.0);  // observed 37.5, clamped to 15.8, mean 11.2: the bound 8.0
    EXPECT_EQ(slow.speed, 8.0);
    HoldSpeed fast = builtin(0.51);
    fast.learn(0.1, 38.0);
    EXPECT_EQ(fast.speed, 0.5);
    // Without bounds the factor never moves.
    HoldSpeed fixed(kTable, 1.0, SpeedSettings{});
    fixed.learn(1.0, 0.0);
    EXPECT_EQ(fixed.speed, 1.0);
}

TEST(HoldSpeed, RepeatedObservationsConvergeAndLogOnlyLargeChanges) {
    // A game at half the table's speed: every hold covers half the distance.
    LogCapture log;
    HoldSpeed h = builtin();
    for (int i = 0; i < 12; ++i) {
        const double held = h.hold_time(20.0);
        const double at_one = held / 2.0;  // what factor 1.0 would have needed
        // The distance the table gives for that time.
        double moved = 0;
        for (double u = 0; u <= 60; u += 0.01)
            if (h.table_time(u) <= at_one) moved = u;
        h.learn(held, moved);
    }
    EXPECT_NEAR(h.speed, 2.0, 0.02);
    const auto lines = log.count("Kamera hizi ayarlandi: ");
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 3u);
}
