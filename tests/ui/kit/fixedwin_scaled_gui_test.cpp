// The fixed-size window on a 125 % screen (QT_SCALE_FACTOR=1.25, set by main).
#include <QTest>

#include <gtest/gtest.h>

#include "support/qt_wait.hpp"
#include "ui/kit/fixedwin.hpp"

namespace zelto::ui {
namespace {

TEST(FixedWindowScaled, WindowDpiAndClientSizeFollowTheScale) {
    QWidget w;
    FixedWindow fixed(w, {410, 600}, 96);
    EXPECT_EQ(fixed.window_dpi(), 96);  // no native window yet
    w.show();
    ASSERT_TRUE(zelto::testing::exposed(&w));
    fixed.ensure();
    EXPECT_EQ(fixed.window_dpi(), 120);
    EXPECT_EQ(fixed.client_size(fixed.window_dpi()), (Size{512, 750}));
    // Qt's geometry stays logical: the scaling gives the device pixels.
    EXPECT_EQ(w.size(), QSize(410, 600));
    EXPECT_EQ(fixed.pending_dpi(), std::nullopt);
    EXPECT_EQ(fixed.pending_dpi(), 120);
}

}  // namespace
}  // namespace zelto::ui
