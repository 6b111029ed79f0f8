/*
 * Checks the text catalog at two levels: a Catalog over in-memory locale files owned by a fixture,
 * and the program-wide functions over the tables the program ships with. The fixture passes in its
 * own reader, so a table load goes through a map the test controls and leaves a count and a path
 * behind. The fill and parse_table functions are tested directly, without a catalog. The last test
 * reads the locale files from the source tree and compares them with the Turkish one. The
 * program-wide language is state shared by the process, so the test that switches it depends on
 * finding "tr" current and ends with "tr" again.
 */
#include "core/i18n.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/config.hpp"

namespace zelto::core::i18n {
namespace {

namespace fs = std::filesystem;

// A catalog over in-memory locale files that counts its reads.
class I18nTest : public ::testing::Test {
protected:
    I18nTest()
        : catalog_("/locales", [this](const fs::path& path) {
              // Counted before the lookup, so a read of a missing file counts as well;
              // EachFileIsReadOnceAndBrokenOnesStayEmpty depends on that for "xx".
              ++reads_;
              // Tables can be loaded from several reader threads at once, and the push below
              // changes a shared vector.
              std::lock_guard guard(files_lock_);
              // The generic form has forward slashes on every platform, so the expected path can
              // be written as one literal.
              read_paths_.push_back(path.generic_string());
              auto it = files_.find(path.filename().string());
              // A missing file is reported by throwing; the catalog has to treat that as an empty
              // table, not pass the error on to whoever asked for a text.
              if (it == files_.end()) throw std::runtime_error("Program verisi bulunamadi: " + path.string());
              return it->second;
          }) {
        // The js delimiter is needed because texts such as "Durdu ({reason})" contain a
        // parenthesis followed by a quote, which would end a plain raw string.
        files_["tr.json"] = R"js({"_not": "not", "a.hello": "Merhaba", "a.only_tr": "Sadece Turkce",
            "a.reason": "Durdu ({reason})", "a.pair": "{n} / {m}", "a.empty_en": "bos degil",
            "a.number": "sayi yok"})js";
        // Starts with a UTF-8 byte order mark and holds the odd members: an empty text, a number,
        // a nested object and a repeated key.
        files_["en.json"] =
            "\xEF\xBB\xBF"
            R"js({"a.hello": "Hello", "a.reason": "Stopped ({reason})",
            "a.pair": "{n} of {m}", "a.empty_en": "", "a.number": 5, "a.nested": {"x": "y"},
            "a.dup": "first", "a.dup": "second"})js";
        // Four tables that give no texts, each for another reason: JSON cut off inside a string, a
        // byte that is not valid UTF-8, an array instead of an object, and an object without
        // members.
        files_["bad.json"] = R"js({"a.hello": "Broken)js";
        files_["latin1.json"] = "{\"a.hello\": \"Ho\xe7geldin\"}";
        files_["array.json"] = R"js(["a.hello", "Hello"])js";
        files_["empty.json"] = "{}";
    }

    // Declared before the members its reader uses, so it is built first. The reader may capture
    // `this` then, but a read from inside Catalog's constructor would touch members that do not
    // exist yet.
    Catalog catalog_;
    std::map<std::string, std::string> files_;
    std::atomic<int> reads_{0};
    std::mutex files_lock_;
    std::vector<std::string> read_paths_;
};

TEST_F(I18nTest, StartsInTurkishAndSelectsOnlyCodesWithATable) {
    EXPECT_EQ(catalog_.current(), "tr");
    EXPECT_EQ(catalog_.t("a.hello"), "Merhaba");
    catalog_.set_language("en");
    EXPECT_EQ(catalog_.current(), "en");
    for (const std::string code :
         {"xx", "", "EN", "bad", "latin1", "array", "empty", "../en", ".", "..", "en/", "C:en"}) {
        // Back to "en" first, so that ending on "tr" shows the rejected code caused a fallback and
        // was not just ignored.
        catalog_.set_language("en");
        catalog_.set_language(code);
        EXPECT_EQ(catalog_.current(), "tr") << code;
    }
}

TEST_F(I18nTest, CodesThatAreNotPlainFileNamesAreNeverRead) {
    for (const std::string code : {"../en", "..", ".", "a/b", "a\\b", "x:y"}) catalog_.table(code);
    EXPECT_TRUE(read_paths_.empty());
    catalog_.table("en");
    // Exactly one path: none of the codes above reached the reader, and asking for one table does
    // not load the Turkish one too.
    EXPECT_EQ(read_paths_, std::vector<std::string>{"/locales/en.json"});
}

