// The main window in each UI language: every key translated, no fixed-width
// control too narrow for its text, and screenshots for a person to look at.
#include <algorithm>
#include <cstdlib>
#include <regex>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "ui/panel/panel_fixture.hpp"
#include "ui/screenshots.hpp"

namespace zelto::ui {
namespace {

using testing::PanelWorld;

// Builds the panel in four languages, searches its widget tree for untranslated keys and overfull
// controls, and measures contrast in grabbed pixels. Each test shows the window, waits for the
// state it needs and lets the layout settle before measuring or saving a screenshot, because
// widths and wraps are not final earlier. Sample content arrives in two ways: written straight
// into the widgets, which needs a panel that will not refresh again, or given through the source,
// which holds against the refresh timer. The checks return the offending texts, so a failure names
// them.
const std::array<std::string, 4> LOOK_LANGUAGES{"tr", "en", "vi", "zh"};

// A refresh pause no test lasts: the panel refreshes once, as it starts.
constexpr int kOnce = 3'600'000;

// A text that is a bare locale key ("stat.sent") was not found in any table.
bool looks_like_key(const QString& text) {
    // The whole text must be lower-case words joined by a dot. "stat.sent" matches; "3.4 / saat"
    // does not, because of its digits and spaces, and neither does an ordinary label with a
    // capital or a space.
    static const std::regex key(R"(^[a-z_]+\.[a-z_.]+$)");
    return std::regex_match(text.toStdString(), key);
}

std::vector<std::string> untranslated(const QWidget& root) {
    std::vector<std::string> keys;
    // The search includes hidden widgets, so a closed menu or an alert card not yet shown is
    // checked as well.
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (looks_like_key(label->text())) keys.push_back(label->text().toStdString());
    for (const QAbstractButton* b : root.findChildren<QAbstractButton*>())
        if (looks_like_key(b->text())) keys.push_back(b->text().toStdString());
    return keys;
}

// Buttons and menus of one fixed width whose text needs more room than it has.
std::vector<std::string> too_narrow(const QWidget& root) {
    std::vector<std::string> out;
    for (const QPushButton* b : root.findChildren<QPushButton*>()) {
        // Equal minimum and maximum widths mark a fixed width. Other buttons can be given more
        // room by the layout, so they are left out, as are buttons without text.
        if (b->minimumWidth() != b->maximumWidth() || b->text().isEmpty()) continue;
        // A text 60 px wide needs 68: a button of 68 passes and one of 67 is reported with both
        // numbers.
        const int need = b->fontMetrics().horizontalAdvance(b->text()) + 8;
        if (need > b->width())
            out.push_back(b->text().toStdString() + " (" + std::to_string(need) + " > " + std::to_string(b->width()) +
                          ")");
    }
    for (const QComboBox* c : root.findChildren<QComboBox*>()) {
        if (c->minimumWidth() != c->maximumWidth()) continue;
        // The monitor menu keeps its width whatever the entry; it elides.
        if (c->objectName() == QStringLiteral("monitor_menu")) continue;
        // Every entry is measured, not just the current one, since the box keeps its width
        // whichever is chosen. With the allowance of 30, an entry 70 px wide needs a box of 100.
        for (int i = 0; i < c->count(); ++i) {
            const int need = c->fontMetrics().horizontalAdvance(c->itemText(i)) + 30;
            if (need > c->width()) out.push_back(c->itemText(i).toStdString());
        }
    }
    return out;
}

// Writes sample values straight into the widgets, past the source. The next refresh would
// overwrite them, so callers use a panel that refreshes once and call this after that refresh. The
// samples are the same in each language.
void dress(const PanelWidgets& w) {
    w.phase->setText(QStringLiteral("Tarama"));
    w.detail->setText(QStringLiteral("Halka 2 / 6 · hucre 14"));
    w.c_sent->set(12, "3.4 / saat");
    w.c_cells->set(148);
    w.c_nodes->set(31);
    w.c_watch->set(2);
    w.r_camera->set("X:512  Y:733");
    w.r_troops->set("4 / 5", GREEN_TEXT);
    w.r_ring->set("2 / 6");
    w.r_errors->set("1 / 0", AMBER);
    w.uptime->setText(QStringLiteral("01:02:05"));
}

TEST(PanelLookTest, EveryLanguageIsTranslatedAndFitsItsControls) {
    for (const std::string& lang : LOOK_LANGUAGES) {
        PanelWorld world;
        world.source.events = {{"10:00:00", "info", "Panel acildi"},
                               {"10:00:03", "success", "Asker gonderildi (512, 733)"},
                               {"10:00:09", "warning", "Kamera okunamadi"},
                               {"10:00:12", "error", "Baglanti koptu"}};
        // Refreshed once, at the start: the dressed widgets stay as dressed.
        auto panel = world.panel(testing::test_config({{"panel.refresh_ms", kOnce}}), {true, lang, true});
        ASSERT_TRUE(testing::show_on_screen(*panel));
        // The single refresh comes from the panel's timer, some time after showing. Waiting for
        // its four events ensures that it is over before the widgets are dressed.
        ASSERT_TRUE(testing::until([&] { return panel->feed_log().size() == 4; })) << lang;
        testing::settle_layout();
        // Compared with an empty list instead of testing for emptiness, so a failure prints the
        // texts at fault. This runs before the dressing, and so sees the panel's own texts.
        EXPECT_EQ(untranslated(*panel), std::vector<std::string>{}) << lang;
        EXPECT_EQ(too_narrow(*panel), std::vector<std::string>{}) << lang;
        dress(panel->widgets());
        testing::settle_layout();
        testing::save_screenshot(*panel, "panel_" + lang);
        panel->toggle_lang_menu();
        if (lang == "en") testing::save_screenshot(*panel, "panel_en_language_menu");
    }
}

// The largest difference, in any colour channel, between a pixel of `area`
// and the colour at its left edge's middle (the background there).
int contrast_in(const QImage& image, const QRect& area) {
    // The reference pixel lies one inside the left edge at mid height, so the area must have plain
    // background there.
    const QColor ground = image.pixelColor(area.left() + 1, area.center().y());
    int most = 0;
    // `bottom()` and `right()` of a QRect are the last row and column inside it, so both loops
    // include them.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The channels are compared separately and the largest gap wins: (200, 210, 220) on
            // (30, 30, 40) gives 180.
            most = std::max({most, std::abs(c.red() - ground.red()), std::abs(c.green() - ground.green()),
                             std::abs(c.blue() - ground.blue())});
        }
    return most;
}

// Every drop-down of the sidebar: its arrow button shows an arrow, its list
// opens beside its box instead of over it, and the highlighted entry's text
// stands out from the highlight.
TEST(PanelLookTest, DropDownsShowTheirArrowOpenBesideTheirBoxAndKeepTheHighlightReadable) {
    PanelWorld world;
    auto panel = world.panel(testing::test_config(), {true, std::string("en"), true});
    panel->show();
    ASSERT_TRUE(zelto::testing::exposed(panel.get()));
    const PanelWidgets& w = panel->widgets();
    for (QComboBox* combo : {w.rings, w.rings_max, w.game_lang, w.monitor_menu}) {
        SCOPED_TRACE(combo->currentText().toStdString());
        const QImage box = combo->grab().toImage();
        // The arrow has no widget of its own, so the style is asked where it draws it. The option
        // carries the combo's size and state, on which the answer depends.
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.subControls = QStyle::SC_All;
        const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, combo);
        const qreal ratio = box.devicePixelRatio();
        // The style answers in logical pixels while the grabbed image has device pixels, hence the
        // ratio. Two pixels are trimmed from each side so that the button's edge cannot pass for
        // an arrow.
        EXPECT_GE(contrast_in(box, QRect(arrow.topLeft() * ratio, arrow.size() * ratio).adjusted(2, 2, -2, -2)), 100)
            << "no arrow in the arrow button";

        combo->showPopup();
        testing::settle();
        // The view sits inside a separate popup window, and it is that window's frame that could
        // cover the box.
        QWidget* list = combo->view()->window();
        ASSERT_TRUE(list->isVisible());
        // Both rectangles are in global coordinates, as box and list belong to different windows.
        const QRect own(combo->mapToGlobal(QPoint(0, 0)), combo->size());
        const QRect popup = list->frameGeometry();
        // The list may open below or above the box; touching edges are accepted.
        EXPECT_TRUE(popup.top() >= own.bottom() || popup.bottom() <= own.top())
            << "the list " << popup.y() << ".." << popup.bottom() << " covers its box " << own.y() << ".."
            << own.bottom();
        const QModelIndex first = combo->model()->index(0, 0);
        combo->view()->setCurrentIndex(first);
        // The first entry is selected explicitly, so the highlight is there whichever entry is
        // current and wherever the mouse is.
        combo->view()->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect);
        testing::settle();
        const QImage shown = combo->view()->viewport()->grab().toImage();
        const QRect row = combo->view()->visualRect(first);
        const QColor ground =
            shown.pixelColor(static_cast<int>((row.left() + 1) * ratio), static_cast<int>(row.center().y() * ratio));
        const QColor border = qcolor(BORDER);
        // Confirms first that the row's background is the highlight colour, within 2 per channel.
        // Without this, readable text on an unhighlighted row would pass the contrast check below.
        EXPECT_LE(std::max({std::abs(ground.red() - border.red()), std::abs(ground.green() - border.green()),
                            std::abs(ground.blue() - border.blue())}),
                  2)
            << "the entry is not highlighted";
        EXPECT_GE(contrast_in(shown, QRect(row.topLeft() * ratio, row.size() * ratio)), 100)
            << "the highlighted entry's text hides in its highlight";
        testing::save_screenshot(*list, "panel_en_drop_down_" + std::to_string(combo->count()));
        combo->hidePopup();
    }
}

