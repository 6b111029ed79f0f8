// The event feed keeps its newest line in sight through everything that
// changes the feed's size or rebuilds it: an alert card that comes or goes, a
// language switch, lines written while a view hides the feed or before the
// window was laid out. A user who scrolled up stays where they are until the
// next event arrives.
#include <functional>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "ui/panel/panel_fixture.hpp"

namespace zelto::ui {
namespace {

using testing::PanelWorld;

// The small group of a 1366 x 768 screen, where the feed is shortest.
core::Config small_group() {
    core::Json groups = core::Json::array();
    groups.push_back({{"name", "kucuk"}, {"w", 900}, {"h", 660}, {"scale", 0.75}});
    return testing::test_config({{"panel.size_groups", groups}});
}

std::vector<Event> feed_lines(int count, int first = 0) {
    std::vector<Event> out;
    for (int i = first; i < first + count; ++i)
        out.emplace_back("10:00:00", "info", "Hucre tarandi, sonraki hucreye geciliyor (" + std::to_string(i) + ")");
    return out;
}

Snapshot with_alert() {
    Snapshot s;
    s.paused = true;
    s.alert = std::make_shared<const Alert>(core::i18n::t("alert.city_title"), core::i18n::t("alert.city_msg"), "city");
    return s;
}

// An alert card scrolls the feed to its end this long after it shows.
constexpr int kCardScrollMs = 100;

void settle_feed() {
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

// Where the feed's last line stands against what the feed shows; empty when
// it is in sight.
std::string end_out_of_sight(const QPlainTextEdit& feed) {
    QTextCursor end(feed.document());
    end.movePosition(QTextCursor::End);
    const QRect line = feed.cursorRect(end);
    if (feed.viewport()->rect().contains(line)) return {};
    return "the last line at y " + std::to_string(line.top()) + ".." + std::to_string(line.bottom()) +
           " in a feed showing 0.." + std::to_string(feed.viewport()->height() - 1) + " (scroll " +
           std::to_string(feed.verticalScrollBar()->value()) + " of " +
           std::to_string(feed.verticalScrollBar()->maximum()) + ")";
}

class FeedKeepsItsEnd : public ::testing::Test {
protected:
    ~FeedKeepsItsEnd() override { core::i18n::set_language("tr"); }

    void open(bool show = true) {
        world_.source.events = feed_lines(40);
        panel_ = world_.panel(small_group(), {true, std::string("vi"), true});
        if (!show) return;
        panel_->show();
        ASSERT_TRUE(zelto::testing::exposed(panel_.get()));
        panel_->tick();
        settle_feed();
        ASSERT_EQ(end_out_of_sight(feed()), "");
    }
    QPlainTextEdit& feed() const { return *panel_->widgets().feed; }
    void events(int count, int first) {
        world_.source.events = feed_lines(count, first);
        panel_->tick();
        settle_feed();
    }
    void alert() {
        world_.source.snapshots.push_back(with_alert());
        panel_->tick();
        settle_feed();
    }

    PanelWorld world_;
    std::unique_ptr<Panel> panel_;
};

// Each step as a user would make it, the feed's end looked at at once.
TEST_F(FeedKeepsItsEnd, ThroughEveryChangeOfItsSizeOrBuild) {
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Step> steps{
        {"an alert card appears", [&] { alert(); }},
        {"events beside the alert", [&] { events(2, 100); }},
        {"the alert card goes",
         [&] {
             panel_->dismiss_alert_card();
             settle_feed();
         }},
        {"the alert comes back, then START takes it away",
         [&] {
             alert();
             events(2, 200);
             panel_->dismiss_alert_card();
             settle_feed();
         }},
        {"a language switch rebuilds the feed",
         [&] {
             panel_->set_language("en");
             settle_feed();
         }},
        {"an alert after the rebuild", [&] { alert(); }},
        {"lines written while the settings view hides the feed",
         [&] {
             panel_->open_settings_view();
             settle_feed();
             events(5, 300);
             panel_->dismiss_alert_card();
             panel_->show_view(nullptr);
             settle_feed();
         }},
    };
    ASSERT_NO_FATAL_FAILURE(open());
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(end_out_of_sight(feed()), "") << "after: " << step.what;
    }
}

TEST_F(FeedKeepsItsEnd, LinesWrittenBeforeTheWindowIsLaidOut) {
    ASSERT_NO_FATAL_FAILURE(open(false));
    panel_->write_feed(feed_lines(40));
    panel_->show();
    ASSERT_TRUE(zelto::testing::exposed(panel_.get()));
    settle_feed();
    EXPECT_EQ(end_out_of_sight(feed()), "");
}

// A user reading older lines keeps them while the card comes and goes; the
// next event brings the end back.
TEST_F(FeedKeepsItsEnd, AUserWhoScrolledUpStaysThereUntilTheNextEvent) {
    ASSERT_NO_FATAL_FAILURE(open());
    alert();
    ASSERT_TRUE(testing::outlast(kCardScrollMs));  // the card's own scroll to the end has run
    QScrollBar* bar = feed().verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    settle_feed();
    ASSERT_EQ(bar->value(), 0);
    panel_->dismiss_alert_card();
    settle_feed();
    EXPECT_EQ(bar->value(), 0) << "the feed left the lines the user was reading";
    events(1, 500);
    EXPECT_EQ(end_out_of_sight(feed()), "") << "a new event did not bring the end back";
}

}  // namespace
}  // namespace zelto::ui
