#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "core/values.hpp"

namespace zelto::core {
namespace {

TEST(Values, IntegersAndRealsConvertLikeTheSettingsReaders) {
    EXPECT_EQ(int_value(Json(7)), 7);
    EXPECT_EQ(int_value(Json(7.9)), 7);
    EXPECT_EQ(int_value(Json(-7.9)), -7);
    EXPECT_EQ(int_value(Json(" 12 ")), 12);
    EXPECT_EQ(int_value(Json(true)), 1);
    EXPECT_DOUBLE_EQ(real_value(Json("0.5")), 0.5);
    EXPECT_DOUBLE_EQ(real_value(Json(3)), 3.0);
    for (const Json& bad : {Json("1.5"), Json("x"), Json(""), Json(nullptr), Json::array({1})})
        EXPECT_THROW(int_value(bad), InvalidValueError) << bad.dump();
    for (const Json& bad : {Json("fast"), Json("1.5x"), Json(nullptr), Json::object()})
        EXPECT_THROW(real_value(bad), InvalidValueError) << bad.dump();
}

TEST(Values, TruthAndText) {
    for (const Json& off : {Json(false), Json(nullptr), Json(0), Json(0.0), Json(""), Json::array(), Json::object()})
        EXPECT_FALSE(truthy(off)) << off.dump();
    for (const Json& on : {Json(true), Json(1), Json("no"), Json::array({0}), Json(0.1)})
        EXPECT_TRUE(truthy(on)) << on.dump();
    EXPECT_EQ(text_value(Json("auto")), "auto");
    EXPECT_EQ(text_value(Json(720)), "720");
    EXPECT_EQ(text_value(Json(1.0)), "1.0");
    EXPECT_EQ(text_value(Json(true)), "True");
    EXPECT_EQ(text_value(Json(nullptr)), "None");
    EXPECT_EQ(trimmed("  small \t"), "small");
    EXPECT_EQ(trimmed(" \n "), "");
}

}  // namespace
}  // namespace zelto::core
