// The user settings file: its exact layout, dotted keys saved and reset, a
// write that fails leaving the old file whole, and a corrupt file set aside.
#include "core/user_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.hpp"
#include "core/config.hpp"
#include "core/config_warnings.hpp"
#include "link_or_skip.hpp"
#include "support/local_time.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelto;
using namespace zelto::core;
using ::testing::HasSubstr;
using zelto::testing::LogCapture;
using zelto::testing::TempDir;

namespace {

// Gives the same moment as kStamp, 15:09:26 on 14 March 2026 in local time, so the two have to
// change together.
std::chrono::system_clock::time_point fixed_time() { return zelto::testing::local_time_point(2026, 3, 14, 15, 9, 26); }
constexpr const char* kStamp = "20260314_150926";

std::vector<std::string> set_aside_files(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const auto name = e.path().filename().string();
        if (name.starts_with("user_settings.bozuk_")) out.push_back(name);
    }
    // Directory iteration has no fixed order. Sorting also puts the unnumbered file first, because
    // '.' comes before '_' in ASCII.
    std::sort(out.begin(), out.end());
    return out;
}

// The settings file of a temporary folder, set aside under a fixed time.
class UserSettingsTest : public ::testing::Test {
protected:
    // Warning state outlives a single test, so whatever earlier tests left pending is taken and
    // discarded before each one.
    void SetUp() override {
        take_pending_warnings();
        renew_config_warnings();
    }

    // A null pointer loads the configuration without looking at the user file at all.
    Config load(bool user = true) { return load_config_with(user ? &settings_ : nullptr, std::nullopt); }
    std::string file_text() const { return TempDir::read(settings_.path()); }

    // Has to be declared before settings_, whose initializer uses its path; members are built in
    // declaration order.
    TempDir tmp_;
    UserSettings settings_{tmp_.path(), fixed_time};
};

}  // namespace

// ---------------------------------------------------------------- the file format

TEST_F(UserSettingsTest, WrittenFileHasTheExactLayout) {
    // Keys stay in the order they were first saved, so the second save of a.b.c changes 2.0 to 1.5
    // in place, ahead of a.d. The expected text also fixes the two-space indent, the CRLF line
    // ends including the last one, and letters outside ASCII written as they are.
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
    // The number kinds survive the round trip: 2.0 comes back as a float and 3 as an integer,
    // which holds only because the writer keeps the ".0".
    const Json back = settings_.read();
    EXPECT_TRUE(back["list"][1].is_number_float());
    EXPECT_TRUE(back["a"]["d"].is_number_integer());
    EXPECT_EQ(back["list"][2], "şğü 中文");
}

TEST_F(UserSettingsTest, SaveAndResetWalkDottedKeys) {
    settings_.save("a.b.c", 1);
    EXPECT_EQ(settings_.read().dump(), R"({"a":{"b":{"c":1}}})");
    settings_.save("a.d", 2);
    EXPECT_EQ(settings_.read().dump(), R"({"a":{"b":{"c":1},"d":2}})");
    // Resetting a.d leaves a in place because b is still in it. Resetting a.b.c then empties b and
    // after it a, and both go, so the file ends as an empty object.
    settings_.reset("a.d");
    settings_.reset("a.b.c");
    EXPECT_EQ(file_text(), "{}\r\n");

    // With a number at panel there is no object to descend into. Saving below it throws instead of
    // overwriting the 5, and the file text stays the same.
    settings_.save("panel", 5);
    const std::string before = file_text();
    EXPECT_THROW(settings_.save("panel.language", "tr"), zelto::InvalidValueError);
    EXPECT_EQ(file_text(), before);
    settings_.reset("panel.language");  // through a number: nothing happens
    settings_.reset("nope");
    EXPECT_EQ(file_text(), before);
}

// A user folder with letters outside ASCII, deeper than Windows' old 260-character
// path limit: written, read back and the temporary file gone.
TEST_F(UserSettingsTest, AWideDeepFolderIsWrittenAndReadBack) {
    // The u8 literal makes the path decode as UTF-8; a narrow string would be read in the active
    // code page on Windows.
    const fs::path folder = tmp_.path() / fs::path(u8"Kullan\u0131c\u0131 \u00e7\u011f\u00fc") / std::string(120, 'a') /
                            std::string(120, 'b');
    // Without this length the test would pass while proving nothing about long paths.
    ASSERT_GT(folder.native().size(), 260u);
    fs::create_directories(folder);
    UserSettings deep(folder, fixed_time);
    deep.save("bot.mode", "izle");
    EXPECT_EQ(deep.read()["bot"]["mode"], "izle");
    EXPECT_TRUE(fs::exists(folder / "user_settings.json"));
    EXPECT_FALSE(fs::exists(deep.temp_path()));
}

