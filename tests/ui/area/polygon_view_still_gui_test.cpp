// The area editor as the user sees it while its corner list fills up: the two
// lists keep their own fill, and the corner that brings the list's scroll bar
// (or takes it away) moves nothing outside the list.
#include <map>
#include <memory>
#include <string>

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "support/qt_wait.hpp"
#include "support/test_config.hpp"
#include "ui/area/area_radar.hpp"
#include "ui/area/polygon_view.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/kit/theme.hpp"
#include "ui/look_checks.hpp"
#include "ui/screenshots.hpp"

namespace zelto::ui {
namespace {

// An editor in a window of the panel's size group at `scale`.
class AreaEditorHoldsStill : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { core::i18n::set_language("en"); }
    void TearDown() override {
        host.reset();
        core::i18n::set_language("tr");
    }

    void open(int corners, const std::vector<SavedArea>& saved = {}) {
        host = std::make_unique<QWidget>();
        set_design_scale(*host, GetParam());
        const Design d = design_of(host.get());
        std::vector<MapPos> points;
        for (int k = 0; k < corners; ++k) points.push_back({100 + 10 * k, k % 2 == 0 ? 100 : 300});
        cfg.emplace(testing::test_config({{"panel.tuning_save_ms", 20}}));
        view = new PolygonView(
            host.get(), *cfg, points, MapPos{150, 150}, [](const auto&, auto) {}, [] {}, saved);
        auto* grid = new QGridLayout(host.get());
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(view);
        host->resize(d.px(1180), d.px(900));
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        for (AutoScroll* frame : view->findChildren<AutoScroll*>())
            (frame->isAncestorOf(view->row(0)) ? list : saved_list) = frame;
        ASSERT_NE(list, nullptr);
        ASSERT_NE(saved_list, nullptr);
        settle();
    }

    void settle() {
        ASSERT_TRUE(testing::until([&] { return !view->refresh_waiting(); }));
        QApplication::processEvents();
        list->refresh();
        saved_list->refresh();
    }

    // Shortens the window until the corner list's rows just fit.
    void fit_rows_exactly() {
        const int spare = list->viewport()->height() - list->inner()->sizeHint().height();
        ASSERT_GE(spare, 0) << "the rows do not fit to begin with";
        host->resize(host->width(), host->height() - spare);
        settle();
        ASSERT_EQ(list->viewport()->height(), list->inner()->sizeHint().height());
    }

    QRect at(const QWidget* w) const { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); }

    // Everything the user sees outside the list, and the rows inside it.
    std::map<std::string, QRect> places() const {
        std::map<std::string, QRect> out{
            {"corner list", at(list)},
            {"add button", at(view->add_button())},
            {"city", at(view->city_entry())},
            {"radar", at(view->radar())},
            {"status", at(view->status())},
            {"name entry", at(view->name_entry())},
            {"save button", at(view->save_button())},
            {"saved list", at(saved_list)},
        };
        for (int n = 0; n < 14; ++n) {
            out["row " + std::to_string(n + 1) + " Y"] = at(view->row_entry(n)->entry(1));
            out["row " + std::to_string(n + 1) + " remove"] = at(view->row_remove(n));
        }
        return out;
    }

    std::unique_ptr<QWidget> host;
    std::optional<core::Config> cfg;
    PolygonView* view = nullptr;
    AutoScroll* list = nullptr;
    AutoScroll* saved_list = nullptr;
};

TEST_P(AreaEditorHoldsStill, TheListsShowTheirOwnFill) {
    open(3, {{"North Forest", {{100, 200}, {151, 200}, {151, 301}, {100, 301}}}});
    const QImage shot = view->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const auto pixel = [&](const QWidget* w, QPoint p) {
        const QPoint in_view = w->mapTo(view, p);
        return shot.pixelColor(static_cast<int>(in_view.x() * ratio), static_cast<int>(in_view.y() * ratio));
    };
    testing::save_screenshot(*view, "polygon_view_fills_" + std::to_string(static_cast<int>(GetParam() * 100)));
    // Below the rows, in the room the lists give the rows to come.
    for (const AutoScroll* frame : {list, saved_list}) {
        EXPECT_EQ(pixel(frame, QPoint(frame->width() / 2, frame->height() - 12)), qcolor(SURFACE_2));
        // The rounded corner shows the view's own colour.
        EXPECT_EQ(pixel(frame, QPoint(0, 0)), qcolor(SURFACE));
    }
}

