// The one guard between the panel's work and Qt's event loop.
#include "ui/kit/guard.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace zelto::ui {
namespace {

// The return value tells whether the work ran to its end. Whatever is thrown stops here, even an
// int that has no what() to log.
TEST(Guard, AnExceptionIsLoggedAndGoesNoFurther) {
    testing::LogCapture log;
    EXPECT_TRUE(run_guarded("ok", [] {}));
    EXPECT_FALSE(run_guarded("refresh", [] { throw std::runtime_error("kirik"); }));
    EXPECT_FALSE(run_guarded("odd", [] { throw 7; }));
    const auto record = log.find("Arayuz hatasi (refresh)");
    ASSERT_TRUE(record) << log.dump();
    EXPECT_EQ(record->level, core::Level::Error);
    EXPECT_EQ(record->short_name, "panel");
    // The text of what() is looked for in the trace, apart from the message that names the work.
    EXPECT_NE(record->trace.find("kirik"), std::string::npos) << record->trace;
    EXPECT_TRUE(log.contains("Arayuz hatasi (odd)")) << log.dump();
}

TEST(Guard, GuardedSlotsTakeTheSignalsArgumentsOrNone) {
    testing::LogCapture log;
    int seen = 0;
    auto with = guarded("with", [&](int value) { seen = value; });
    auto without = guarded("without", [&] { ++seen; });
    auto failing = guarded("failing", [](int) { throw std::logic_error("yok"); });
    with(41);
    without(5);  // a signal's arguments a slot does not take are dropped
    failing(1);
    // 41 from the first slot and one more from the second; the 5 was dropped, and the failing
    // slot's exception did not reach the test.
    EXPECT_EQ(seen, 42);
    EXPECT_TRUE(log.contains("Arayuz hatasi (failing)")) << log.dump();
}

}  // namespace
}  // namespace zelto::ui
