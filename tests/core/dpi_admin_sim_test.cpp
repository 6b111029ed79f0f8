/*
 * Checks the DPI mode set-up and the administrator query against a simulated process, whose facts
 * and failures each test sets before the call. Enabling is judged by the mode in force afterwards,
 * while a query that fails gives a plain fallback answer and no exception.
 */
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "core/admin.hpp"
#include "core/dpi.hpp"
#include "platform/sim/sim_platform.hpp"

namespace zelto::core {
namespace {

using platform::sim::SimPlatform;

TEST(Dpi, EnablesPerMonitorV2) {
    SimPlatform sim;
    EXPECT_EQ(current_awareness(sim.process()), "unaware");
    EXPECT_EQ(enable_dpi_awareness(sim.process()), "per-monitor-v2");
    EXPECT_EQ(current_awareness(sim.process()), "per-monitor-v2");
}

TEST(Dpi, AlreadyPerMonitorV2PassesEvenWhenTheSetCallFails) {
    SimPlatform sim;
    sim.facts().awareness = "per-monitor-v2";
    sim.facts().awareness_locked = true;
    // Even a failing set call does no harm here, because the wanted mode is already in force.
    sim.fail("set_dpi_awareness", "Erisim engellendi");
    EXPECT_EQ(enable_dpi_awareness(sim.process()), "per-monitor-v2");
}

TEST(Dpi, AModeFixedEarlierIsAnErrorNamingIt) {
    SimPlatform sim;
    sim.facts().awareness = "system";
    sim.facts().awareness_locked = true;
    try {
        enable_dpi_awareness(sim.process());
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        const std::string text = e.what();
        // rfind from position 0 can match only at the start, so this tests the prefix; the size
        // check below asks for further text after it.
        EXPECT_EQ(text.rfind("DPI modu 'system' kaldi, per-monitor-v2 acilamadi. ", 0), 0u) << text;
        EXPECT_GT(text.size(), std::string("DPI modu 'system' kaldi, per-monitor-v2 acilamadi. ").size());
    }
}

TEST(Dpi, UnknownOrUnreadableAwarenessReadsBilinmiyor) {
    SimPlatform sim;
    for (const char* mode : {"per-monitor", "system", "unaware"}) {
        sim.facts().awareness = mode;
        EXPECT_EQ(current_awareness(sim.process()), mode);
    }
    sim.facts().awareness = "-1";
    EXPECT_EQ(current_awareness(sim.process()), "bilinmiyor");
    // A known mode again, so that only the failing query can lead to bilinmiyor.
    sim.facts().awareness = "per-monitor";
    sim.fail("dpi_awareness", "yok");
    EXPECT_EQ(current_awareness(sim.process()), "bilinmiyor");
}

TEST(Admin, AsksTheSystemEachTimeAndFailureMeansNo) {
    SimPlatform sim;
    EXPECT_TRUE(is_admin(sim.process()));
    sim.facts().admin = false;
    EXPECT_FALSE(is_admin(sim.process()));
    sim.facts().admin = true;
    // The fact still says admin, so the false answer comes from the failure alone.
    sim.fail("is_admin", "IsUserAnAdmin yok");
    EXPECT_FALSE(is_admin(sim.process()));
    // The failed query counts too: no answer is remembered between calls.
    EXPECT_EQ(sim.count("is_admin"), 3u);
}

}  // namespace
}  // namespace zelto::core
