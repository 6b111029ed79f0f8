#pragma once
// The history view's texts without Qt: one row per finished session and the
// three totals above the table, in the current UI language.
#include <string>
#include <vector>

#include "bot/record/history.hpp"

namespace zelto::ui {

// One session as the table shows it.
struct HistoryRow {
    std::string date;    // local start time by "hist.date_fmt"
    std::string active;  // fmt_minutes of the active minutes
    std::string cells;   // counters "cells", "sent", "errors" (0 when absent)
    std::string sent;
    std::string rate;  // sent per active hour, one decimal
    std::string errors;
    std::string end;       // reason_text of the stop reason
    std::string settings;  // "key: value" lines, or "hist.default_settings"
};

struct HistoryTotals {
    std::string sessions;
    std::string active;  // fmt_minutes of all active minutes
    std::string rate;    // all sent per all active hours, one decimal
};

HistoryRow history_row(const bot::Record& record);
HistoryTotals history_totals(const std::vector<bot::Record>& records);

}  // namespace zelto::ui
