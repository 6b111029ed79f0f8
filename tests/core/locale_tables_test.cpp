// The four built-in locale tables: the same keys in the same order, every one a
// non-empty text, no member written twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/locale_keys_fixture.hpp"

namespace zelto::core {
namespace {

const std::vector<std::string> CODES = {"tr", "en", "vi", "zh"};

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty text instead of
// an error, which is why the first test asserts that the text is not empty before parsing it.
std::string read_table(const std::string& code) {
    std::ifstream in(std::filesystem::path(ZELTO_SOURCE_DIR) / "data" / "locales" / (code + ".json"), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The top-level member names in file order, duplicates kept (a parsed object
// would silently keep only one of them).
std::vector<std::string> raw_member_names(const std::string& text) {
    std::vector<std::string> names;
    nlohmann::json::parser_callback_t note = [&](int depth, nlohmann::json::parse_event_t event,
                                                 nlohmann::json& parsed) {
        // A key of the outermost object is reported at depth 1; keys of nested objects come deeper
        // and are left out.
        if (event == nlohmann::json::parse_event_t::key && depth == 1) names.push_back(parsed.get<std::string>());
        return true;
    };
    // The parse runs for its callback, and the result only shows whether the top level is an
    // object. If it is not, the empty list cannot equal the expected one.
    if (!nlohmann::json::parse(text, note).is_object()) names.clear();
    return names;
}

TEST(LocaleTables, HoldExactlyTheKeysOfEveryFamilyInOrder) {
    // The fixture leaves "_not" out, so it is put in front here.
    std::vector<std::string> expected = {"_not"};
    for (const auto& key : zelto::testing::locale_keys()) expected.push_back(key);
    ASSERT_EQ(expected.size(), 387u);
    ASSERT_EQ(zelto::testing::locale_families().size(), 38u);
    for (const auto& code : CODES) {
        const std::string text = read_table(code);
        ASSERT_FALSE(text.empty()) << code;
        const auto names = raw_member_names(text);
        std::map<std::string, int> seen;
        // The count reaches 2 at a repeated name, so the failure names that member instead of only
        // showing two long lists that differ.
        for (const auto& name : names) EXPECT_EQ(++seen[name], 1) << code << ": " << name << " written twice";
        EXPECT_EQ(names, expected) << code;
    }
}

TEST(LocaleTables, EveryMemberIsANonEmptyText) {
    for (const auto& code : CODES) {
        const auto doc = nlohmann::ordered_json::parse(read_table(code));
        ASSERT_TRUE(doc.is_object()) << code;
        for (const auto& [key, value] : doc.items()) {
            ASSERT_TRUE(value.is_string()) << code << ": " << key;
            EXPECT_FALSE(value.get<std::string>().empty()) << code << ": " << key;
        }
    }
}

}  // namespace
}  // namespace zelto::core
