// The main window's build, language menu, rebuild, size group and placement,
// on Qt's offscreen platform over a scripted source.
#include <regex>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <fstream>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "ui/area/minimap.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/panel/panel_fixture.hpp"
#include "ui/screenshots.hpp"

namespace zelto::ui {
namespace {

using testing::PanelWorld;
using testing::settle;

// Builds panels over a scripted source and simulated monitors, then compares their texts,
// visibility, sizes and positions with literal values. Most tests read `widgets()` straight after
// construction; those that press the mouse or wait for the feed show the window first, because
// they need real geometry or a running refresh. The language is passed in, so the expected strings
// do not depend on a default. Monitors and log captures are set up before the panel whose size,
// place or log lines they concern, since construction settles and logs these. The world is
// declared before its panels, so the source outlives them.
ui::Panel::Options demo_in(std::string lang, bool chip = true) { return {true, std::move(lang), chip}; }

template <typename T>
std::vector<T*> visible_children(const QWidget& root) {
    std::vector<T*> out;
    for (T* w : root.findChildren<T*>())
        if (w->isVisibleTo(&root)) out.push_back(w);
    return out;
}

// Gives the text as UTF-8, the form in which the expected literals with arrows, dashes and Turkish
// letters are compared.
std::string text_of(const QLabel* label) { return label->text().toStdString(); }

// The window is not shown and no events are processed, so these checks see only what the
// constructor leaves: no state, an empty pill and an empty feed.
TEST(PanelBuildTest, ANewWindowShowsItsHeaderEmptyAndEveryControlBuilt) {
    PanelWorld world;
    auto panel = world.panel(testing::test_config(), demo_in("en"));
    const PanelWidgets& w = panel->widgets();
    EXPECT_EQ(panel->windowTitle().toStdString(), "Zelto Pro 0.19.0  \u2014  DEMO");
    ASSERT_NE(w.demo_chip, nullptr);
    EXPECT_EQ(text_of(w.demo_chip), "DEMO MODE · does not touch the game");
    EXPECT_EQ(text_of(w.uptime), "00:00:00");
    EXPECT_EQ(text_of(w.pill), "");
    EXPECT_EQ(w.btn_lang->text().toStdString(), "\U0001F310  Language");
    EXPECT_FALSE(panel->state().has_value());
    EXPECT_EQ(panel->alert_shown(), nullptr);
    // `isVisibleTo` asks whether a widget would show if the panel did. `isVisible` would be false
    // for every child here, because the panel itself is still hidden.
    EXPECT_FALSE(w.alert->isVisibleTo(panel.get()));
    EXPECT_FALSE(w.lang_menu->isVisibleTo(panel.get()));
    EXPECT_EQ(text_of(w.c_sent->value), "0");
    // An unknown reading is shown as a dash, while a counter that has not moved is shown as 0.
    EXPECT_EQ(text_of(w.r_camera->value), "\u2014");
    EXPECT_TRUE(w.feed->isReadOnly());
    EXPECT_TRUE(w.feed->document()->isEmpty());
    // With the built-in settings: a 190 px minimap, a feed asking for 90 px.
    EXPECT_EQ(w.minimap->size(), QSize(190, 190));
    EXPECT_EQ(w.feed->minimumHeight(), 90);
    // One legend row starts hidden, yet it is built and counted: six visible rows and
    // "legend.next" make the seven checked below.
    for (const auto& [key, row] : w.legend_rows) EXPECT_EQ(row->isVisibleTo(panel.get()), key != "legend.next") << key;
    EXPECT_EQ(w.legend_rows.size(), 7u);
    // The mode switch in MODES order with the chosen mode selected; spiral scan shows the ring rows.
    EXPECT_EQ(w.mode->buttons().at(0)->text().toStdString(), "Gather");
    EXPECT_EQ(w.mode->get(), "Gather");
    EXPECT_EQ(text_of(w.mode_hint), "Scans the map, sends troops to free nodes.");
    EXPECT_TRUE(w.rings_rows[0]->isVisibleTo(panel.get()));
    EXPECT_FALSE(w.area_row->isVisibleTo(panel.get()));
    EXPECT_FALSE(w.scan_note->isVisibleTo(panel.get()));
    EXPECT_EQ(w.rings->currentText().toStdString(), "2");
    EXPECT_EQ(w.rings->count(), 12);
    EXPECT_EQ(w.game_lang->currentText().toStdString(), "Türkçe");
    // The monitor menu: the automatic entry and the one monitor.
    EXPECT_EQ(w.monitor_menu->count(), 2);
    EXPECT_EQ(w.monitor_menu->currentIndex(), 0);
    EXPECT_EQ(text_of(w.settings_hint), "Runs on whichever screen the game is on.");
}

// The chip needs both flags, the title only the first. Demo without the chip flag still says DEMO
// in the title; the chip flag outside demo adds neither.
TEST(PanelBuildTest, DemoChipOnlyWhenAskedForAndNoneOutsideDemo) {
    PanelWorld world;
    auto no_chip = world.panel(testing::test_config(), demo_in("en", false));
    EXPECT_EQ(no_chip->widgets().demo_chip, nullptr);
    EXPECT_EQ(no_chip->windowTitle().toStdString(), "Zelto Pro 0.19.0  \u2014  DEMO");
    auto live = world.panel(testing::test_config(), {false, std::string("en"), true});
    EXPECT_EQ(live->widgets().demo_chip, nullptr);
    EXPECT_EQ(live->windowTitle().toStdString(), "Zelto Pro 0.19.0");
}

// The scan setting swaps two sets of rows. Both ring rows are checked, since hiding only one would
// leave half a setting on screen.
TEST(PanelBuildTest, PolygonScanShowsTheAreaRowInPlaceOfTheRingRows) {
    PanelWorld world;
    auto panel = world.panel(testing::test_config({{"bot.scan", "polygon"}}), demo_in("en"));
    const PanelWidgets& w = panel->widgets();
    EXPECT_FALSE(w.rings_rows[0]->isVisibleTo(panel.get()));
    EXPECT_FALSE(w.rings_rows[1]->isVisibleTo(panel.get()));
    EXPECT_TRUE(w.area_row->isVisibleTo(panel.get()));
    EXPECT_TRUE(w.scan_note->isVisibleTo(panel.get()));
    EXPECT_EQ(text_of(w.area_info), "No area drawn");
}

// The key is configured in lower case and shown in upper case, "f9" as "F9". Switching the corner
// brake off drops the corner from the hint and leaves the key's part.
TEST(PanelBuildTest, TheBrakeHintNamesTheConfiguredKeyAndTheCornerOnlyWhenItWorks) {
    PanelWorld world;
    auto panel =
        world.panel(testing::test_config({{"safety.kill_key", "f9"}, {"safety.corner_brake", false}}), demo_in("en"));
    EXPECT_EQ(text_of(panel->widgets().brake_key), "F9");
    EXPECT_EQ(text_of(panel->widgets().brake_hint), "\u2192 emergency stop");
    auto builtin = world.panel(testing::test_config(), demo_in("en"));
    EXPECT_EQ(text_of(builtin->widgets().brake_key), "F12");
    EXPECT_EQ(text_of(builtin->widgets().brake_hint), "or mouse to top-left corner \u2192 emergency stop");
}

// A path with no file is passed over silently, while a file that cannot be read as an image is
// logged. Both end with the same glyph and no logo.
TEST(PanelBuildTest, LogoFallsBackToTheGlyphAndABadFileIsReportedOnce) {
    PanelWorld world;
    testing::TempDir dir;
    const auto bad = dir.path() / "logo.png";
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // panel tries to load it.
    std::ofstream(bad) << "no image";
    testing::LogCapture log;
    auto missing =
        world.panel(testing::test_config({{"panel.logo", (dir.path() / "none.png").string()}}), demo_in("en"));
    EXPECT_TRUE(missing->logo().isNull());
    EXPECT_EQ(text_of(missing->widgets().logo_label), "\u25c6");
    EXPECT_EQ(log.count("Logo yuklenemedi: "), 0u);
    auto broken = world.panel(testing::test_config({{"panel.logo", bad.string()}}), demo_in("en"));
    EXPECT_EQ(text_of(broken->widgets().logo_label), "\u25c6");
    // The capture runs across both panels. The count was 0 after the first, so this single line
    // comes from the unreadable file.
    EXPECT_EQ(log.count("Logo yuklenemedi: "), 1u);
}

TEST(PanelBuildTest, ALogoFileIsScaledToItsSide) {
    PanelWorld world;
    testing::TempDir dir;
    const auto file = dir.path() / "logo.png";
    // The image is not square, so an equal width and height below cannot come from scaling that
    // merely keeps its proportions. The half-transparent fill lets the last check see whether the
    // alpha channel survives.
    QImage image(100, 80, QImage::Format_ARGB32);
    image.fill(QColor(255, 77, 109, 128));
    // Without a saved file the panel would fall back to the glyph and the size checks would fail
    // for the wrong reason.
    ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
    // Three-quarter size group at 100 %: 34.5 rounds to 34.
    world.os.set_monitors({testing::sim_monitor("\\\\.\\DISPLAY1", {0, 0, 1000, 750}, true)});
    auto panel = world.panel(testing::test_config({{"panel.logo", file.string()}}), demo_in("en"));
    EXPECT_EQ(panel->size_group().name, "kucuk");
    EXPECT_EQ(panel->logo().width(), 34);
    EXPECT_EQ(panel->logo().height(), 34);
    EXPECT_TRUE(panel->logo().hasAlphaChannel());
}

// The minimap takes the panel's widget scaling (the size group's scale on a
// 100 % screen): its side, its pixels and its empty-map text shrink with the
// rest of the window.
TEST(PanelSizeTest, TheMinimapTakesTheWindowsWidgetScaling) {
    // Side and font follow from 190 px and 12 px at full scale, as whole pixels: at 0.87 they are
    // 165.3 and 10.44, giving 165 and 10; at 0.75 they are 142.5 and 9, giving 142 and 9.
    struct Case {
        Box monitor;
        const char* group;
        double scale;
        int side;
        int font_px;
    };
    for (const Case& c :
         {Case{{0, 0, 1920, 1080}, "buyuk", 1.0, 190, 12}, Case{{0, 0, 1100, 900}, "orta", 0.87, 165, 10},
          Case{{0, 0, 1000, 750}, "kucuk", 0.75, 142, 9}}) {
        PanelWorld world;
        world.os.set_monitors({testing::sim_monitor("\\\\.\\DISPLAY1", c.monitor, true)});
        auto panel = world.panel(testing::test_config(), demo_in("en"));
        // A wrong group would make every number after it wrong too, so the test stops here instead
        // of reporting them all.
        ASSERT_EQ(panel->size_group().name, c.group);
        const MiniMap& map = *panel->widgets().minimap;
        EXPECT_DOUBLE_EQ(map.scale(), c.scale) << c.group;
        EXPECT_EQ(map.px(), c.side) << c.group;
        EXPECT_EQ(map.size(), QSize(c.side, c.side)) << c.group;
        const auto texts = map.items().of(DrawItem::Kind::Text);
        // An empty map draws exactly one text. The assertion also guards the index used below.
        ASSERT_EQ(texts.size(), 1u) << c.group;
        EXPECT_EQ(texts[0]->font_px, c.font_px) << c.group;
        // The text's x is half the side kept as a fraction, 82.5 for a side of 165, so it is not
        // rounded to a pixel.
        EXPECT_DOUBLE_EQ(texts[0]->x0(), c.side / 2.0) << c.group;
    }
}

TEST(PanelLangMenuTest, OpensUnderItsButtonAndClosesOnAPressOutside) {
    PanelWorld world;
    auto panel = world.panel(testing::test_config(), demo_in("en"));
    panel->show();
    settle();
    const PanelWidgets& w = panel->widgets();
    QTest::mouseClick(w.btn_lang, Qt::LeftButton);
    EXPECT_TRUE(panel->lang_open());
    EXPECT_TRUE(w.lang_menu->isVisible());
    // Both corners are mapped into the root's coordinates, since button and menu may have
    // different parents. The menu's top right corner must lie straight below the button's bottom
    // right one, with a gap of 6 px at this full-scale size.
    const QPoint menu_corner = w.lang_menu->mapTo(w.root, QPoint(w.lang_menu->width(), 0));
    const QPoint button_corner = w.btn_lang->mapTo(w.root, QPoint(w.btn_lang->width(), w.btn_lang->height()));
    EXPECT_EQ(menu_corner.x(), button_corner.x());
    EXPECT_EQ(menu_corner.y(), button_corner.y() + 6);
    // A press on the menu itself leaves it open.
    QTest::mousePress(w.lang_menu, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(panel->lang_open());
    // The button closes it, and opens it again.
    QTest::mouseClick(w.btn_lang, Qt::LeftButton);
    // A click begins with a press. If the outside-press handling closed the menu on that press,
    // the button's own toggle would open it again, and this check would fail.
    EXPECT_FALSE(panel->lang_open());
    QTest::mouseClick(w.btn_lang, Qt::LeftButton);
    EXPECT_TRUE(panel->lang_open());
    // Anywhere else closes it; presses while closed change nothing.
    QTest::mousePress(w.feed->viewport(), Qt::LeftButton);
    EXPECT_FALSE(panel->lang_open());
    EXPECT_FALSE(w.lang_menu->isVisible());
    QTest::mousePress(w.feed->viewport(), Qt::LeftButton);
    EXPECT_FALSE(panel->lang_open());
}

TEST(PanelLangMenuTest, EntriesMarkTheCurrentLanguageAndNotReadyOnesAreDisabled) {
    PanelWorld world;
    core::Json languages = testing::default_config_json()["panel"]["languages"];
    // An entry without the "ready" key counts as not ready; the key need not be present and false.
    languages[2].erase("ready");
    auto panel = world.panel(testing::test_config({{"panel.languages", languages}}), demo_in("en"));
    const auto& entries = panel->widgets().lang_entries;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1]->text().toStdString(), "\u2713   English");
    EXPECT_TRUE(entries[1]->font().bold());
    // Five spaces stand where the current entry has its tick and three spaces.
    EXPECT_EQ(entries[0]->text().toStdString(), "     Türkçe");
    EXPECT_FALSE(entries[0]->font().bold());
    EXPECT_EQ(entries[2]->text().toStdString(), "     Tiếng Việt   \u00b7  soon");
    EXPECT_FALSE(entries[2]->isEnabled());
}

TEST(PanelLangMenuTest, ChoosingTheCurrentLanguageOnlyClosesTheMenu) {
    PanelWorld world;
    auto panel = world.panel(testing::test_config(), demo_in("en"));
    testing::LogCapture log;
    panel->toggle_lang_menu();
    panel->set_language("en");
    // Runs whatever the choice may have queued, so a late rebuild would already show in the build
    // count below.
    settle();
    EXPECT_FALSE(panel->lang_open());
    // Construction counts as the first build, so 1 means that no rebuild followed.
    EXPECT_EQ(panel->builds(), 1);
    EXPECT_FALSE(log.contains("Dil degisti"));
}

// The mode is set by its configured value and must come back under its English label, so the
// choice is carried over by value and not by displayed text.
TEST(PanelRebuildTest, AnotherLanguageRebuildsEverythingKeepingChoicesAndFeed) {
    PanelWorld world;
    // The source hands these out once. After the rebuild the feed can only be filled from the
    // panel's own `feed_log()`.
    world.source.events = {{"10:00:00", "info", "first"}, {"10:00:01", "warning", "second"}};
    auto panel = world.panel(testing::test_config({{"bot.mode", "izle"}}), demo_in("tr"));
    panel->show();
    // The first tick takes the events.
    ASSERT_TRUE(testing::until([&] { return panel->feed_log().size() >= 2; }));
    ASSERT_EQ(panel->feed_log().size(), 2u);
    // Kept only to compare addresses; the rebuild may destroy the widget, so it is not used after
    // that.
    const QWidget* old_root = panel->widgets().root;
    testing::LogCapture log;
    panel->toggle_lang_menu();
    QTest::mouseClick(panel->widgets().lang_entries.at(1), Qt::LeftButton);
    settle();
    // Taken after the rebuild has settled, and read again after two more rebuilds below, so the
    // checks rely on it following the panel's present widgets.
    const PanelWidgets& w = panel->widgets();
    EXPECT_NE(w.root, old_root);
    EXPECT_EQ(core::i18n::current(), "en");
    EXPECT_TRUE(log.contains("Dil degisti: en"));
    EXPECT_FALSE(panel->lang_open());
    EXPECT_EQ(w.mode->get(), "Watch");
    EXPECT_EQ(w.lang_entries.at(1)->text().toStdString(), "\u2713   English");
    EXPECT_EQ(w.feed->document()->blockCount(), 2);
    EXPECT_EQ(w.feed->document()->findBlockByNumber(1).text().toStdString(), "10:00:01   \u25cf  second");
    EXPECT_EQ(panel->feed_log().size(), 2u);
    EXPECT_EQ(text_of(w.c_sent->findChild<QLabel*>()), "TROOPS SENT");
    // One header, one menu, one body after any number of rebuilds.
    panel->rebuild();
    panel->rebuild();
    // The search covers the panel's whole tree, and no events run between the rebuilds and these
    // counts. Old widgets still parented to the panel and waiting for a deferred delete would
    // therefore be counted.
    EXPECT_EQ(panel->findChildren<AutoScroll*>().size(), 1u);
    EXPECT_EQ(panel->findChildren<QFrame*>(QStringLiteral("langmenu")).size(), 1u);
    EXPECT_EQ(panel->findChildren<QPlainTextEdit*>().size(), 1u);
    // The rebuild renders the source's snapshot at once.
    EXPECT_EQ(panel->state(), std::make_optional(std::make_pair(false, false)));
    EXPECT_EQ(w.tutorial, nullptr);
    // The outside-press filter still works once.
    panel->toggle_lang_menu();
    QTest::mousePress(w.feed->viewport(), Qt::LeftButton);
    EXPECT_FALSE(panel->lang_open());
}

// At 150 % the dpi is 96 x 1.5 = 144, and the widget scale is the group's 0.60 times 1.5, which is
// 0.9.
TEST(PanelSizeTest, ACompactGroupHidesTheMapRowOnly) {
    PanelWorld world;
    world.os.set_monitors({testing::sim_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true, 1.5)});
    auto panel = world.panel(testing::test_config(), demo_in("en"));
    EXPECT_EQ(panel->size_group().name, "cok_kucuk");
    EXPECT_TRUE(panel->compact());
    EXPECT_EQ(panel->dpi(), 144);
    EXPECT_DOUBLE_EQ(panel->scale(), 0.9);
    const PanelWidgets& w = panel->widgets();
    EXPECT_FALSE(w.maprow->isVisibleTo(panel.get()));
    EXPECT_TRUE(w.phase->isVisibleTo(panel.get()));
    EXPECT_TRUE(w.r_errors->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->size(), QSize(720, 530));
}

