/*
 * Checks that an error reports its own kind even through a base reference, that a handler for a
 * family also catches its special cases, and that a wrapped cause can be thrown again.
 */
#include "base/errors.hpp"

#include <gtest/gtest.h>

using namespace zelto;

TEST(Errors, KindsNameThemselvesAndKeepTheirBase) {
    EXPECT_EQ(ConfigError("x").kind(), "ConfigError");
    EXPECT_EQ(MouseMoved("x").kind(), "MouseMoved");
    FocusLost lost("gone", true);
    EXPECT_EQ(lost.kind(), "FocusLost");
    EXPECT_TRUE(lost.by_user());
    const InputError& as_input = lost;  // FocusLost and MouseMoved are input errors
    EXPECT_EQ(as_input.kind(), "FocusLost");
    EXPECT_STREQ(lost.what(), "gone");
}

// A handler for the family must also stop its special cases, and the kind
// (used in stop lines and screenshot names) stays the special one.
template <class Family, class Special>
void expect_caught_as_family() {
    // A Special that does not derive from Family is not caught here: it leaves the function, and
    // googletest fails the test for the stray exception.
    try {
        throw Special("x");
    } catch (const Family& e) {
        EXPECT_EQ(e.kind(), Special("x").kind());
        return;
    }
}

TEST(Errors, SpecialCasesAreCaughtByTheirFamily) {
    expect_caught_as_family<NavigationError, TeleportBlocked>();
    expect_caught_as_family<CollectError, ClickMissed>();
    expect_caught_as_family<CollectError, UnderUI>();
    expect_caught_as_family<HarvestStopped, CityUnreachable>();
    EXPECT_EQ(CityUnreachable("x").kind(), "CityUnreachable");
}

TEST(Errors, KindOfForeignExceptions) {
    EXPECT_EQ(kind_of(CaptureError("x")), "CaptureError");
    // Standard exceptions carry no kind() of their own, so kind_of has to map them: runtime_error
    // to RuntimeError, invalid_argument to InvalidValueError.
    EXPECT_EQ(kind_of(std::runtime_error("x")), "RuntimeError");
    EXPECT_EQ(kind_of(std::invalid_argument("x")), "InvalidValueError");
}

TEST(Errors, CarriesItsCause) {
    auto cause = std::make_exception_ptr(std::runtime_error("inner"));
    CaptureError e("outer", cause);
    ASSERT_TRUE(e.cause());
    try {
        // An exception_ptr gives no access to what it holds except by rethrowing it.
        std::rethrow_exception(e.cause());
    } catch (const std::runtime_error& inner) {
        EXPECT_STREQ(inner.what(), "inner");
    }
}
