// START, PAUSE and STOP over a scripted source, with the dialogs answered as a
// user would.
#include <fstream>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "ui/area/minimap.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/panel/panel_fixture.hpp"
#include "ui/screenshots.hpp"
#include "ui/sources/demo.hpp"

namespace zelto::ui {
namespace {

using testing::PanelWorld;

// What the user saw of one dialog.
struct Seen {
    std::string title;
    bool banner = false;
    bool note = false;
    std::vector<std::string> fields;
};

// Answers the next dialogs in order: each answer gets the open dialog.
class Answers {
public:
    using Answer = std::function<void(QWidget&)>;

    explicit Answers(std::vector<Answer> answers) : answers_(std::move(answers)) { arm(); }
    ~Answers() { timer_.stop(); }

    std::vector<Seen> seen;

private:
    void arm() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || dialog == last_ || next_ >= answers_.size()) return;
            last_ = dialog;
            Seen s{dialog->windowTitle().toStdString(),
                   dialog->findChild<QWidget*>("banner") != nullptr,
                   dialog->findChild<QWidget*>("note") != nullptr,
                   {}};
            for (int i = 0; i < 2; ++i)
                if (auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("entry%1").arg(i)))
                    s.fields.push_back(entry->text().toStdString());
            seen.push_back(s);
            answers_[next_++](*dialog);
        });
        timer_.start();
    }

    std::vector<Answer> answers_;
    std::size_t next_ = 0;
    QPointer<QWidget> last_;
    QTimer timer_;
};

Answers::Answer click(const char* button) {
    return [button](QWidget& d) { QTest::mouseClick(d.findChild<QPushButton*>(button), Qt::LeftButton); };
}

Answers::Answer type_city(std::string x, std::string y) {
    return [x, y](QWidget& d) {
        for (auto [i, text] : {std::pair{0, x}, std::pair{1, y}}) {
            auto* entry = d.findChild<QLineEdit*>(QStringLiteral("entry%1").arg(i));
            entry->setText(QString::fromStdString(text));
        }
        QTest::mouseClick(d.findChild<QPushButton*>("ok"), Qt::LeftButton);
    };
}

std::unique_ptr<Panel> english(PanelWorld& world, core::Config cfg = testing::test_config()) {
    auto panel = world.panel(std::move(cfg), {true, std::string("en"), true});
    EXPECT_TRUE(testing::show_on_screen(*panel));
    return panel;
}

void use_monitor(PanelWorld& world, Box area, double scale) {
    world.os.set_monitors({testing::sim_monitor("\\\\.\\DISPLAY1", area, true, scale)});
}

TEST(PanelStartTest, PausedResumesAtOnceWithoutDialogs) {
    PanelWorld world;
    auto panel = english(world, testing::test_config({{"bot.scan", "polygon"}}));
    Snapshot paused;
    paused.paused = true;
    panel->render_snapshot(paused);
    panel->start_pressed();
    EXPECT_EQ(world.source.calls, (std::vector<std::string>{"dismiss", "resume"}));
}

TEST(PanelStartTest, ABadAreaIsToldAndNothingStarts) {
    PanelWorld world;
    auto panel = english(world, testing::test_config({{"bot.scan", "polygon"}, {"manual.points", {{1, 2}, {3, 4}}}}));
    Answers answers({click("ok")});
    panel->start_pressed();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Scan area isn't ready");
    EXPECT_EQ(world.source.calls, (std::vector<std::string>{"dismiss"}));
}

TEST(PanelStartTest, DeclinedConfirmationStartsNothingButTheAlertStaysDismissed) {
    PanelWorld world;
    auto panel = english(world);
    Snapshot s;
    s.alert = std::make_shared<const Alert>("t", "m");
    panel->render_snapshot(s);
    Answers answers({click("cancel")});
    panel->start_pressed();
    EXPECT_EQ(world.source.calls, (std::vector<std::string>{"dismiss"}));
    EXPECT_FALSE(panel->widgets().alert->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->alert_shown(), nullptr);
}

