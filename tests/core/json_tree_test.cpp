// Dotted keys over JSON objects: merging, flattening, digging, numbers.
#include "core/json_tree.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/error_text.hpp"

using namespace zelto;
using namespace zelto::core;
using zelto::testing::error_text;

TEST(ConfigMerge, ObjectsMergeEverythingElseIsReplaced) {
    const Json base = Json::parse(R"({"a": {"x": 1, "y": [1, 2, 3]}, "b": 5, "c": {"k": 1}, "d": {"z": 1}})");
    const Json over = Json::parse(R"({"a": {"y": [9], "new": true}, "b": {"o": 1}, "c": 7, "e": 1})");
    const Json before = base;
    // Only a pair of objects is merged key by key: the list [1,2,3] becomes [9], 5 gives way to an
    // object and an object gives way to 7. Keys of the base keep their places and new ones go to
    // the end.
    const Json merged = merge(base, over);
    EXPECT_EQ(merged.dump(), R"({"a":{"x":1,"y":[9],"new":true},"b":{"o":1},"c":7,"d":{"z":1},"e":1})");
    EXPECT_EQ(base, before);
}

TEST(ConfigHelpers, NumFlattenDig) {
    // Nothing is converted: true and the string "3" are refused just like a list or null.
    EXPECT_THROW(num(true), zelto::InvalidValueError);
    EXPECT_EQ(error_text([] { num(Json("3")); }), "InvalidValueError: sayi olmali");
    EXPECT_THROW(num(Json::array()), zelto::InvalidValueError);
    EXPECT_THROW(num(nullptr), zelto::InvalidValueError);
    EXPECT_EQ(num(3), 3.0);
    EXPECT_EQ(num(2.5), 2.5);

    const Json d = Json::parse(R"({"a": {"b": 1, "c": [2]}, "d": {}, "e": {"f": {"g": null}}})");
    // Lists and null are leaves; the empty object d has no leaf and so vanishes from the result.
    EXPECT_EQ(flatten(d).dump(), R"({"a.b":1,"a.c":[2],"e.f.g":null})");
    // The prefix is put in front as it stands, so the caller supplies the dot.
    EXPECT_EQ(flatten(d, "p.").begin().key(), "p.a.b");

    EXPECT_EQ(dig(d, "a.c")[0], 2);
    // A missing key and a step into something that is no object, here the 1 under a.b, are
    // different errors.
    EXPECT_THROW(dig(d, "a.x"), zelto::NotFoundError);
    EXPECT_THROW(dig(d, "a.b.c"), zelto::InvalidValueError);
}