TEST_P(AreaEditorHoldsStill, TheCornerThatBringsTheScrollBarMovesNothingOutsideTheList) {
    open(14);
    fit_rows_exactly();
    ASSERT_FALSE(list->scrolling());
    const auto before = places();

    QTest::mouseClick(view->add_button(), Qt::LeftButton);
    settle();
    ASSERT_EQ(view->row_count(), 15);
    ASSERT_TRUE(list->scrolling());
    const auto scrolling = places();
    for (const auto& [what, place] : before) {
        if (what.rfind("row ", 0) == 0) continue;  // the scrolled rows are checked beside the bar below
        EXPECT_EQ(scrolling.at(what), place) << what << " moved when the scroll bar came";
    }
    // The bar shows in the room kept for it, beside whole rows.
    const QRect bar = at(list->verticalScrollBar());
    EXPECT_LE(bar.right(), at(list).right());
    EXPECT_GT(bar.left(), at(view->row_remove(0)).right());
    EXPECT_EQ(testing::beside_bar_faults(*view), std::vector<std::string>{});
    list->verticalScrollBar()->setValue(0);
    settle();
    for (const auto& [what, place] : before) {
        if (what.rfind("row ", 0) == 0) {
            EXPECT_EQ(places().at(what), place) << what << " moved beside the bar";
        }
    }

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    settle();
    QTest::mouseClick(view->row_remove(14), Qt::LeftButton);
    settle();
    ASSERT_FALSE(list->scrolling());
    EXPECT_EQ(places(), before);
}

// The corner the user is about to type comes into view, however it got the
// focus: the add button, or Return at the end of the last row.
TEST_P(AreaEditorHoldsStill, TheRowTakingTheFocusIsScrolledIntoView) {
    open(14);
    fit_rows_exactly();
    host->activateWindow();  // the keyboard focus lives in the active window
    ASSERT_TRUE(testing::until([&] { return host->isActiveWindow(); }));
    const auto in_view = [&](const QWidget* w) {
        const QRect place(w->mapTo(list->viewport(), QPoint(0, 0)), w->size());
        return list->viewport()->rect().contains(place);
    };

    QTest::mouseClick(view->add_button(), Qt::LeftButton);
    settle();
    ASSERT_EQ(view->row_count(), 15);
    ASSERT_TRUE(list->scrolling());
    QLineEdit* x = view->row_entry(14)->entry(0);
    ASSERT_TRUE(testing::until([&] { return x->hasFocus() && in_view(x); }))
        << "the added row's X box is out of sight " << x->hasFocus() << " " << in_view(x) << " bar "
        << list->verticalScrollBar()->value() << "/" << list->verticalScrollBar()->maximum() << " at "
        << x->mapTo(list->viewport(), QPoint(0, 0)).y() << " h " << list->viewport()->height();

    list->verticalScrollBar()->setValue(0);
    settle();
    QLineEdit* y = view->row_entry(14)->entry(1);
    QTest::keyClicks(x, "120");
    QTest::keyClick(x, Qt::Key_Return);
    ASSERT_TRUE(y->hasFocus());
    QTest::keyClicks(y, "130");
    QTest::keyClick(y, Qt::Key_Return);
    settle();
    ASSERT_EQ(view->row_count(), 16);
    QLineEdit* next = view->row_entry(15)->entry(0);
    ASSERT_TRUE(testing::until([&] { return next->hasFocus() && in_view(next); }))
        << "the row Return added is out of sight " << next->hasFocus() << " " << in_view(next) << " bar "
        << list->verticalScrollBar()->value() << "/" << list->verticalScrollBar()->maximum() << " at "
        << next->mapTo(list->viewport(), QPoint(0, 0)).y() << " h " << list->viewport()->height();
}

INSTANTIATE_TEST_SUITE_P(Scales, AreaEditorHoldsStill, ::testing::Values(1.0, 0.6),
                         [](const ::testing::TestParamInfo<double>& each) {
                             return "scale" + std::to_string(static_cast<int>(each.param * 100));
                         });

}  // namespace
}  // namespace zelto::ui
