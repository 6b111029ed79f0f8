// The fixed-size window's arithmetic and its DPI watch, without a display.
#include "ui/kit/fixedwin.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace zelto::ui {
namespace {

// Each side is logical * dpi / 96. The 168 row is a tie as well (410 * 1.75 = 717.5, to the even
// 718), so 410 at 120 is the one row that tells half-to-even from plain half-up. A DPI of 0 must
// give an empty size, not fall back to 96.
TEST(FixedWindowSizes, ClientSizeRoundsHalfToEven) {
    struct Case {
        Size logical;
        int dpi;
        Size client;
    };
    for (const Case c : {
             Case{{410, 600}, 96, {410, 600}},
             Case{{410, 600}, 120, {512, 750}},  // 512.5 goes to the even 512
             Case{{430, 600}, 120, {538, 750}},  // 537.5 goes to the even 538
             Case{{410, 600}, 168, {718, 1050}},
             Case{{410, 600}, 144, {615, 900}},
             Case{{410, 600}, 0, {0, 0}},
         }) {
        SCOPED_TRACE(::testing::Message() << c.logical.width << "x" << c.logical.height << " @ " << c.dpi);
        EXPECT_EQ(client_size(c.logical, c.dpi), c.client);
    }
}

// The ratio is taken against 96 DPI, so 1.75 gives 168. These five products are whole numbers; no
// rounding is pinned here.
TEST(FixedWindowSizes, DpiOfAPixelRatio) {
    EXPECT_EQ(dpi_of_ratio(1.0), 96);
    EXPECT_EQ(dpi_of_ratio(1.25), 120);
    EXPECT_EQ(dpi_of_ratio(1.5), 144);
    EXPECT_EQ(dpi_of_ratio(1.75), 168);
    EXPECT_EQ(dpi_of_ratio(2.0), 192);
}

TEST(FixedWindowSizes, FitIntoMovesBackJustFarEnough) {
    // Rect is an origin and a size, not two corners. The monitor at {-1920, 0, 1920, 1040}
    // therefore ends at x = 0, and a 426 wide frame on it goes back to -426.
    const Rect work{0, 0, 1920, 1040};
    struct Case {
        const char* what;
        Point frame;
        Size outer;
        Rect work;
        Point expected;
    };
    // A frame moves only by its overhang: 1524 + 426 is 1950, 30 past 1920, hence 1494. When the
    // window is larger than the work area, the top left corner wins, so its start stays in reach.
    for (const Case c : {
             Case{"inside stays", {300, 200}, {426, 639}, work, {300, 200}},
             Case{"past the right edge by 30", {1524, 200}, {426, 639}, work, {1494, 200}},
             Case{"past the bottom", {300, 500}, {426, 639}, work, {300, 401}},
             Case{"left of the work area", {-50, -8}, {426, 639}, work, {0, 0}},
             Case{"wider and taller than the work area", {100, 100}, {2000, 1200}, work, {0, 0}},
             Case{"a monitor left of the primary", {-100, 300}, {426, 639}, {-1920, 0, 1920, 1040}, {-426, 300}},
             Case{"a work area below a top taskbar", {10, 0}, {426, 639}, {0, 40, 1920, 1040}, {10, 40}},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fit_position(c.frame, c.outer, c.work), c.expected);
    }
}

TEST(FixedWindowSizes, AWindowStillWherePlacedIsOneNothingElseMoved) {
    const Point placed{233, 54};
    const FrameMargins none{};
    // The first two margins are left and top: they are the step from the outer corner {233, 54} to
    // the client corner {234, 74} in the rows below.
    const FrameMargins openbox{1, 20, 1, 1};
    struct Case {
        const char* what;
        FrameMargins then;
        Point outer_now;
        Point client_now;
        bool still;
    };
    // While the margins at placing were still unknown, either corner found at the placed point
    // counts as unmoved, since a frame added later may go around either one.
    for (const Case c : {
             Case{"framed around the corner it was put at", none, {233, 54}, {234, 74}, true},
             Case{"framed around the client where it was put", none, {232, 34}, {233, 54}, true},
             Case{"placed with its frame, unmoved", openbox, {233, 54}, {234, 74}, true},
             Case{"dragged before its frame was known", none, {400, 300}, {401, 320}, false},
             Case{"dragged by one pixel", openbox, {234, 54}, {235, 74}, false},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(still_where_placed(placed, c.then, c.outer_now, c.client_now), c.still);
    }
}

// One poll of the watch and what it should report.
struct Poll {
    // Filled in the order: has a native window, is minimized, position, DPI.
    WindowFacts facts;
    std::optional<int> reported;
};

void run_polls(const std::vector<Poll>& polls, int dpi = 96) {
    // One watch lives through the whole list, because each answer depends on the polls before it.
    // The dpi passed in stays the same, as if the owner never applied a report.
    DpiWatch watch;
    for (std::size_t i = 0; i < polls.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "poll " << i);
        EXPECT_EQ(watch.pending(polls[i].facts, dpi), polls[i].reported);
    }
}

constexpr Point kHere{200, 100};
constexpr Point kThere{900, 100};

// Two polls in a row at one place make a settled window. The report then repeats, as the watch
// compares with the DPI it is given and does not remember having told.
TEST(DpiWatch, ReportsOnlyASettledWindow) {
    run_polls({
        {{true, false, kHere, 120}, std::nullopt},  // no earlier position: may be moving
        {{true, false, kHere, 120}, 120},
        {{true, false, kHere, 120}, 120},  // until the owner applies it
    });
}

// Poll 2 already has the new DPI but a new position too, and poll 3 moves again, so the report
// waits for poll 4.
TEST(DpiWatch, NothingWhileMovingThenTheChangeMadeDuringTheDrag) {
    run_polls({
        {{true, false, kHere, 96}, std::nullopt},
        {{true, false, kHere, 96}, std::nullopt},    // settled, same DPI
        {{true, false, kThere, 120}, std::nullopt},  // dragged onto the other monitor
        {{true, false, {950, 110}, 120}, std::nullopt},
        {{true, false, {950, 110}, 120}, 120},  // at rest
    });
}

// Polls without a native window or while minimized also wipe the remembered position: the first
// normal poll after them reports nothing, although the place is the same as before.
TEST(DpiWatch, NothingWithoutANativeWindowOrWhileMinimized) {
    run_polls({
        {{false, false, kHere, 120}, std::nullopt},
        {{false, false, kHere, 120}, std::nullopt},
        {{true, true, kHere, 120}, std::nullopt},
        {{true, true, kHere, 120}, std::nullopt},
        {{true, false, kHere, 120}, std::nullopt},  // restored: settles first
        {{true, false, kHere, 120}, 120},
        {{false, false, kHere, 120}, std::nullopt},  // native window gone
        {{true, false, kHere, 120}, std::nullopt},
    });
}

}  // namespace
}  // namespace zelto::ui