TEST(PanelStartTest, SpiralConfirmationCarriesTheRegionBannerAndStartsWithTheSettings) {
    PanelWorld world;
    auto panel = english(world, testing::test_config({{"bot.game_language", "tr"}}));
    Answers answers({click("ok")});
    panel->start_pressed();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Game language: Türkçe");
    EXPECT_TRUE(answers.seen[0].banner);
    EXPECT_FALSE(answers.seen[0].note);
    EXPECT_EQ(world.source.calls, (std::vector<std::string>{"dismiss", "start"}));
    EXPECT_EQ(world.source.started_with->scan, "spiral");
    EXPECT_FALSE(world.source.started_city.has_value());
}

TEST(PanelStartTest, AManualScanWithAGoodAreaHasNoBanner) {
    PanelWorld world;
    auto panel = english(world, testing::test_config({{"bot.scan", "polygon"},
                                                      {"manual.points", {{500, 500}, {600, 500}, {600, 600}}}}));
    Answers answers({click("ok")});
    panel->start_pressed();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_FALSE(answers.seen[0].banner);
    EXPECT_EQ(world.source.calls.back(), "start");
}

TEST(PanelStartTest, TheTaskbarNoteComesFromTheWholeMonitorArea) {
    struct Case {
        Box area;
        double scale;
        bool note;
    };
    for (const Case& c : std::vector<Case>{{{0, 0, 1366, 768}, 1.0, true},
                                           {{0, 0, 1600, 900}, 1.0, true},
                                           {{0, 0, 1920, 1080}, 1.5, false},
                                           {{0, 0, 1920, 1080}, 1.0, false}}) {
        PanelWorld world;
        use_monitor(world, c.area, c.scale);
        auto panel = english(world);
        EXPECT_EQ(panel->needs_small_screen(), c.note) << c.area.right << "x" << c.area.bottom;
    }
    PanelWorld none;
    none.os.set_monitors({});
    auto empty = english(none);
    EXPECT_FALSE(empty->needs_small_screen());
}

TEST(PanelStartTest, TheSmallLayoutAsksForTheCityPrefilledFromTheCache) {
    PanelWorld world;
    use_monitor(world, {0, 0, 1600, 900}, 1.0);
    testing::TempDir dir;
    std::ofstream(dir.path() / "city.json") << R"({"x": 905, "y": 1050, "time": "2026-01-01 10:00"})";
    auto panel =
        english(world, testing::test_config({{"harvest.small_city.cache", (dir.path() / "city.json").string()}}));
    ASSERT_TRUE(panel->small_mode());
    testing::LogCapture log;
    Answers answers({click("ok"), type_city(" 12 ", "+5")});
    panel->start_pressed();
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_TRUE(answers.seen[0].note);
    EXPECT_EQ(answers.seen[1].fields, (std::vector<std::string>{"905", "1050"}));
    EXPECT_EQ(world.source.calls.back(), "start");
    EXPECT_EQ(world.source.started_city, (MapPos{12, 5}));
    EXPECT_TRUE(log.contains("Kucuk ekran: oyuncu sehir konumunu girdi: (12, 5)"));
}

TEST(PanelStartTest, CancellingTheCityStartsNothingAndNoFitMeansNoCity) {
    PanelWorld world;
    use_monitor(world, {0, 0, 1600, 900}, 1.0);
    auto panel = english(world);
    Answers answers({click("ok"), click("cancel")});
    panel->start_pressed();
    EXPECT_EQ(world.source.calls, (std::vector<std::string>{"dismiss"}));

    PanelWorld tiny;
    use_monitor(tiny, {0, 0, 1024, 600}, 1.0);
    auto small = english(tiny);
    EXPECT_FALSE(small->small_mode());
    Answers one({click("ok")});
    small->start_pressed();
    EXPECT_EQ(tiny.source.calls.back(), "start");
    EXPECT_FALSE(tiny.source.started_city.has_value());
}

TEST(PanelStartTest, CityFormChecks) {
    core::i18n::set_language("en");
    struct Case {
        std::string x, y;
        std::optional<MapPos> city;
        std::string error;
    };
    const std::string range = "X and Y must be between 0 and 1199.";
    const std::string number = "X and Y must contain digits only.";
    const std::vector<Case> cases{
        {" 12 ", "+5", MapPos{12, 5}, ""},
        {"0", "1199", MapPos{0, 1199}, ""},
        {"", "5", std::nullopt, number},
        {"12.5", "5", std::nullopt, number},
        {"abc", "5", std::nullopt, number},
        {"+-5", "5", std::nullopt, number},
        {"-1", "5", std::nullopt, range},
        {"1200", "5", std::nullopt, range},
        {"99999999999999999999", "5", std::nullopt, range},
    };
    for (const Case& c : cases) {
        const Parsed<MapPos> parsed = parse_city({c.x, c.y}, 0, 1199);
        EXPECT_EQ(parsed.value, c.city) << c.x;
        EXPECT_EQ(parsed.error, c.error) << c.x;
    }
}

