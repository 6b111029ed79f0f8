/*
 * Checks how user settings are filtered: sanitize_user_settings gets the built-in configuration
 * and a user object and returns just the user's accepted values, clamped and rounded, with no
 * defaults filled in. Single keys run as a table of KeyCase rows through one parameterized test,
 * which compares the flattened result and the "config" log. The remaining tests cover what one key
 * can't show: the shared warning line, linked keys, saved areas and faults in the base itself. The
 * helpers in_range and fold_case are also tested directly, since clamping and duplicate area names
 * depend on such results. Bad user input is dropped with a warning, while a broken base throws.
 */
#include "core/settings_check.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.hpp"
#include "core/config_warnings.hpp"
#include "core/json_tree.hpp"
#include "support/log_capture.hpp"
#include "support/test_config.hpp"

using namespace zelto;
using namespace zelto::core;
using zelto::testing::LogCapture;

namespace {

// The built-in configuration as load_config hands it over: before "auto" is resolved.
const Json& base() {
    // Built on the first call and then shared, so tests that need a different base change a copy,
    // as RangesComeFromTheBaseSliders and BaseFaultsPropagate do.
    static const Json data = zelto::testing::default_config_json();
    return data;
}

// Starts from an empty object holding one path, so nothing but the case's own key can cause a
// warning.
Json nested(const std::string& dotted, const Json& value) {
    Json out = Json::object();
    zelto::testing::set_dotted(out, dotted, value);
    return out;
}

// One key's fate: what the result holds under it (its JSON text), or "dropped".
struct KeyCase {
    const char* key;
    const char* value;  // JSON text
    // The bare word has no quotes, so it is not valid JSON and can't be mistaken for a kept value;
    // a kept string would carry its own quotes.
    const char* kept;   // JSON text, or "dropped"
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. With it a failing case shows its key and input.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.key << " = " << c.value; }

class SettingsRuleTest : public ::testing::TestWithParam<KeyCase> {
protected:
    // Each case as a run's own load, which names what it drops.
    void SetUp() override { renew_config_warnings(); }
};

}  // namespace