TEST(PanelSizeTest, WithoutAPrimaryMonitorTheWindowGoesToTheConfiguredCorner) {
    PanelWorld world;
    world.os.set_monitors({testing::sim_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, false, 1.5)});
    testing::LogCapture log;
    auto panel = world.panel(testing::test_config(), demo_in("en"));
    // The monitor's own scale of 1.5 is not taken when it is not primary: the dpi stays at 96.
    EXPECT_EQ(panel->dpi(), 96);
    EXPECT_EQ(panel->pos(), QPoint(80, 60));
    // The whole line is compared, so it must end after the scale, without the screen details
    // logged for a primary monitor.
    EXPECT_EQ(log.messages_of("panel").at(0), "Panel boyutu: cok_kucuk 720x530, arayuz x0.60");
}

TEST(PanelSizeTest, OnThePrimaryMonitorTheWindowIsCentredAndItsSizeLogged) {
    PanelWorld world;
    testing::LogCapture log;
    auto panel = world.panel(testing::test_config(), demo_in("en"));
    EXPECT_EQ(panel->size(), QSize(1200, 880));
    // Centring uses the usable height of 1040, not the full 1080. That puts the window at (360,
    // 80); the full height would give y = 100.
    EXPECT_EQ(panel->pos(), QPoint((1920 - 1200) / 2, (1040 - 880) / 2));
    EXPECT_TRUE(
        log.contains("Panel boyutu: buyuk 1200x880, arayuz x1.00 (ekran 1920x1040 kullanilabilir, olcek %100)"));
}

}  // namespace
}  // namespace zelto::ui