TEST_F(I18nTest, FallsBackToTurkishThenToTheKey) {
    catalog_.set_language("en");
    EXPECT_EQ(catalog_.t("a.hello"), "Hello");
    EXPECT_EQ(catalog_.t("a.only_tr"), "Sadece Turkce");
    EXPECT_EQ(catalog_.t("a.nowhere"), "a.nowhere");
    // The key that stands in for a missing text still has its fields filled.
    EXPECT_EQ(catalog_.t("a.nowhere.{n}", {{"n", 7}}), "a.nowhere.7");
    EXPECT_EQ(catalog_.t("a.empty_en"), "");        // an empty text is a text
    EXPECT_EQ(catalog_.t("a.number"), "sayi yok");  // non-text members are dropped
    EXPECT_EQ(catalog_.t("a.nested"), "a.nested");  // and nested objects not flattened
    EXPECT_EQ(catalog_.t("a.dup"), "second");       // a later duplicate wins
    EXPECT_EQ(catalog_.t_in("tr", "a.hello"), "Merhaba");
    // An unknown code falls back to Turkish for this one call; the selected language stays "en",
    // as the last line checks.
    EXPECT_EQ(catalog_.t_in("xx", "a.hello"), "Merhaba");
    EXPECT_EQ(catalog_.current(), "en");
}

TEST_F(I18nTest, TheMissingKeyObserverSeesWhatTheFallbackHides) {
    std::vector<std::pair<std::string, std::string>> missing;
    catalog_.set_missing_key_observer(
        [&](const std::string& code, const std::string& key) { missing.emplace_back(code, key); });
    catalog_.set_language("en");
    EXPECT_EQ(catalog_.t("a.only_tr"), "Sadece Turkce");  // still falls back
    EXPECT_EQ(catalog_.t("a.hello"), "Hello");
    EXPECT_EQ(catalog_.t_in("tr", "a.nowhere"), "a.nowhere");
    EXPECT_TRUE(catalog_.has("a.only_tr"));  // asking is no use of a text
    // The code reported is the table that was asked, not the selected language: the t_in call is
    // listed under "tr" although "en" is current. The found text and the has() call left no entry.
    EXPECT_EQ(missing, (std::vector<std::pair<std::string, std::string>>{{"en", "a.only_tr"}, {"tr", "a.nowhere"}}));
    catalog_.set_missing_key_observer(nullptr);
    catalog_.t("a.nowhere");
    EXPECT_EQ(missing.size(), 2u);
}

TEST_F(I18nTest, HasLooksInTheCurrentAndTheTurkishTable) {
    catalog_.set_language("en");
    EXPECT_TRUE(catalog_.has("a.hello"));
    EXPECT_TRUE(catalog_.has("a.only_tr"));
    EXPECT_FALSE(catalog_.has("a.nested"));
    EXPECT_FALSE(catalog_.has("a.nowhere"));
}

TEST_F(I18nTest, FieldsAreFilledAllOrNothing) {
    catalog_.set_language("en");
    EXPECT_EQ(catalog_.t("a.reason"), "Stopped ({reason})");
    EXPECT_EQ(catalog_.t("a.reason", {{"reason", "F12"}}), "Stopped (F12)");
    EXPECT_EQ(catalog_.t("a.reason", {{"reason", "F12"}, {"extra", 1}}), "Stopped (F12)");
    EXPECT_EQ(catalog_.t("a.pair", {{"n", 3}}), "{n} of {m}");  // never half filled
    EXPECT_EQ(catalog_.t("a.pair", {{"n", 3}, {"m", 10}}), "3 of 10");
}

