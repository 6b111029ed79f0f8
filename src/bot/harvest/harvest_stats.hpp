#pragma once
// The counters of one gathering run, their one-line summary, and the map of
// counters that the panel and the session history store by field name.
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace zelto::bot {

struct Stats {
    int cells = 0;
    int cells_skipped = 0;
    int seen_bos = 0;
    int seen_busy = 0;
    int sent = 0;
    int watched = 0;
    int busy_after_click = 0;
    int already_sent = 0;
    int miss_waits = 0;
    int miss_recovered = 0;
    int errors = 0;
    int region_changes = 0;
    int reconnects = 0;
    // Monotonic seconds at which the run's active time began; moved on by pauses.
    double started = 0.0;

    Stats() = default;
    explicit Stats(double now) : started(now) {}

    // "12 hucre (1 atlandi), 7.5 dk | gorulen: ..." with the region tail before
    // the network tail, each only when its counter is not 0. The miss counters
    // stay out of it.
    std::string summary(double now) const;

    // Every counter by field name, in field order (started left out).
    using Counters = std::array<std::pair<std::string_view, int>, 13>;
    Counters counters() const;

    friend bool operator==(const Stats&, const Stats&) = default;
};

}  // namespace zelto::bot
