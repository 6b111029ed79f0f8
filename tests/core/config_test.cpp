#include "core/config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "core/logger.hpp"
#include "support/error_text.hpp"
#include "support/local_time.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelto;
using namespace zelto::core;
using zelto::testing::error_text;
using zelto::testing::LogCapture;
using zelto::testing::TempDir;
using ::testing::HasSubstr;

namespace {

std::chrono::system_clock::time_point fixed_time() { return zelto::testing::local_time_point(2026, 3, 14, 15, 9, 26); }
constexpr const char* kStamp = "20260314_150926";

std::vector<std::string> set_aside_files(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const auto name = e.path().filename().string();
        if (name.starts_with("user_settings.bozuk_")) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A program folder of its own: user settings in a temporary folder, the
// built-in defaults, a fixed clock and a chosen system language.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        take_pending_warnings();
        set_language(std::nullopt);
    }
    void TearDown() override { set_ui_language_source({}); }

    void set_language(std::optional<int> id) {
        set_ui_language_source([id] { return id; });
    }
    Config load(bool user = true) { return load_config_with(user ? &settings_ : nullptr); }
    std::string file_text() const { return TempDir::read(settings_.path()); }

    TempDir tmp_;
    UserSettings settings_{tmp_.path(), fixed_time};
};

}  // namespace

// ---------------------------------------------------------------- Config.get / path

TEST_F(ConfigTest, MissingKeysNameTheWalkedPart) {
    const Config cfg = load(false);
    struct Case { const char* key; const char* message; };
    const Case cases[] = {
        {"nope.x", "config.json icinde 'nope' ayari eksik (istenen: 'nope.x')."},
        {"nav.settle", "config.json icinde 'nav.settle' ayari eksik (istenen: 'nav.settle')."},
        {"nav.tolerance.x.y", "config.json icinde 'nav.tolerance.x' ayari eksik (istenen: 'nav.tolerance.x.y')."},
        {"", "config.json icinde '' ayari eksik (istenen: '')."},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(cfg.get(c.key), zelto::ConfigError) << c.key;
        EXPECT_EQ(error_text([&] { cfg.get(c.key); }), std::string("ConfigError: ") + c.message);
    }
}

TEST_F(ConfigTest, SectionsCarryTheUserSettingsAndPathsJoinTheProgramFolder) {
    settings_.save("nav.tolerance", 3);
    const Config cfg = load();
    EXPECT_EQ(cfg.get("nav")["tolerance"], 3);
    EXPECT_EQ(cfg.get("nav")["settle_s"], 0.6);
    EXPECT_EQ(cfg.path("logging.file"), project_root() / "logs/bot.log");
    const Config abs(Json{{"p", "/abs/file.txt"}, {"n", 5}}, "x.json");
    EXPECT_EQ(abs.path("p"), fs::path("/abs/file.txt"));
    EXPECT_THROW(abs.path("n"), zelto::ConfigError);
    EXPECT_EQ(error_text([&] { cfg.get("nav.user_only"); }),
              "ConfigError: config.json icinde 'nav.user_only' ayari eksik (istenen: 'nav.user_only').");
}

// ---------------------------------------------------------------- the defaults

TEST_F(ConfigTest, DefaultsKeepTheirNumberForms) {
    const Config cfg = load(false);
    EXPECT_EQ(cfg.source(), default_config_path());
    EXPECT_TRUE(cfg.get("bot.loop_interval_s").is_number_float());
    EXPECT_EQ(cfg.get("bot.loop_interval_s").get<double>(), 1.0);
    EXPECT_TRUE(cfg.get("nav.tolerance").is_number_integer());
    EXPECT_EQ(cfg.get("nav.tolerance"), 2);
    EXPECT_TRUE(cfg.get("manual.cell_s").is_number_float());
    EXPECT_TRUE(cfg.get("harvest.network.poll_s").is_number_float());
    EXPECT_TRUE(cfg.get("harvest.network.load_timeout_s").is_number_integer());
    EXPECT_EQ(cfg.get("vision.ocr_profiles.720.dir"), "ocr720");
    EXPECT_EQ(cfg.get("logging.max_bytes"), 5242880);
    EXPECT_EQ(cfg.get("panel.languages")[2]["name"], "Tiếng Việt");
    std::vector<std::string> sections;
    const Json& data = cfg.get("window");
    EXPECT_EQ(data.begin().key(), "title_contains");
}

