// Every locale key the program can show is in all four tables: the key
// literals that src/ passes to t, t_in, lazy_t and has, and the keys composed
// from a prefix and a value ("reason." + code, "tuning." + key + ".label", ...),
// whose values come from the code's constants and the built-in configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bot/plan/polygon.hpp"
#include "bot/record/history.hpp"
#include "support/test_config.hpp"
#include "ui/area/polygon_view.hpp"
#include "ui/views/tuning.hpp"

namespace zelto::ui {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const std::map<std::string, std::set<std::string>>& tables() {
    static const auto all = [] {
        std::map<std::string, std::set<std::string>> out;
        for (const std::string code : {"tr", "en", "vi", "zh"}) {
            const auto doc =
                nlohmann::json::parse(read(fs::path(ZELTO_SOURCE_DIR) / "data" / "locales" / (code + ".json")));
            for (const auto& [key, value] : doc.items()) out[code].insert(key);
        }
        return out;
    }();
    return all;
}

void expect_everywhere(const std::string& key, const std::string& where) {
    for (const auto& [code, keys] : tables())
        EXPECT_TRUE(keys.contains(key)) << key << " (" << where << ") not in " << code;
}

// The argument text of each call of a translating function in a source text.
std::vector<std::string> call_arguments(const std::string& source) {
    static const std::regex call(R"((?:^|[^\w.>:])(?:core::)?(?:i18n::)?(?:t|t_in|lazy_t|has)\s*\()");
    std::vector<std::string> out;
    for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
        std::size_t i = static_cast<std::size_t>(it->position() + it->length());
        int depth = 1;
        const std::size_t start = i;
        bool quoted = false;
        for (; i < source.size() && depth > 0; ++i) {
            const char c = source[i];
            if (quoted) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    quoted = false;
            } else if (c == '"') {
                quoted = true;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            }
        }
        out.push_back(source.substr(start, i - start));
    }
    return out;
}

// Prefixes whose keys are composed in code, each with the values it takes.
std::map<std::string, std::vector<std::string>> composed() {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& [text, code] : bot::LEGACY_REASONS) out["reason."].push_back("reason." + std::string(code));
    for (const auto code : {bot::kTooFew, bot::kOutOfRange, bot::kDuplicate, bot::kSelfIntersect, bot::kZeroArea})
        out["poly.err_"].push_back("poly.err_" + std::string(code));
    for (const auto& def : tuning_defs(testing::test_config())) {
        for (const auto& key : {def.label_key(), def.hint_key(), def.group_key()}) out["tuning."].push_back(key);
        if (auto zero = def.zero_key()) out["tuning."].push_back(*zero);
        out["unit."].push_back(def.unit_key());
    }
    // The panel's choices: the run modes and the scan kinds it offers.
    for (const char* mode : {"topla", "izle"}) {
        out["mode."].push_back("mode." + std::string(mode));
        out["mode_hint."].push_back("mode_hint." + std::string(mode));
    }
    for (const char* scan : {"spiral", "polygon"}) out["scan."].push_back("scan." + std::string(scan));
    for (int joke = 1; joke <= JOKES; ++joke) out["poly.joke_"].push_back("poly.joke_" + std::to_string(joke));
    return out;
}

TEST(LocaleUse, EveryKeyLiteralPassedToTheTranslatorIsInEveryTable) {
    static const std::regex literal(R"re("([a-z_]+\.[a-z0-9_.]*)")re");
    std::set<std::string> prefixes;
    int keys = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZELTO_SOURCE_DIR) / "src")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".hpp") continue;
        const std::string where = entry.path().filename().string();
        for (const auto& call : call_arguments(read(entry.path()))) {
            // A setting read inside the call names no text.
            static const std::regex setting(R"re(get\("[^"]*"\))re");
            const std::string args = std::regex_replace(call, setting, "");
            for (std::sregex_iterator it(args.begin(), args.end(), literal), end; it != end; ++it) {
                const std::string key = (*it)[1];
                if (key.back() == '.' || key.back() == '_') {
                    prefixes.insert(key);  // composed in the call
                    continue;
                }
                ++keys;
                expect_everywhere(key, where);
            }
        }
    }
    EXPECT_GT(keys, 50);
    const auto known = composed();
    for (const auto& prefix : prefixes) {
        const bool enumerated =
            std::any_of(known.begin(), known.end(), [&](const auto& item) { return prefix.rfind(item.first, 0) == 0; });
        EXPECT_TRUE(enumerated) << "keys composed from \"" << prefix << "\" have no list of values in this test";
    }
}

TEST(LocaleUse, EveryComposedKeyIsInEveryTable) {
    for (const auto& [prefix, keys] : composed()) {
        EXPECT_FALSE(keys.empty()) << prefix;
        for (const auto& key : keys) expect_everywhere(key, prefix);
    }
}

TEST(LocaleUse, TheBuiltInContactNamesThatAreKeysAreInEveryTable) {
    // The report view shows such a name in the UI language, any other as written.
    static const std::regex key(R"re([a-z_]+\.[a-z0-9_.]*[a-z0-9_])re");
    const auto config = testing::builtin_config_json();
    int keys = 0;
    for (const auto& row : config.at("panel").at("contacts")) {
        const std::string label = row.at("label").get<std::string>();
        if (!std::regex_match(label, key)) continue;
        ++keys;
        expect_everywhere(label, "panel.contacts");
    }
    EXPECT_GT(keys, 0) << "every built-in contact name is written in one language";
}

}  // namespace
}  // namespace zelto::ui