TEST(PanelStartTest, PauseAndStopOnlyCallTheSource) {
    PanelWorld world;
    auto panel = english(world);
    panel->stop_pressed();
    panel->end_pressed();
    EXPECT_EQ(world.source.calls, (std::vector<std::string>{"pause", "end"}));
}

}  // namespace
}  // namespace zelto::ui

namespace zelto::ui {
namespace {

// A panel outside demo mode whose user settings live in a temporary folder.
struct Saving {
    testing::TempDir dir;
    PanelWorld world;
    std::unique_ptr<Panel> panel;

    explicit Saving(core::Config cfg = testing::test_config({{"bot.game_language", "tr"}}), bool demo = false) {
        panel = world.panel(std::move(cfg), {demo, std::string("en"), true, dir.path()});
        EXPECT_TRUE(testing::show_on_screen(*panel));
    }
    core::Json saved() const {
        std::ifstream in(dir.path() / "user_settings.json");
        return in ? core::Json::parse(in) : core::Json::object();
    }
};

void pick(QComboBox* menu, const std::string& text) {
    menu->setCurrentIndex(menu->findText(QString::fromStdString(text)));
    Q_EMIT menu->activated(menu->currentIndex());
}

TEST(PanelChoicesTest, ModeAndScanAreSavedAndReloaded) {
    Saving s;
    const PanelWidgets& w = s.panel->widgets();
    QTest::mouseClick(w.mode->button("Watch"), Qt::LeftButton);
    EXPECT_EQ(s.panel->settings().mode, "izle");
    EXPECT_EQ(w.mode_hint->text().toStdString(), "Only recognizes the screen, touches nothing.");
    EXPECT_EQ(s.saved()["bot"]["mode"], "izle");
    EXPECT_EQ(s.panel->cfg().get("bot.mode"), "izle");
    QTest::mouseClick(w.scan->button("Manual"), Qt::LeftButton);
    EXPECT_EQ(s.saved()["bot"]["scan"], "polygon");
    EXPECT_FALSE(w.rings_rows[0]->isVisibleTo(s.panel.get()));
    EXPECT_TRUE(w.area_row->isVisibleTo(s.panel.get()));
    QTest::mouseClick(w.scan->button("Auto"), Qt::LeftButton);
    EXPECT_TRUE(w.rings_rows[0]->isVisibleTo(s.panel.get()));
    EXPECT_FALSE(w.scan_note->isVisibleTo(s.panel.get()));
}

TEST(PanelChoicesTest, AStartAboveTheMaximumLiftsItAndBothAreSaved) {
    Saving s(testing::test_config({{"bot.game_language", "tr"}, {"spiral.rings_max", 6}}));
    const PanelWidgets& w = s.panel->widgets();
    pick(w.rings, "8");
    EXPECT_EQ(w.rings_max->currentText().toStdString(), "8");
    EXPECT_EQ(s.panel->settings().rings, 8);
    EXPECT_EQ(s.panel->settings().rings_max, 8);
    EXPECT_EQ(s.saved()["spiral"], (core::Json{{"rings", 8}, {"rings_max", 8}}));
    pick(w.rings_max, "3");
    EXPECT_EQ(w.rings_max->currentText().toStdString(), "8");
    EXPECT_EQ(s.panel->settings().rings_max, 8);
    pick(w.rings, "5");
    EXPECT_EQ(s.saved()["spiral"], (core::Json{{"rings", 5}, {"rings_max", 8}}));
}

TEST(PanelChoicesTest, AGameLanguageNotReadyIsToldAndNotSaved) {
    core::Json langs = testing::default_config_json()["panel"]["game_languages"];
    langs.push_back({{"code", "de"}, {"name", "Deutsch"}, {"ready", false}});
    Saving s(testing::test_config({{"bot.game_language", "tr"}, {"panel.game_languages", langs}}));
    testing::LogCapture log;
    Answers answers({click("ok")});
    pick(s.panel->widgets().game_lang, "Deutsch \u00b7 soon");
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Deutsch game support is not ready yet");
    EXPECT_EQ(s.panel->widgets().game_lang->currentText().toStdString(), "Türkçe");
    EXPECT_FALSE(s.saved().contains("bot"));
    pick(s.panel->widgets().game_lang, "English");
    EXPECT_EQ(s.saved()["bot"]["game_language"], "en");
    EXPECT_TRUE(log.contains("Oyun dili secildi: en"));
}

TEST(PanelChoicesTest, DemoModeChangesTheChoicesButWritesNothing) {
    Saving s(testing::test_config({{"bot.game_language", "tr"}}), true);
    QTest::mouseClick(s.panel->widgets().mode->button("Watch"), Qt::LeftButton);
    EXPECT_EQ(s.panel->settings().mode, "izle");
    EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "user_settings.json"));
}