// With nothing to remove, no file is written, not even an empty object.
TEST_F(UserSettingsTest, ResetOfAMissingKeyCreatesNoFile) {
    settings_.reset("bot.mode");
    EXPECT_FALSE(fs::exists(settings_.path()));
    EXPECT_TRUE(settings_.read().empty());
}

TEST_F(UserSettingsTest, ValuesThatWouldNotReadBackAreRefusedBeforeAnythingIsWritten) {
    settings_.save("x", 1);
    const std::string before = file_text();
    // JSON has no form for infinity, and the byte FF can't occur in valid UTF-8. Keys are checked
    // like values, as the third call shows.
    EXPECT_THROW(settings_.save("y", std::numeric_limits<double>::infinity()), zelto::InvalidValueError);
    EXPECT_THROW(settings_.save("y", "bad \xff text"), zelto::InvalidValueError);
    EXPECT_THROW(settings_.save("bad \xff key", 1), zelto::InvalidValueError);
    EXPECT_EQ(file_text(), before);
    EXPECT_FALSE(fs::exists(settings_.temp_path()));
}

// The old file stays whole when the temporary file cannot be written or moved.
TEST_F(UserSettingsTest, AFailedWriteLeavesTheOldFileIntact) {
    settings_.save("bot.mode", "izle");
    const std::string before = file_text();
    // A folder at the temporary path can't be opened as a file, and the child inside keeps a plain
    // remove from clearing it, so the write has to fail.
    fs::create_directories(settings_.temp_path() / "blocker");
    EXPECT_THROW(settings_.save("bot.mode", "topla"), zelto::RuntimeError);
    EXPECT_EQ(file_text(), before);
    // remove_all is needed because the folder isn't empty.
    fs::remove_all(settings_.temp_path());

    // A folder in the file's place: the rename fails and the temporary file goes.
    TempDir other;
    const UserSettings blocked(other.path());
    // Here the temporary file can be written and the failure comes at the move. The child folder
    // shows afterwards that the target was neither replaced nor emptied.
    fs::create_directories(blocked.path() / "keep");
    EXPECT_THROW(blocked.save("bot.mode", "topla"), zelto::RuntimeError);
    EXPECT_TRUE(fs::is_directory(blocked.path() / "keep"));
    EXPECT_FALSE(fs::exists(blocked.temp_path()));
}

TEST_F(UserSettingsTest, ALeftOverTemporaryFileIsReplaced) {
    // Stands for a write that was cut off: its content must not end up in the saved file or stop
    // the next save.
    tmp_.write("user_settings.tmp", "half written");
    settings_.save("bot.mode", "izle");
    EXPECT_FALSE(fs::exists(settings_.temp_path()));
    EXPECT_EQ(settings_.read()["bot"]["mode"], "izle");

    // A link left in its place is replaced, not written through.
    const auto victim = tmp_.write("victim.txt", "keep me");
    // Opening the link for writing would overwrite victim.txt with settings text. The unchanged
    // "keep me" shows that the link itself was removed.
    ZELTO_LINK_OR_SKIP(victim, settings_.temp_path());
    settings_.save("bot.mode", "topla");
    EXPECT_EQ(TempDir::read(victim), "keep me");
    EXPECT_EQ(settings_.read()["bot"]["mode"], "topla");
}

// ---------------------------------------------------------------- corrupt files

