/*
 * Checks how JSON values turn into ints, reals, truth values and text, and how a Section reads
 * such values by dotted key. The conversion functions are called directly and must report bad
 * input as InvalidValueError. The Section tests mostly read one shared configuration and expect a
 * ConfigError that names file and key. For missing keys the expected wording is taken from Config
 * itself, so the two classes cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/errors.hpp"
#include "core/values.hpp"

namespace zelto::core {
namespace {

// Reals are cut towards zero, so -7.9 gives -7 and not -8. Text may have blanks around the number,
// and true counts as 1.
TEST(Values, IntegersAndRealsConvertLikeTheSettingsReaders) {
    EXPECT_EQ(int_value(Json(7)), 7);
    EXPECT_EQ(int_value(Json(7.9)), 7);
    EXPECT_EQ(int_value(Json(-7.9)), -7);
    EXPECT_EQ(int_value(Json(" 12 ")), 12);
    EXPECT_EQ(int_value(Json(true)), 1);
    EXPECT_DOUBLE_EQ(real_value(Json("0.5")), 0.5);
    EXPECT_DOUBLE_EQ(real_value(Json(3)), 3.0);
    // The text "1.5" is refused although the number 7.9 is accepted: text must spell a whole
    // number.
    for (const Json& bad : {Json("1.5"), Json("x"), Json(""), Json(nullptr), Json::array({1})})
        EXPECT_THROW(int_value(bad), InvalidValueError) << bad.dump();
    // The whole text must be a number, so "1.5x" is not read as 1.5.
    for (const Json& bad : {Json("fast"), Json("1.5x"), Json(nullptr), Json::object()})
        EXPECT_THROW(real_value(bad), InvalidValueError) << bad.dump();
}

TEST(Values, TruthAndText) {
    for (const Json& off : {Json(false), Json(nullptr), Json(0), Json(0.0), Json(""), Json::array(), Json::object()})
        EXPECT_FALSE(truthy(off)) << off.dump();
    // Text is not read for its meaning, so "no" is true. An array is true as soon as it has an
    // element, even a 0.
    for (const Json& on : {Json(true), Json(1), Json("no"), Json::array({0}), Json(0.1)})
        EXPECT_TRUE(truthy(on)) << on.dump();
    EXPECT_EQ(text_value(Json("auto")), "auto");
    EXPECT_EQ(text_value(Json(720)), "720");
    // A real keeps its decimal point, which tells 1.0 from the integer 1.
    EXPECT_EQ(text_value(Json(1.0)), "1.0");
    EXPECT_EQ(text_value(Json(true)), "True");
    EXPECT_EQ(text_value(Json(nullptr)), "None");
    EXPECT_EQ(trimmed("  small \t"), "small");
    EXPECT_EQ(trimmed(" \n "), "");
}

// The message a Config gives for a key, or "" when it has the key.
template <typename F>
std::string config_error(F&& f) {
    try {
        // Only ConfigError is turned into text; another exception type escapes and fails the test.
        f();
    } catch (const ConfigError& e) {
        return e.what();
    }
    return "";
}

const Config& settings() {
    // Built on the first call and then shared read-only. Several values are deliberately awkward:
    // a number as text, a real among ints, 1e12 beyond the range of int, and a pair with one
    // element.
    static const Config cfg(Json::parse(R"({"vision": {"ocr": {"glyph_w": 8, "min_score": "0.45", "roi": [1, 2.9, 3, 4],
                                             "name": 900, "on": 0, "bad": "abc", "big": 1e12, "pair": [1],
                                             "nested": {"deep": 7}}}})"),
                            "config.json");
    return cfg;
}

TEST(Section, ReadsTypedValuesOfAConfigurationSection) {
    const Section s(settings(), "vision.ocr");
    EXPECT_EQ(s.integer("glyph_w"), 8);
    EXPECT_DOUBLE_EQ(s.real("min_score"), 0.45);
    EXPECT_EQ(s.rect("roi"), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(s.integers("roi"), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(s.text("name"), "900");
    EXPECT_FALSE(s.flag("on"));
    EXPECT_EQ(s.integer("nested.deep"), 7);
    EXPECT_EQ(s.section("nested").integer("deep"), 7);
    EXPECT_EQ(s.section("nested").key(), "vision.ocr.nested");
    EXPECT_TRUE(s.has("nested.deep"));
    // "deep" holds the number 7, so no path leads through it, and has() answers false instead of
    // throwing.
    EXPECT_FALSE(s.has("nested.deep.er"));
    EXPECT_FALSE(s.has("none"));
    // The default stands in for a missing key only; glyph_w below keeps its own 8.
    EXPECT_EQ(s.integer_or("none", 5), 5);
    EXPECT_EQ(s.integer_or("glyph_w", 5), 8);
    EXPECT_DOUBLE_EQ(s.real_or("none", 0.5), 0.5);
    // Members come in the order of the JSON text; sorted by name, "bad" would be first. "nested"
    // counts as one member.
    EXPECT_EQ(s.members().front(), "glyph_w");
    EXPECT_EQ(s.members().size(), 9u);
}

TEST(Section, AMissingKeyIsWordedAsTheConfigurationWordsIt) {
    const Section s(settings(), "vision.ocr");
    for (const char* key : {"text_h", "nested.none", "glyph_w.x", "nested.deep.er.most"}) {
        const std::string full = std::string("vision.ocr.") + key;
        const std::string want = config_error([&] { settings().get(full); });
        // An empty text would mean that Config has the key, and the comparisons below would prove
        // nothing.
        ASSERT_FALSE(want.empty()) << key;
        EXPECT_EQ(config_error([&] { s.get(key); }), want) << key;
        EXPECT_EQ(config_error([&] { s.integer(key); }), want) << key;
    }
    EXPECT_EQ(config_error([&] { Section(settings(), "vision.box"); }),
              config_error([&] { settings().get("vision.box"); }));
    // A section of its own names the key it stands for.
    const Section merged(Json::object(), "config.json", "vision.ocr_profiles.720");
    // The error joins the section's own key and "dir", although the section was built from a bare
    // object.
    EXPECT_EQ(config_error([&] { merged.real("dir"); }),
              "config.json icinde 'vision.ocr_profiles.720.dir' ayari eksik (istenen: 'vision.ocr_profiles.720.dir').");
}

TEST(Section, AValueOfTheWrongTypeNamesFileAndKeyAndKeepsTheCause) {
    const Section s(settings(), "vision.ocr");
    struct Case {
        std::function<void()> read;
        std::string key;
    };
    const std::vector<Case> cases = {
        {[&] { s.integer("bad"); }, "vision.ocr.bad"},           {[&] { s.real("bad"); }, "vision.ocr.bad"},
        {[&] { s.integer("big"); }, "vision.ocr.big"},           {[&] { s.rect("pair"); }, "vision.ocr.pair"},
        {[&] { s.int_pair("glyph_w"); }, "vision.ocr.glyph_w"},  {[&] { s.integers("nested"); }, "vision.ocr.nested"},
        {[&] { s.section("roi").members(); }, "vision.ocr.roi"}, {[&] { s.fail("roi", "negatif"); }, "vision.ocr.roi"},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            // Reached when a read returns normally, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.key;
        } catch (const ConfigError& e) {
            // rfind from position 0 can match only at the start, so this tests the prefix and
            // leaves the reason after the colon open.
            EXPECT_EQ(std::string(e.what()).rfind("config.json icinde '" + c.key + "' gecersiz: ", 0), 0u) << e.what();
        }
    }
    try {
        s.integer("bad");
    } catch (const ConfigError& e) {
        // Rethrowing a null exception_ptr is undefined, so the test must stop here when there is
        // no cause.
        ASSERT_TRUE(e.cause());
        EXPECT_THROW(std::rethrow_exception(e.cause()), InvalidValueError);
    }
}

TEST(Values, IntListsHoldWholeIntsOfTheGivenCount) {
    EXPECT_EQ(int_list(Json::parse("[1, 2.5, \"3\"]")), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(int_list(Json::parse("[]"), 0), std::vector<int>{});
    // With a count of 3, these are one element short, an object, a word, a number beyond int, and
    // no list at all.
    for (const char* bad : {"[1, 2]", "{}", "[1, 2, \"w\"]", "[1, 2, 1e10]", "7"})
        EXPECT_THROW(int_list(Json::parse(bad), 3), InvalidValueError) << bad;
}

}  // namespace
}  // namespace zelto::core
