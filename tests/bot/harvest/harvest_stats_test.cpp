/*
 * Checks the one-line summary and the counter list of a Stats record. The summary gets the current
 * time from its caller and shows the minutes since the start time given to the constructor; the
 * region and network tails appear only when their counters aren't zero. No clock or game is
 * involved.
 */
#include "bot/harvest/harvest_stats.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelto::bot {
namespace {

// Start and current time are both 100, so the age is 0.0 minutes.
TEST(StatsSummary, FreshRecordHasNoTails) {
    const Stats s(100.0);
    EXPECT_EQ(s.summary(100.0),
              "0 hucre (0 atlandi), 0.0 dk | gorulen: 0 bos + 0 dolu/gelen | 0 GONDERILDI, 0 izlemede, 0 tiklayinca "
              "dolu, 0 zaten gonderilmis, 0 hata");
}

TEST(StatsSummary, RegionTailComesBeforeNetworkTailAndMissCountersStayOut) {
    struct Case {
        int region_changes;
        int reconnects;
        std::string tail;
    };
    const Case cases[] = {
        {0, 0, " hata"},
        {2, 0, " hata | 2 FARKLI BOLGE uyarisi"},
        {0, 1, " hata | 1 kez ag koptu"},
        {1, 3, " hata | 1 FARKLI BOLGE uyarisi | 3 kez ag koptu"},
    };
    for (const auto& c : cases) {
        Stats s(0.0);
        s.cells = 12;
        s.cells_skipped = 1;
        s.seen_bos = 4;
        s.seen_busy = 2;
        s.sent = 3;
        s.watched = 1;
        s.miss_waits = 7;
        s.miss_recovered = 5;
        s.region_changes = c.region_changes;
        s.reconnects = c.reconnects;
        const std::string text = s.summary(7.5 * 60);
        // rfind with position 0 looks at the start of the text only, so this is a prefix test.
        EXPECT_EQ(text.rfind("12 hucre (1 atlandi), 7.5 dk | gorulen: 4 bos + 2 dolu/gelen | 3 GONDERILDI, 1 izlemede, "
                             "0 tiklayinca dolu, 0 zaten gonderilmis, 0 hata",
                             0),
                  0u)
            << text;
        EXPECT_TRUE(text.ends_with(c.tail)) << text;
        // miss_waits is 7, a digit used by no other counter here. The search begins at "dk" to
        // step over the 7 of "7.5 dk".
        EXPECT_EQ(text.find('7', text.find("dk")), std::string::npos) << "miss counters leaked: " << text;
    }
}

TEST(StatsSummary, MinutesRoundToOneDecimal) {
    Stats s(0.0);
    // 8.46 minutes round up to 8.5, and 0.04 rounds down to 0.0.
    EXPECT_NE(s.summary(8.46 * 60).find(", 8.5 dk |"), std::string::npos);
    EXPECT_NE(s.summary(0.04 * 60).find(", 0.0 dk |"), std::string::npos);
}

TEST(StatsCounters, AreInFieldOrderWithoutStarted) {
    Stats s(5.0);
    s.cells = 1;
    s.reconnects = 13;
    const auto c = s.counters();
    const char* names[] = {"cells",   "cells_skipped",    "seen_bos",     "seen_busy",  "sent",
                           "watched", "busy_after_click", "already_sent", "miss_waits", "miss_recovered",
                           "errors",  "region_changes",   "reconnects"};
    // The size is asserted first, because the loop would otherwise read past the end of names.
    ASSERT_EQ(c.size(), std::size(names));
    for (std::size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i].first, names[i]);
    // The first and last counters hold different values, 1 and 13, so a shifted value at either
    // end would show.
    EXPECT_EQ(c.front().second, 1);
    EXPECT_EQ(c.back().second, 13);
}

}  // namespace
}  // namespace zelto::bot
