// The panel as a user sees it in each size group (large, medium, small), at
// 100 %, 125 % and 150 %, in each UI language: the main window and every view
// (settings, history, report, the tutorial page by page, terms, the area editor
// with a drawn area and saved areas) keeps every widget inside its parent and
// the window, no two siblings on top of each other or touching, every text
// within its room; the header's gap is the same before and after each view;
// the tutorial's Next button stays in one place (PanelFitsEverywhere). On the
// small screens a user sees more (PanelFitsSmallScreens, the compact group
// too): every opened drop-down, the history table's header, the corner list
// once it scrolls and the editor round twenty corners, a long saved-area name,
// the Back button of every view with the views' content ending at its edge,
// and the feed and the view buttons (their labels in as many lines each)
// beside an alert. Each case is its own test, so
// they run side by side; a case at another scale than the test program's runs
// itself again on a screen of that scale. Screenshots of each layout go to
// <build>/screenshots/fits/.
#include <cmath>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "bot/record/history.hpp"
#include "core/i18n.hpp"
#include "support/temp_dir.hpp"
#include "ui/area/polygon_view.hpp"
#include "ui/area/xy_entry.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/look_checks.hpp"
#include "ui/panel/panel_fixture.hpp"
#include "ui/screenshots.hpp"
#include "ui/views/history_view.hpp"
#include "ui/views/report_view.hpp"
#include "ui/views/settings_view.hpp"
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
    bool compact;
};
constexpr Group GROUPS[] = {{"buyuk", 1200, 880, 1.0, false},
                            {"orta", 1045, 765, 0.87, false},
                            {"kucuk", 900, 660, 0.75, false},
                            {"cok_kucuk", 720, 530, 0.6, true}};
constexpr int PERCENTS[] = {100, 125, 150};
constexpr const char* LANGUAGES[] = {"tr", "en", "vi", "zh"};

struct Layout {
    Group group;
    int percent;
    const char* lang;
};

