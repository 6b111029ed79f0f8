/*
 * Formats a run's counters as one line of text and lists them by name for storage.
 */
#include "bot/harvest/harvest_stats.hpp"

#include <fmt/format.h>

namespace zelto::bot {

std::string Stats::summary(double now) const {
    // With started at 550 and now at 1000 this is 450 / 60 = 7.5 minutes; both must come from the
    // same clock.
    const double minutes = (now - started) / 60.0;
    std::string text = fmt::format(
        "{} hucre ({} atlandi), {:.1f} dk | gorulen: {} bos + {} dolu/gelen | {} GONDERILDI, {} izlemede, {} "
        "tiklayinca dolu, {} zaten gonderilmis, {} hata",
        cells, cells_skipped, minutes, seen_bos, seen_busy, sent, watched, busy_after_click, already_sent, errors);
    if (region_changes != 0) text += fmt::format(" | {} FARKLI BOLGE uyarisi", region_changes);
    if (reconnects != 0) text += fmt::format(" | {} kez ag koptu", reconnects);
    return text;
}

Stats::Counters Stats::counters() const {
    // The array has exactly 13 places: a new counter needs an entry here and a larger size in the
    // header, and one entry too few would leave an empty name at the end.
    return {{{"cells", cells},
             {"cells_skipped", cells_skipped},
             {"seen_bos", seen_bos},
             {"seen_busy", seen_busy},
             {"sent", sent},
             {"watched", watched},
             {"busy_after_click", busy_after_click},
             {"already_sent", already_sent},
             {"miss_waits", miss_waits},
             {"miss_recovered", miss_recovered},
             {"errors", errors},
             {"region_changes", region_changes},
             {"reconnects", reconnects}}};
}

}  // namespace zelto::bot
