// The panel as a user sees it in each size group (large, medium, small), at
// 100 %, 125 % and 150 %, in each UI language: the main window and every view
// (settings, history, report, the tutorial page by page, terms, the area editor
// with a drawn area and saved areas) keeps every widget inside its parent and
// the window, no two siblings on top of each other or touching, every text
// within its room; the header's gap is the same before and after each view;
// the tutorial's Next button stays in one place. Each case is its own test, so
// they run side by side; a case at another scale than the test program's runs
// itself again on a screen of that scale. Screenshots of each layout go to
// <build>/screenshots/fits/.
#include <cmath>
#include <fstream>

#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "bot/record/history.hpp"
#include "core/i18n.hpp"
#include "support/temp_dir.hpp"
#include "ui/area/polygon_view.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/look_checks.hpp"
#include "ui/panel/panel_fixture.hpp"
#include "ui/screenshots.hpp"
#include "ui/views/report_view.hpp"
#include "ui/views/tutorial_view.hpp"

namespace zelto::ui {
namespace {

using testing::look_faults;
using testing::PanelWorld;

struct Group {
    const char* name;
    int w;
    int h;
    double scale;
};
constexpr Group GROUPS[] = {{"buyuk", 1200, 880, 1.0}, {"orta", 1045, 765, 0.87}, {"kucuk", 900, 660, 0.75}};
constexpr int PERCENTS[] = {100, 125, 150};
constexpr const char* LANGUAGES[] = {"tr", "en", "vi", "zh"};

struct Layout {
    Group group;
    int percent;
    const char* lang;
};

std::vector<Layout> layouts() {
    std::vector<Layout> out;
    for (const Group& g : GROUPS)
        for (int p : PERCENTS)
            for (const char* lang : LANGUAGES) out.push_back({g, p, lang});
    return out;
}

std::string name_of(const Layout& l) {
    return std::string(l.group.name) + "_" + std::to_string(l.percent) + "_" + l.lang;
}

void PrintTo(const Layout& l, std::ostream* out) { *out << name_of(l); }

// Lets every pending layout pass run: each nested layout asks its parent for
// another round.
void settle_layout() {
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

core::Json saved_areas() {
    return core::Json::parse(R"([
        {"name": "Kuzey ormani", "points": [[560, 600], [640, 600], [640, 680], [560, 680]]},
        {"name": "Nehir kiyisi uzun adiyla", "points": [[300, 300], [380, 320], [350, 400]]},
        {"name": "Dag", "points": [[900, 900], [960, 900], [960, 960], [900, 960]]}])");
}

core::Config config_for(const Group& g) {
    core::Json groups = core::Json::array();
    groups.push_back({{"name", g.name}, {"w", g.w}, {"h", g.h}, {"scale", g.scale}});
    return testing::test_config(
        {{"panel.size_groups", groups},
         {"manual.points", core::Json::parse("[[560, 600], [640, 600], [640, 680], [560, 680]]")},
         {"manual.preview_city", core::Json::parse("[600, 640]")},
         {"manual.saved", saved_areas()}});
}

Snapshot paused_with_alert() {
    Snapshot s;
    s.paused = true;
    s.uptime_s = 3725;
    s.stats = {{"sent", 12}, {"cells", 148}, {"cells_skipped", 3}, {"seen_bos", 31}, {"seen_busy", 4}, {"errors", 1}};
    s.watching = 2;
    s.camera = MapPos{612, 633};
    s.troops_full = false;
    s.ring = 2;
    s.rings_max = 10;
    MapData map({600, 640}, {10, 9}, 2, 10, 1800);
    map.scanned = {{600, 640, 10}, {610, 640, 300}, {610, 649, 900}};
    map.sent = {{612, 642}};
    map.watch = {{598, 651}};
    map.camera = MapPos{612, 633};
    s.map = map;
    s.alert = std::make_shared<const Alert>(core::i18n::t("alert.city_title"), core::i18n::t("alert.city_msg"), "city");
    return s;
}

// Where the body starts: the first thing under the header.
QRect body_place(const Panel& panel) {
    const PanelWidgets& w = panel.widgets();
    return QRect(w.body->mapTo(&panel, QPoint(0, 0)), w.body->size());
}

class PanelFitsEverywhere : public ::testing::TestWithParam<Layout> {
protected:
    ~PanelFitsEverywhere() override { core::i18n::set_language("tr"); }

    // Checks what the window shows now and keeps its picture.
    void look(const std::string& what) {
        SCOPED_TRACE(what);
        settle_layout();
        EXPECT_EQ(look_faults(*panel_), std::vector<std::string>{});
        if (!qEnvironmentVariableIsSet("NOSHOT"))
            testing::save_screenshot(*panel_,
                                     "fits/" + std::string(GetParam().group.name) + "_" +
                                         std::to_string(GetParam().percent) + "/" + GetParam().lang + "_" + what,
                                     50);
    }

