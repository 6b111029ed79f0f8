// The merged configuration: dotted keys, the defaults file, the user settings
// laid over it, "auto" languages, and the warnings of a load.
#include "core/config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.hpp"
#include "core/config_warnings.hpp"
#include "core/logger.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelto;
using namespace zelto::core;
using ::testing::HasSubstr;
using zelto::testing::error_text;
using zelto::testing::LogCapture;
using zelto::testing::TempDir;

namespace {

// A program folder of its own: user settings in a temporary folder, the
// built-in defaults, no system language.
class ConfigTest : public ::testing::Test {
protected:
    // The queue of waiting warnings and the record of those already given live outside the
    // fixture. Both are cleared, so that an earlier test's warnings neither turn up here nor hold
    // back the same warning as a repeat.
    void SetUp() override {
        take_pending_warnings();
        renew_config_warnings();
    }

    // Without user settings a null pointer is passed, and the result is the defaults alone.
    Config load(bool user = true) { return load_config_with(user ? &settings_ : nullptr, std::nullopt); }

    TempDir tmp_;
    // Built from the folder's path, so it must stay declared after tmp_.
    UserSettings settings_{tmp_.path()};
};

}  // namespace

// ---------------------------------------------------------------- Config.get / path

TEST_F(ConfigTest, MissingKeysNameTheWalkedPart) {
    const Config cfg = load(false);
    struct Case {
        const char* key;
        const char* message;
    };
    // The message names the path up to the first part that could not be found, then the whole key
    // asked for. nav.tolerance is a number and has no members, so nav.tolerance.x.y stops at
    // nav.tolerance.x and never gets to y.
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
    // Must come before the load, which is when the settings file is laid over the defaults.
    settings_.save("nav.tolerance", 3);
    const Config cfg = load();
    EXPECT_EQ(cfg.get("nav")["tolerance"], 3);
    // Only the saved key changes; its neighbours in the section keep their defaults.
    EXPECT_EQ(cfg.get("nav")["settle_s"], 0.6);
    // A relative value is joined to the program folder, while an absolute one, as below, comes
    // back unchanged.
    EXPECT_EQ(cfg.path("logging.file"), project_root() / "logs/bot.log");
    // Absolute on this system: a path from the root alone is not one on Windows.
    const fs::path elsewhere = tmp_.path() / "abs" / "file.txt";
    const Config abs(Json{{"p", elsewhere.string()}, {"n", 5}}, "x.json");
    EXPECT_EQ(abs.path("p"), elsewhere);
    // The value is the number 5, and only text can be a path.
    EXPECT_THROW(abs.path("n"), zelto::ConfigError);
    EXPECT_EQ(error_text([&] { cfg.get("nav.user_only"); }),
              "ConfigError: config.json icinde 'nav.user_only' ayari eksik (istenen: 'nav.user_only').");
}

// ---------------------------------------------------------------- the defaults

TEST_F(ConfigTest, DefaultsKeepTheirNumberForms) {
    const Config cfg = load(false);
    EXPECT_EQ(cfg.source(), default_config_path());
    // The number's form is checked apart from its value, because comparing values alone would let
    // 1 pass for 1.0.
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
    EXPECT_EQ(error_text([&] { load_config_with(nullptr, std::nullopt, missing); }),
              "ConfigError: Ayar dosyasi bulunamadi: " + missing.string());

    tmp_.write("bad.json", "{\n  \"a\": 1,\n  x\n}\n");
    try {
        load_config_with(nullptr, std::nullopt, tmp_ / "bad.json");
        FAIL() << "expected ConfigError";
    } catch (const zelto::ConfigError& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("bad.json bozuk: satir 3, sutun 3 -> "));
        EXPECT_TRUE(e.cause());
    }
    // Valid JSON, but the outermost value must be an object for dotted keys to walk.
    tmp_.write("list.json", "[1, 2]");
    EXPECT_EQ(error_text([&] { load_config_with(nullptr, std::nullopt, tmp_ / "list.json"); }),
              "ConfigError: list.json en dista { } ile baslayan bir nesne olmali.");
    // The byte 0xFE never occurs in UTF-8. Seven characters stand before it, so the error is
    // placed at column 8.
    tmp_.write("latin.json", "{\"a\": \"\xfe\"}");
    EXPECT_THAT(error_text([&] { load_config_with(nullptr, std::nullopt, tmp_ / "latin.json"); }),
                HasSubstr("ConfigError: latin.json bozuk: satir 1, sutun 8"));
}

