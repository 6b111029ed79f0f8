// The history view over a history file: newest first, totals, the empty view,
// a broken file reported in the view, refresh.
#include "ui/views/history_view.hpp"

#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "support/qt_wait.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "ui/screenshots.hpp"

namespace zelto::ui {
namespace {

using bot::Record;
using bot::RunCounters;

// Tests collect records with add(), put them on disk with write() and then build the view with
// open(). The language has to be set before open(), because the view is built with its texts.
class HistoryViewTest : public ::testing::Test {
protected:
    ~HistoryViewTest() override {
        // The view goes first, so the language does not change under a live window.
        view_.reset();
        core::i18n::set_language("tr");
    }

    // One record per line. This only gathers text in memory; the file appears with write().
    void add(const Record& rec) { lines_ += bot::history::line(rec) + "\n"; }
    void write() { dir_.write("logs/oturum_gecmisi.jsonl", lines_); }
    void open(core::Config cfg = testing::test_config()) {
        view_ = std::make_unique<HistoryView>(nullptr, dir_.path(), std::move(cfg), [this] { ++closed_; });
        view_->resize(820, 560);
        view_->show();
        ASSERT_TRUE(zelto::testing::exposed(view_.get()));
    }
    // A table returns a null item for a cell that was never filled, so row and column must exist.
    std::string cell(int row, int column) { return view_->table()->item(row, column)->text().toStdString(); }

    // Four sessions written out of time order: the given day, one day later, one day earlier, two
    // days later. Sorted newest first they become row 0 "corner", row 1 "f12", row 2 "end" and row
    // 3 the unknown reason, which the tests below rely on.
    void sessions() {
        const double day = 1765929600.0;
        add(Record(day, day + 3600, 60.0, "end", "topla", RunCounters{{"cells", 120}, {"sent", 14}, {"errors", 1}},
                   {{"spiral.rings", 3}}));
        add(Record(day + 86400, day + 90000, 42.5, "f12", "topla", RunCounters{{"cells", 80}, {"sent", 9}}));
        add(Record(day - 86400, day - 80000, 125.0, "<i>olmayan</i> durum", "izle", RunCounters{{"cells", 300}}));
        add(Record(day + 2 * 86400, day + 2 * 86400 + 600, 10.0, "corner", "topla", RunCounters{{"sent", 2}}));
        write();
    }

    testing::TempDir dir_;
    std::string lines_;
    std::unique_ptr<HistoryView> view_;
    int closed_ = 0;
};

TEST_F(HistoryViewTest, EveryLanguageShowsTheSessionsNewestFirst) {
    sessions();
    for (const std::string code : {"tr", "en", "vi", "zh"}) {
        core::i18n::set_language(code);
        open();
        ASSERT_EQ(view_->table()->rowCount(), 4);
        EXPECT_EQ(cell(0, 6), core::i18n::t("reason.corner"));
        EXPECT_EQ(cell(1, 6), core::i18n::t("reason.f12"));
        // An unknown reason stays as written in every language, its tags shown as characters.
        EXPECT_EQ(cell(3, 6), "<i>olmayan</i> durum");
        EXPECT_EQ(view_->total(0)->text().toStdString(), "4");
        EXPECT_TRUE(view_->empty_line()->isHidden());
        EXPECT_TRUE(view_->error_line()->isHidden());
        testing::save_screenshot(*view_, "history_view_" + code);
        view_.reset();
    }
}

TEST_F(HistoryViewTest, ColumnsAndTotalsInEnglish) {
    sessions();
    core::i18n::set_language("en");
    open();
    // Row 2 is the session of the middle day: 60 active minutes with 14 sent, hence a rate of
    // 14.0.
    EXPECT_EQ(cell(2, 1), "1 h 0 min");
    EXPECT_EQ(cell(2, 2), "120");
    EXPECT_EQ(cell(2, 3), "14");
    EXPECT_EQ(cell(2, 4), "14.0");
    EXPECT_EQ(cell(2, 5), "1");
    // The newest record has no "errors" counter, which shows as 0.
    EXPECT_EQ(cell(0, 5), "0");
    // 60 + 42.5 + 125 + 10 = 237.5, shown rounded up to 238 minutes. The rate below is 25 * 60 /
    // 237.5 = 6.32, shown as 6.3.
    EXPECT_EQ(view_->total(1)->text().toStdString(), "3 h 58 min");  // 237.5 minutes
    EXPECT_EQ(view_->total(2)->text().toStdString(), "6.3");         // 25 sent in 237.5 min
    EXPECT_EQ(view_->table()->horizontalHeaderItem(6)->text().toStdString(), "Ended by");
}

TEST_F(HistoryViewTest, WithoutAHistoryTheViewSaysSoAndRefreshReloads) {
    core::i18n::set_language("en");
    // Nothing was written, so there is no history file: that counts as an empty history.
    open();
    EXPECT_FALSE(view_->empty_line()->isHidden());
    EXPECT_EQ(view_->total(0)->text().toStdString(), "0");
    testing::save_screenshot(*view_, "history_view_empty");
    sessions();
    // The file came into being after the view was opened, so refresh() has to read it again rather
    // than redraw what it had.
    view_->refresh();
    EXPECT_TRUE(view_->empty_line()->isHidden());
    EXPECT_EQ(view_->table()->rowCount(), 4);
}

TEST_F(HistoryViewTest, AnUnreadableHistoryIsShownNotThrown) {
    core::i18n::set_language("en");
    // Without history.file the history cannot even be found.
    core::Json data = testing::default_config_json();
    // The key is removed, not emptied, so looking up the file's path fails while the view is being
    // built. The constructor must turn that into the error line.
    data["history"].erase("file");
    open(core::Config(std::move(data), "config.json"));
    EXPECT_FALSE(view_->error_line()->isHidden());
    // The error does not replace the empty line; with no rows read, both are shown.
    EXPECT_FALSE(view_->empty_line()->isHidden());
    testing::save_screenshot(*view_, "history_view_error");
}

}  // namespace
}  // namespace zelto::ui
