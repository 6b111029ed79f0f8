/*
 * Rounds a duration, then picks its wording: 125.5 becomes 126, which is split into 2 hours and 6
 * minutes.
 */
#include "ui/kit/minutes.hpp"

#include <cmath>
#include <cstdint>

#include "base/format.hpp"
#include "core/i18n.hpp"

namespace zelto::ui {

std::string fmt_minutes(double minutes) {
    const std::int64_t m = std::isfinite(minutes) ? round_half_even(minutes) : 0;
    if (m >= 60) return core::i18n::t("hist.hours", {{"h", m / 60}, {"m", m % 60}});
    return core::i18n::t("hist.minutes", {{"m", m}});
}

}  // namespace zelto::ui