TEST(PanelLookTest, CompactGroupAndAlertCard) {
    PanelWorld world;
    world.os.set_monitors({testing::sim_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true, 1.5)});
    auto panel = world.panel(testing::test_config({{"bot.scan", "polygon"}, {"panel.refresh_ms", kOnce}}),
                             {true, std::string("en"), true});
    ASSERT_TRUE(testing::show_on_screen(*panel));
    // Waits for the only refresh, which would otherwise come after the dressing and replace the
    // sample values and the alert set by hand.
    ASSERT_TRUE(testing::until([&] { return world.source.snapshot_calls == 1; }));
    testing::settle_layout();
    const PanelWidgets& w = panel->widgets();
    dress(w);
    // The markup is there to be shown literally; the plain-text format checked below keeps it from
    // being read as bold.
    w.alert_title->setText(QString::fromStdString(core::i18n::t("common.ok")) + QStringLiteral(" <b>not bold</b>"));
    w.alert_msg->setText(
        QStringLiteral("The bot could not get back to the city after three tries. Move the camera "
                       "to your city in the game, then press START again."));
    w.alert->show();
    // The message's wrap width depends on the width the card gets, so it is read only after this
    // second settling.
    testing::settle_layout();
    EXPECT_EQ(w.alert_title->textFormat(), Qt::PlainText);
    // 200 px at this group's scale of 0.60 is 120; one pixel is allowed for rounding, so 119
    // passes.
    EXPECT_GE(w.alert_msg->wrap(), 200 * 0.6 - 1);
    EXPECT_EQ(too_narrow(*panel), std::vector<std::string>{});
    testing::save_screenshot(*panel, "panel_en_compact_alert");
}

}  // namespace
}  // namespace zelto::ui

