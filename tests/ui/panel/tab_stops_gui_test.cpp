// Every Tab stop of the main window, its views and its dialogs shows that it
// holds the keyboard's focus: the pixels on and around it change when it takes
// the focus, and what changes stands out from what it covered (a contrast of
// 3:1 at least, as a focus mark needs to be seen). A widget that shows nothing
// takes no focus from Tab.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "support/qt_wait.hpp"
#include "support/temp_dir.hpp"
#include "ui/kit/dialog.hpp"
#include "ui/panel/panel_fixture.hpp"
#include "ui/screenshots.hpp"
#include "ui/views/tutorial_view.hpp"

namespace zelto::ui {
namespace {

using testing::PanelWorld;

QImage picture(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

double luminance(QRgb rgb) {
    const auto channel = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast between a pixel with the focus and the same pixel
// without it, within `area` (device-independent pixels); 1 where nothing
// changed.
double strongest_change(const QImage& with, const QImage& without, const QRect& area) {
    const qreal ratio = with.devicePixelRatio();
    const QRect pixels = QRect(area.topLeft() * ratio, area.size() * ratio) & with.rect() & without.rect();
    double most = 1.0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                most = std::max(most, contrast(with.pixel(x, y), without.pixel(x, y)));
    return most;
}

std::string describe(const QWidget* w) {
    std::string name = w->metaObject()->className();
    if (!w->objectName().isEmpty()) name += "#" + w->objectName().toStdString();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) name += " \"" + b->text().toStdString() + "\"";
    return name;
}

// Walks window's Tab chain once round and names every stop whose focus does
// not show, with the contrast it reached.
std::vector<std::string> unseen_stops(QWidget& window) {
    std::vector<std::string> faults;
    std::vector<QWidget*> stops;
    for (int press = 0; press < 80; ++press) {
        QWidget* at = QApplication::focusWidget();
        QTest::keyClick(at != nullptr ? at : &window, Qt::Key_Tab);
        testing::settle();
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr) {
            faults.push_back("Tab leaves no widget with the focus");
            break;
        }
        if (!stops.empty() && now == stops.front()) break;
        stops.push_back(now);
        const QImage with = picture(window);
        now->clearFocus();
        testing::settle();
        const QImage without = picture(window);
        // Back as the keyboard put it, so the window stays in its keyboard mode.
        now->setFocus(Qt::ShortcutFocusReason);
        testing::settle();
        // On the stop or just around it: a bar that animates elsewhere is no mark.
        const QRect around = QRect(now->mapTo(&window, QPoint(0, 0)), now->size()).adjusted(-4, -4, 4, 4);
        const double seen = strongest_change(with, without, around);
        if (seen < 3.0)
            faults.push_back("stop " + std::to_string(stops.size()) + " " + describe(now) + ": contrast " +
                             std::to_string(seen));
    }
    if (stops.empty()) faults.push_back("no Tab stop at all");
    return faults;
}

class TabStops : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // A caret marks an entry's focus; kept on so a grab never meets it blinked off.
        flash_ = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
        panel_ = world_.panel(testing::test_config(), {false, std::string(GetParam()), true, dir_.path()});
        ASSERT_TRUE(testing::show_on_screen(*panel_));
        panel_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel_.get()));
    }
    ~TabStops() override {
        panel_.reset();
        QApplication::setCursorFlashTime(flash_);
        core::i18n::set_language("tr");
    }

    // The faults of one dialog, walked while it is open over the panel.
    std::vector<std::string> dialog_faults(const std::string& name, const std::function<void(QWidget&)>& open) {
        std::vector<std::string> faults;
        QTimer::singleShot(0, [&] {
            QPointer<QWidget> dialog = QApplication::activeModalWidget();
            if (dialog == nullptr) {
                faults.push_back("no dialog opened");
                return;
            }
            EXPECT_TRUE(testing::until([&] { return dialog == nullptr || QApplication::activeWindow() == dialog; }));
            if (dialog == nullptr) return;
            faults = unseen_stops(*dialog);
            testing::save_screenshot(*dialog, "tab_stops/" + std::string(GetParam()) + "_" + name);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        open(*panel_);
        return faults;
    }

    testing::TempDir dir_;
    PanelWorld world_;
    std::unique_ptr<Panel> panel_;
    int flash_ = 0;
};

TEST_P(TabStops, EveryStopOfEveryViewShowsItsFocus) {
    Panel& panel = *panel_;
    const struct {
        const char* name;
        std::function<void()> show;
    } views[] = {
        // Drawn before the walk: until the first refresh PAUSE and STOP are
        // built enabled, and the refresh that disables them moves the focus.
        {"main_stopped", [&] { testing::hold(world_, panel, testing::run_state(false, false)); }},
        {"main_running", [&] { testing::hold(world_, panel, testing::run_state(true, false)); }},
        {"main_paused", [&] { testing::hold(world_, panel, testing::run_state(false, true)); }},
        {"language_menu",
         [&] {
             testing::hold(world_, panel, testing::run_state(false, false));
             panel.toggle_lang_menu();
         }},
        {"settings",
         [&] {
             panel.hide_lang_menu();
             panel.open_settings_view();
         }},
        {"history", [&] { panel.open_history_view(); }},
        {"report", [&] { panel.open_report_view(); }},
        {"tutorial", [&] { panel.open_tutorial_view(); }},
        {"tutorial_second_step", [&] { static_cast<TutorialView*>(panel.widgets().tutorial)->go(1); }},
        {"terms", [&] { panel.open_terms_view(); }},
        {"area_editor", [&] { panel.open_polygon_view(); }},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        view.show();
        testing::settle_layout();
        EXPECT_EQ(unseen_stops(panel), std::vector<std::string>{});
        testing::save_screenshot(panel, "tab_stops/" + std::string(GetParam()) + "_" + view.name);
    }
}

TEST_P(TabStops, EveryStopOfEveryDialogShowsItsFocus) {
    const Notice banner{"REGION", "A banner above the question."};
    const Notice note{"TASKBAR", "A note above the question."};
    EXPECT_EQ(dialog_faults("confirm",
                            [&](QWidget& owner) {
                                ask(owner, "Game language", "Start now?", "Yes, start", "Cancel", std::nullopt, banner,
                                    note);
                            }),
              std::vector<std::string>{});
    EXPECT_EQ(dialog_faults("message", [](QWidget& owner) { tell(owner, "Scan area", "No area drawn.", "OK"); }),
              std::vector<std::string>{});
    EXPECT_EQ(dialog_faults("form",
                            [](QWidget& owner) {
                                ask_values<int>(
                                    owner, "City", "Type X and Y.", {{"X", "905"}, {"Y", ""}},
                                    [](const std::vector<std::string>&) {
                                        return Parsed<int>{1, {}};
                                    },
                                    "Start", "Cancel");
                            }),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Languages, TabStops, ::testing::Values("tr", "en", "vi", "zh"));

}  // namespace
}  // namespace zelto::ui