// Runs once per row of both tables below. It looks at the row's own key and ignores others in the
// result, because a rings value can bring rings_max along (see LinkedKeys).
TEST_P(SettingsRuleTest, KeepsOrDrops) {
    const KeyCase& c = GetParam();
    LogCapture log;
    const Json result = sanitize_user_settings(base(), nested(c.key, Json::parse(c.value)));
    const Json flat = flatten(result);
    if (std::string(c.kept) == "dropped") {
        EXPECT_FALSE(flat.contains(c.key)) << flat.dump();
        // The whole message list is compared, so a second warning or an extra key in the line
        // fails too.
        EXPECT_EQ(log.messages_of("config"),
                  std::vector<std::string>{
                      std::string("user_settings.json: izin verilmeyen/gecersiz ayar yok sayildi: ") + c.key});
    } else {
        ASSERT_TRUE(flat.contains(c.key)) << flat.dump();
        // Comparing JSON text keeps 1 and 1.0 apart, which a numeric comparison would treat as
        // equal. The row therefore also fixes whether the stored number is an integer or a float.
        EXPECT_EQ(flat[c.key].dump(), c.kept);
        EXPECT_EQ(flat[c.key].is_number_float(), Json::parse(c.kept).is_number_float());
        EXPECT_TRUE(log.messages_of("config").empty()) << log.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    FixedRules, SettingsRuleTest,
    ::testing::Values(
        KeyCase{"panel.language", R"("vi")", R"("vi")"}, KeyCase{"panel.language", R"("auto")", "dropped"},
        KeyCase{"panel.language", R"("TR")", "dropped"}, KeyCase{"panel.language", R"("de")", "dropped"},
        KeyCase{"bot.game_language", R"("en")", R"("en")"}, KeyCase{"bot.game_language", R"("vi")", "dropped"},
        KeyCase{"bot.game_language", R"("auto")", "dropped"}, KeyCase{"window.monitor", R"("auto")", R"("auto")"},
        KeyCase{"window.monitor", R"("\\\\.\\DISPLAY2")", R"("\\\\.\\DISPLAY2")"},
        KeyCase{"window.monitor", R"("\\\\.\\display2")", R"("\\\\.\\display2")"},
        KeyCase{"window.monitor", R"("\\\\.\\DISPLAY123456789012345678901")",
                R"("\\\\.\\DISPLAY123456789012345678901")"},
        KeyCase{"window.monitor", R"("\\\\.\\DISPLAY1234567890123456789012")", "dropped"},
        KeyCase{"window.monitor", R"("\\\\.\\dıSPLAY1")", R"("\\\\.\\dıSPLAY1")"},
        KeyCase{"window.monitor", R"("DISPLAY1")", "dropped"}, KeyCase{"window.monitor", R"("AUTO")", "dropped"},
        KeyCase{"window.monitor", "1", "dropped"}, KeyCase{"bot.mode", R"("izle")", R"("izle")"},
        KeyCase{"bot.mode", R"("Izle")", "dropped"}, KeyCase{"bot.scan", R"("polygon")", R"("polygon")"},
        KeyCase{"bot.scan", R"("area")", "dropped"}, KeyCase{"spiral.rings", "50", "12"},
        KeyCase{"spiral.rings", "0", "1"}, KeyCase{"spiral.rings", "2.5", "2"}, KeyCase{"spiral.rings", "3.5", "4"},
        KeyCase{"spiral.rings", "-7", "1"}, KeyCase{"spiral.rings", "true", "dropped"},
        KeyCase{"spiral.rings", R"("3")", "dropped"}, KeyCase{"spiral.rings", "null", "dropped"},
        KeyCase{"spiral.rings_max", "11.5", "12"}, KeyCase{"manual.points", "[]", "[]"},
        KeyCase{"manual.points", "[[0,0],[1200,1200]]", "[[0,0],[1200,1200]]"},
        KeyCase{"manual.points", "[[0,1201]]", "dropped"}, KeyCase{"manual.points", "[[-1,5]]", "dropped"},
        KeyCase{"manual.points", "[[1.0,2]]", "dropped"}, KeyCase{"manual.points", "[[true,2]]", "dropped"},
        KeyCase{"manual.points", "[[1,2,3]]", "dropped"}, KeyCase{"manual.points", "[[1]]", "dropped"},
        KeyCase{"manual.points", "[1,2]", "dropped"}, KeyCase{"manual.points", "5", "dropped"},
        KeyCase{"manual.points", "[[18446744073709551615,1]]", "dropped"},
        KeyCase{"manual.preview_city", "[500,600]", "[500,600]"}, KeyCase{"manual.preview_city", "[]", "[]"},
        KeyCase{"manual.preview_city", "[[500,600]]", "dropped"}, KeyCase{"manual.preview_city", "[500]", "dropped"}));

// Bounds show at both ends: loop_interval_s turns 5 into 3.0 and 0.1 into 0.3. Fractional settings
// stay floats with six decimals, so 1 is stored as 1.0 and 1.2345678 as 1.234568, while
// whole-number settings round to integers. Values are not snapped to a slider's step: 7 minutes
// stays 7.
INSTANTIATE_TEST_SUITE_P(
    SliderRules, SettingsRuleTest,
    ::testing::Values(
        KeyCase{"bot.loop_interval_s", "1", "1.0"}, KeyCase{"bot.loop_interval_s", "5", "3.0"},
        KeyCase{"bot.loop_interval_s", "0.1", "0.3"}, KeyCase{"bot.loop_interval_s", "1.2345678", "1.234568"},
        KeyCase{"bot.loop_interval_s", "0.75", "0.75"}, KeyCase{"bot.loop_interval_s", "false", "dropped"},
        KeyCase{"nav.settle_s", "1.0000004", "1.0"}, KeyCase{"nav.tolerance", "2.5", "2"},
        KeyCase{"nav.tolerance", "3.5", "4"}, KeyCase{"nav.tolerance", "9", "4"}, KeyCase{"nav.max_steps", "6.4", "6"},
        KeyCase{"spiral.memory_ttl_min", "7", "7"}, KeyCase{"harvest.watch_ttl_min", "7", "7"},
        KeyCase{"harvest.watch_ttl_min", "12.5", "12"}, KeyCase{"harvest.watch_ttl_min", "0", "0"},
        KeyCase{"harvest.sent_ttl_min", "1", "15"}, KeyCase{"input.delay_min_s", "0.9", "0.9"},
        KeyCase{"capture.backend", R"("gdi")", "dropped"}, KeyCase{"logging.level", R"("DEBUG")", "dropped"}));

TEST(SettingsCheck, EmptyUserObjectGivesNothing) {
    LogCapture log;
    EXPECT_EQ(sanitize_user_settings(base(), Json::object()), Json::object());
    EXPECT_TRUE(log.messages().empty());
}

TEST(SettingsCheck, DroppedKeysAreSortedInOneLine) {
    LogCapture log;
    // The input puts capture before bot, so the order in the warning comes from sorting. The valid
    // bot.scan survives although its neighbour bot.mode is dropped.
    const Json user = Json::parse(R"({"capture": {"backend": "gdi"}, "bot": {"mode": "x", "scan": "spiral"}})");
    const Json result = sanitize_user_settings(base(), user);
    EXPECT_EQ(result.dump(), R"({"bot":{"scan":"spiral"}})");
    EXPECT_EQ(log.messages_of("config"),
              std::vector<std::string>{
                  "user_settings.json: izin verilmeyen/gecersiz ayar yok sayildi: bot.mode, capture.backend"});
}

TEST(SettingsCheck, ObjectsAreFlattenedAndDottedNamesNested) {
    LogCapture log;
    // Three shapes at once: an object where bot.mode expects text is reported under its deeper
    // name bot.mode.x, the empty nav object vanishes without a warning, and the literal name
    // "spiral.rings" comes back as a nested object.
    const Json user = Json::parse(R"({"bot": {"mode": {"x": 1}}, "nav": {}, "spiral.rings": 3})");
    const Json result = sanitize_user_settings(base(), user);
    EXPECT_EQ(result.dump(), R"({"spiral":{"rings":3}})");
    EXPECT_EQ(log.messages_of("config"),
              std::vector<std::string>{"user_settings.json: izin verilmeyen/gecersiz ayar yok sayildi: bot.mode.x"});
}

// The links between keys: rings_max follows rings, delay_max_s stays at least delay_min_s.
TEST(SettingsCheck, LinkedKeys) {
    struct Case {
        const char* user;
        const char* result;
    };
    // A partner key is added or raised only when the pair would otherwise conflict. Rings 12
    // brings rings_max 12, but rings 4 with an unusable rings_max returns rings alone, because the
    // built-in maximum already covers it; with rings 11 it no longer does, so 11 is added. A
    // delay_min_s of 0.9 pulls delay_max_s up to 0.9, whereas 0.5 with 0.6 stays as given.
    const Case cases[] = {
        {R"({"spiral": {"rings": 12}})", R"({"spiral":{"rings":12,"rings_max":12}})"},
        {R"({"spiral": {"rings_max": 1}})", R"({"spiral":{"rings_max":2}})"},
        {R"({"spiral": {"rings": 5, "rings_max": 3}})", R"({"spiral":{"rings":5,"rings_max":5}})"},
        {R"({"spiral": {"rings": 4, "rings_max": true}})", R"({"spiral":{"rings":4}})"},
        {R"({"spiral": {"rings": 11, "rings_max": true}})", R"({"spiral":{"rings":11,"rings_max":11}})"},
        {R"({"input": {"delay_min_s": 0.9}})", R"({"input":{"delay_min_s":0.9,"delay_max_s":0.9}})"},
        {R"({"input": {"delay_max_s": 0.1}})", R"({"input":{"delay_max_s":0.25}})"},
        {R"({"input": {"delay_min_s": 0.5, "delay_max_s": 0.6}})",
         R"({"input":{"delay_min_s":0.5,"delay_max_s":0.6}})"},
        {R"({"nav": {"settle_s": 0.5}})", R"({"nav":{"settle_s":0.5}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitize_user_settings(base(), Json::parse(c.user)).dump(), c.result) << c.user;
    }
}

TEST(SettingsCheck, RangesComeFromTheBaseSliders) {
    Json custom = base();
    // The new slider supplies the range for view.poll_s, so 2 is cut to 1.0. The second entry for
    // nav.tolerance comes after the built-in one and wins: 6 is kept, though SliderRules shows the
    // built-in limit is 4.
    custom["panel"]["tuning"].push_back(
        Json::parse(R"({"group": "x", "key": "view.poll_s", "unit": "s", "min": 0.1, "max": 1.0, "step": 0.1})"));
    custom["panel"]["tuning"].push_back(
        Json::parse(R"({"group": "x", "key": "nav.tolerance", "unit": "units", "min": 1, "max": 8, "step": 1})"));
    const Json user = Json::parse(R"({"view": {"poll_s": 2}, "nav": {"tolerance": 6}})");
    EXPECT_EQ(sanitize_user_settings(custom, user).dump(), R"({"view":{"poll_s":1.0},"nav":{"tolerance":6}})");
}

TEST(SettingsCheck, SavedAreas) {
    const std::string tri = "[[1,1],[5,1],[3,4]]";
    // The name is passed as JSON text with its own quotes, which lets a case below use the number
    // 5 as a name. Without points the valid triangle is used.
    const auto area = [&](const std::string& name, const std::string& points = "") {
        return R"({"name": )" + name + R"(, "points": )" + (points.empty() ? tri : points) + "}";
    };
    const auto run = [&](const std::string& list) {
        return flatten(sanitize_user_settings(base(), Json::parse(R"({"manual": {"saved": )" + list + "}}")));
    };
    // Accepted, the name trimmed (also of Unicode spaces).
    Json kept = run("[" + area(R"("  Ev \u3000")") + "," + area(R"("İş")") + "]");
    ASSERT_TRUE(kept.contains("manual.saved"));
    EXPECT_EQ(kept["manual.saved"][0]["name"], "Ev");
    EXPECT_EQ(kept["manual.saved"][1]["name"], "İş");
    EXPECT_EQ(kept["manual.saved"][0]["points"].dump(), "[[1,1],[5,1],[3,4]]");
    EXPECT_TRUE(run("[" + area("\"" + std::string(24, 'a') + "\"") + "]").contains("manual.saved"));
    // Length counts characters, not bytes: 24 times ş takes 48 bytes in UTF-8 and is still
    // accepted, while a 25th drops the list.
    std::string turkish;
    for (int i = 0; i < 24; ++i) turkish += "ş";
    EXPECT_TRUE(run("[" + area("\"" + turkish + "\"") + "]").contains("manual.saved"));
    EXPECT_TRUE(run("[]").contains("manual.saved"));

    std::string thirty = "[", thirty_one;
    for (int i = 0; i < 30; ++i) thirty += (i ? "," : "") + area("\"a" + std::to_string(i) + "\"");
    // Copied before the closing bracket is added, so both lists share the same thirty areas and
    // differ by one entry. Thirty is the most that passes.
    thirty_one = thirty + "," + area(R"("extra")") + "]";
    thirty += "]";
    EXPECT_TRUE(run(thirty).contains("manual.saved"));

    // One bad entry costs the whole list. Names are compared after trimming and case folding, so
    // "Ev" and " eV " are duplicates. An area needs a name that isn't blank, at least three points
    // within range, and no further fields.
    const std::vector<std::string> dropped = {
        thirty_one,
        "[" + area(R"("Ev")") + "," + area(R"(" eV ")") + "]",
        "[" + area(R"("STRASSE")") + "," + area(R"("straße")") + "]",  // full case folding
        "[" + area("\"" + std::string(25, 'a') + "\"") + "]",
        "[" + area("\"" + turkish + "ş\"") + "]",
        "[" + area(R"("   ")") + "]",
        "[" + area("5") + "]",
        "[" + area(R"("kisa")", "[[1,1],[2,2]]") + "]",
        "[" + area(R"("disari")", "[[1,1],[2,2],[3,1201]]") + "]",
        R"([{"name": "fazla", "points": )" + tri + R"(, "color": 1}])",
        R"([{"name": "eksik"}])",
        R"(["Ev"])",
        R"({"name": "Ev"})",
    };
    for (const auto& list : dropped) {
        renew_config_warnings();  // each as a run's own load, which names what it drops
        LogCapture log;
        EXPECT_FALSE(run(list).contains("manual.saved")) << list;
        EXPECT_EQ(log.count("manual.saved"), 1u) << list;
    }
}

TEST(SettingsCheck, InRange) {
    struct Case {
        double value;
        double lo, hi, step;
        const char* result;
    };
    // A whole step gives an integer and a fractional step a float rounded to six decimals.
    // 0.0078125 is exact in binary and lies midway between 0.007812 and 0.007813, so the even
    // digit wins; 0.0234375 goes up to 0.023438 by the same rule. With the bounds reversed, 5 is
    // first raised to 10 and then cut to 2, so the upper bound has the last word.
    const Case cases[] = {
        {0.12345678, 0.1, 3.0, 0.1, "0.123457"},
        {0.0078125, 0.0, 1.0, 0.1, "0.007812"},  // an exact tie goes to even
        {0.0234375, 0.0, 1.0, 0.1, "0.023438"},
        {5, 10, 2, 1, "2"},  // lo above hi: hi
        {2.5, 0, 9, 1, "2"},
        {-2.5, -9, 9, 1, "-2"},
        {7, 0, 120, 5, "7"},
        {1, 0.3, 3.0, 0.1, "1.0"},
        {1e300, 0, 1e301, 0.5, "1e+300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(in_range(c.value, c.lo, c.hi, c.step).dump(), c.result) << c.value;
    }
    // A bool would convert to 1 in plain C++, yet it is refused here just like the text "1".
    EXPECT_THROW(in_range(true, 0, 1, 1), zelto::InvalidValueError);
    EXPECT_THROW(in_range("1", 0, 1, 1), zelto::InvalidValueError);
}

TEST(SettingsCheck, FoldCase) {
    EXPECT_EQ(fold_case("Straße"), "strasse");
    EXPECT_EQ(fold_case("ΣΊΣΥΦΟΣ"), fold_case("σίσυφος"));
    // Folding can lengthen text: İ becomes a plain i followed by the combining dot U+0307, two
    // more bytes in UTF-8.
    EXPECT_EQ(fold_case("İ"), "i\xCC\x87");
    EXPECT_EQ(fold_case("ABC"), "abc");
}

// The user object is empty in both calls, so the base is examined even when there is nothing to
// filter. A missing rings_choices and a slider without a key both throw.
TEST(SettingsCheck, BaseFaultsPropagate) {
    Json broken = base();
    broken["panel"].erase("rings_choices");
    EXPECT_THROW(sanitize_user_settings(broken, Json::object()), zelto::NotFoundError);
    Json no_key = base();
    no_key["panel"]["tuning"].push_back(Json::object());
    EXPECT_THROW(sanitize_user_settings(no_key, Json::object()), zelto::NotFoundError);
}