// Every layout of the groups from `first` to `last` in the table.
std::vector<Layout> layouts(std::size_t first, std::size_t last) {
    std::vector<Layout> out;
    for (std::size_t g = first; g <= last; ++g)
        for (int p : PERCENTS)
            for (const char* lang : LANGUAGES) out.push_back({GROUPS[g], p, lang});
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

core::Json corners_json(const std::vector<MapPos>& corners) {
    core::Json out = core::Json::array();
    for (const MapPos& p : corners) out.push_back({p.x, p.y});
    return out;
}

const std::vector<MapPos> SQUARE{{560, 600}, {640, 600}, {640, 680}, {560, 680}};

// The most corners an area may have, round a centre.
std::vector<MapPos> many_corners() {
    std::vector<MapPos> out;
    for (int k = 0; k < 20; ++k) {
        const double a = 2 * 3.14159265358979 * k / 20;
        out.push_back({600 + static_cast<int>(std::lround(90 * std::cos(a))),
                       640 + static_cast<int>(std::lround(90 * std::sin(a)))});
    }
    return out;
}

// The longest name a saved area may have, one word.
const std::string LONG_NAME = "NorthEasternForestBorder";

core::Json saved_areas(const std::vector<MapPos>& first, const std::string& first_name) {
    core::Json out = core::Json::array();
    out.push_back({{"name", first_name}, {"points", corners_json(first)}});
    out.push_back(
        {{"name", "Nehir kiyisi uzun adiyla"}, {"points", core::Json::parse("[[300, 300], [380, 320], [350, 400]]")}});
    out.push_back({{"name", "Dag"}, {"points", core::Json::parse("[[900, 900], [960, 900], [960, 960], [900, 960]]")}});
    return out;
}

core::Config config_for(const Group& g, const std::vector<MapPos>& corners, const std::string& name) {
    core::Json groups = core::Json::array();
    core::Json group{{"name", g.name}, {"w", g.w}, {"h", g.h}, {"scale", g.scale}};
    if (g.compact) group["compact"] = true;
    groups.push_back(group);
    return testing::test_config({{"panel.size_groups", groups},
                                 {"manual.points", corners_json(corners)},
                                 {"manual.preview_city", core::Json::parse("[600, 640]")},
                                 {"manual.saved", saved_areas(corners, name)}});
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

QRect place_in(const QWidget& window, const QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); }

// A place as a test failure prints it: "WxH@(x,y)".
std::string where(const QRect& r) { return testing::look::box(r); }

// Where the body starts: the first thing under the header.
QRect body_place(const Panel& panel) { return place_in(panel, panel.widgets().body); }

// One layout on a screen of its scale: the panel over a paused session with
// an alert, a history of two sessions and a dozen feed lines.
class FitsCase : public ::testing::TestWithParam<Layout> {
protected:
    ~FitsCase() override { core::i18n::set_language("tr"); }

    // False when this program's screen has another scale: the case has then
    // run in a program of its own.
    bool on_its_screen() {
        if (std::fabs(qApp->devicePixelRatio() - GetParam().percent / 100.0) <= 0.01) return true;
        run_scaled();
        return false;
    }

    void open(const std::vector<MapPos>& corners, const std::string& area_name) {
        const Layout& c = GetParam();
        const double scale = c.percent / 100.0;
        world_.os.set_monitors({testing::sim_monitor("\\\\.\\DISPLAY1", {0, 0, 3840, 2160}, true, scale),
                                testing::sim_monitor("\\\\.\\DISPLAY2", {3840, 0, 7680, 2160}, false, scale)});
        const double started = 1765929600.0;
        dir_.write("logs/oturum_gecmisi.jsonl",
                   bot::history::line(bot::Record(started, started + 3600, 60.0, "end", "topla",
                                                  bot::RunCounters{{"cells", 120}, {"sent", 14}, {"errors", 1}})) +
                       "\n" +
                       bot::history::line(bot::Record(started + 86400, started + 90000, 42.5, "f12", "topla",
                                                      bot::RunCounters{{"cells", 80}, {"sent", 9}})) +
                       "\n");
        for (int i = 0; i < 12; ++i)
            world_.source.events.emplace_back("10:00:" + std::to_string(10 + i),
                                              std::string(i % 5 ? "info" : "warning"),
                                              "Hucre tarandi (" + std::to_string(600 + i) + ", 640)");
        panel_ = world_.panel(config_for(c.group, corners, area_name), {true, std::string(c.lang), true, dir_.path()});
        panel_->show();
        ASSERT_TRUE(zelto::testing::exposed(panel_.get()));
        ASSERT_EQ(panel_->size_group().name, c.group.name);
        ASSERT_EQ(panel_->dpi(), static_cast<int>(std::lround(96 * scale)));
        world_.source.snapshots.push_back(paused_with_alert());
        panel_->tick();
        settle_layout();
        body_ = body_place(*panel_);
    }

    void shoot(const std::string& what) {
        if (!qEnvironmentVariableIsSet("NOSHOT"))
            testing::save_screenshot(*panel_,
                                     "fits/" + std::string(GetParam().group.name) + "_" +
                                         std::to_string(GetParam().percent) + "/" + GetParam().lang + "_" + what,
                                     50);
    }

    // Checks what the window shows now and keeps its picture.
    void look(const std::string& what) {
        SCOPED_TRACE(what);
        settle_layout();
        EXPECT_EQ(look_faults(*panel_), std::vector<std::string>{});
        shoot(what);
    }

    // Shows a view in the body's place, checks it, and goes back.
    void visit(const std::string& what, const std::function<QWidget*()>& open_view,
               const std::function<void(QWidget*)>& shown = {}) {
        QWidget* view = open_view();
        settle_layout();
        ASSERT_NE(view, nullptr) << what;
        if (shown) shown(view);
        EXPECT_TRUE(view->isVisible()) << what;
        EXPECT_FALSE(panel_->widgets().body->isVisible()) << what;
        EXPECT_EQ(where(place_in(*panel_, view)), where(body_)) << what << ": not in the body's place";
        look(what);
        panel_->show_view(nullptr);
        settle_layout();
        EXPECT_EQ(where(body_place(*panel_)), where(body_)) << what << ": the body moved after the view";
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
        // No bound of its own: a starved machine may take minutes, and CTest's
        // timeout ends a child that hangs.
        ASSERT_TRUE(child.waitForFinished(-1));
        const QByteArray said = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
    }

    PanelWorld world_;
    testing::TempDir dir_;
    std::unique_ptr<Panel> panel_;
    QRect body_;
};

class PanelFitsEverywhere : public FitsCase {};

TEST_P(PanelFitsEverywhere, EveryLayout) {
    if (!on_its_screen()) return;
    ASSERT_NO_FATAL_FAILURE(open(SQUARE, "Kuzey ormani"));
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
            [&](QWidget*) {
                const QPushButton* next = tutorial->next_button();
                const QRect at = place_in(*panel_, next);
                if (!next_at) next_at = at;
                EXPECT_EQ(where(at), where(*next_at)) << "the Next button moved on page " << step + 1;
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

INSTANTIATE_TEST_SUITE_P(Layouts, PanelFitsEverywhere, ::testing::ValuesIn(layouts(0, 3)),
                         [](const ::testing::TestParamInfo<Layout>& each) { return name_of(each.param); });

// The view's Back button: the one button that says "common.back".
QPushButton* back_of(QWidget* view) {
    const QString back = QString::fromStdString(core::i18n::t("common.back"));
    for (QPushButton* b : view->findChildren<QPushButton*>())
        if (b->text() == back) return b;
    return nullptr;
}

// Whether `inner` lies whole inside what `frame` shows of its content.
bool in_sight(const QWidget* inner, const QAbstractScrollArea* frame) {
    const QWidget* view = frame->viewport();
    return view->rect().contains(QRect(inner->mapTo(view, QPoint(0, 0)), inner->size()));
}

class PanelFitsSmallScreens : public FitsCase {};

TEST_P(PanelFitsSmallScreens, WhatTheUserOpensFitsToo) {
    if (!on_its_screen()) return;
    ASSERT_NO_FATAL_FAILURE(open(many_corners(), LONG_NAME));
    const PanelWidgets& w = panel_->widgets();

    // Beside the alert, the newest feed line and the view buttons stay in sight.
    {
        SCOPED_TRACE("alert");
        ASSERT_TRUE(w.alert->isVisible());
        for (const QPushButton* b : w.view_buttons) EXPECT_TRUE(in_sight(b, w.body)) << b->text().toStdString();
        QTextCursor end(w.feed->document());
        end.movePosition(QTextCursor::End);
        const QRect line = w.feed->cursorRect(end);
        EXPECT_TRUE(w.feed->viewport()->rect().contains(line)) << "the newest feed line is out of the feed's sight";
        const QRect line_in_body(w.feed->viewport()->mapTo(w.body->viewport(), line.topLeft()), line.size());
        EXPECT_TRUE(w.body->viewport()->rect().contains(line_in_body)) << "the newest feed line is below the window";
        // The view buttons keep the panel's font, and break into as many lines
        // each: one broken label beside two whole ones looks misaligned.
        for (const QPushButton* b : w.view_buttons)
            EXPECT_EQ(b->font().pixelSize(), panel_->design().font(13).pixelSize()) << b->text().toStdString();
        for (const QPushButton* b : w.view_buttons)
            EXPECT_EQ(b->text().count(QLatin1Char('\n')), w.view_buttons.front()->text().count(QLatin1Char('\n')))
                << b->text().toStdString() << " beside " << w.view_buttons.front()->text().toStdString();
        shoot("small_alert");
    }

    // Every drop-down, opened: the ring lists, the game language, the monitors.
    for (QComboBox* menu : {w.rings, w.rings_max, w.game_lang, w.monitor_menu}) {
        EXPECT_EQ(testing::drop_down_faults(*menu), std::vector<std::string>{});
        if (menu != w.rings_max && !qEnvironmentVariableIsSet("NOSHOT")) {
            menu->showPopup();
            settle_layout();
            testing::save_screenshot(*menu->view()->window(),
                                     "fits/" + std::string(GetParam().group.name) + "_" +
                                         std::to_string(GetParam().percent) + "/" + GetParam().lang + "_list_" +
                                         std::to_string(menu->count()),
                                     50);
            menu->hidePopup();
        }
        const QRect box = place_in(*panel_, menu);
        const QRect card = place_in(*panel_, w.mode);
        EXPECT_LE(box.right(), card.right()) << menu->currentText().toStdString() << ": sticks out of the sidebar";
    }

    // The long name of the area in use, in the sidebar.
    panel_->choose_scan(core::i18n::t("scan.polygon"));
    settle_layout();
    EXPECT_EQ(testing::elision_faults(*w.area_info, QString::fromStdString(LONG_NAME)), std::vector<std::string>{});
    shoot("small_area_name");

    // Every view's Back button in one place, and the content of each of the
    // five views ending at its right edge, scroll bar or not.
    std::optional<QRect> back_at;
    const auto same_back = [&](const std::string& what, QWidget* view) {
        settle_layout();
        QPushButton* back = back_of(view);
        ASSERT_NE(back, nullptr) << what;
        EXPECT_TRUE(back->isVisible()) << what;
        const QRect at = place_in(*panel_, back);
        if (!back_at) back_at = at;
        EXPECT_EQ(where(at), where(*back_at)) << what << ": the Back button moved";
        if (view == w.polygon_view) return;  // the editor is a card itself, its Back inside
        int content_right = -1;
        for (const QWidget* box : view->findChildren<QWidget*>())
            if (box->isVisible() &&
                (box->objectName() == QStringLiteral("card") || qobject_cast<const QTableView*>(box)))
                content_right = std::max(content_right, place_in(*panel_, box).right());
        EXPECT_EQ(content_right, at.right()) << what << ": the content ends elsewhere than the Back button";
    };

    panel_->open_settings_view();
    auto* settings = static_cast<SettingsView*>(w.settings_view);
    same_back("settings", settings);
    // Scrolled to the end of its sliders, the view keeps its header.
    for (AutoScroll* frame : settings->findChildren<AutoScroll*>())
        frame->verticalScrollBar()->setValue(frame->verticalScrollBar()->maximum());
    same_back("settings, scrolled down", settings);
    shoot("small_settings_scrolled");

    panel_->open_history_view();
    auto* history = static_cast<HistoryView*>(w.history_view);
    same_back("history", history);
    ASSERT_TRUE(history->table()->isVisible());
    EXPECT_EQ(testing::header_faults(*history->table()), std::vector<std::string>{});
    shoot("small_history");

    panel_->open_report_view();
    same_back("report", w.report_view);
    panel_->open_terms_view();
    same_back("terms", w.terms_view);
    panel_->open_tutorial_view();
    same_back("tutorial", w.tutorial);

    // The area editor: twenty corners make the corner list scroll; its rows
    // keep their fields whole, and the long saved name is shortened visibly.
    panel_->open_polygon_view();
    auto* editor = static_cast<PolygonView*>(w.polygon_view);
    same_back("area editor", editor);
    settle_layout();
    {
        SCOPED_TRACE("area editor, twenty corners");
        EXPECT_EQ(look_faults(*panel_), std::vector<std::string>{});
    }
    bool scrolls = false;
    for (const AutoScroll* frame : editor->findChildren<AutoScroll*>())
        if (frame->isAncestorOf(editor->row(0))) scrolls = frame->scrolling();
    EXPECT_TRUE(scrolls) << "twenty corners fit without scrolling";
    EXPECT_EQ(testing::beside_bar_faults(*editor), std::vector<std::string>{});
    for (int n = 0; n < editor->row_count(); ++n)
        EXPECT_EQ(editor->row_entry(n)->entry(1)->width(), editor->row_entry(n)->entry(0)->width()) << "row " << n + 1;
    const QLabel* saved_name = nullptr;
    for (const QLabel* label : editor->saved_row(0)->findChildren<QLabel*>())
        if (label->toolTip().contains(QString::fromStdString(LONG_NAME)) ||
            label->text().startsWith(QStringLiteral("North")))
            saved_name = label;
    ASSERT_NE(saved_name, nullptr);
    EXPECT_EQ(testing::elision_faults(*saved_name, QString::fromStdString(LONG_NAME)), std::vector<std::string>{});
    shoot("small_area_editor");
    panel_->show_view(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PanelFitsSmallScreens, ::testing::ValuesIn(layouts(0, 3)),
                         [](const ::testing::TestParamInfo<Layout>& each) { return name_of(each.param); });

}  // namespace
}  // namespace zelto::ui