TEST(Fill, FieldForms) {
    // The value "t{x}" shows that inserted text is not scanned for fields again.
    const Fields values = {{"n", -12}, {"s", "t{x}"}, {"b", true}, {"r", 2.0}, {"u", size_t{7}}};
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // Doubled braces stand for one literal brace, so "{{n}} {n}" gives "{n} -12". Positions,
    // format specs, conversions, member access, stray braces and unknown names each make the whole
    // fill fail with nullopt.
    const std::vector<Case> cases = {
        {"{n}|{s}|{b}|{r}|{u}", "-12|t{x}|True|2.0|7"},
        {"{{n}} {n}", "{n} -12"},
        {"}}", "}"},
        {"plain", "plain"},
        {"{}", std::nullopt},
        {"{0}", std::nullopt},
        {"{n:>4}", std::nullopt},
        {"{n!r}", std::nullopt},
        {"{n.x}", std::nullopt},
        {"{n[0]}", std::nullopt},
        {"{n", std::nullopt},
        {"n}", std::nullopt},
        {"{a{n}}", std::nullopt},
        {"{missing}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fill(c.text, values), c.expected) << c.text;
}

TEST(ParseTable, KeepsOnlyTextMembersOfAWellFormedObject) {
    EXPECT_EQ(parse_table("\xEF\xBB\xBF{\"k\": \"\xc3\xa7\"}"), (Table{{"k", "\xc3\xa7"}}));
    EXPECT_TRUE(parse_table("{\"k\": \"\xe7\"}").empty());  // not UTF-8
    EXPECT_TRUE(parse_table("").empty());
    EXPECT_TRUE(parse_table("\"text\"").empty());
    EXPECT_EQ(parse_table(R"({"a": null, "b": true, "c": [1], "d": "x"})"), (Table{{"d", "x"}}));
}

TEST_F(I18nTest, LazyTextFollowsTheLanguageAtEachConversion) {
    Catalog& c = catalog_;
    Lazy inner([&c] { return c.t("a.hello"); });
    // The inner text is itself a field value and is converted when the outer one is, so both parts
    // change language together.
    Lazy lazy([&c, inner] { return c.t("a.reason", {{"reason", inner}}); });
    EXPECT_EQ(lazy.str(), "Durdu (Merhaba)");
    c.set_language("en");
    EXPECT_EQ(std::string(lazy), "Stopped (Hello)");
}

TEST_F(I18nTest, LoadSelectsTheConfiguredLanguage) {
    auto config = [](Json language) { return Config(Json{{"panel", {{"language", language}}}}, "config.json"); };
    EXPECT_EQ(catalog_.load(config("en")), "en");
    EXPECT_EQ(catalog_.load(config("xx")), "tr");
    // Selects "en" again so the last "tr" comes from the non-text value 5 and is not left over
    // from "xx".
    EXPECT_EQ(catalog_.load(config("en")), "en");
    EXPECT_EQ(catalog_.load(config(5)), "tr");
}

TEST_F(I18nTest, EachFileIsReadOnceAndBrokenOnesStayEmpty) {
    for (int i = 0; i < 3; ++i) {
        catalog_.t_in("en", "a.hello");
        catalog_.t_in("bad", "a.hello");
        catalog_.set_language("xx");
    }
    EXPECT_EQ(reads_.load(), 4);  // en, tr (fallback), bad, xx
    // The repaired file is not seen, because the empty table from the first read is kept.
    files_["bad.json"] = R"({"a.hello": "Fixed"})";
    catalog_.set_language("bad");
    EXPECT_EQ(catalog_.current(), "tr");  // stays unselectable until restart
}

TEST_F(I18nTest, ThreadsTranslateWhileTheLanguageSwitches) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 6; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const std::string text = catalog_.t("a.reason", {{"reason", "x"}});
                // Either language is right, depending on the moment, but a mix, a raw template or
                // the bare key is not.
                if (text != "Durdu (x)" && text != "Stopped (x)") ++bad;
                if (!catalog_.has("a.only_tr")) ++bad;
            }
        });
    }
    for (int i = 0; i < 2000; ++i) catalog_.set_language(i % 2 ? "en" : "tr");
    stop = true;
    for (auto& thread : readers) thread.join();
    EXPECT_EQ(bad.load(), 0);
}

// The program's own catalog over the built-in tables.
TEST(BuiltinLocales, TranslateThroughTheProgramCatalog) {
    EXPECT_EQ(current(), "tr");
    // The expected literal is split before 1080 because a hex escape takes all hex digits that
    // follow it; joined, the digits would become part of \x97.
    EXPECT_EQ(t("monitor.label", {{"n", "1"}, {"w", 1920}, {"h", 1080}, {"pct", 100}}),
              "Ekran 1 \xc2\xb7 1920\xc3\x97"
              "1080 \xc2\xb7 %100");
    EXPECT_EQ(t_in("en", "reason.f12"), "F12 pressed");
    Lazy ready = lazy_t("ph.ready");
    EXPECT_EQ(ready.str(), "Haz\xc4\xb1r");
    set_language("en");
    EXPECT_EQ(ready.str(), "Ready");
    EXPECT_TRUE(has("reason.corner"));
    set_language("EN");
    EXPECT_EQ(current(), "tr");
}

// Reads one locale file in its written order: ordered_json keeps it, where the plain json type
// would sort the keys. A value that is not text makes get throw, which fails the test.
std::vector<std::pair<std::string, std::string>> members(const std::string& code) {
    std::ifstream in(fs::path(ZELTO_SOURCE_DIR) / "data" / "locales" / (code + ".json"), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const auto doc = nlohmann::ordered_json::parse(ss.str());
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, value] : doc.items()) out.emplace_back(key, value.get<std::string>());
    return out;
}

// The names of the plain fields in a text, as a set, so a translation may reorder or repeat them.
std::set<std::string> field_names(const std::string& text) {
    static const std::regex field(R"(\{([A-Za-z_][A-Za-z0-9_]*)\})");
    std::set<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), field), end; it != end; ++it) out.insert((*it)[1]);
    return out;
}

TEST(BuiltinLocales, AllTablesHoldTheSameKeysInOrderWithTheSameFields) {
    const auto tr = members("tr");
    ASSERT_FALSE(tr.empty());
    for (const std::string code : {"en", "vi", "zh"}) {
        const auto other = members(code);
        // An assertion, not an expectation, because the loop below indexes this table by positions
        // of the Turkish one.
        ASSERT_EQ(other.size(), tr.size()) << code;
        for (size_t i = 0; i < tr.size(); ++i) {
            EXPECT_EQ(other[i].first, tr[i].first) << code;
            if (tr[i].first == "_not") continue;
            EXPECT_EQ(field_names(other[i].second), field_names(tr[i].second)) << code << " " << tr[i].first;
            // Each field found gets a value, so a failing fill points to a brace or field form
            // that the regex passed over, such as "{n:>4}".
            Fields values;
            for (const auto& name : field_names(other[i].second)) values.emplace_back(name, "x");
            EXPECT_TRUE(fill(other[i].second, values).has_value()) << code << " " << tr[i].first;
        }
    }
}

}  // namespace
}  // namespace zelto::core::i18n
