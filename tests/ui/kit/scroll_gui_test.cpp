// The auto-scrolling frame with real resizes and wheel events.
#include "ui/kit/scroll.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "support/qt_wait.hpp"
#include "ui/screenshots.hpp"

namespace zelto::ui {
namespace {

// A window with a frame of the given height over a strip of other content.
class Frame : public ::testing::Test {
protected:
    // Without margins or spacing, 240 less the strip's 40 leaves the 200 that the tests count on;
    // a wheel unit is then 20 pixels. The frame, strip and block pointers are null until this has
    // run.
    void build(bool fill_width = true) {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        frame = new AutoScroll(&window, fill_width);
        column->addWidget(frame, 1);
        outside = new QLabel("outside", &window);
        outside->setFixedHeight(40);
        column->addWidget(outside);

        auto* content = new QVBoxLayout(frame->inner());
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(0);
        block = new QLabel("block", frame->inner());
        block->setFixedSize(200, 100);
        content->addWidget(block);
        // Takes up the spare height when the inner widget is stretched to the view, so the block
        // stays at the top.
        content->addStretch(1);

        window.resize(320, 240);  // the frame gets 200 pixels of height
        window.show();
        ASSERT_TRUE(zelto::testing::exposed(&window));
        settle();
    }

    // Qt carries out layout changes through posted events. They have to run before refresh(),
    // which would otherwise decide on the old heights.
    void settle() {
        QApplication::processEvents();
        frame->refresh();
    }

    void set_content_height(int height) {
        block->setFixedHeight(height);
        settle();
    }

    int view_height() const { return frame->viewport()->height(); }
    int position() const { return frame->verticalScrollBar()->value(); }

