// The panel's secondary views and area editor: each opens in the body's place
// from its button and goes back to the body; views are kept between openings,
// the editor is made anew each time; the minimap draws the snapshot's map.
#include <fstream>

#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "bot/record/history.hpp"
#include "core/i18n.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "ui/area/minimap.hpp"
#include "ui/area/polygon_view.hpp"
#include "ui/area/xy_entry.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/panel/panel_fixture.hpp"
#include "ui/screenshots.hpp"
#include "ui/views/history_view.hpp"
#include "ui/views/report_view.hpp"
#include "ui/views/terms_view.hpp"
#include "ui/views/tutorial_view.hpp"

namespace zelto::ui {
namespace {

using testing::PanelWorld;

// The view's own back button.
QPushButton* back_of(QWidget& view) {
    const QString text = QString::fromStdString(core::i18n::t("common.back"));
    for (QPushButton* b : view.findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible()) return b;
    return nullptr;
}

// A panel in English whose history and user settings live in a folder of its own.
class PanelViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel_ = world_.panel(config(), {true, std::string("en"), true, dir_.path()});
        ASSERT_TRUE(testing::show_on_screen(*panel_));
    }
    virtual core::Config config() const { return testing::test_config(); }
    ~PanelViewsTest() override {
        panel_.reset();
        core::i18n::set_language("tr");
    }

    const PanelWidgets& w() const { return panel_->widgets(); }
    void press(QPushButton* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        testing::settle();
    }
    QPushButton* view_button(int n) const { return w().view_buttons.at(static_cast<std::size_t>(n)); }
    QPushButton* link(int n) const { return w().links.at(static_cast<std::size_t>(n)); }
    void add_session(double started) {
        std::ofstream(dir_ / "logs/oturum_gecmisi.jsonl", std::ios::app)
            << bot::history::line(bot::Record(started, started + 3600, 60.0, "end", "topla",
                                              bot::RunCounters{{"cells", 10}, {"sent", 2}}))
            << "\n";
    }

    testing::TempDir dir_;
    PanelWorld world_;
    std::unique_ptr<Panel> panel_;
};

TEST_F(PanelViewsTest, EachViewOpensInTheBodysPlaceAndItsBackButtonBringsTheBodyBack) {
    struct Case {
        const char* name;
        std::function<QPushButton*()> button;
        QWidget* const PanelWidgets::*slot;
    };
    const std::vector<Case> cases{
        {"settings", [this] { return view_button(0); }, &PanelWidgets::settings_view},
        {"history", [this] { return view_button(1); }, &PanelWidgets::history_view},
        {"tutorial", [this] { return view_button(2); }, &PanelWidgets::tutorial},
        {"report", [this] { return link(0); }, &PanelWidgets::report_view},
        {"terms", [this] { return link(1); }, &PanelWidgets::terms_view},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel_->toggle_lang_menu();
        press(c.button());
        QWidget* view = w().*c.slot;
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(panel_->lang_open());
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(w().body->isVisible());
        EXPECT_TRUE(w().head->isVisible());
        press(back_of(*view));
        EXPECT_TRUE(w().body->isVisible());
        EXPECT_FALSE(view->isVisible());
        // Kept, not made again.
        press(c.button());
        EXPECT_EQ(w().*c.slot, view);
        EXPECT_TRUE(view->isVisible());
        panel_->show_view(nullptr);
    }
    EXPECT_TRUE(qobject_cast<TermsView*>(w().terms_view) != nullptr);
    EXPECT_TRUE(qobject_cast<ReportView*>(w().report_view) != nullptr);
}

TEST_F(PanelViewsTest, TheHistoryIsReadFromTheProgramFolderAndReloadedOnEveryLaterOpening) {
    std::filesystem::create_directories(dir_ / "logs");
    add_session(1765929600.0);
    press(view_button(1));
    auto* history = static_cast<HistoryView*>(w().history_view);
    ASSERT_EQ(history->table()->rowCount(), 1);
    add_session(1766016000.0);
    panel_->show_view(nullptr);
    EXPECT_EQ(history->table()->rowCount(), 1);
    press(view_button(1));
    EXPECT_EQ(history->table()->rowCount(), 2);
}

TEST_F(PanelViewsTest, TheTutorialKeepsItsPageUntilARebuildStartsItAnewInTheNewLanguage) {
    press(view_button(2));
    auto* tutorial = static_cast<TutorialView*>(w().tutorial);
    ASSERT_GT(tutorial->steps(), 3);
    EXPECT_FALSE(tutorial->placeholder());
    tutorial->next();
    tutorial->next();
    panel_->show_view(nullptr);
    press(view_button(2));
    EXPECT_EQ(tutorial->step(), 2);
    testing::save_screenshot(*panel_, "panel_view_tutorial_en");

    QPointer<QWidget> old = w().tutorial;
    panel_->set_language("vi");
    testing::settle();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(w().tutorial, nullptr);
    EXPECT_TRUE(w().body->isVisible());
    press(view_button(2));
    EXPECT_EQ(static_cast<TutorialView*>(w().tutorial)->step(), 0);
}