TEST_F(ConfigTest, BrokenDefaultsFilesAreConfigErrors) {
    const auto missing = tmp_ / "nowhere/config.json";
    EXPECT_EQ(error_text([&] { load_config_with(nullptr, missing); }),
              "ConfigError: Ayar dosyasi bulunamadi: " + missing.string());

    tmp_.write("bad.json", "{\n  \"a\": 1,\n  x\n}\n");
    try {
        load_config_with(nullptr, tmp_ / "bad.json");
        FAIL() << "expected ConfigError";
    } catch (const zelto::ConfigError& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("bad.json bozuk: satir 3, sutun 3 -> "));
        EXPECT_TRUE(e.cause());
    }
    tmp_.write("list.json", "[1, 2]");
    EXPECT_EQ(error_text([&] { load_config_with(nullptr, tmp_ / "list.json"); }),
              "ConfigError: list.json en dista { } ile baslayan bir nesne olmali.");
    tmp_.write("latin.json", "{\"a\": \"\xfe\"}");
    EXPECT_THAT(error_text([&] { load_config_with(nullptr, tmp_ / "latin.json"); }),
                HasSubstr("ConfigError: latin.json bozuk: satir 1, sutun 8"));
}

TEST_F(ConfigTest, AnotherDefaultsFileLoadsWithoutUserSettings) {
    settings_.save("bot.mode", "izle");
    tmp_.write("other.json", "{\"bot\": {\"mode\": \"topla\", \"game_language\": \"AUTO\"}, "
                             "\"panel\": {\"game_languages\": [{\"code\": \"en\", \"ready\": true}]}}");
    const Config cfg = load_config_with(&settings_, tmp_ / "other.json");
    EXPECT_EQ(cfg.get("bot.mode"), "topla");
    EXPECT_EQ(cfg.get("bot.game_language"), "en");
    EXPECT_EQ(cfg.source(), tmp_ / "other.json");
}

// ---------------------------------------------------------------- merging

TEST(ConfigMerge, ObjectsMergeEverythingElseIsReplaced) {
    const Json base = Json::parse(R"({"a": {"x": 1, "y": [1, 2, 3]}, "b": 5, "c": {"k": 1}, "d": {"z": 1}})");
    const Json over = Json::parse(R"({"a": {"y": [9], "new": true}, "b": {"o": 1}, "c": 7, "e": 1})");
    const Json before = base;
    const Json merged = merge(base, over);
    EXPECT_EQ(merged.dump(), R"({"a":{"x":1,"y":[9],"new":true},"b":{"o":1},"c":7,"d":{"z":1},"e":1})");
    EXPECT_EQ(base, before);
}

TEST_F(ConfigTest, UserArraysReplaceTheDefaultsWhole) {
    settings_.save("manual.points", Json::parse("[[1, 2], [3, 4], [5, 6]]"));
    settings_.save("manual.saved", Json::array());
    const Config cfg = load();
    EXPECT_EQ(cfg.get("manual.points").dump(), "[[1,2],[3,4],[5,6]]");
    EXPECT_EQ(cfg.get("manual.max_points"), 20);
}

// ---------------------------------------------------------------- "auto" languages

