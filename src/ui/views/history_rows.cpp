/*
 * Turns session records into finished strings, so the view only has to place them. Each record
 * gives one row of the table, and the whole list gives the three totals; both read counters and
 * format rates through the same helpers.
 */
#include "ui/views/history_rows.hpp"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "core/i18n.hpp"
#include "core/local_time.hpp"
#include "ui/kit/minutes.hpp"

namespace zelto::ui {

namespace {

std::int64_t counter(const bot::Record& record, const std::string& name) {
    const auto it = record.stats.find(name);
    return it == record.stats.end() ? 0 : it->second;
}

// NaN and infinity print as "0.0"; 12.34 prints as "12.3".
std::string one_decimal(double value) { return fmt::format("{:.1f}", std::isfinite(value) ? value : 0.0); }

std::string local_date(double epoch_seconds) {
    // Far outside the clock's range a time has no date to show.
    if (!std::isfinite(epoch_seconds) || std::fabs(epoch_seconds) > 1e12) return "?";
    const auto time = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(epoch_seconds)));
    return core::format_local_time(time, core::i18n::t("hist.date_fmt"));
}

std::string settings_text(const bot::RunSettings& settings) {
    if (settings.empty()) return core::i18n::t("hist.default_settings");
    std::string text;
    for (const auto& [key, value] : settings) {
        if (!text.empty()) text += "\n";
        // A string value is written without JSON quotes, any other value as its JSON text, so a
        // text a and a number 2 give "key: a" and "key: 2".
        text += key + ": " + (value.is_string() ? value.get<std::string>() : value.dump());
    }
    return text;
}

}  // namespace

HistoryRow history_row(const bot::Record& record) {
    // The values follow the field order of HistoryRow. All are strings, so two swapped lines would
    // still compile and show under the wrong headers.
    return HistoryRow{
        local_date(record.started),
        fmt_minutes(record.active_min),
        std::to_string(counter(record, "cells")),
        std::to_string(counter(record, "sent")),
        one_decimal(record.sent_per_hour()),
        std::to_string(counter(record, "errors")),
        bot::reason_text(record.reason),
        settings_text(record.settings),
    };
}

HistoryTotals history_totals(const std::vector<bot::Record>& records) {
    double minutes = 0.0;
    std::int64_t sent = 0;
    for (const auto& record : records) {
        // One NaN would make the whole sum NaN, so such minutes are left out.
        if (std::isfinite(record.active_min)) minutes += record.active_min;
        sent += counter(record, "sent");
    }
    // The rate comes from the sums, not from the sessions' own rates: 30 sent in 60 minutes and 30
    // sent in 30 minutes give 60 / 1.5 = "40.0", not the mean of 30 and 60. Without active time it
    // is "0.0".
    const double hours = minutes / 60.0;
    return HistoryTotals{
        std::to_string(records.size()),
        fmt_minutes(minutes),
        one_decimal(hours > 0.0 ? static_cast<double>(sent) / hours : 0.0),
    };
}

}  // namespace zelto::ui
