// Where a dialog goes over its owner, without a display.
#include "ui/kit/dialog.hpp"

#include <gtest/gtest.h>

namespace zelto::ui {
namespace {

TEST(DialogPlacement, CentredAcrossAtAThirdDown) {
    const Rect screen{0, 0, 1920, 1040};
    struct Case {
        const char* what;
        Rect owner;
        Size size;
        Size outer;
        Rect screen;
        Point expected;
    };
    for (const Case c : {
             Case{"plain", {100, 100, 800, 600}, {400, 300}, {416, 339}, screen, {300, 200}},
             Case{"odd differences round down", {100, 100, 801, 602}, {400, 300}, {416, 339}, screen, {300, 200}},
             // A negative difference rounds toward minus infinity: -5 gives -3 across and -2 down.
             Case{"wider and taller than its owner", {100, 100, 300, 200}, {305, 205}, {321, 244}, screen, {97, 98}},
             Case{"never left of or above the screen", {0, 0, 300, 200}, {305, 205}, {321, 244}, screen, {0, 0}},
             Case{"owner partly off the left", {-500, 50, 800, 600}, {400, 300}, {416, 339}, screen, {0, 150}},
             // The confirm button sits at the bottom right: keep that corner on the screen.
             Case{"owner at the bottom right", {1500, 800, 400, 200}, {500, 300}, {516, 339}, screen, {1404, 701}},
             Case{"larger than the screen", {0, 0, 1920, 1040}, {2000, 300}, {2016, 339}, screen, {0, 246}},
             Case{"owner on a monitor left of the primary",
                  {-1600, 100, 800, 600},
                  {400, 300},
                  {416, 339},
                  {-1920, 0, 1920, 1040},
                  {-1400, 200}},
             Case{"owner near a left monitor's left edge",
                  {-1920, 100, 300, 600},
                  {400, 300},
                  {416, 339},
                  {-1920, 0, 1920, 1040},
                  {-1920, 200}},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(center_over(c.owner, c.size, c.outer, c.screen), c.expected);
    }
}

}  // namespace
}  // namespace zelto::ui