TEST(PanelMonitorTest, TheHintDescribesTheStoredMonitor) {
    struct Case {
        Box area;
        double scale;
        std::string hint;
        std::string_view color;
    };
    const std::vector<Case> cases{
        {{0, 0, 1920, 1080}, 1.0, "Settings are applied when the bot starts.", FAINT},
        {{0, 0, 1920, 1080},
         1.5,
         "Scale 150%: the bot was made at 100%, recognition may fail. A 100% screen is recommended.",
         AMBER},
        {{0, 0, 1600, 900},
         1.0,
         "Small screen: the game runs at 1280\u00d7720, the title bar stays off-screen.",
         AMBER},
        {{0, 0, 1366, 768}, 1.0, "This screen is small: the game needs a window of at least 1280\u00d7720.", RED_TEXT},
    };
    for (const Case& c : cases) {
        PanelWorld world;
        use_monitor(world, c.area, c.scale);
        auto panel =
            world.panel(testing::test_config({{"window.monitor", "\\\\.\\display1"}}), {true, std::string("en"), true});
        EXPECT_EQ(panel->widgets().settings_hint->text().toStdString(), c.hint);
        EXPECT_EQ(panel->widgets().monitor_menu->currentIndex(), 1);
    }
    PanelWorld world;
    auto missing =
        world.panel(testing::test_config({{"window.monitor", "\\\\.\\DISPLAY7"}}), {true, std::string("en"), true});
    EXPECT_EQ(missing->widgets().monitor_menu->currentIndex(), 0);
    EXPECT_EQ(missing->widgets().settings_hint->text().toStdString(),
              "Saved screen is not connected; will choose automatically.");
}

TEST(PanelMonitorTest, ChoosingAMonitorSavesItsDeviceAndLogsTheChoice) {
    Saving s;
    testing::LogCapture log;
    QComboBox* menu = s.panel->widgets().monitor_menu;
    const std::string label = menu->itemText(1).toStdString();
    pick(menu, label);
    EXPECT_EQ(s.saved()["window"]["monitor"], "\\\\.\\DISPLAY1");
    EXPECT_TRUE(log.contains("Oyun monitoru secildi: " + label + " (\\\\.\\DISPLAY1)"));
    pick(menu, menu->itemText(0).toStdString());
    EXPECT_EQ(s.saved()["window"]["monitor"], "auto");
    EXPECT_EQ(s.panel->widgets().settings_hint->text().toStdString(), "Runs on whichever screen the game is on.");
}

}  // namespace
}  // namespace zelto::ui

namespace zelto::ui {
namespace {

TEST(PanelViewsTest, TheSettingsViewTakesTheBodysPlaceIsKeptAndFollowsTheRunState) {
    PanelWorld world;
    auto panel = english(world);
    const PanelWidgets& w = panel->widgets();
    panel->toggle_lang_menu();
    QTest::mouseClick(w.view_buttons.at(0), Qt::LeftButton);
    ASSERT_NE(w.settings_view, nullptr);
    EXPECT_FALSE(panel->lang_open());
    EXPECT_FALSE(w.body->isVisible());
    EXPECT_TRUE(w.settings_view->isVisible());
    QWidget* first = w.settings_view;
    panel->show_view(nullptr);
    EXPECT_TRUE(w.body->isVisible());
    EXPECT_FALSE(first->isVisible());
    panel->show_view(nullptr);
    EXPECT_TRUE(w.body->isVisible());
    panel->open_settings_view();
    EXPECT_EQ(w.settings_view, first);
    panel->render_snapshot(testing::run_state(true, false));
    // A rebuild closes the view and empties its slot.
    panel->rebuild();
    EXPECT_EQ(panel->widgets().settings_view, nullptr);
    EXPECT_TRUE(panel->widgets().body->isVisible());
}

}  // namespace
}  // namespace zelto::ui