TEST_F(ConfigTest, AutoLanguagesFollowTheSystemLanguage) {
    struct Case { std::optional<int> id; const char* ui; const char* game; };
    const Case cases[] = {
        {0x041F, "tr", "tr"},        // Turkish
        {0x042A, "vi", "en"},        // Vietnamese
        {0x0804, "zh", "en"},        // Chinese (simplified)
        {0x0C04, "zh", "en"},        // Chinese (Hong Kong): same primary language
        {0x0409, "en", "en"},        // English
        {0x0407, "en", "en"},        // German: no table
        {std::nullopt, "en", "en"},  // not available
    };
    for (const auto& c : cases) {
        set_language(c.id);
        const Config cfg = load(false);
        EXPECT_EQ(cfg.get("panel.language"), c.ui) << c.id.value_or(-1);
        EXPECT_EQ(cfg.get("bot.game_language"), c.game) << c.id.value_or(-1);
    }
}

TEST(ConfigLanguages, WindowsLanguageKeepsThePrimaryId) {
    set_ui_language_source([] { return std::optional<int>(0x041F); });
    EXPECT_EQ(windows_language(), "tr");
    set_ui_language_source([] { return std::optional<int>(0x0411); });  // Japanese
    EXPECT_EQ(windows_language(), std::nullopt);
    set_ui_language_source({});
}

TEST(ConfigLanguages, OnlyAutoIsResolvedAndReadinessDecides) {
    set_ui_language_source([] { return std::optional<int>(0x042A); });
    struct Case { const char* value; const char* table; const char* result; };
    const Case cases[] = {
        {R"("AUTO")", R"([{"code": "tr", "ready": true}, {"code": "vi", "ready": true}])", R"("vi")"},
        {R"("Auto")", R"([{"code": "de", "ready": true}, {"code": "en", "ready": true}])", R"("en")"},
        {R"("auto")", R"([{"code": "de", "ready": true}, {"code": "fr", "ready": true}])", R"("de")"},
        {R"("auto")", R"([{"code": "vi", "ready": false}, {"code": "en"}])", R"("tr")"},
        {R"("auto")", R"([])", R"("tr")"},
        {R"(" auto")", R"([{"code": "vi", "ready": true}])", R"(" auto")"},
        {R"(5)", R"([{"code": "vi", "ready": true}])", R"(5)"},
        {R"("de")", R"([{"code": "vi", "ready": true}])", R"("de")"},
    };
    for (const auto& c : cases) {
        Json data = Json::parse(std::string(R"({"panel": {"language": )") + c.value + R"(, "languages": )" +
                                c.table + R"(, "game_languages": []}})");
        resolve_auto_languages(data);
        EXPECT_EQ(data["panel"]["language"].dump(), c.result) << c.value << " " << c.table;
    }
    set_ui_language_source({});
}

// ---------------------------------------------------------------- shared steps

TEST(ConfigHelpers, NumFlattenDig) {
    EXPECT_THROW(num(true), zelto::InvalidValueError);
    EXPECT_EQ(error_text([] { num(Json("3")); }), "InvalidValueError: sayi olmali");
    EXPECT_THROW(num(Json::array()), zelto::InvalidValueError);
    EXPECT_THROW(num(nullptr), zelto::InvalidValueError);
    EXPECT_EQ(num(3), 3.0);
    EXPECT_EQ(num(2.5), 2.5);

    const Json d = Json::parse(R"({"a": {"b": 1, "c": [2]}, "d": {}, "e": {"f": {"g": null}}})");
    EXPECT_EQ(flatten(d).dump(), R"({"a.b":1,"a.c":[2],"e.f.g":null})");
    EXPECT_EQ(flatten(d, "p.").begin().key(), "p.a.b");

    EXPECT_EQ(dig(d, "a.c")[0], 2);
    EXPECT_THROW(dig(d, "a.x"), zelto::NotFoundError);
    EXPECT_THROW(dig(d, "a.b.c"), zelto::InvalidValueError);
}

// ---------------------------------------------------------------- the file format