    // A wheel event at the middle of what shows of `over`, delivered as the
    // window delivers it: to the widget under the pointer, passed up while
    // nobody takes it.
    static void wheel(QWidget& over, int delta) {
        // The centre of the visible part, not of the widget: a block 2000 high has its own centre
        // far below the 200 pixel view, where widgetAt() would find something else or nothing.
        const QRect shown = over.visibleRegion().boundingRect();
        ASSERT_FALSE(shown.isEmpty());
        const QPoint global = over.mapToGlobal(shown.center());
        QWidget* target = QApplication::widgetAt(global);
        ASSERT_NE(target, nullptr);
        // Qt passes only a spontaneous event up, so the passing is done here as Qt does it.
        for (QWidget* w = target; w != nullptr; w = w->parentWidget()) {
            // Built anew for each widget on the way up, because the event carries its position in
            // that widget's own coordinates.
            QWheelEvent event(w->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            event.setAccepted(true);  // handlers that do not want it ignore it
            // Both conditions are needed: a widget may handle the event and still ignore it, which
            // means that its parent is to have it.
            if (QApplication::sendEvent(w, &event) && event.isAccepted()) return;
            // A window ends the walk even when nobody took the event.
            if (w->isWindow()) return;
        }
    }

    // Owns the frame, the strip and the block through Qt's parent links, so the raw pointers below
    // need no delete.
    QWidget window;
    AutoScroll* frame = nullptr;
    QLabel* outside = nullptr;
    QLabel* block = nullptr;
};

TEST_F(Frame, FittingContentIsStretchedToTheViewWithoutABar) {
    build();
    EXPECT_EQ(view_height(), 200);
    EXPECT_FALSE(frame->scrolling());
    EXPECT_FALSE(frame->verticalScrollBar()->isVisible());
    EXPECT_EQ(frame->inner()->size(), frame->viewport()->size());
}

TEST_F(Frame, OnePixelOverStillFitsTwoScroll) {
    build();
    set_content_height(view_height() + 1);
    EXPECT_FALSE(frame->scrolling());
    // The inner widget keeps its 201 pixels in a view of 200; one pixel is let go rather than paid
    // for with a bar.
    EXPECT_EQ(frame->inner()->height(), view_height() + 1);
    set_content_height(view_height() + 2);
    EXPECT_TRUE(frame->scrolling());
    EXPECT_TRUE(frame->verticalScrollBar()->isVisible());
    EXPECT_EQ(frame->inner()->width(), frame->viewport()->width());  // as wide as the narrower view
}

TEST_F(Frame, ShrinkingContentTakesTheBarAwayAndGoesBackToTheTop) {
    build();
    set_content_height(600);
    // Well within the range of 600 - 200 = 400, so the value is not clamped and the later 0 comes
    // from the shrinking.
    frame->verticalScrollBar()->setValue(250);
    ASSERT_EQ(position(), 250);
    set_content_height(50);
    EXPECT_FALSE(frame->scrolling());
    EXPECT_FALSE(frame->verticalScrollBar()->isVisible());
    EXPECT_EQ(position(), 0);
    // The bar's value alone would not show an inner widget left shifted, so its real place in the
    // view is checked too.
    EXPECT_EQ(frame->inner()->mapTo(frame->viewport(), QPoint(0, 0)), QPoint(0, 0));
}

TEST_F(Frame, WindowResizeDecidesTheBarToo) {
    build();
    set_content_height(300);
    EXPECT_TRUE(frame->scrolling());
    // The view grows to 400 - 40 = 360, more than the 300 of content, so the bar must go although
    // the content did not change.
    window.resize(320, 400);
    settle();
    EXPECT_FALSE(frame->scrolling());
    EXPECT_EQ(frame->inner()->height(), view_height());
}

TEST_F(Frame, WidthFollowsTheContentOnlyWithoutFillWidth) {
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "fill_width" : "content width");
        QWidget host;
        auto* row = new QHBoxLayout(&host);
        auto* f = new AutoScroll(&host, fill);
        row->addWidget(f);
        auto* content = new QVBoxLayout(f->inner());
        auto* wide = new QLabel("x", f->inner());
        wide->setFixedSize(150, 40);
        content->addWidget(wide);
        host.show();
        QApplication::processEvents();
        f->refresh();
        // Hints are compared before and after instead of with a fixed number, since the layout's
        // margins depend on the style.
        const int before = f->sizeHint().width();
        wide->setFixedWidth(260);
        QApplication::processEvents();
        f->refresh();
        const int after = f->sizeHint().width();
        if (fill) {
            EXPECT_EQ(after, before);
        } else {
            // The label grew from 150 to 260, and the frame asks for exactly that much more.
            EXPECT_EQ(after - before, 110);
        }
        EXPECT_EQ(f->inner()->width(), f->viewport()->width());
    }
}

TEST_F(Frame, WheelScrollsInTenthsOfTheView) {
    build();
    set_content_height(2000);
    // With a view of 200 a unit is 20, and the positions below run 20, 80, 60, 60, 40, 60.
    const int unit = view_height() / 10;
    wheel(*block, -120);
    EXPECT_EQ(position(), unit);
    wheel(*block, -360);
    EXPECT_EQ(position(), 4 * unit);
    wheel(*block, 120);
    EXPECT_EQ(position(), 3 * unit);
    wheel(*block, 60);  // half a notch: nothing yet
    EXPECT_EQ(position(), 3 * unit);
    wheel(*block, 60);
    EXPECT_EQ(position(), 2 * unit);
    // The two halves before this made one whole notch, so no remainder is carried into this step.
    wheel(*frame->verticalScrollBar(), -120);  // over the bar itself
    EXPECT_EQ(position(), 3 * unit);
}

TEST_F(Frame, FittingFrameAndOtherPlacesLeaveTheWheelAlone) {
    build();
    wheel(*block, -120);
    EXPECT_EQ(position(), 0);
    set_content_height(2000);
    // The strip shares the window with the frame but is not inside it, so even a frame that can
    // scroll must not react.
    wheel(*outside, -120);
    EXPECT_EQ(position(), 0);
}

TEST_F(Frame, TextBoxKeepsTheWheelEvenAtItsEnd) {
    build();
    auto* text = new QPlainTextEdit(frame->inner());
    text->setFixedHeight(80);
    text->setPlainText(QString("satir\n").repeated(50));
    // Put first so that the text box is in view while the frame stands at 0; wheel() needs a
    // visible part to aim at.
    static_cast<QVBoxLayout*>(frame->inner()->layout())->insertWidget(0, text);
    set_content_height(1000);
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
    // The frame could scroll here, and must still not take over where the text box stops.
    wheel(*text->viewport(), -240);  // the text box is at its end and passes the wheel up
    EXPECT_EQ(position(), 0);
    text->verticalScrollBar()->setValue(0);
    wheel(*text->viewport(), -120);
    EXPECT_EQ(position(), 0);
    // Shows that the wheel really reached the text box, and was not just swallowed on the way.
    EXPECT_GT(text->verticalScrollBar()->value(), 0);
}

TEST_F(Frame, ChoiceUnderThePointerKeepsItsValue) {
    build();
    auto* choice = new QComboBox(frame->inner());
    choice->addItems({"topla", "izle"});
    static_cast<QVBoxLayout*>(frame->inner()->layout())->insertWidget(0, choice);
    settle();
    // A plain QComboBox would step to its second entry on this notch, so the choice must be held
    // even when there is nothing to scroll.
    wheel(*choice, -120);  // the frame fits: nothing moves
    EXPECT_EQ(choice->currentIndex(), 0);
    set_content_height(1000);
    wheel(*choice, -120);
    EXPECT_EQ(choice->currentIndex(), 0);
    // The notch is not lost: it moves the frame by one unit in place of the choice.
    EXPECT_EQ(position(), view_height() / 10);
}

TEST_F(Frame, InnermostScrollingFrameTakesTheWheel) {
    build();
    auto* nested = new AutoScroll(frame->inner(), true);
    nested->setFixedHeight(80);
    auto* nested_content = new QVBoxLayout(nested->inner());
    auto* tall = new QLabel("tall", nested->inner());
    tall->setFixedHeight(400);
    nested_content->addWidget(tall);
    frame->inner()->layout()->addWidget(nested);
    set_content_height(1000);
    // settle() refreshes only the outer frame, so the nested one is refreshed by hand.
    nested->refresh();
    ASSERT_TRUE(nested->scrolling());
    // The nested frame comes after the tall block, far below the view, and has to be scrolled into
    // sight before a wheel event can be aimed at it.
    frame->ensureWidgetVisible(nested);
    settle();
    const int outer_before = position();
    wheel(*tall, -120);
    EXPECT_EQ(position(), outer_before);
    // The unit is a tenth of the nested view, not of the outer one.
    EXPECT_EQ(nested->verticalScrollBar()->value(), nested->viewport()->height() / 10);
}

TEST_F(Frame, FramesThatAreGoneHearNothing) {
    build();
    // Frames made and deleted at once. Later wheel events must not reach them, and the living
    // frame must still move by exactly one unit.
    for (int i = 0; i < 3; ++i) delete new AutoScroll(&window, true);
    set_content_height(2000);
    wheel(*block, -120);
    EXPECT_EQ(position(), view_height() / 10);
}

// A frame as a view shows it, fitting and scrolling, in three languages.
class FramePictures : public Frame, public ::testing::WithParamInterface<const char*> {
protected:
    // The language outlasts a test, so the next one would start in the last picture's language.
    void TearDown() override { core::i18n::set_language("tr"); }
};

TEST_P(FramePictures, FittingAndScrolling) {
    core::i18n::set_language(GetParam());
    build();
    block->setText(QString::fromStdString(core::i18n::t("ph.ready")));
    block->setStyleSheet(QString("color: %1; font-size: 18px; padding-left: 8px;").arg(qcolor(TEXT).name()));
    block->setFixedHeight(40);
    auto* rows = static_cast<QVBoxLayout*>(frame->inner()->layout());
    for (int i = 0; i < 4; ++i) {
        auto* row = new QLabel(
            QString("%1. %2").arg(i + 1).arg(QString::fromStdString(core::i18n::t("ph.ready_detail"))), frame->inner());
        row->setTextFormat(Qt::PlainText);
        row->setStyleSheet(QString("color: %1; background: %2; padding: 8px; margin-bottom: 4px;")
                               .arg(qcolor(MUTED).name(), qcolor(SURFACE).name()));
        // Index 0 is the block and the stretch is last; 1 + i keeps the rows in order between
        // them.
        rows->insertWidget(1 + i, row);
    }
    settle();
    EXPECT_FALSE(frame->scrolling());
    testing::save_screenshot(window, std::string("scroll_fit_") + GetParam());
    // A shorter window: the same rows no longer fit.
    window.resize(320, 160);
    settle();
    EXPECT_TRUE(frame->scrolling());
    wheel(*block, -120);
    // How tall the rows are depends on font and language, so only a movement is asked for, not its
    // length.
    EXPECT_GT(position(), 0);
    testing::save_screenshot(window, std::string("scroll_scrolling_") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Languages, FramePictures, ::testing::Values("tr", "vi", "zh"));

}  // namespace
}  // namespace zelto::ui
