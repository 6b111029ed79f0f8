// The session history: the exact line of a record, writing with the row limit
// and the minimum length, files of earlier versions and damaged files read
// back line by line, and the stop reasons as the user reads them.
#include "bot/record/history.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/i18n.hpp"
#include "platform/files.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"

namespace zelto::bot {
namespace {

using core::Json;
using core::Level;
using testing::LogCapture;
using testing::TempDir;

// "F12'ye basıldı", "köşe" and "ç" in UTF-8.
const std::string kF12Legacy = "F12'ye bas\xc4\xb1ld\xc4\xb1";
const std::string kCorner =
    "k\xc3\xb6\xc5\x9f"
    "e";
const std::string kC = "\xc3\xa7";

Record f12_record(double started = 1765929600.5) {
    return Record(started, started + 3600.0 - 0.25, 60.0, "f12", "topla", RunCounters{{"cells", 12}, {"sent", 3}});
}

class HistoryTest : public ::testing::Test {
protected:
    // The history under the test's folder, by the built-in relative setting.
    core::Config config(std::initializer_list<std::pair<std::string, Json>> overrides = {}) {
        auto cfg = testing::default_config_json();
        for (const auto& [key, value] : overrides) testing::set_dotted(cfg, key, value);
        return core::Config(std::move(cfg), "config.json");
    }
    std::filesystem::path file() const { return dir_ / "logs" / "oturum_gecmisi.jsonl"; }
    std::string content() const { return TempDir::read(file()); }
    // The one warning of a write that failed: "Oturum gecmisi yazilamadi: " and the
    // error's text; empty (and a failure) when there is not exactly one.
    static std::string failed_write_warning(const LogCapture& log) {
        const auto warnings = log.messages(Level::Warning);
        EXPECT_EQ(warnings.size(), 1u);
        if (warnings.size() != 1) return "";
        EXPECT_TRUE(warnings[0].starts_with("Oturum gecmisi yazilamadi: ")) << warnings[0];
        return warnings[0];
    }
    void write(std::string_view bytes) const { dir_.write("logs/oturum_gecmisi.jsonl", bytes); }
    bool record(const Record& rec) { return history::record(dir_.path(), cfg_, rec); }
    std::vector<Record> load() { return history::load(dir_.path(), cfg_); }
    // Lines joined with this system's text line end, one after the last.
    static std::string lines(const std::vector<std::string>& items) {
        std::string out;
        for (const auto& item : items) out += item + std::string(platform::text_line_end());
        return out;
    }

    TempDir dir_;
    core::Config cfg_ = config();
};

TEST_F(HistoryTest, EachRecordIsOneLineOfExactlyThisForm) {
    struct Case {
        const char* name;
        Record rec;
        std::string line;
    };
    RunSettings nested;
    nested["spiral.rings"] = 3;
    nested["nav.settle_s"] = 5.0;
    nested["bot.game_language"] = "tr";
    nested["alan"] = Json{{"ad", kC + "ar" + kC + "\xc4\xb1"}, {"noktalar", Json::array({Json::array({1, 2})})}};
    const Case cases[] = {
        {"the documented line", f12_record(),
         R"({"started": 1765929600.5, "ended": 1765933200.25, "active_min": 60.0, "reason": "f12", )"
         R"("mode": "topla", "stats": {"cells": 12, "sent": 3}, "settings": {}})"},
        {"whole numbers as reals, empty maps", Record(1765929600.0, 1765929900.0, 5.0, "end", "izle"),
         R"({"started": 1765929600.0, "ended": 1765929900.0, "active_min": 5.0, "reason": "end", )"
         R"("mode": "izle", "stats": {}, "settings": {}})"},
        {"nested settings in their order, non-ASCII raw", Record(1.5, 2.0, 7.25, kF12Legacy, "topla", {}, nested),
         R"({"started": 1.5, "ended": 2.0, "active_min": 7.25, "reason": ")" + kF12Legacy +
             R"(", "mode": "topla", "stats": {}, "settings": {"spiral.rings": 3, "nav.settle_s": 5.0, )"
             R"("bot.game_language": "tr", "alan": {"ad": ")" +
             kC + "ar" + kC + "\xc4\xb1" + R"(", "noktalar": [[1, 2]]}}})"},
        // A stop's own text may hold anything; only what JSON needs is escaped.
        {"escapes", Record(1.0, 2.0, 6.0, "a\"b\\c\nd\te\x01 \xe2\x80\xa8"),
         R"({"started": 1.0, "ended": 2.0, "active_min": 6.0, "reason": "a\"b\\c\nd\te\u0001 )"
         "\xe2\x80\xa8"
         R"(", "mode": "topla", "stats": {}, "settings": {}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(history::line(c.rec), c.line) << c.name;
}