TEST_F(ConfigTest, WrittenFileHasTheExactLayout) {
    settings_.save("panel.language", "tr");
    settings_.save("a.b.c", 2.0);
    settings_.save("a.d", 3);
    settings_.save("a.b.c", 1.5);  // keeps its place
    settings_.save("list", Json::parse(R"([1, 2.0, "şğü 中文", true, null, {}, [], 1e-07, "q\"\\\n"])"));
    settings_.save("e", Json::object());
    EXPECT_EQ(file_text(),
              "{\r\n"
              "  \"panel\": {\r\n"
              "    \"language\": \"tr\"\r\n"
              "  },\r\n"
              "  \"a\": {\r\n"
              "    \"b\": {\r\n"
              "      \"c\": 1.5\r\n"
              "    },\r\n"
              "    \"d\": 3\r\n"
              "  },\r\n"
              "  \"list\": [\r\n"
              "    1,\r\n"
              "    2.0,\r\n"
              "    \"şğü 中文\",\r\n"
              "    true,\r\n"
              "    null,\r\n"
              "    {},\r\n"
              "    [],\r\n"
              "    1e-07,\r\n"
              "    \"q\\\"\\\\\\n\"\r\n"
              "  ],\r\n"
              "  \"e\": {}\r\n"
              "}\r\n");
    const Json back = settings_.read();
    EXPECT_TRUE(back["list"][1].is_number_float());
    EXPECT_TRUE(back["a"]["d"].is_number_integer());
    EXPECT_EQ(back["list"][2], "şğü 中文");
}

TEST_F(ConfigTest, SaveAndResetWalkDottedKeys) {
    settings_.save("a.b.c", 1);
    EXPECT_EQ(settings_.read().dump(), R"({"a":{"b":{"c":1}}})");
    settings_.save("a.d", 2);
    EXPECT_EQ(settings_.read().dump(), R"({"a":{"b":{"c":1},"d":2}})");
    settings_.reset("a.d");
    settings_.reset("a.b.c");
    EXPECT_EQ(file_text(), "{}\r\n");

    settings_.save("panel", 5);
    const std::string before = file_text();
    EXPECT_THROW(settings_.save("panel.language", "tr"), zelto::InvalidValueError);
    EXPECT_EQ(file_text(), before);
    settings_.reset("panel.language");  // through a number: nothing happens
    settings_.reset("nope");
    EXPECT_EQ(file_text(), before);
}

TEST_F(ConfigTest, ResetOfAMissingKeyCreatesNoFile) {
    settings_.reset("bot.mode");
    EXPECT_FALSE(fs::exists(settings_.path()));
    EXPECT_TRUE(settings_.read().empty());
}

TEST_F(ConfigTest, ValuesThatWouldNotReadBackAreRefusedBeforeAnythingIsWritten) {
    settings_.save("x", 1);
    const std::string before = file_text();
    EXPECT_THROW(settings_.save("y", std::numeric_limits<double>::infinity()), zelto::InvalidValueError);
    EXPECT_THROW(settings_.save("y", "bad \xff text"), zelto::InvalidValueError);
    EXPECT_THROW(settings_.save("bad \xff key", 1), zelto::InvalidValueError);
    EXPECT_EQ(file_text(), before);
    EXPECT_FALSE(fs::exists(settings_.temp_path()));
}

// The old file stays whole when the temporary file cannot be written or moved.
TEST_F(ConfigTest, AFailedWriteLeavesTheOldFileIntact) {
    settings_.save("bot.mode", "izle");
    const std::string before = file_text();
    fs::create_directories(settings_.temp_path() / "blocker");
    EXPECT_THROW(settings_.save("bot.mode", "topla"), zelto::RuntimeError);
    EXPECT_EQ(file_text(), before);
    fs::remove_all(settings_.temp_path());

    // A folder in the file's place: the rename fails and the temporary file goes.
    TempDir other;
    const UserSettings blocked(other.path());
    fs::create_directories(blocked.path() / "keep");
    EXPECT_THROW(blocked.save("bot.mode", "topla"), zelto::RuntimeError);
    EXPECT_TRUE(fs::is_directory(blocked.path() / "keep"));
    EXPECT_FALSE(fs::exists(blocked.temp_path()));
}

