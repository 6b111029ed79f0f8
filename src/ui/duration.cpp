/*
 * Formats a length of time, rounding before the hour split, so 59.6 gives 1 hour and 0 minutes.
 */
#include "ui/duration.hpp"

#include <cstdint>

#include "core/i18n.hpp"
#include "ui/draw_list.hpp"

namespace zelto::ui {

std::string fmt_minutes(double minutes) {
    const std::int64_t m = whole(minutes).value_or(0);
    if (m >= 60) return core::i18n::t("hist.hours", {{"h", m / 60}, {"m", m % 60}});
    return core::i18n::t("hist.minutes", {{"m", m}});
}

}  // namespace zelto::ui