namespace zelto::ui {
namespace {

TEST(PanelMonitorTest, IdentificationSquaresAreCentredOnEachWholeMonitorAndGoAway) {
    core::Monitor left;
    left.device = "\\\\.\\DISPLAY2";
    left.rect = {-1920, 0, 1920, 1080};
    left.scale = 1.25;
    core::Monitor main;
    main.device = "\\\\.\\DISPLAY1";
    main.rect = {0, 0, 1920, 1080};
    EXPECT_EQ(identify_square(main), (Rect{850, 430, 220, 220}));
    EXPECT_EQ(identify_square(left), (Rect{-1098, 402, 275, 275}));

    PanelWorld world;
    world.os.set_monitors({testing::sim_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true),
                           testing::sim_monitor("\\\\.\\DISPLAY2", {1920, 0, 1920, 1080}, false),
                           testing::sim_monitor("\\\\.\\DISPLAY3", {3840, 0, 1280, 1024}, false)});
    auto panel = world.panel(testing::test_config({{"panel.identify_ms", 100}}), {true, std::string("en"), true});
    QTest::mouseClick(panel->widgets().btn_identify, Qt::LeftButton);
    auto squares = panel->findChildren<QWidget*>(QStringLiteral("identify"));
    ASSERT_EQ(squares.size(), 3);
    std::vector<std::string> numbers;
    for (QWidget* square : squares) numbers.push_back(square->findChild<QLabel*>()->text().toStdString());
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(squares[0]->geometry(), QRect(850, 430, 220, 220));
    EXPECT_TRUE(testing::until([&] { return panel->findChildren<QWidget*>(QStringLiteral("identify")).isEmpty(); }));
}

}  // namespace
}  // namespace zelto::ui

namespace zelto::ui {
namespace {

TEST(PanelAreaTest, EditorCallbacksSaveOnlyWhatChangedAndLog) {
    Saving s;
    testing::LogCapture log;
    const std::vector<MapPos> corners{{100, 200}, {150, 260}, {90, 240}};
    s.panel->polygon_changed(corners, MapPos{905, 1050});
    EXPECT_EQ(s.saved()["manual"]["points"], (core::Json{{100, 200}, {150, 260}, {90, 240}}));
    EXPECT_EQ(s.saved()["manual"]["preview_city"], (core::Json{905, 1050}));
    std::filesystem::remove(s.dir.path() / "user_settings.json");
    s.panel->polygon_changed(corners, MapPos{905, 1050});
    EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "user_settings.json"));
    s.panel->polygon_changed(corners, std::nullopt);
    EXPECT_EQ(s.saved()["manual"]["preview_city"], core::Json::array());
    s.panel->polygon_changed(corners, MapPos{905, 1050});
    s.panel->close_polygon();
    EXPECT_TRUE(log.contains("Manuel alan: 3 kose [(100, 200), (150, 260), (90, 240)], onizleme sehri (905, 1050)"))
        << log.dump();
    s.panel->areas_saved({});
    EXPECT_EQ(s.saved()["manual"]["saved"], core::Json::array());
    EXPECT_TRUE(log.contains("Kayitli alanlar: -"));
    s.panel->areas_saved({{"North", corners}, {"South", {{1, 2}, {3, 4}, {5, 1}}}});
    EXPECT_EQ(s.saved()["manual"]["saved"][0],
              (core::Json{{"name", "North"}, {"points", {{100, 200}, {150, 260}, {90, 240}}}}));
    EXPECT_TRUE(log.contains("Kayitli alanlar: North, South"));
}

