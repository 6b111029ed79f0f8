// When a new window DPI may be applied: never during the user's drag, however
// the drag shows itself on each system.
#include "ui/kit/dpi_watch.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelto::ui {
namespace {

using platform::MoveLoopEdge;

constexpr Point kRest{200, 100};
constexpr Point kOnOther{900, 100};
constexpr Point kFurther{950, 110};

// One poll, after the loop edge (if any) that the system reported since the
// previous poll.
struct DragStep {
    MoveLoopEdge edge;
    WindowFacts facts;
    std::optional<int> reported;
};

struct DragCase {
    std::string what;
    bool loop_reported;
    std::vector<DragStep> steps;
};

WindowFacts facts_at(Point frame, int dpi, bool button_held = false) { return {true, false, frame, dpi, button_held}; }

constexpr auto kNoEdge = MoveLoopEdge::none;

TEST(DpiWatchDuringMove, NoPendingDpiUntilTheDragEnds) {
    const std::vector<DragCase> cases = {
        {"move loop held still mid-drag, reported at the first poll after its end",
         true,
         {
             {kNoEdge, facts_at(kRest, 96), std::nullopt},
             {MoveLoopEdge::entered, facts_at(kOnOther, 144), std::nullopt},  // dragged onto the other monitor
             {kNoEdge, facts_at(kOnOther, 144), std::nullopt},                // held still, button down
             {kNoEdge, facts_at(kOnOther, 144), std::nullopt},
             {MoveLoopEdge::exited, facts_at(kFurther, 144), 144},  // let go after one more shift
         }},
        {"move loop: the frame's rest counts for nothing inside the loop",
         true,
         {
             {MoveLoopEdge::entered, facts_at(kRest, 144), std::nullopt},
             {kNoEdge, facts_at(kRest, 144), std::nullopt},
             {MoveLoopEdge::exited, facts_at(kRest, 144), 144},
             {kNoEdge, facts_at(kRest, 144), 144},  // until the owner applies it
         }},
        {"pointer: dragged, held still with the button down, then let go",
         false,
         {
             {kNoEdge, facts_at(kRest, 96), std::nullopt},
             {kNoEdge, facts_at(kRest, 96), std::nullopt},
             {kNoEdge, facts_at(kOnOther, 144, true), std::nullopt},
             {kNoEdge, facts_at(kOnOther, 144, true), std::nullopt},  // held still mid-drag
             {kNoEdge, facts_at(kOnOther, 144, true), std::nullopt},
             {kNoEdge, facts_at(kFurther, 144), 144},  // the first poll after the drop
         }},
        {"pointer: the window manager tells the frame's place only at the drop",
         false,
         {
             {kNoEdge, facts_at(kRest, 96), std::nullopt},
             {kNoEdge, facts_at(kRest, 144, true), std::nullopt},
             {kNoEdge, facts_at(kRest, 144, true), std::nullopt},
             {kNoEdge, facts_at(kRest, 144), 144},
         }},
        {"pointer: a move without a button settles once the frame stands still",
         false,
         {
             {kNoEdge, facts_at(kRest, 96), std::nullopt},
             {kNoEdge, facts_at(kOnOther, 144), std::nullopt},
             {kNoEdge, facts_at(kFurther, 144), std::nullopt},
             {kNoEdge, facts_at(kFurther, 144), 144},
         }},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.what);
        DpiWatch watch(c.loop_reported);
        watch.set_window(7);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "poll " << i);
            watch.on_edge(c.steps[i].edge);
            EXPECT_EQ(watch.pending(c.steps[i].facts, 96), c.steps[i].reported);
        }
    }
}

TEST(DpiWatchDuringMove, ANewNativeWindowIsInNoMoveLoop) {
    DpiWatch watch(true);
    watch.set_window(7);
    watch.on_edge(MoveLoopEdge::entered);
    EXPECT_EQ(watch.pending(facts_at(kRest, 144), 96), std::nullopt);
    watch.set_window(7);  // the same window: still in its loop
    EXPECT_EQ(watch.pending(facts_at(kRest, 144), 96), std::nullopt);
    // The window was made anew, and its loop's end went to the old one.
    watch.set_window(8);
    EXPECT_EQ(watch.pending(facts_at(kRest, 144), 96), 144);
}

}  // namespace
}  // namespace zelto::ui