TEST_F(ConfigTest, AnotherDefaultsFileLoadsWithoutUserSettings) {
    // Saved and handed to the load, yet it must have no effect: naming a defaults file turns the
    // user settings off.
    settings_.save("bot.mode", "izle");
    tmp_.write("other.json",
               "{\"bot\": {\"mode\": \"topla\", \"game_language\": \"AUTO\"}, "
               "\"panel\": {\"game_languages\": [{\"code\": \"en\", \"ready\": true}]}}");
    const Config cfg = load_config_with(&settings_, std::nullopt, tmp_ / "other.json");
    EXPECT_EQ(cfg.get("bot.mode"), "topla");
    // AUTO is matched in any case. No system language is given, and en is ready in this file's own
    // table.
    EXPECT_EQ(cfg.get("bot.game_language"), "en");
    EXPECT_EQ(cfg.source(), tmp_ / "other.json");
}

// ---------------------------------------------------------------- user settings over the defaults

TEST_F(ConfigTest, UserArraysReplaceTheDefaultsWhole) {
    // Arrays are not merged item by item: the result is exactly these three points, while
    // max_points beside them keeps its default.
    settings_.save("manual.points", Json::parse("[[1, 2], [3, 4], [5, 6]]"));
    settings_.save("manual.saved", Json::array());
    const Config cfg = load();
    EXPECT_EQ(cfg.get("manual.points").dump(), "[[1,2],[3,4],[5,6]]");
    EXPECT_EQ(cfg.get("manual.max_points"), 20);
}

TEST_F(ConfigTest, WrongTypedValuesAreDroppedNotFatal) {
    // A number and a null where sections belong, and a text and an array where numbers belong. The
    // text "3" is not converted, so spiral.rings stays at its default of 2.
    tmp_.write("user_settings.json",
               R"({"bot": 5, "spiral": {"rings": "3"}, "nav": {"tolerance": [1]}, "panel": null})");
    // Set up before the load, so that the warning reaches the log and does not wait in the queue.
    LogCapture log;
    const Config cfg = load();
    EXPECT_EQ(cfg.get("spiral.rings"), 2);
    EXPECT_EQ(cfg.get("bot.mode"), "topla");
    // One line names all dropped keys, sorted by name and not in the order of the file.
    EXPECT_EQ(log.messages_of("config"),
              std::vector<std::string>{"user_settings.json: izin verilmeyen/gecersiz ayar yok sayildi: "
                                       "bot, nav.tolerance, panel, spiral.rings"});
    EXPECT_TRUE(fs::exists(settings_.path()));  // the file keeps what was saved
}

// Before logging has an output the warnings wait for the entry.
TEST_F(ConfigTest, WarningsBeforeLoggingWaitInAQueue) {
    // A handler left behind by another test would send the warnings to the log, and the queue
    // would stay empty.
    ASSERT_TRUE(root_logger().handlers().empty());
    tmp_.write("user_settings.json", R"({"capture": {"backend": "gdi"}})");
    load();
    // A different fault from the first file's, so its warning is not held back as a repeat.
    tmp_.write("user_settings.json", "[]");
    load();
    const auto pending = take_pending_warnings();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0], "user_settings.json: izin verilmeyen/gecersiz ayar yok sayildi: capture.backend");
    EXPECT_THAT(pending[1], HasSubstr("nesne degil"));
    // Taking the warnings empties the queue.
    EXPECT_TRUE(take_pending_warnings().empty());

    // Queued because no log is being captured yet; it reaches the log only through
    // log_pending_warnings, which empties the queue as well.
    config_warning("bekleyen uyari");
    LogCapture log;
    log_pending_warnings();
    EXPECT_EQ(log.messages_of("config"), std::vector<std::string>{"bekleyen uyari"});
    EXPECT_TRUE(take_pending_warnings().empty());
}

// ---------------------------------------------------------------- "auto" languages

TEST(ConfigLanguages, OnlyAutoIsResolvedAndReadinessDecides) {
    struct Case {
        const char* value;
        const char* table;
        const char* result;
    };
    // With vi as the system language, auto becomes vi if the table has it ready, else en if ready,
    // else the first ready entry (de in the third row), else tr. An entry without a ready flag
    // counts as not ready, as en does in the fourth row. A value other than auto stays as it is: "
    // auto" with its blank, the number 5, and de although the table lacks it.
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
        Json data = Json::parse(std::string(R"({"panel": {"language": )") + c.value + R"(, "languages": )" + c.table +
                                R"(, "game_languages": []}})");
        resolve_auto_languages(data, "vi");
        // Compared as JSON text, quotes included, so a number turned into a string would show.
        EXPECT_EQ(data["panel"]["language"].dump(), c.result) << c.value << " " << c.table;
    }
}