TEST(PanelAreaTest, TheSummaryCountsCellsAndNamesAMatchingSavedArea) {
    core::Json saved = core::Json::array();
    saved.push_back({{"name", "North"}, {"points", {{500, 500}, {560, 500}, {560, 554}, {500, 554}}}, {"extra", 1}});
    PanelWorld world;
    auto panel = world.panel(testing::test_config({{"bot.scan", "polygon"},
                                                   {"manual.points", {{500, 500}, {560, 500}, {560, 554}, {500, 554}}},
                                                   {"manual.preview_city", {530, 527}},
                                                   {"manual.saved", saved}}),
                             {true, std::string("en"), true});
    ASSERT_EQ(panel->saved_areas().size(), 1u);
    const std::string info = panel->widgets().area_info->text().toStdString();
    EXPECT_EQ(info.substr(0, 6), "North\n") << info;
    EXPECT_NE(info.find("4 corners \u00b7 "), std::string::npos) << info;
    EXPECT_NE(info.find("round \u2248"), std::string::npos) << info;
}

TEST(PanelCloseTest, ClosingClosesTheSourceAndAFailingCloseKeepsTheWindow) {
    PanelWorld world;
    auto panel = english(world);
    EXPECT_TRUE(panel->close());
    EXPECT_EQ(world.source.calls.back(), "close");

    class Stubborn : public testing::FakeSource {
    public:
        void close() override { throw RuntimeError("kapanmiyor"); }
    } stubborn;
    auto kept = std::make_unique<Panel>(testing::test_config(), stubborn, world.os,
                                        Panel::Options{true, std::string("en"), true, std::nullopt});
    kept->show();
    testing::LogCapture log;
    EXPECT_FALSE(kept->close());
    EXPECT_TRUE(kept->isVisible());
    EXPECT_TRUE(log.contains("Arayuz hatasi (close)"));
}

}  // namespace
}  // namespace zelto::ui

namespace zelto::ui {
namespace {

// The demo's scripted run through the buttons, as a user plays it, in every
// language: the pill follows each command, and each state is photographed.
TEST(PanelDemoTest, StartPauseResumeAndStopThroughTheButtonsInEveryLanguage) {
    for (const std::string lang : {"tr", "en", "vi", "zh"}) {
        SCOPED_TRACE(lang);
        testing::FakeClock clock{5000.0};
        DemoSource demo(7, true, std::nullopt, clock);
        PanelWorld world;
        auto panel = std::make_unique<Panel>(testing::test_config(), demo, world.os, Panel::Options{true, lang, true});
        ASSERT_TRUE(testing::show_on_screen(*panel));
        const PanelWidgets& w = panel->widgets();
        const auto pill = [&] { return w.pill->text().toStdString(); };
        const auto play = [&](double seconds) {
            for (double t = 0; t < seconds; t += 0.25) {
                clock.advance(0.25);
                panel->tick();
            }
            testing::settle();
        };
        play(1);
        EXPECT_EQ(pill(), core::i18n::t("pill.stopped"));
        testing::save_screenshot(*panel, "panel_" + lang + "_demo_stopped");

        {
            Answers answers({click("ok")});
            QTest::mouseClick(w.btn_start, Qt::LeftButton);
            EXPECT_EQ(answers.seen.size(), 1u);
        }
        play(30);
        EXPECT_EQ(pill(), core::i18n::t("pill.running"));
        EXPECT_TRUE(w.minimap->last().has_value());
        EXPECT_GT(w.feed->document()->blockCount(), 10);
        testing::save_screenshot(*panel, "panel_" + lang + "_demo_running");

        QTest::mouseClick(w.btn_stop, Qt::LeftButton);
        play(1);
        EXPECT_EQ(pill(), core::i18n::t("pill.paused"));
        // START on a paused run resumes it without asking.
        QTest::mouseClick(w.btn_start, Qt::LeftButton);
        play(1);
        EXPECT_EQ(pill(), core::i18n::t("pill.running"));
        QTest::mouseClick(w.btn_end, Qt::LeftButton);
        play(1);
        EXPECT_EQ(pill(), core::i18n::t("pill.stopped"));

        // A new run goes on until the demo's city alert stops it.
        {
            Answers answers({click("ok")});
            QTest::mouseClick(w.btn_start, Qt::LeftButton);
        }
        play(70);
        EXPECT_EQ(pill(), core::i18n::t("pill.alert"));
        EXPECT_TRUE(w.alert->isVisible());
        testing::save_screenshot(*panel, "panel_" + lang + "_demo_alert");
        QTest::mouseClick(w.view_buttons.at(1), Qt::LeftButton);
        testing::settle();
        testing::save_screenshot(*panel, "panel_" + lang + "_demo_history");
        panel.reset();
    }
    core::i18n::set_language("tr");
}

}  // namespace
}  // namespace zelto::ui