TEST_F(ConfigTest, ALeftOverTemporaryFileIsReplaced) {
    tmp_.write("user_settings.tmp", "half written");
    settings_.save("bot.mode", "izle");
    EXPECT_FALSE(fs::exists(settings_.temp_path()));
    EXPECT_EQ(settings_.read()["bot"]["mode"], "izle");

    // A link left in its place is replaced, not written through.
    const auto victim = tmp_.write("victim.txt", "keep me");
    fs::create_symlink(victim, settings_.temp_path());
    settings_.save("bot.mode", "topla");
    EXPECT_EQ(TempDir::read(victim), "keep me");
    EXPECT_EQ(settings_.read()["bot"]["mode"], "topla");
}

// ---------------------------------------------------------------- corrupt files

TEST_F(ConfigTest, CorruptFilesAreSetAsideAndTheDefaultsApply) {
    struct Case { const char* name; std::string content; const char* reason; };
    const Case cases[] = {
        {"empty", "", ""},
        {"array", "[1, 2]", "nesne degil"},
        {"text", "\"tr\"", "nesne degil"},
        {"truncated", "{\"bot\": {\"mode\": \"iz", ""},
        {"not utf-8", "{\"bot\": {\"mode\": \"\xff\xfe\"}}", "UTF-8 degil"},
        {"latin-1 letters", "{\"panel\": {\"language\": \"T\xfcrk\xe7" "e\"}}", "UTF-8 degil"},
        {"surrogate", "{\"a\": \"\xed\xa0\x80\"}", "UTF-8 degil"},
        {"deep", std::string(100000, '[') + std::string(100000, ']'), "derin"},
        {"garbage", std::string("\x00\x01\x02", 3), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const UserSettings settings(folder.path(), fixed_time);
        folder.write("user_settings.json", c.content);
        LogCapture log;
        const size_t recovered_before = recovered().size();
        const Config cfg = load_config_with(&settings);
        EXPECT_EQ(cfg.get("bot.mode"), "topla");

        const std::string name = std::string("user_settings.bozuk_") + kStamp + ".json";
        EXPECT_FALSE(fs::exists(settings.path()));
        EXPECT_EQ(TempDir::read(folder / name), c.content);
        ASSERT_EQ(recovered().size(), recovered_before + 1);
        EXPECT_EQ(recovered().back(), name);
        const auto warnings = log.messages_of("config");
        ASSERT_EQ(warnings.size(), 1u) << log.dump();
        EXPECT_THAT(warnings[0], ::testing::StartsWith("user_settings.json bozuktu ("));
        EXPECT_THAT(warnings[0], HasSubstr(c.reason));
        EXPECT_THAT(warnings[0], ::testing::EndsWith("); " + name + " olarak kenara alindi, ayarlar varsayilan"));
    }
}

TEST_F(ConfigTest, AByteOrderMarkIsSkippedAndAMissingFileIsQuiet) {
    LogCapture log;
    EXPECT_EQ(load().get("bot.mode"), "topla");
    tmp_.write("user_settings.json", "\xEF\xBB\xBF{\"bot\": {\"mode\": \"izle\"}}");
    EXPECT_EQ(load().get("bot.mode"), "izle");
    EXPECT_TRUE(log.messages().empty()) << log.dump();
    EXPECT_TRUE(set_aside_files(tmp_.path()).empty());
}

TEST_F(ConfigTest, WrongTypedValuesAreDroppedNotFatal) {
    tmp_.write("user_settings.json", R"({"bot": 5, "spiral": {"rings": "3"}, "nav": {"tolerance": [1]}, "panel": null})");
    LogCapture log;
    const Config cfg = load();
    EXPECT_EQ(cfg.get("spiral.rings"), 2);
    EXPECT_EQ(cfg.get("bot.mode"), "topla");
    EXPECT_EQ(log.messages_of("config"),
              std::vector<std::string>{"user_settings.json: izin verilmeyen/gecersiz ayar yok sayildi: "
                                       "bot, nav.tolerance, panel, spiral.rings"});
    EXPECT_TRUE(fs::exists(settings_.path()));  // the file keeps what was saved
}

TEST_F(ConfigTest, TwoSetAsidesInOneSecondKeepBothFiles) {
    tmp_.write("user_settings.json", "first");
    settings_.read();
    tmp_.write("user_settings.json", "second");
    settings_.read();
    tmp_.write("user_settings.json", "third");
    settings_.read();
    const std::string stem = std::string("user_settings.bozuk_") + kStamp;
    EXPECT_EQ(set_aside_files(tmp_.path()),
              (std::vector<std::string>{stem + ".json", stem + "_2.json", stem + "_3.json"}));
    EXPECT_EQ(TempDir::read(tmp_ / (stem + ".json")), "first");
    EXPECT_EQ(TempDir::read(tmp_ / (stem + "_2.json")), "second");
    EXPECT_EQ(TempDir::read(tmp_ / (stem + "_3.json")), "third");
}

TEST_F(ConfigTest, LoadingWithoutUserSettingsLeavesACorruptFileAlone) {
    tmp_.write("user_settings.json", "{broken");
    const size_t before = recovered().size();
    load(false);
    EXPECT_TRUE(fs::exists(settings_.path()));
    EXPECT_EQ(recovered().size(), before);
    load();
    EXPECT_FALSE(fs::exists(settings_.path()));
    EXPECT_EQ(recovered().size(), before + 1);
}

TEST_F(ConfigTest, SavingOverACorruptFileSetsItAsideFirst) {
    tmp_.write("user_settings.json", "{broken");
    settings_.save("bot.mode", "izle");
    EXPECT_EQ(settings_.read().dump(), R"({"bot":{"mode":"izle"}})");
    EXPECT_EQ(set_aside_files(tmp_.path()).size(), 1u);
}

// Before logging has an output the warnings wait for the entry.
TEST_F(ConfigTest, WarningsBeforeLoggingWaitInAQueue) {
    ASSERT_TRUE(root_logger().handlers().empty());
    tmp_.write("user_settings.json", R"({"capture": {"backend": "gdi"}})");
    load();
    tmp_.write("user_settings.json", "[]");
    load();
    const auto pending = take_pending_warnings();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0], "user_settings.json: izin verilmeyen/gecersiz ayar yok sayildi: capture.backend");
    EXPECT_THAT(pending[1], HasSubstr("nesne degil"));
    EXPECT_TRUE(take_pending_warnings().empty());

    config_warning("bekleyen uyari");
    LogCapture log;
    log_pending_warnings();
    EXPECT_EQ(log.messages_of("config"), std::vector<std::string>{"bekleyen uyari"});
    EXPECT_TRUE(take_pending_warnings().empty());
}

// Two loads that meet the same corrupt file: one sets it aside, the other goes on quietly.
TEST_F(ConfigTest, ConcurrentLoadsSetACorruptFileAsideOnce) {
    for (int round = 0; round < 20; ++round) {
        TempDir folder;
        const UserSettings settings(folder.path(), fixed_time);
        folder.write("user_settings.json", "{broken");
        const size_t before = recovered().size();
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) threads.emplace_back([&] { EXPECT_EQ(settings.read(), Json::object()); });
        for (auto& t : threads) t.join();
        EXPECT_EQ(recovered().size(), before + 1);
        EXPECT_EQ(set_aside_files(folder.path()).size(), 1u);
    }
    take_pending_warnings();
}