TEST_F(HistoryTest, RecordsCompareByValueAndGiveTheirRate) {
    RunCounters ab{{"a", 1}, {"b", 2}}, ba{{"b", 2}, {"a", 1}};
    EXPECT_EQ(Record(1, 2, 3, "f12", "topla", ab), Record(1, 2, 3, "f12", "topla", ba));
    EXPECT_NE(Record(1, 2, 3, "f12", "topla", ab), Record(1, 2, 3, "f12", "topla", RunCounters{{"a", 1}}));
    EXPECT_NE(Record(1, 2, 3, "f12"), Record(1, 2, 3, "f12", "izle"));
    // Each record gets maps of its own.
    Record a(1, 2, 3, "end"), b(1, 2, 3, "end");
    a.stats["sent"] = 1;
    EXPECT_TRUE(b.stats.empty());

    struct Case {
        double active_min;
        RunCounters stats;
        double rate;
    };
    const Case cases[] = {
        {30.0, {{"sent", 12}}, 24.0},
        {0.0, {{"sent", 12}}, 0.0},
        {-5.0, {{"sent", 12}}, 0.0},
        {30.0, {{"cells", 9}}, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Record(0, 0, c.active_min, "end", "topla", c.stats).sent_per_hour(), c.rate) << c.active_min;
}

TEST_F(HistoryTest, ASessionShorterThanTheMinimumIsNotWritten) {
    LogCapture log;
    EXPECT_FALSE(record(Record(1, 2, 4.96, "f12")));
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_FALSE(std::filesystem::exists(file().parent_path()));
    // The minimum shows as stored: 5 as "5", 2.5 as "2.5".
    cfg_ = config({{"history.min_minutes", 2.5}});
    EXPECT_FALSE(record(Record(1, 2, 2.45, "f12")));
    EXPECT_EQ(log.messages_of("history"),
              (std::vector<std::string>{"Gecmise yazilmadi: oturum 5.0 dk (en az 5 dk)",
                                        "Gecmise yazilmadi: oturum 2.5 dk (en az 2.5 dk)"}));

    // Exactly the minimum is written.
    cfg_ = config();
    EXPECT_TRUE(record(Record(1, 2, 5.0, "f12")));
}

TEST_F(HistoryTest, TheFirstRecordMakesFolderAndFileAndSaysWhatItWrote) {
    EXPECT_TRUE(load().empty());
    LogCapture log;
    Record rec = f12_record();
    rec.active_min = 12.5;  // half to even: 12
    ASSERT_TRUE(record(rec));
    Record no_sent(10, 20, 13.5, "KAPAT", "izle", RunCounters{{"cells", 4}});
    ASSERT_TRUE(record(no_sent));
    EXPECT_EQ(content(), lines({history::line(rec), history::line(no_sent)}));
    EXPECT_EQ(log.messages_of("history"),
              (std::vector<std::string>{"Oturum gecmise yazildi: 12 dk, 3 gonderim (f12)",
                                        "Oturum gecmise yazildi: 14 dk, 0 gonderim (KAPAT)"}));
    EXPECT_EQ(load(), (std::vector<Record>{rec, no_sent}));
    // Nothing is left beside the history but its lock.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(file().parent_path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"oturum_gecmisi.jsonl", "oturum_gecmisi.jsonl.lock"}));
}

TEST_F(HistoryTest, TheFileKeepsTheNewestRowsBadLinesCounting) {
    // 500 lines and the built-in limit: the oldest goes, the new one is last.
    std::vector<std::string> old;
    for (int i = 0; i < 500; ++i) old.push_back(history::line(f12_record(1000.0 + i)));
    write(lines(old));
    const Record newest = f12_record(5000.0);
    ASSERT_TRUE(record(newest));
    std::vector<std::string> expected(old.begin() + 1, old.end());
    expected.push_back(history::line(newest));
    EXPECT_EQ(content(), lines(expected));

    // Lines that load skips still count toward the limit.
    cfg_ = config({{"history.max_rows", 3.9}});  // fraction dropped: 3
    write(
        "\n"
        "kayit degil\n"
        "[1, 2]\n" +
        history::line(f12_record(1.0)) + "\n");
    ASSERT_TRUE(record(f12_record(2.0)));
    EXPECT_EQ(content(), lines({"[1, 2]", history::line(f12_record(1.0)), history::line(f12_record(2.0))}));
}

TEST_F(HistoryTest, ADamagedFileNeverStopsTheNextRecord) {
    // Invalid UTF-8, a stray CR, a torn last line without a line end (a crash
    // in the middle of a write): the old bytes stay as they were and the new
    // record starts a line of its own.
    const std::string torn = R"({"started": 3.0, "ended": 4.0, "active)";
    write("\xff\xfe bozuk\r" + history::line(f12_record(1.0)) + "\r\n" + torn);
    const Record rec = f12_record(9.0);
    ASSERT_TRUE(record(rec));
    EXPECT_EQ(content(), lines({"\xff\xfe bozuk", history::line(f12_record(1.0)), torn, history::line(rec)}));
    EXPECT_EQ(load(), (std::vector<Record>{rec, f12_record(1.0)}));

    // A text holding U+2028 or U+0085 is one line for the trim and the load.
    cfg_ = config({{"history.max_rows", 2}});
    const Record odd(20.0, 30.0, 6.0,
                     "metin\xe2\x80\xa8"
                     "ikinci\xc2\x85"
                     "satir");
    ASSERT_TRUE(record(odd));
    EXPECT_EQ(content(), lines({history::line(rec), history::line(odd)}));
    EXPECT_EQ(load().front(), odd);
}

