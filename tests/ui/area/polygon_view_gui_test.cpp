// The area editor driven by keys and mouse on the offscreen platform: the
// coordinate filter, the Return and focus flow, the checks and their status,
// the saved areas, and its pictures in every language.
#include "ui/area/polygon_view.hpp"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "core/settings_check.hpp"
#include "support/qt_wait.hpp"
#include "support/test_config.hpp"
#include "ui/area/area_radar.hpp"
#include "ui/area/xy_entry.hpp"
#include "ui/kit/theme.hpp"
#include "ui/screenshots.hpp"

namespace zelto::ui {
namespace {

using Points = std::vector<MapPos>;

// Qt's own text of a key sequence typed into the focused widget.
void type(QWidget* w, const QString& text) { QTest::keyClicks(w, text); }
// One key event carrying the whole text, as an input method sends it.
void send_text(QWidget* w, const QString& text) {
    // The key code is 0, so a filter that looked at codes instead of the event's text would miss
    // this input.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}
void press_return(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }
// Going through the clipboard and Ctrl+V makes the whole text arrive as one edit, which the filter
// has to take or refuse as a whole. It replaces whatever the clipboard held.
void paste(QLineEdit* e, const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
}

TEST(XYEntryKeys, TheFilterDecidesOnTheWholeText) {
    int changes = 0;
    // Filling in the starting position is not reported as a change, but set_text from code later
    // is.
    XYEntry xy(nullptr, MapPos{905, 1050}, [&] { ++changes; });
    EXPECT_EQ(xy.text(0), "905");
    EXPECT_EQ(xy.text(1), "1050");
    EXPECT_EQ(changes, 0);
    xy.set_text(0, "");
    EXPECT_EQ(changes, 1);

    struct Case {
        const char* start;
        const char* typed;
        const char* pasted;
        const char* want;
    };
    // A key is refused when the text it would leave is no good: 1201 passes the map's 1200, so the
    // last 1 is dropped, and 01200 would be five digits long. A paste is all or nothing: 12a
    // leaves nothing, and 345 after 12 leaves 12.
    const Case cases[] = {
        {"", "1200", nullptr, "1200"}, {"", "1201", nullptr, "120"},   {"", "01200", nullptr, "0120"},
        {"", "-5", nullptr, "5"},      {"", "1 2.3x", nullptr, "123"}, {"", nullptr, "12a", ""},
        {"9", nullptr, "99", "999"},   {"12", nullptr, "345", "12"},   {"", "\xef\xbc\x91", nullptr, ""},
    };
    for (const Case& c : cases) {
        QLineEdit* e = xy.entry(0);
        e->setText(QString::fromUtf8(c.start));
        // The cursor goes to the end so that input is appended to the start text.
        e->end(false);
        if (c.typed)
            for (const QChar ch : QString::fromUtf8(c.typed)) send_text(e, QString(ch));
        if (c.pasted) paste(e, QString::fromUtf8(c.pasted));
        EXPECT_EQ(xy.text(0), c.want) << (c.typed ? c.typed : c.pasted);
    }
    QLineEdit* e = xy.entry(1);
    e->setText("950");
    // The filter must judge the text after the selection is replaced. Taken as an addition, 9507
    // would be too large and the key refused.
    e->selectAll();
    type(e, "7");
    EXPECT_EQ(xy.text(1), "7");
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(xy.text(1), "");
    xy.set_text(0, "12");
    // One half filled gives neither a value nor an empty entry; the editor needs this third state
    // for its half-row message.
    EXPECT_FALSE(xy.value());
    EXPECT_FALSE(xy.empty());
    xy.set_text(0, "0");
    xy.set_text(1, "0");
    // Zero is a real coordinate and must not be taken for a missing one.
    EXPECT_EQ(xy.value(), (MapPos{0, 0}));
}

// Opens a real editor on a config with a short pause and records what its three callbacks report.
// Tests act through keys and clicks, call settle() to let the delayed check run, then look at the
// view and the records.
class Editor : public ::testing::Test {
protected:
    // The editor's pause before it checks what is typed: half of panel.tuning_save_ms.
    static constexpr int kRefreshMs = 20;

    // Fixes the language so that status texts can be compared; it must be set before an editor
    // builds its labels.
    void SetUp() override { core::i18n::set_language("en"); }
    void TearDown() override {
        // The editor goes first, while the records its callbacks write to still exist. They are
        // declared after view, so the fixture would otherwise destroy them before it.
        view.reset();
        core::i18n::set_language("tr");
    }

    // Replaces the editor of an earlier call, so one test can open several in a row. The records
    // are not cleared: a test that counts reports clears them itself or allows for the opening's
    // report.
    PolygonView& open(Points points, std::optional<MapPos> city = std::nullopt, std::vector<SavedArea> saved = {},
                      std::initializer_list<std::pair<std::string, core::Json>> settings = {}) {
        // The test's own settings come after the short pause and are applied in order, so a test
        // can override it. 40 ms here makes a pause of 20.
        std::vector<std::pair<std::string, core::Json>> all{{"panel.tuning_save_ms", 2 * kRefreshMs}};
        all.insert(all.end(), settings.begin(), settings.end());
        core::Json data = testing::default_config_json();
        for (auto& [key, value] : all) testing::set_dotted(data, key, value);
        cfg.emplace(std::move(data), "config.json");
        given_saved = saved;
        view = std::make_unique<PolygonView>(
            nullptr, *cfg, points, city,
            [this](const Points& p, std::optional<MapPos> c) {
                // Recorded before the throw, so a report that fails is counted too.
                changes.push_back({p, c});
                if (throw_on_change) throw std::runtime_error("panel fault");
            },
            [this] { closed.push_back(changes.size()); }, given_saved,
            [this](const std::vector<SavedArea>& s) { reported.push_back(s); });
        view->resize(1180, 720);
        view->show();
        // Keyboard focus exists only in the active window; without this the hasFocus checks and
        // the focus-driven finishing would not work.
        QApplication::setActiveWindow(view.get());
        EXPECT_TRUE(zelto::testing::active(view.get()));
        return *view;
    }

    QLineEdit* x(int row) { return view->row_entry(row)->entry(0); }
    QLineEdit* y(int row) { return view->row_entry(row)->entry(1); }
    // Returns once no check is waiting. Any test that reads the status after typing needs it, as
    // the check runs only after the pause.
    void settle() {
        ASSERT_TRUE(testing::until([&] { return !view->refresh_waiting(); }));
    }
    std::string status() { return view->status()->text().toStdString(); }
    void fill(int row, int px, int py) {
        x(row)->setFocus();
        type(x(row), QString::number(px));
        press_return(x(row));
        type(y(row), QString::number(py));
    }

    std::optional<core::Config> cfg;
    std::unique_ptr<PolygonView> view;
    // The list as handed over, kept to show that the editor works on its own copy.
    std::vector<SavedArea> given_saved;
    // Each report holds the corners in the order the editor settled on, with the city if there is
    // one.
    std::vector<std::pair<Points, std::optional<MapPos>>> changes;
    std::vector<std::size_t> closed;
    std::vector<std::vector<SavedArea>> reported;
    bool throw_on_change = false;
};

TEST_F(Editor, OpensWithOneRefreshAndTheGivenState) {
    open({});
    // Without corners one empty row is still offered, but it does not take the focus.
    EXPECT_EQ(view->row_count(), 1);
    EXPECT_EQ(view->row_badge(0)->text(), "1");
    EXPECT_FALSE(x(0)->hasFocus());
    EXPECT_TRUE(view->add_button()->isEnabled());
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(view->status_kind(), "info");
    EXPECT_FALSE(view->valid());
    EXPECT_FALSE(view->refresh_waiting());
    ASSERT_TRUE(testing::outlast(kRefreshMs));  // a refresh queued by the city's texts must not follow
    EXPECT_EQ(changes.size(), 1u);

    Points many;
    // 25 corners are more than the editor holds; the first 20 are kept, so the last row has k =
    // 19: (190, 95).
    for (int k = 0; k < 25; ++k) many.push_back({10 * k, 5 * k});
    open(many, MapPos{905, 1050});
    EXPECT_EQ(view->row_count(), 20);
    EXPECT_EQ(view->row_entry(19)->value(), (MapPos{190, 95}));
    EXPECT_FALSE(view->add_button()->isEnabled());
    EXPECT_EQ(view->city_entry()->text(0), "905");
    EXPECT_EQ(view->city_entry()->text(1), "1050");

    // A cached city beyond the map leaves the entry empty.
    open({}, MapPos{1300, 5});
    EXPECT_TRUE(view->city_entry()->empty());
}

TEST_F(Editor, ReturnWalksXThenYThenTheNextRowOrANewOne) {
    open({{100, 100}, {300, 100}, {200, 300}});
    // Drops the report made on opening, so that empty means the Return keys caused none.
    changes.clear();
    x(1)->setFocus();
    press_return(x(1));
    EXPECT_TRUE(y(1)->hasFocus());
    press_return(y(1));
    EXPECT_TRUE(x(2)->hasFocus());
    EXPECT_TRUE(changes.empty());  // nothing typed: nothing finished
    press_return(x(2));
    press_return(y(2));
    // Return in the last row's Y adds a row and moves on to its X, ready for the next corner.
    ASSERT_EQ(view->row_count(), 4);
    EXPECT_EQ(view->row_badge(3)->text(), "4");
    EXPECT_TRUE(x(3)->hasFocus());
    EXPECT_TRUE(view->row_entry(3)->empty());

    Points twenty;
    for (int k = 0; k < 20; ++k) twenty.push_back({10 * k, 0});
    open(twenty);
    y(19)->setFocus();
    press_return(y(19));
    // At 20 rows there is nowhere to go, so Return leaves the focus where it is.
    EXPECT_EQ(view->row_count(), 20);
    EXPECT_TRUE(y(19)->hasFocus());
    EXPECT_FALSE(view->add_button()->isEnabled());
}

TEST_F(Editor, TypingWaitsThenFinishingReordersOneThreeTwoFour) {
    // With (100, 200) as the fourth corner, the edge from 1 to 2 crosses the edge from 3 to 4 near
    // (167, 167). Taking the corners as 1-3-2-4 removes the crossing.
    open({{100, 100}, {300, 300}, {300, 100}}, MapPos{150, 150});
    QTest::mouseClick(view->add_button(), Qt::LeftButton);
    ASSERT_EQ(view->row_count(), 4);
    ASSERT_TRUE(x(3)->hasFocus());
    settle();
    type(x(3), "100");
    press_return(x(3));
    type(y(3), "200");
    // While a row counts as being typed, a crossing is only a warning and the order is left alone,
    // since the corner may not be complete yet.
    EXPECT_EQ(view->typing(), view->row(3));
    EXPECT_TRUE(view->refresh_waiting());
    settle();
    EXPECT_EQ(view->status_kind(), "warn");
    EXPECT_EQ(status(), core::i18n::t("poly.err_cross_typing"));
    EXPECT_EQ(view->area(), (Points{{100, 100}, {300, 300}, {300, 100}, {100, 200}}));

    // Moving from X to Y of one row finished nothing; Return in Y does.
    press_return(y(3));
    settle();  // the new row's check
    ASSERT_EQ(view->row_count(), 5);
    const Points fixed{{100, 100}, {300, 100}, {300, 300}, {100, 200}};
    EXPECT_EQ(view->area(), fixed);
    // points() keeps the order of the rows, while area() and the report carry the corrected one.
    // The rows are not moved under the user's hands.
    EXPECT_EQ(view->points(), (Points{{100, 100}, {300, 300}, {300, 100}, {100, 200}}));
    EXPECT_EQ(changes.back().first, fixed);
    EXPECT_EQ(view->status_kind(), "ok");
    const std::string text = status();
    EXPECT_NE(text.find(core::i18n::t("poly.reordered", {{"order", "1-3-2-4"}})), std::string::npos) << text;
    // Only the first ten characters are compared, as the cell count of 0 passed here is not the
    // real one.
    EXPECT_EQ(text.find(core::i18n::t("poly.ok", {{"corners", 4}, {"cells", 0}}).substr(0, 10)), 0u);
    // The labels follow the corrected outline but show the row numbers, so the second corner drawn
    // is labelled 3.
    const auto labels = view->radar()->items().of(DrawItem::Kind::Text);
    EXPECT_EQ(labels[0]->text, "1");
    EXPECT_EQ(labels[1]->text, "3");
    EXPECT_EQ(labels[2]->text, "2");
    EXPECT_EQ(labels[3]->text, "4");
}

TEST_F(Editor, FocusLeavingTheRowFinishesIt) {
    open({{100, 100}, {300, 300}, {300, 100}, {100, 250}}, MapPos{150, 150});
    settle();
    x(3)->setFocus();
    x(3)->selectAll();
    type(x(3), "100");              // same corner typed again: a change all the same
    y(3)->setFocus();               // within the row: nothing finishes
    // Without this the next check could pass merely because the focus's queued check had not run
    // yet.
    QApplication::processEvents();  // the focus's queued check has run
    EXPECT_EQ(view->typing(), view->row(3));
    QTest::mouseClick(x(0), Qt::LeftButton);  // another row: finished at once
    ASSERT_TRUE(testing::until([&] { return view->typing() == nullptr; }));
    // Finishing a row checks at once and uses up the waiting refresh, so no second one follows.
    EXPECT_FALSE(view->refresh_waiting());
    EXPECT_EQ(view->area(), (Points{{100, 100}, {300, 100}, {300, 300}, {100, 250}}));
}

TEST_F(Editor, AnotherWindowTakingTheFocusFinishesTheRow) {
    open({{100, 100}, {300, 300}, {300, 100}, {100, 250}}, MapPos{150, 150});
    settle();
    x(3)->setFocus();
    x(3)->selectAll();
    type(x(3), "100");
    ASSERT_EQ(view->typing(), view->row(3));
    // Here no other row receives the focus; the editor has to notice that it left the row
    // altogether.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(testing::until([&] { return view->typing() == nullptr; }));
    EXPECT_FALSE(view->refresh_waiting());
    EXPECT_EQ(view->area(), (Points{{100, 100}, {300, 100}, {300, 300}, {100, 250}}));
}

TEST_F(Editor, CallsQueuedForAGoneEditorDoNothing) {
    open({{100, 100}, {300, 100}, {200, 300}});
    x(0)->setFocus();
    x(0)->selectAll();
    type(x(0), "150");
    y(1)->setFocus();                        // queues the check of row 1 for idle time
    view->row_entry(2)->set_text(0, "250");  // and a delayed refresh
    // Two calls are pending at this point. Either one reaching the destroyed editor would touch
    // freed memory, so getting past the wait is the whole test.
    view.reset();
    ASSERT_TRUE(testing::outlast(kRefreshMs));
    SUCCEED();
}

TEST_F(Editor, BowTieIsAnErrorWhileTypingAndASquareOnceFinished) {
    open({{100, 100}, {200, 200}, {200, 100}, {100, 200}});
    y(3)->setFocus();
    // Deletes a digit and types it again: the text ends as it was, but the row now counts as being
    // typed and its order is not corrected.
    QTest::keyClick(y(3), Qt::Key_Backspace);
    type(y(3), "0");
    settle();
    EXPECT_EQ(view->status_kind(), "err");
    EXPECT_EQ(status(), core::i18n::t("poly.err_self_intersect"));
    // Return finishes the row, which allows the reordering to 1-3-2-4 and turns the crossing into
    // a square.
    press_return(y(3));
    settle();
    EXPECT_EQ(view->area(), (Points{{100, 100}, {200, 100}, {200, 200}, {100, 200}}));
    EXPECT_TRUE(view->valid());
}

TEST_F(Editor, StatusCasesInOrder) {
    struct Case {
        Points points;
        std::optional<MapPos> city;
        const char* kind;
        std::string starts;
    };
    // The repeated corner also leaves a shape with overlapping edges, yet the duplicate is the
    // message shown. The third triangle is about 2 units across, too small for any 10 by 9 cell.
    const std::vector<Case> cases{
        {{{100, 100}, {200, 100}}, std::nullopt, "warn", core::i18n::t("poly.err_too_few")},
        {{{100, 100}, {200, 200}, {100, 100}, {200, 100}}, std::nullopt, "err", core::i18n::t("poly.err_duplicate")},
        {{{100, 100}, {102, 100}, {101, 102}}, std::nullopt, "err", core::i18n::t("poly.err_no_cells")},
        {{{100, 100}, {200, 100}, {150, 200}}, MapPos{150, 150}, "ok", "\xe2\x9c\x93"},
    };
    for (const Case& c : cases) {
        open(c.points, c.city);
        EXPECT_EQ(view->status_kind(), c.kind) << c.starts;
        // rfind with position 0 is a starts-with test, since the texts may go on with numbers or
        // hints.
        EXPECT_EQ(status().rfind(c.starts, 0), 0u) << status();
        // Edges are drawn after the grid, so the last line is an edge. It is dashed only for an
        // error with three corners or more.
        EXPECT_EQ(view->radar()->items().of(DrawItem::Kind::Line).back()->dash.empty(),
                  std::string(c.kind) != "err" || c.points.size() < 3);
    }
    // A valid area without a city ends with the hint to give one.
    open({{100, 100}, {200, 100}, {150, 200}});
    EXPECT_NE(status().rfind(core::i18n::t("poly.no_city")), std::string::npos);
    EXPECT_EQ(view->status_kind(), "ok");
    // A half-filled row names its row position.
    open({{100, 100}, {0, 0}, {200, 100}, {150, 200}});
    // Row index 1 is the second row on screen, so the message names 2. The 0 left in X still
    // counts as filled in.
    view->row_entry(1)->set_text(1, "");
    settle();
    EXPECT_EQ(status(), core::i18n::t("poly.err_half", {{"n", 2}}));
    EXPECT_EQ(view->status_kind(), "warn");
    EXPECT_FALSE(view->valid());
}

TEST_F(Editor, TooLongRoundsKeepTheirJoke) {
    // 361 cells of 10 x 9: 19 x 19 cells, just over 30 minutes.
    open({{0, 0}, {190, 0}, {190, 171}, {0, 171}}, MapPos{5, 4});
    const auto cells = area_cells(*cfg, view->area(), MapPos{5, 4}).size();
    ASSERT_GT(cells, 360u);
    EXPECT_EQ(view->status_kind(), "warn");
    ASSERT_TRUE(view->joke());
    // The joke is remembered by number. It must stay the same while the round stays too long, or
    // the text would change with each key typed.
    const int joke = *view->joke();
    view->city_entry()->set_text(0, "6");
    settle();
    EXPECT_EQ(view->joke(), joke);
    view->city_entry()->set_text(0, "5");
    // Moving corner 2 from 190 to 50 shrinks the area from 32490 to 20520 square units, about 228
    // cells of 90, which is under the limit. The joke is then forgotten.
    view->row_entry(1)->set_text(0, "50");
    settle();
    EXPECT_FALSE(view->joke());
    EXPECT_EQ(view->status_kind(), "ok");
}

TEST_F(Editor, RemoveClearAndBack) {
    open({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    QTest::mouseClick(view->row_remove(1), Qt::LeftButton);
    ASSERT_EQ(view->row_count(), 3);
    // The rows behind the removed one are numbered again, so badges stay without gaps.
    EXPECT_EQ(view->row_badge(2)->text(), "3");
    EXPECT_EQ(view->points(), (Points{{100, 100}, {200, 200}, {100, 200}}));
    EXPECT_TRUE(view->refresh_waiting());
    changes.clear();
    QTest::mouseClick(view->back_button(), Qt::LeftButton);  // the waiting check runs first
    ASSERT_EQ(changes.size(), 1u);
    // The stored 1 is the number of reports at closing: the waiting check had already delivered
    // the last state when the panel was told.
    EXPECT_EQ(closed, (std::vector<std::size_t>{1}));
    QTest::mouseClick(view->back_button(), Qt::LeftButton);
    // A second click finds no check waiting and reports nothing more.
    EXPECT_EQ(changes.size(), 1u);

    view->city_entry()->set_text(0, "7");
    QTest::mouseClick(view->clear_button(), Qt::LeftButton);
    EXPECT_EQ(view->row_count(), 1);
    EXPECT_TRUE(x(0)->hasFocus());
    // Clear empties the corners but leaves the city as typed.
    EXPECT_EQ(view->city_entry()->text(0), "7");
    settle();
    EXPECT_EQ(status(), core::i18n::t("poly.hint_start"));
    // The last row can go too.
    QTest::mouseClick(view->row_remove(0), Qt::LeftButton);
    EXPECT_EQ(view->row_count(), 0);
    EXPECT_TRUE(view->add_button()->isEnabled());
    settle();
}

TEST_F(Editor, PanelErrorsStopAtTheEditor) {
    open({{100, 100}, {200, 100}, {150, 200}});
    // Set only now, so that opening succeeds and just the report after the removal throws. Two
    // corners are left, which gives the warning below.
    throw_on_change = true;
    QTest::mouseClick(view->row_remove(2), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->status_kind(), "warn");  // the check ran and the error was only logged
}

TEST_F(Editor, SaveUpdateFullLoadAndDelete) {
    // The middle of this box is (125.5, 250.5); halves go to the even side, which gives the 126
    // and 250 in the row's text.
    const std::vector<SavedArea> stored{{"North Forest", {{100, 200}, {151, 200}, {151, 301}, {100, 301}}}};
    open({{300, 300}, {400, 300}, {350, 400}}, std::nullopt, stored);
    ASSERT_EQ(view->saved_row_count(), 1);
    EXPECT_NE(view->saved_row(0)->findChildren<QLabel*>().back()->text().indexOf("center X:126 Y:250"), -1);
    EXPECT_FALSE(view->save_button()->isEnabled());
    // A name of blanks alone counts as no name.
    view->name_entry()->setText("   ");
    EXPECT_FALSE(view->save_button()->isEnabled());

    // Names are trimmed and compared without regard to case, so this replaces the stored record
    // and takes over the new spelling instead of adding a second one.
    view->name_entry()->setText("  north forest ");
    QTest::mouseClick(view->save_button(), Qt::LeftButton);
    ASSERT_EQ(view->saved().size(), 1u);
    EXPECT_EQ(view->saved()[0].name, "north forest");
    EXPECT_EQ(view->saved()[0].points, (Points{{300, 300}, {400, 300}, {350, 400}}));
    EXPECT_EQ(view->save_message()->text().toStdString(), core::i18n::t("poly.saved_upd", {{"name", "north forest"}}));
    EXPECT_EQ(given_saved, stored);  // the panel's list is never touched
    ASSERT_EQ(reported.size(), 1u);
    // A saved row is marked when its corners equal those being edited, so two records with the
    // same corners are both marked.
    EXPECT_TRUE(view->saved_marked(0));

    view->name_entry()->setText("East");
    QTest::mouseClick(view->save_button(), Qt::LeftButton);
    EXPECT_EQ(view->saved().size(), 2u);
    EXPECT_TRUE(view->saved_marked(0) && view->saved_marked(1));  // the same corners

    // Loading puts the corners and the name back.
    QTest::mouseClick(view->saved_row(0), Qt::LeftButton, {}, QPoint(120, 10));
    EXPECT_EQ(view->name_entry()->text(), "north forest");
    EXPECT_EQ(view->points(), view->saved()[0].points);

    // Two clicks delete; one click turns back after the pause.
    QPushButton* del = view->saved_delete(1);
    // The first click only asks; the record is removed by a second click on the same button before
    // it turns back.
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_EQ(del->text().toStdString(), core::i18n::t("poly.del_confirm"));
    // 56 wide at least, wider where the question needs it.
    EXPECT_GE(del->width(), 56);
    // The question plus 7 px on each side must fit inside the button, or the text would be cut off
    // in longer languages.
    EXPECT_LT(del->fontMetrics().horizontalAdvance(del->text()) + 2 * 7, del->width());
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_EQ(view->saved().size(), 1u);
    // The update, the new record and the delete each reported the list; loading changes no record
    // and reports nothing.
    EXPECT_EQ(reported.size(), 3u);
    EXPECT_EQ(view->points(), (Points{{300, 300}, {400, 300}, {350, 400}}));  // the corners stay
}

TEST_F(Editor, DeleteButtonTurnsBackAndRebuildsForgetItsTimer) {
    open({{300, 300}, {400, 300}, {350, 400}}, std::nullopt,
         {{"A", {{0, 0}, {50, 0}, {0, 50}}}, {"B", {{0, 0}, {60, 0}, {0, 60}}}}, {{"manual.delete_confirm_ms", 30}});
    QPushButton* del = view->saved_delete(0);
    QTest::mouseClick(del, Qt::LeftButton);
    // Once the 30 ms have passed, the button is back to its cross and its narrow width, and a
    // click starts over with the question.
    ASSERT_TRUE(testing::until([&] { return del->text() == QString::fromUtf8("\u2715"); }));
    EXPECT_EQ(del->width(), 28);
    QTest::mouseClick(del, Qt::LeftButton);  // asks again
    EXPECT_EQ(view->saved().size(), 2u);
    view->name_entry()->setText("C");
    // Saving builds the rows anew and destroys the asking button while its timer still runs. The
    // timer must neither reach the old button nor change a new one, so del is not used again after
    // this.
    QTest::mouseClick(view->save_button(), Qt::LeftButton);  // rebuilds while one asks
    ASSERT_TRUE(testing::outlast(30));                       // the asking button's turn back
    ASSERT_EQ(view->saved_row_count(), 3);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(view->saved_delete(n)->text(), QString::fromUtf8("\u2715"));
}

TEST_F(Editor, FullListRefusesNewNamesOnly) {
    std::vector<SavedArea> full;
    // 30 is the most the list holds, so only an update can still be saved.
    for (int k = 0; k < 30; ++k) full.push_back({"A" + std::to_string(k), {{0, 0}, {50, 0}, {0, 50}}});
    open({{300, 300}, {400, 300}, {350, 400}}, std::nullopt, full);
    view->name_entry()->setText("New");
    QTest::mouseClick(view->save_button(), Qt::LeftButton);
    EXPECT_EQ(view->saved().size(), 30u);
    EXPECT_EQ(view->save_message()->text().toStdString(), core::i18n::t("poly.saved_full", {{"n", 30}}));
    EXPECT_TRUE(reported.empty());
    // Matches A7 when case is ignored. It replaces that record in place at index 7, so the length
    // does not grow.
    view->name_entry()->setText("a7");
    QTest::mouseClick(view->save_button(), Qt::LeftButton);
    EXPECT_EQ(view->saved()[7].name, "a7");
}

TEST_F(Editor, SaveRightAfterRemovingACornerChecksFirst) {
    open({{300, 300}, {400, 300}, {350, 400}});
    view->name_entry()->setText("Tri");
    ASSERT_TRUE(view->save_button()->isEnabled());
    QTest::mouseClick(view->row_remove(2), Qt::LeftButton);
    // The button is still enabled from the last check, which saw three corners. The click has to
    // run the waiting check first, or a shape of two corners would be saved.
    view->save_button()->click();  // within the pause
    EXPECT_TRUE(view->saved().empty());
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(view->save_button()->isEnabled());
}

TEST_F(Editor, NamesAreLimitedInCodePointsAndSurviveTheLoader) {
    open({{300, 300}, {400, 300}, {350, 400}});
    QLineEdit* name = view->name_entry();
    // This character takes two UTF-16 units in a QString, so 24 of them are 48 units long. A limit
    // counted in units would stop at 12.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x8c\xb2");
    name->setFocus();
    for (int k = 0; k < 24; ++k) send_text(name, emoji);
    EXPECT_EQ(core::code_points(name->text().toStdString()), 24u);
    type(name, "x");
    EXPECT_EQ(core::code_points(name->text().toStdString()), 24u);
    name->setText("ab");
    name->end(false);
    // 2 + 23 = 25 characters, one more than allowed.
    paste(name, QString(23, 'c'));
    EXPECT_EQ(name->text(), "ab");  // refused whole, not cut

    // The literals are split because a hex escape runs on through any hex digits that follow: the
    // e after the first one would be read as part of it.
    const char* names[] = {
        "Stra\xc3\x9f"
        "e",
        "STRASSE", "\xc2\xa0north\xc2\xa0",
        "\xe3\x80\x80"
        "east\xe3\x80\x80"};
    for (const char* n : names) {
        name->setText(QString::fromUtf8(n));
        QTest::mouseClick(view->save_button(), Qt::LeftButton);
    }
    name->setText(emoji.repeated(24));
    QTest::mouseClick(view->save_button(), Qt::LeftButton);
    // "Straße" and "STRASSE" fold alike: one record, renamed; no-break and
    // ideographic spaces trimmed.
    ASSERT_EQ(view->saved().size(), 4u);
    // The later spelling replaces the name, while the record keeps its first place in the list.
    EXPECT_EQ(view->saved()[0].name, "STRASSE");
    EXPECT_EQ(view->saved()[1].name, "north");
    EXPECT_EQ(view->saved()[2].name, "east");

    core::Json stored = core::Json::array();
    for (const auto& area : view->saved()) {
        core::Json pts = core::Json::array();
        for (const auto& p : area.points) pts.push_back({p.x, p.y});
        stored.push_back({{"name", area.name}, {"points", pts}});
    }
    // The config loader must hand the list back unchanged. If its rules for names or lengths
    // differed from the editor's, saved areas would be altered or lost on the next start.
    const core::Json back = core::saved_areas(stored, testing::default_config_json());
    EXPECT_EQ(back, stored);
}

TEST_F(Editor, PicturesInEveryLanguage) {
    // QLabel guesses by default whether a text is rich text, so a name with tags would show in
    // bold unless the label is set to plain text.
    const std::vector<SavedArea> stored{{"North Forest", {{100, 200}, {151, 200}, {151, 301}, {100, 301}}},
                                        {"<b>bold</b>", {{300, 300}, {400, 300}, {350, 400}}}};
    for (const char* code : {"tr", "en", "vi", "zh"}) {
        core::i18n::set_language(code);
        open({{300, 300}, {400, 300}, {350, 400}}, MapPos{320, 330}, stored);
        QTest::mouseClick(view->add_button(), Qt::LeftButton);
        // Leaves a half-filled row, so each picture also shows a warning next to a drawn area.
        view->row_entry(3)->set_text(0, "12");
        settle();
        testing::save_screenshot(*view, std::string("polygon_view_") + code);
        const QImage radar = view->radar()->image();
        EXPECT_EQ(radar.pixelColor(2, 2), qcolor(SURFACE));  // the map square fills this window
        // Index 0 is the map square and 1 the first covered cell. Its middle is probed in the
        // picture, which ties the item list to what was painted.
        const DrawItem* cell = view->radar()->items().of(DrawItem::Kind::Rect)[1];
        EXPECT_EQ(cell->fill, std::string(CELL));
        EXPECT_EQ(radar.pixelColor(static_cast<int>((cell->x0() + cell->x1()) / 2),
                                   static_cast<int>((cell->y0() + cell->y1()) / 2)),
                  qcolor(CELL));
        EXPECT_EQ(view->status_kind(), "warn");
        // Names the user typed show as they are.
        EXPECT_EQ(view->saved_row(1)->findChildren<QLabel*>()[0]->textFormat(), Qt::PlainText);
    }
    core::i18n::set_language("tr");
    // A fresh editor is needed, because the last one was built with its texts in another language.
    open({});
    const auto labels = view->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* l) {
        // The capitals must be right for Turkish. The literal is split because the E would
        // otherwise be read as part of the hex escape.
        return l->text() == QString::fromUtf8(
                                "\xc5\x9e"
                                "EHIR KONUMU");
    }));
}

}  // namespace
}  // namespace zelto::ui
