/*
 * Checks how a number of minutes becomes short text in the current language, with NaN read as
 * zero.
 */
#include "ui/kit/minutes.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/i18n.hpp"

namespace zelto::ui {
namespace {

TEST(FmtMinutes, RoundsHalvesToEvenAndCountsHoursFromSixty) {
    core::i18n::set_language("en");
    // Rounding comes before the split into hours: 59.5 becomes 60 and so reads as one hour.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0 min"},      {2.5, "2 min"},       {3.5, "4 min"},        {59.4, "59 min"}, {59.5, "1 h 0 min"},
        {60.0, "1 h 0 min"}, {125.0, "2 h 5 min"}, {600.0, "10 h 0 min"}, {NAN, "0 min"},   {-2.5, "-2 min"},
    };
    for (const auto& [minutes, text] : cases) EXPECT_EQ(fmt_minutes(minutes), text) << minutes;
    core::i18n::set_language("tr");
    EXPECT_EQ(fmt_minutes(90), "1 sa 30 dk");
    core::i18n::set_language("zh");
    EXPECT_EQ(fmt_minutes(30), "30 \xe5\x88\x86\xe9\x92\x9f");
    // The language outlasts the test, so it is left at Turkish.
    core::i18n::set_language("tr");
}

}  // namespace
}  // namespace zelto::ui