namespace zelto::ui {
namespace {

// Here the refresh timer keeps its normal pace. The states are given through `hold`, so a refresh
// at any moment draws the same snapshot again.
TEST(PanelLookTest, RunningPausedWithAlertAndAViewInEveryLanguage) {
    for (const std::string& lang : LOOK_LANGUAGES) {
        PanelWorld world;
        // Seconds are padded to two digits, from 10:00:00 to 10:00:59. Every seventh event,
        // starting with the first, is a warning, which makes nine among the sixty.
        for (int i = 0; i < 60; ++i)
            world.source.events.emplace_back("10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i),
                                             std::string(i % 7 == 0 ? "warning" : "info"),
                                             "Hucre tarandi (" + std::to_string(500 + i) + ", 733)");
        auto panel = world.panel(testing::test_config({{"bot.game_language", "tr"}}), {true, lang, true});
        ASSERT_TRUE(testing::show_on_screen(*panel));
        ASSERT_TRUE(testing::until([&] { return panel->feed_log().size() == 60; })) << lang;
        Snapshot running;
        running.running = true;
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
        running.uptime_s = 3725;
        running.stats = {{"sent", 12}, {"cells", 148}, {"cells_skipped", 3}, {"seen_bos", 31}, {"seen_busy", 4}};
        running.watching = 2;
        running.camera = MapPos{512, 733};
        running.troops_full = false;
        running.ring = 2;
        running.rings_max = 6;
        running.map = MapData({520, 730}, {10, 9}, 2, 6, 1800);
        testing::hold(world, *panel, running);
        testing::settle_layout();
        EXPECT_EQ(untranslated(*panel), std::vector<std::string>{}) << lang;
        testing::save_screenshot(*panel, "panel_" + lang + "_running");
        // The counters, camera and map carry over from the running state, so the two screenshots
        // differ in the flags and the alert alone.
        Snapshot paused = running;
        paused.running = false;
        paused.paused = true;
        paused.alert =
            std::make_shared<const Alert>(core::i18n::t("alert.city_title"), core::i18n::t("alert.city_msg"), "city");
        testing::hold(world, *panel, paused);
        testing::settle_layout();
        EXPECT_EQ(too_narrow(*panel), std::vector<std::string>{}) << lang;
        // The view buttons share a row: each text fits the width the row gives
        // it, in the panel's font.
        for (QPushButton* b : panel->widgets().view_buttons) {
            // A button of another type gives null here, and the assertion stops before
            // `needed_width()` is called on it.
            auto* wrapped = dynamic_cast<WrapButton*>(b);
            ASSERT_NE(wrapped, nullptr);
            // `too_narrow` passes over buttons whose width is not fixed, so these are measured on
            // their own.
            EXPECT_LE(wrapped->needed_width(), wrapped->width()) << lang << " " << b->text().toStdString();
            // Keeps the fit honest: a text that fits only because its font was made smaller than
            // the design's 13 would fail here.
            EXPECT_EQ(b->font().pixelSize(), panel->design().font(13).pixelSize()) << lang;
        }
        testing::save_screenshot(*panel, "panel_" + lang + "_paused_alert");
        // The paused snapshot is still the source's last one, so the settings view opens over the
        // paused state with its alert.
        panel->open_settings_view();
        testing::settle_layout();
        testing::save_screenshot(*panel, "panel_" + lang + "_settings_view");
    }
}

}  // namespace
}  // namespace zelto::ui