TEST(PanelTutorialFileTest, TheLanguagesOwnStepsFileWhenOneExistsElseTheDefault) {
    // The built-in steps files.
    {
        PanelWorld world;
        auto panel = world.panel(testing::test_config(), {true, std::string("tr"), true});
        for (const auto& [lang, file] : std::vector<std::pair<std::string, std::string>>{
                 {"tr", "steps.json"}, {"en", "steps_en.json"}, {"zh", "steps_zh.json"}}) {
            core::i18n::set_language(lang);
            EXPECT_EQ(panel->tutorial_file().filename(), file) << lang;
        }
    }
    // A steps file given by the user, with an English copy only.
    testing::TempDir dir;
    std::ofstream(dir / "guide.json") << R"({"steps":[]})";
    std::ofstream(dir / "guide_en.json") << R"({"steps":[]})";
    PanelWorld world;
    auto panel = world.panel(testing::test_config({{"panel.tutorial_file", (dir / "guide.json").string()}}),
                             {true, std::string("tr"), true});
    for (const auto& [lang, file] : std::vector<std::pair<std::string, std::string>>{
             {"tr", "guide.json"}, {"en", "guide_en.json"}, {"vi", "guide.json"}}) {
        core::i18n::set_language(lang);
        EXPECT_EQ(panel->tutorial_file(), dir / file) << lang;
    }
    core::i18n::set_language("tr");
}

class PanelEditorTest : public PanelViewsTest {
protected:
    core::Config config() const override {
        return testing::test_config({{"bot.scan", "polygon"},
                                     {"manual.points", {{500, 500}, {560, 500}, {560, 554}, {500, 554}}},
                                     {"manual.preview_city", core::Json::array()},
                                     {"harvest.small_city.cache", cache().string()}});
    }
    std::filesystem::path cache() const { return dir_ / "logs/sehir_konumu.json"; }

    PolygonView* editor() const { return static_cast<PolygonView*>(w().polygon_view); }
};

TEST_F(PanelEditorTest, EveryOpeningMakesANewEditorOverTheCurrentAreaAndBackShowsTheSummary) {
    ASSERT_TRUE(w().area_row->isVisible());
    press(w().btn_area);
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor()->isVisible());
    EXPECT_FALSE(w().body->isVisible());
    EXPECT_EQ(editor()->points(), panel_->settings().points);
    testing::save_screenshot(*panel_, "panel_view_area_en");

    testing::LogCapture log;
    QPointer<QWidget> first = w().polygon_view;
    press(editor()->back_button());
    EXPECT_TRUE(w().body->isVisible());
    EXPECT_FALSE(first.isNull());
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(log.contains("Manuel alan: 4 kose [(500, 500), (560, 500), (560, 554), (500, 554)]")) << log.dump();
    EXPECT_NE(w().area_info->text().toStdString().find("4 corners"), std::string::npos);

    press(w().btn_area);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(w().polygon_view, nullptr);
    EXPECT_TRUE(w().polygon_view->isVisible());
}

TEST_F(PanelEditorTest, WithoutAStoredPreviewCityEachOpeningTakesTheCityTheBotFoundLast) {
    std::filesystem::create_directories(cache().parent_path());
    std::ofstream(cache()) << R"({"x": 530, "y": 527, "time": 0})";
    press(w().btn_area);
    EXPECT_EQ(panel_->preview_city(), (MapPos{530, 527}));
    ASSERT_TRUE(editor()->city_entry()->value().has_value());
    EXPECT_EQ(*editor()->city_entry()->value(), (MapPos{530, 527}));
    panel_->show_view(nullptr);

    std::ofstream(cache()) << R"({"x": 540, "y": 520})";
    press(w().btn_area);
    EXPECT_EQ(*editor()->city_entry()->value(), (MapPos{540, 520}));
}

TEST_F(PanelViewsTest, TheMinimapDrawsEachNewMapOnceAndItsEmptyStateWithoutOne) {
    MiniMap* map = w().minimap;
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->follow(), (std::pair<int, int>{4, 12}));
    Snapshot snap;
    snap.running = true;
    snap.map.emplace(MapPos{600, 600}, bot::CellSize{40, 24}, 2, 5, 1800.0);
    snap.map->scanned.push_back({600, 600, 10.0});
    snap.map->camera = MapPos{640, 600};
    panel_->render_snapshot(snap);
    ASSERT_TRUE(map->last().has_value());
    EXPECT_EQ(map->last()->anchor, (MapPos{600, 600}));
    const int drawn = map->draws();
    panel_->render_snapshot(snap);
    EXPECT_EQ(map->draws(), drawn);
    snap.map->scanned.push_back({640, 600, 1.0});
    panel_->render_snapshot(snap);
    EXPECT_EQ(map->draws(), drawn + 1);
    snap.map.reset();
    panel_->render_snapshot(snap);
    EXPECT_FALSE(map->last().has_value());
}

}  // namespace
}  // namespace zelto::ui