TEST_F(UserSettingsTest, CorruptFilesAreSetAsideAndTheDefaultsApply) {
    struct Case {
        const char* name;
        // A std::string rather than a C string, because the last case contains a NUL byte and
        // needs its explicit length of 3.
        std::string content;
        // A part of the reason expected in the warning; an empty one matches any text, so those
        // cases leave the wording open.
        const char* reason;
    };
    // An empty file counts as corrupt, unlike a missing one. The bytes ED A0 80 would encode a
    // surrogate, which UTF-8 forbids. The deep case is balanced, well-formed JSON and is refused
    // for its 100000 levels alone. The Latin-1 literal is split before the "e", which would
    // otherwise be read as another hex digit of \xe7.
    const Case cases[] = {
        {"empty", "", ""},
        {"array", "[1, 2]", "nesne degil"},
        {"text", "\"tr\"", "nesne degil"},
        {"truncated", "{\"bot\": {\"mode\": \"iz", ""},
        {"not utf-8", "{\"bot\": {\"mode\": \"\xff\xfe\"}}", "UTF-8 degil"},
        {"latin-1 letters",
         "{\"panel\": {\"language\": \"T\xfcrk\xe7"
         "e\"}}",
         "UTF-8 degil"},
        {"surrogate", "{\"a\": \"\xed\xa0\x80\"}", "UTF-8 degil"},
        {"deep", std::string(100000, '[') + std::string(100000, ']'), "derin"},
        {"garbage", std::string("\x00\x01\x02", 3), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the set-aside name free of a number, since all cases
        // share the same fixed time.
        TempDir folder;
        const UserSettings settings(folder.path(), fixed_time);
        folder.write("user_settings.json", c.content);
        LogCapture log;
        // The list of recovered files keeps growing over the whole test run, so only the
        // difference is checked.
        const size_t recovered_before = recovered().size();
        const Config cfg = load_config_with(&settings, std::nullopt);
        EXPECT_EQ(cfg.get("bot.mode"), "topla");

        const std::string name = std::string("user_settings.bozuk_") + kStamp + ".json";
        EXPECT_FALSE(fs::exists(settings.path()));
        // The user's bytes are kept exactly, so a damaged file can still be repaired by hand.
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

TEST_F(UserSettingsTest, AByteOrderMarkIsSkippedAndAMissingFileIsQuiet) {
    LogCapture log;
    // No file exists yet, so this is the missing-file half of the test: the default applies and
    // nothing is logged.
    EXPECT_EQ(load().get("bot.mode"), "topla");
    tmp_.write("user_settings.json", "\xEF\xBB\xBF{\"bot\": {\"mode\": \"izle\"}}");
    EXPECT_EQ(load().get("bot.mode"), "izle");
    EXPECT_TRUE(log.messages().empty()) << log.dump();
    EXPECT_TRUE(set_aside_files(tmp_.path()).empty());
}

TEST_F(UserSettingsTest, TwoSetAsidesInOneSecondKeepBothFiles) {
    tmp_.write("user_settings.json", "first");
    // Reading is enough to move a corrupt file away, which is why the file is written anew before
    // each read. The clock stands still, so the second and third names would collide without the
    // added _2 and _3.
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

TEST_F(UserSettingsTest, LoadingWithoutUserSettingsLeavesACorruptFileAlone) {
    tmp_.write("user_settings.json", "{broken");
    const size_t before = recovered().size();
    // The default configuration needs nothing from the user file, so even a broken one stays in
    // place; the plain load below is what moves it.
    load(false);
    EXPECT_TRUE(fs::exists(settings_.path()));
    EXPECT_EQ(recovered().size(), before);
    load();
    EXPECT_FALSE(fs::exists(settings_.path()));
    EXPECT_EQ(recovered().size(), before + 1);
}

TEST_F(UserSettingsTest, SavingOverACorruptFileSetsItAsideFirst) {
    tmp_.write("user_settings.json", "{broken");
    // Saving reads the current file before changing it. The broken one is moved away, the new key
    // goes into an empty object, and the old text remains in the set-aside file.
    settings_.save("bot.mode", "izle");
    EXPECT_EQ(settings_.read().dump(), R"({"bot":{"mode":"izle"}})");
    EXPECT_EQ(set_aside_files(tmp_.path()).size(), 1u);
}

// Two loads that meet the same corrupt file: one sets it aside, the other goes on quietly.
TEST_F(UserSettingsTest, ConcurrentLoadsSetACorruptFileAsideOnce) {
    // Which thread gets there first depends on timing, so the race is repeated with a new folder
    // each round.
    for (int round = 0; round < 20; ++round) {
        TempDir folder;
        const UserSettings settings(folder.path(), fixed_time);
        folder.write("user_settings.json", "{broken");
        const size_t before = recovered().size();
        std::vector<std::thread> threads;
        // Each thread must get an empty object, whether it moved the file itself or found it
        // already gone.
        for (int i = 0; i < 4; ++i) threads.emplace_back([&] { EXPECT_EQ(settings.read(), Json::object()); });
        // All threads are joined before the counts are read, so no set-aside can still be under
        // way.
        for (auto& t : threads) t.join();
        EXPECT_EQ(recovered().size(), before + 1);
        EXPECT_EQ(set_aside_files(folder.path()).size(), 1u);
    }
    // Clears the warnings these rounds left behind, so that tests outside this fixture don't meet
    // them.
    take_pending_warnings();
}
