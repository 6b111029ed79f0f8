// The dark appearance and the fonts as Qt resolves them on this machine.
#include "ui/kit/theme.hpp"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/qt_wait.hpp"

namespace zelto::ui {
namespace {

TEST(DarkTheme, PaletteAndStyleSheet) {
    // main() dressed the application as the entry does.
    EXPECT_TRUE(qApp->styleSheet().contains(scrollbar_style()));
    const QPalette p = QApplication::palette();
    EXPECT_EQ(p.color(QPalette::Window), qcolor(BG));
    EXPECT_EQ(p.color(QPalette::WindowText), qcolor(TEXT));
    EXPECT_EQ(p.color(QPalette::Highlight), qcolor(RUBY));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), qcolor(FAINT));
}

TEST(DarkTheme, FontsAtPixelSizes) {
    const QFont plain = ui_font(13);
    EXPECT_EQ(plain.family(), "Segoe UI");
    EXPECT_EQ(plain.pixelSize(), 13);
    EXPECT_FALSE(plain.bold());
    EXPECT_TRUE(ui_font(16, true).bold());
    EXPECT_EQ(mono_font(15).family(), "Cascadia Mono");
}

TEST(DarkTheme, FiguresKeepTheirWidthWhateverFaceStandsIn) {
    // The uptime clock changes every second: its width must not.
    const QFont mono = mono_font(15, true);
    EXPECT_TRUE(QFontInfo(mono).fixedPitch()) << QFontInfo(mono).family().toStdString();
    const QFontMetrics metrics(mono);
    const int width = metrics.horizontalAdvance("00:00:00");
    for (const char* clock : {"11:11:11", "18:47:59", "99:99:99"})
        EXPECT_EQ(metrics.horizontalAdvance(clock), width) << clock;
}

// A focus the Tab key moves shows its frame; the program's move off a button
// disabled under the keyboard's focus (PAUSE once paused) leaves no focus.
TEST(DarkTheme, AFocusFrameShowsOnlyWhereTheKeyboardMovedTheFocus) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* first = new QPushButton(QStringLiteral("first"), &window);
    auto* second = new QPushButton(QStringLiteral("second"), &window);
    column->addWidget(first);
    column->addWidget(second);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(zelto::testing::active(&window));
    first->setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(window.testAttribute(Qt::WA_KeyboardFocusChange));

    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange)) << "Tab shows the frame";

    // Space on the focused button that then disables itself: the focus is
    // nowhere rather than unseen on the next button, which the next Space
    // would press.
    int presses = 0;
    QObject::connect(first, &QPushButton::clicked, [&] { ++presses; });
    const auto pause = QObject::connect(second, &QPushButton::clicked, [second] { second->setEnabled(false); });
    QTest::keyClick(second, Qt::Key_Space);
    ASSERT_FALSE(second->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), nullptr)
        << "an unseen focus is left on " << (first->hasFocus() ? "first" : "another widget");
    EXPECT_FALSE(window.testAttribute(Qt::WA_KeyboardFocusChange)) << "the program's move shows a frame";
    // A key goes where the focus is, as the window system delivers it.
    QWidget* const focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : &window, Qt::Key_Space);
    EXPECT_EQ(presses, 0) << "the next Space pressed a button it did not show";

    QObject::disconnect(pause);
    second->setEnabled(true);
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(first->hasFocus()) << "Tab starts the walk again";
    EXPECT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange)) << "Tab again shows it again";
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_FALSE(window.testAttribute(Qt::WA_KeyboardFocusChange)) << "a click shows a frame";
}

}  // namespace
}  // namespace zelto::ui