TEST_F(HistoryTest, AFailedReplacementLeavesTheOldHistoryWhole) {
    const std::string before = lines({history::line(f12_record(1.0))});
    write(before);
    // The temporary file's name is taken by a folder that cannot be removed.
    dir_.write("logs/oturum_gecmisi.jsonl.tmp/dolu", "x");
    LogCapture log;
    EXPECT_FALSE(record(f12_record(2.0)));
    EXPECT_EQ(content(), before);
    failed_write_warning(log);
    EXPECT_TRUE(log.messages(Level::Info).empty());

    // A folder in the file's place: the same warning, no exception.
    std::filesystem::remove_all(file().parent_path());
    std::filesystem::create_directories(file());
    EXPECT_FALSE(record(f12_record(3.0)));
    EXPECT_EQ(log.count("Oturum gecmisi yazilamadi: "), 2u);
}

TEST_F(HistoryTest, ALockThatCannotBeTakenNamesTheHistoryNotItsLock) {
    write(lines({history::line(f12_record(1.0))}));
    const std::string before = content();
    // The lock cannot be made, as in a read-only folder (a folder in its
    // place stops also an administrator).
    std::filesystem::create_directories(file().string() + ".lock");
    LogCapture log;
    EXPECT_FALSE(record(f12_record(2.0)));
    EXPECT_EQ(content(), before);
    const std::string warning = failed_write_warning(log);
    // The path as the settings spell it: on Windows its separators may mix.
    const auto quote = warning.rfind(": '");
    ASSERT_NE(quote, std::string::npos) << warning;
    ASSERT_TRUE(warning.ends_with("'")) << warning;
    const std::filesystem::path named = warning.substr(quote + 3, warning.size() - quote - 4);
    EXPECT_EQ(named.lexically_normal().string(), file().lexically_normal().string()) << warning;
    EXPECT_EQ(warning.find(".lock"), std::string::npos) << warning;
}

