/*
 * Checks how stored session records become display text: one record gives a table row of finished
 * strings, and a list of records gives the totals. A row is worded in the language set at the time
 * of the call, so the fixture picks English and puts Turkish back. Rates are sent items per hour
 * of active time, which a record carries in minutes apart from its start and end. The tests work
 * on values alone, with no file and no window.
 */
#include "ui/views/history_rows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "core/i18n.hpp"
#include "core/local_time.hpp"

namespace zelto::ui {
namespace {

using bot::Record;
using bot::RunCounters;

class HistoryRowsTest : public ::testing::Test {
protected:
    HistoryRowsTest() { core::i18n::set_language("en"); }
    ~HistoryRowsTest() override { core::i18n::set_language("tr"); }
};

TEST_F(HistoryRowsTest, ARowShowsTheSessionInTheCurrentLanguage) {
    const double started = 1765929600.0;
    Record rec(started, started + 5400, 90.0, "F12'ye bas\xc4\xb1ld\xc4\xb1", "topla",
               RunCounters{{"cells", 40}, {"sent", 12}, {"errors", 2}},
               {{"nav.settle_s", 0.6}, {"bot.game_language", "tr"}});
    const HistoryRow row = history_row(rec);
    // The expected text comes from the same local-time formatter, so the check holds in whatever
    // time zone the test runs.
    EXPECT_EQ(row.date,
              core::format_local_time(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(started)),
                                      "%Y-%m-%d %H:%M"));
    EXPECT_EQ(row.active, "1 h 30 min");
    EXPECT_EQ(row.cells, "40");
    EXPECT_EQ(row.sent, "12");
    // 12 sent in 90 minutes, that is 1.5 hours, gives 8.0 an hour.
    EXPECT_EQ(row.rate, "8.0");
    EXPECT_EQ(row.errors, "2");
    EXPECT_EQ(row.end, "F12 pressed");  // an older file's Turkish text, shown in English
    EXPECT_EQ(row.settings, "nav.settle_s: 0.6\nbot.game_language: tr");

    core::i18n::set_language("tr");
    // No active time and no counters: the rate must come out as 0.0 instead of a division by zero,
    // and missing counters read as 0.
    const HistoryRow tr = history_row(Record(started, started, 0.0, "<b>ozel</b>"));
    EXPECT_EQ(tr.end, "<b>ozel</b>");  // an unknown stop text stays as it is
    EXPECT_EQ(tr.rate, "0.0");
    EXPECT_EQ(tr.cells, "0");
    EXPECT_EQ(tr.settings, "varsay\xc4\xb1lan ayarlar");
    // The third character tells the formats apart in any time zone: a dot after the day in
    // Turkish, a digit of the year in English.
    EXPECT_EQ(tr.date.substr(2, 1), ".");  // "%d.%m.%Y %H:%M"
}

TEST_F(HistoryRowsTest, OddTimesDoNotBreakARow) {
    // None of these fits a calendar time. Converting such a double to an integer time is undefined
    // in C++, so the row has to fall back to "?" before converting.
    for (const double started : {double(NAN), double(INFINITY), -1e300, 1e300}) {
        const HistoryRow row = history_row(Record(started, started, NAN, "end"));
        EXPECT_EQ(row.date, "?");
        EXPECT_EQ(row.active, "0 min");
        EXPECT_EQ(row.end, "STOP");
    }
}

TEST_F(HistoryRowsTest, TotalsAddUpEverySession) {
    EXPECT_EQ(history_totals({}).sessions, "0");
    EXPECT_EQ(history_totals({}).rate, "0.0");
    // The active minutes add up to 30 + 60.5 + 29.5 = 120. Start and end lie one second apart in
    // these records, so a total taken from them would be far off. The second record has no "sent"
    // counter and adds 0.
    const std::vector<Record> records = {
        Record(3.0, 4.0, 30.0, "end", "topla", RunCounters{{"sent", 12}}),
        Record(1.0, 2.0, 60.5, "f12", "izle", RunCounters{{"cells", 5}}),
        Record(0.0, 1.0, 29.5, "corner", "topla", RunCounters{{"sent", 3}}),
    };
    const HistoryTotals totals = history_totals(records);
    EXPECT_EQ(totals.sessions, "3");
    EXPECT_EQ(totals.active, "2 h 0 min");
    EXPECT_EQ(totals.rate, "7.5");  // 15 sent in 2 hours
}

}  // namespace
}  // namespace zelto::ui