    // Shows a view in the body's place, looks at it, and goes back.
    void visit(const std::string& what, const std::function<QWidget*()>& open,
               const std::function<void()>& shown = {}) {
        QWidget* view = open();
        settle_layout();
        if (shown) shown();
        ASSERT_NE(view, nullptr) << what;
        EXPECT_TRUE(view->isVisible()) << what;
        EXPECT_FALSE(panel_->widgets().body->isVisible()) << what;
        EXPECT_EQ(QRect(view->mapTo(panel_.get(), QPoint(0, 0)), view->size()), body_)
            << what << ": not in the body's place";
        look(what);
        panel_->show_view(nullptr);
        settle_layout();
        EXPECT_EQ(body_place(*panel_), body_) << what << ": the body moved after the view";
    }

    // Runs this case again in a program whose screen has the case's scale.
    void run_scaled() {
        if (qEnvironmentVariableIsSet("ZELTO_FITS_SCALED")) {
            FAIL() << "the screen's scale is " << qApp->devicePixelRatio() << ", not " << GetParam().percent << " %";
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(GetParam().percent / 100.0));
        env.insert(QStringLiteral("ZELTO_FITS_SCALED"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
        ASSERT_TRUE(child.waitForFinished(300000));
        const QByteArray said = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
    }

    PanelWorld world_;
    testing::TempDir dir_;
    std::unique_ptr<Panel> panel_;
    QRect body_;
};

TEST_P(PanelFitsEverywhere, EveryLayout) {
    const Layout& c = GetParam();
    if (std::fabs(qApp->devicePixelRatio() - c.percent / 100.0) > 0.01) return run_scaled();

    const double scale = c.percent / 100.0;
    world_.os.set_monitors({testing::sim_monitor("\\\\.\\DISPLAY1", {0, 0, 3840, 2160}, true, scale)});
    const double started = 1765929600.0;
    std::ofstream(dir_ / "logs/oturum_gecmisi.jsonl")
        << bot::history::line(bot::Record(started, started + 3600, 60.0, "end", "topla",
                                          bot::RunCounters{{"cells", 120}, {"sent", 14}, {"errors", 1}}))
        << "\n"
        << bot::history::line(bot::Record(started + 86400, started + 90000, 42.5, "f12", "topla",
                                          bot::RunCounters{{"cells", 80}, {"sent", 9}}))
        << "\n";
    for (int i = 0; i < 12; ++i)
        world_.source.events.emplace_back("10:00:" + std::to_string(10 + i), std::string(i % 5 ? "info" : "warning"),
                                          "Hucre tarandi (" + std::to_string(600 + i) + ", 640)");
    panel_ = world_.panel(config_for(c.group), {true, std::string(c.lang), true, dir_.path()});
    panel_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
    ASSERT_EQ(panel_->size_group().name, c.group.name);
    ASSERT_EQ(panel_->dpi(), static_cast<int>(std::lround(96 * scale)));
    world_.source.snapshots.push_back(paused_with_alert());
    panel_->tick();
    settle_layout();
    body_ = body_place(*panel_);
    look("main");

    panel_->choose_scan(core::i18n::t("scan.polygon"));
    look("main_area");

    visit("settings", [&] {
        panel_->open_settings_view();
        return panel_->widgets().settings_view;
    });
    visit("history", [&] {
        panel_->open_history_view();
        return panel_->widgets().history_view;
    });
    visit("report", [&] {
        panel_->open_report_view();
        return panel_->widgets().report_view;
    });
    visit("terms", [&] {
        panel_->open_terms_view();
        return panel_->widgets().terms_view;
    });

    panel_->open_tutorial_view();
    auto* tutorial = static_cast<TutorialView*>(panel_->widgets().tutorial);
    std::optional<QRect> next_at;
    for (int step = 0; step < tutorial->steps(); ++step) {
        visit(
            "tutorial_" + std::to_string(step + 1),
            [&] {
                panel_->open_tutorial_view();
                tutorial->go(step);
                return tutorial;
            },
            [&] {
                const QPushButton* next = tutorial->next_button();
                const QRect at(next->mapTo(panel_.get(), QPoint(0, 0)), next->size());
                if (!next_at) next_at = at;
                EXPECT_EQ(at, *next_at) << "the Next button moved on page " << step + 1;
            });
    }

    visit("area_editor", [&] {
        panel_->open_polygon_view();
        return panel_->widgets().polygon_view;
    });
    visit("area_editor_delete", [&] {
        panel_->open_polygon_view();
        auto* editor = static_cast<PolygonView*>(panel_->widgets().polygon_view);
        QTest::mouseClick(editor->saved_delete(1), Qt::LeftButton);
        return editor;
    });
}

INSTANTIATE_TEST_SUITE_P(Layouts, PanelFitsEverywhere, ::testing::ValuesIn(layouts()),
                         [](const ::testing::TestParamInfo<Layout>& each) { return name_of(each.param); });

}  // namespace
}  // namespace zelto::ui