TEST_F(HistoryTest, AValueWithoutAJsonFormWritesNothing) {
    write(lines({history::line(f12_record(1.0))}));
    const std::string before = content();
    LogCapture log;
    Record rec = f12_record(2.0);
    rec.settings["nav.settle_s"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(record(rec));
    rec.settings["nav.settle_s"] = "\xc3";
    EXPECT_FALSE(record(rec));
    EXPECT_EQ(content(), before);
    EXPECT_EQ(log.count("Oturum gecmisi yazilamadi: "), 2u);
}

TEST_F(HistoryTest, FilesOfEarlierVersionsLoadNewestFirstSkippingBadLines) {
    // A byte-order mark, CR LF and CR line ends, legacy reasons, fields left
    // out, and every kind of line that is not a record.
    const std::string bom = "\xEF\xBB\xBF";
    write(bom +
          R"({"started": 100.5, "ended": 400, "active_min": 5, "reason": "KAPAT"})"
          "\r\n"
          "\r\n"
          "duz metin\r\n"
          "[1, 2, 3]\r\n"
          R"({"started": 300.0, "ended": 301.0, "active_min": 9.0, "reason": "f12", "sent_per_hour": 1.0})"
          "\r\n"
          R"({"ended": 301.0, "active_min": 9.0, "reason": "f12"})"
          "\r"
          R"({"started": "dun", "ended": 301.0, "active_min": 9.0, "reason": "f12"})"
          "\n"
          R"({"started": 300.0, "ended": 301.0, "active_min": 9.0, "reason": 7})"
          "\n"
          R"({"started": 300.0, "ended": 301.0, "active_min": 9.0, "reason": "x", "stats": {"sent": "3"}})"
          "\n"
          R"({"started": 300.0, "ended": 301.0, "active_min": 9.0, "reason": "x", "settings": []})"
          "\n"
          "{\"started\": 300.0, \"ended\": 301.0, \"active_min\": 9.0, \"reason\": \"\xc3\x28\"}\n"
          R"({"started": 200.0, "ended": 260.0, "active_min": 6.0, "reason": ")" +
          kF12Legacy +
          R"(", "mode": "izle", "stats": {"sent": 2, "cells": 7}, "settings": {"spiral.rings": 2}})"
          "\r"
          R"({"started": 200.0, "ended": 270.0, "active_min": 7.0, "reason": "corner"})");
    const auto records = load();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], Record(200.0, 260.0, 6.0, kF12Legacy, "izle", RunCounters{{"sent", 2}, {"cells", 7}},
                                 RunSettings{{"spiral.rings", 2}}));
    EXPECT_EQ(records[1], Record(200.0, 270.0, 7.0, "corner"));  // same start: file order
    EXPECT_EQ(records[2], Record(100.5, 400.0, 5.0, "KAPAT"));
    EXPECT_EQ(records[2].mode, "topla");
}

TEST_F(HistoryTest, ARecordedLineReadsBackUnchanged) {
    Record rec(1765929600.123456, 1765933200.987654, 60.02, "Oyun " + kCorner + " \"kapandi\"", "izle",
               RunCounters{{"cells", 12}, {"cells_skipped", 1}, {"sent", 3}, {"errors", 0}},
               RunSettings{{"bot.game_language", "en"}, {"harvest.watch_ttl_min", 0}, {"nav.settle_s", 0.35}});
    ASSERT_TRUE(record(rec));
    const auto records = load();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], rec);
    // Key order survives the round trip too.
    EXPECT_EQ(records[0].stats.begin()->first, "cells");
    EXPECT_EQ(records[0].settings.begin()->first, "bot.game_language");
}

TEST_F(HistoryTest, AnAbsoluteSettingReplacesTheRoot) {
    TempDir other;
    cfg_ = config({{"history.file", (other / "h.jsonl").string()}});
    EXPECT_EQ(history::path(dir_.path(), cfg_), other / "h.jsonl");
    ASSERT_TRUE(record(f12_record()));
    EXPECT_EQ(TempDir::read(other / "h.jsonl"), lines({history::line(f12_record())}));
}

TEST_F(HistoryTest, AMissingSettingIsAConfigError) {
    auto data = testing::default_config_json();
    data["history"].erase("max_rows");
    cfg_ = core::Config(data, "config.json");
    EXPECT_THROW(record(f12_record()), ConfigError);
}

TEST(ReasonText, CodesAndLegacyTextsShowInTheCurrentLanguage) {
    struct Case {
        const char* language;
        std::string reason;
        std::string shown;
    };
    const Case cases[] = {
        {"en", kF12Legacy, "F12 pressed"},
        {"en", "f12", "F12 pressed"},
        {"en", "KAPAT", "STOP"},
        {"en", "corner", "mouse moved to top-left corner"},
        {"tr", "KAPAT", "KAPAT"},
        {"tr", "stopped", "bot durdu"},
        {"tr", "end", "KAPAT"},
        {"en", "Ekran taninamadi", "Ekran taninamadi"},
        {"en", "", ""},
    };
    for (const auto& c : cases) {
        core::i18n::set_language(c.language);
        EXPECT_EQ(reason_text(c.reason), c.shown) << c.language << " " << c.reason;
    }
    core::i18n::set_language("tr");
}

}  // namespace
}  // namespace zelto::bot
