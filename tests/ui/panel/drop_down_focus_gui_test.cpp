// The keyboard's place on the sidebar's drop-down menus: reached with Tab, a
// menu shows the focus frame the buttons show, in the same colour; given the
// focus by the program, it shows none.
#include <optional>

#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/panel/panel_fixture.hpp"
#include "ui/screenshots.hpp"

namespace zelto::ui {
namespace {

using testing::PanelWorld;

// The frame's line: the colour of the first pixel from the left, on the
// middle row, that the focus changed; none when nothing changed there.
std::optional<QRgb> frame_line(const QImage& before, const QImage& after) {
    const int y = after.height() / 2;
    for (int x = 0; x < std::min(before.width(), after.width()); ++x)
        if (before.pixel(x, y) != after.pixel(x, y)) return after.pixel(x, y);
    return std::nullopt;
}

QImage picture(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Presses Tab until the keyboard's focus is on w.
bool tab_to(QWidget& w) {
    for (int press = 0; press < 60 && !w.hasFocus(); ++press) {
        QWidget* at = QApplication::focusWidget();
        QTest::keyClick(at != nullptr ? at : w.window(), Qt::Key_Tab);
    }
    return w.hasFocus();
}

// Moves the focus off w and back as the program does.
void focus_by_program(QWidget& w) {
    w.window()->setFocus(Qt::OtherFocusReason);
    w.setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
}

TEST(DropDownFocus, TabShowsTheButtonsFrameOnEveryMenu) {
    PanelWorld world;
    auto panel = world.panel();
    panel->show();
    panel->activateWindow();
    ASSERT_TRUE(zelto::testing::active(panel.get()));
    const PanelWidgets& w = panel->widgets();

    // The buttons' frame, as the Tab key shows it.
    QPushButton* button = w.btn_identify;
    const QImage plain_button = picture(*button);
    ASSERT_TRUE(tab_to(*button));
    const std::optional<QRgb> frame = frame_line(plain_button, picture(*button));
    ASSERT_TRUE(frame) << "the button shows no focus frame";

    for (QComboBox* menu : {w.rings, w.rings_max, w.game_lang, w.monitor_menu}) {
        SCOPED_TRACE(menu->currentText().toStdString());
        focus_by_program(*button);
        const QImage plain = picture(*menu);
        focus_by_program(*menu);
        EXPECT_EQ(frame_line(plain, picture(*menu)), std::nullopt) << "the program's focus shows a frame";
        focus_by_program(*button);
        ASSERT_TRUE(tab_to(*menu));
        const std::optional<QRgb> shown = frame_line(plain, picture(*menu));
        ASSERT_TRUE(shown) << "Tab shows no frame";
        EXPECT_EQ(QColor(*shown).name().toStdString(), QColor(*frame).name().toStdString());
    }
    ASSERT_TRUE(tab_to(*w.rings));
    testing::save_screenshot(*panel, "drop_down_focus");
}

}  // namespace
}  // namespace zelto::ui
