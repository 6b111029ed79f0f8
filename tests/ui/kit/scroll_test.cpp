// Wheel deltas into scroll units, without a display.
#include "ui/kit/scroll.hpp"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zelto::ui {
namespace {

TEST(WheelSteps, NotchesAndCarriedRemainders) {
    struct Case {
        const char* what;
        // Each pair is a delta fed in and the units expected back. A positive delta is up, and 120
        // make one unit.
        std::vector<std::pair<int, int>> deltas_and_units;
    };
    for (const Case& c : {
             Case{"one notch away is one unit up", {{120, 1}}},
             Case{"three notches toward is three down", {{-360, -3}}},
             Case{"two notches at once", {{240, 2}}},
             Case{"half a notch is nothing, the second half a unit", {{60, 0}, {60, 1}}},
             Case{"a touchpad's small deltas add up", {{15, 0}, {15, 0}, {30, 0}, {45, 0}, {15, 1}, {30, 0}}},
             Case{"back and forth cancels", {{60, 0}, {-60, 0}, {-60, 0}}},
             Case{"the rest of a notch and a half is kept", {{-180, -1}, {-60, -1}}},
         }) {
        SCOPED_TRACE(c.what);
        // A new counter for each case, so no remainder leaks into the next. The touchpad row adds
        // 15 + 15 + 30 + 45 = 105, and the next 15 completes the notch.
        WheelSteps steps;
        for (const auto& [delta, units] : c.deltas_and_units) EXPECT_EQ(steps.take(delta), units) << delta;
    }
}

TEST(WheelSteps, ResetDropsTheCarry) {
    WheelSteps steps;
    EXPECT_EQ(steps.take(100), 0);
    steps.reset();
    // Without the reset the carry would make this 200 and give a unit; the 20 that follows
    // completes 120.
    EXPECT_EQ(steps.take(100), 0);
    EXPECT_EQ(steps.take(20), 1);
}

}  // namespace
}  // namespace zelto::ui
