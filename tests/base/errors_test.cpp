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

TEST(Errors, KindOfForeignExceptions) {
    EXPECT_EQ(kind_of(CaptureError("x")), "CaptureError");
    EXPECT_EQ(kind_of(std::runtime_error("x")), "RuntimeError");
    EXPECT_EQ(kind_of(std::invalid_argument("x")), "InvalidValueError");
}

TEST(Errors, CarriesItsCause) {
    auto cause = std::make_exception_ptr(std::runtime_error("inner"));
    CaptureError e("outer", cause);
    ASSERT_TRUE(e.cause());
    try {
        std::rethrow_exception(e.cause());
    } catch (const std::runtime_error& inner) {
        EXPECT_STREQ(inner.what(), "inner");
    }
}
