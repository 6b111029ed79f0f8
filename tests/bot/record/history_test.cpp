// The session history: the exact line of a record, writing with the row limit
// and the minimum length, files of earlier versions and damaged files read
// back line by line, and the stop reasons as the user reads them; every record
// kept wherever the file can be appended to (a folder that makes no new files,
// a file that may only grow, writers at the same time), with nothing left
// beside the file.
#include "bot/record/history.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "core/i18n.hpp"
#include "platform/files.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"

namespace zelto::bot {
namespace {

namespace fs = std::filesystem;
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
    // The path a warning ends with: "...: '<path>'".
    static fs::path named_in(const std::string& warning) {
        const auto quote = warning.rfind(": '");
        if (quote == std::string::npos || !warning.ends_with("'")) return {};
        return fs::path(warning.substr(quote + 3, warning.size() - quote - 4)).lexically_normal();
    }
    // What the history's folder holds beside the history.
    std::vector<std::string> beside() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(file().parent_path(), ec))
            if (e.path().filename() != file().filename()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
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
    EXPECT_TRUE(beside().empty());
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
    const std::string before = "\xff\xfe bozuk\r" + history::line(f12_record(1.0)) + "\r\n" + torn;
    write(before);
    const Record rec = f12_record(9.0);
    ASSERT_TRUE(record(rec));
    EXPECT_EQ(content(), before + lines({"", history::line(rec)}));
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

TEST_F(HistoryTest, AFolderInTheFilesPlaceIsAWarningThatNamesIt) {
    std::filesystem::create_directories(file());
    LogCapture log;
    EXPECT_FALSE(record(f12_record(3.0)));
    const std::string warning = failed_write_warning(log);
    // The path as the settings spell it: on Windows its separators may mix.
    EXPECT_EQ(named_in(warning), file().lexically_normal()) << warning;
    EXPECT_TRUE(log.messages(Level::Info).empty());
    EXPECT_TRUE(beside().empty());
}

TEST_F(HistoryTest, NamesLeftBesideTheHistoryStandInNoWritesWay) {
    write(lines({history::line(f12_record(1.0))}));
    // An earlier version's empty lock goes; what else bears the names is not
    // the history's to remove, and stops nothing.
    dir_.write("logs/oturum_gecmisi.jsonl.lock", "");
    dir_.write("logs/oturum_gecmisi.jsonl.tmp/dolu", "x");
    ASSERT_TRUE(record(f12_record(2.0)));
    EXPECT_EQ(content(), lines({history::line(f12_record(1.0)), history::line(f12_record(2.0))}));
    EXPECT_EQ(beside(), std::vector<std::string>{"oturum_gecmisi.jsonl.tmp"});

    dir_.write("logs/oturum_gecmisi.jsonl.lock", "kullanicinin");
    ASSERT_TRUE(record(f12_record(3.0)));
    EXPECT_EQ(TempDir::read(file().string() + ".lock"), "kullanicinin");
    EXPECT_EQ(load().size(), 3u);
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

// ---------------------------------------------------------------- HistoryKeepsEveryRecord

// Runs `work` on a thread of its own that meets the files as an ordinary user
// would: under root the thread's file-system identity becomes "nobody", which
// takes root's pass over mode bits from that thread alone.
bool as_ordinary_user(const std::function<bool()>& work) {
    bool result = false;
    std::thread user([&] {
#ifndef _WIN32
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0) ::setfsuid(kNobody);
#endif
        result = work();
    });
    user.join();
    return result;
}

// Whether a new file can be made in the folder right now, by an ordinary user.
bool makes_new_files(const fs::path& folder) {
    return as_ordinary_user([&] {
        const fs::path probe = folder / "deneme";
        const bool made = std::ofstream(probe).is_open();
        std::error_code ec;
        fs::remove(probe, ec);
        return made;
    });
}

#ifdef _WIN32
// Adds or removes a rights entry through the system's own tool.
bool icacls(const fs::path& path, const std::string& change) {
    return std::system(("icacls \"" + path.string() + "\" " + change + " >NUL 2>&1").c_str()) == 0;
}
#endif

// While it lives, the folder makes no new files for an ordinary user, while the
// files already in it can still be written: its write bits off (what "chmod
// a-w" does), or on Windows an entry that denies everyone adding a file or a
// folder. Why that could not be made here, when it could not.
class NoNewFiles {
public:
    explicit NoNewFiles(const fs::path& folder) : folder_(folder) {
#ifdef _WIN32
        const bool entry = icacls(folder_, "/deny *S-1-1-0:(WD,AD)");
#else
        for (const auto& e : fs::directory_iterator(folder_))
            fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::add);
        fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
#endif
        if (!makes_new_files(folder_)) return;
#ifdef _WIN32
        not_made_ = entry ? "the folder still takes new files under an entry that denies them (Wine keeps rights "
                            "entries without enforcing them)"
                          : "icacls could not add an entry that denies new files";
#else
        not_made_ =
            "the folder still takes new files from this user with its write bits off (root's pass over "
            "mode bits could not be set aside)";
#endif
    }
    ~NoNewFiles() {
#ifdef _WIN32
        icacls(folder_, "/remove:d *S-1-1-0");
#else
        fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
#endif
    }
    NoNewFiles(const NoNewFiles&) = delete;
    NoNewFiles& operator=(const NoNewFiles&) = delete;
    const std::optional<std::string>& not_made() const { return not_made_; }

private:
    fs::path folder_;
    std::optional<std::string> not_made_;
};

// While it lives, the file may grow but not be rewritten: the append-only
// attribute (which needs the right to set it), or on Windows an entry that
// denies everyone changing its data but not adding to it.
class GrowOnly {
public:
    explicit GrowOnly(const fs::path& file) : file_(file) {
#ifdef _WIN32
        const bool entry = icacls(file_, "/deny *S-1-1-0:(WD)");
        if (std::FILE* f = std::fopen(file_.string().c_str(), "r+b")) {
            std::fclose(f);
            not_made_ = entry ? "the file can still be rewritten under an entry that denies it (Wine keeps rights "
                                "entries without enforcing them)"
                              : "icacls could not add an entry that denies rewriting the file";
        }
#else
        if (!set(true)) {
            not_made_ = std::string("the append-only attribute cannot be set here: ") + std::strerror(errno) +
                        " (it needs root, or CAP_LINUX_IMMUTABLE, on a file system that has it)";
        }
#endif
    }
    ~GrowOnly() {
#ifdef _WIN32
        icacls(file_, "/remove:d *S-1-1-0");
#else
        set(false);
#endif
    }
    GrowOnly(const GrowOnly&) = delete;
    GrowOnly& operator=(const GrowOnly&) = delete;
    const std::optional<std::string>& not_made() const { return not_made_; }

private:
#ifndef _WIN32
    bool set(bool on) const {
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        const int err = errno;
        ::close(fd);
        errno = err;
        return done;
    }
#endif
    fs::path file_;
    std::optional<std::string> not_made_;
};

// One writer: where the history stands, and what it holds afterwards.
struct KeepCase {
    const char* name;
    int lines_before;  // -1: no file
    int max_rows;
    bool no_new_files;      // the folder makes no new files
    bool grow_only;         // the file may grow, not be rewritten
    bool written;           // what record answers
    std::vector<int> kept;  // the old lines that stay, oldest first
    bool added;             // whether the new record is the last line
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class HistoryKeepsEveryRecord : public HistoryTest, public ::testing::WithParamInterface<KeepCase> {
protected:
    static std::string old_line(int i) { return history::line(f12_record(1000.0 + i)); }
};

TEST_P(HistoryKeepsEveryRecord, WhereverTheFileCanGrow) {
    const KeepCase& c = GetParam();
    cfg_ = config({{"history.max_rows", c.max_rows}});
    fs::create_directories(file().parent_path());
    std::vector<std::string> old;
    for (int i = 0; i < c.lines_before; ++i) old.push_back(old_line(i));
    if (c.lines_before >= 0) write(lines(old));

    std::optional<NoNewFiles> no_new_files;
    if (c.no_new_files) {
        no_new_files.emplace(file().parent_path());
        if (no_new_files->not_made()) GTEST_SKIP() << *no_new_files->not_made();
    }
    std::optional<GrowOnly> grow_only;
    if (c.grow_only) {
        grow_only.emplace(file());
        if (grow_only->not_made()) GTEST_SKIP() << *grow_only->not_made();
    }
    const Record rec = f12_record(5000.0);
    LogCapture log;
    // Only the folder's rights need the ordinary user; the rest holds for root too.
    const bool written = c.no_new_files ? as_ordinary_user([&] { return record(rec); }) : record(rec);
    EXPECT_EQ(written, c.written) << log.dump();

    std::vector<std::string> expected;
    for (int i : c.kept) expected.push_back(old_line(i));
    if (c.added) expected.push_back(history::line(rec));
    EXPECT_EQ(content(), lines(expected));
    EXPECT_EQ(fs::exists(file()), c.lines_before >= 0 || c.added);
    EXPECT_TRUE(beside().empty()) << ::testing::PrintToString(beside());
    if (c.written) {
        EXPECT_TRUE(log.messages(Level::Warning).empty()) << log.dump();
        return;
    }
    // The warning names what failed: the history itself, not a file beside it;
    // when the line went in, it says so.
    const std::string warning = failed_write_warning(log);
    EXPECT_EQ(named_in(warning), file().lexically_normal()) << warning;
    EXPECT_EQ(warning.find("satir eklendi") != std::string::npos, c.added) << warning;
}

std::string case_name(const ::testing::TestParamInfo<KeepCase>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(
    OneWriter, HistoryKeepsEveryRecord,
    ::testing::Values(KeepCase{"missing_file", -1, 3, false, false, true, {}, true},
                      KeepCase{"full_file_at_the_row_limit", 3, 3, false, false, true, {1, 2}, true},
                      KeepCase{"folder_without_new_files", 1, 3, true, false, true, {0}, true},
                      KeepCase{"folder_without_new_files_full_file", 3, 3, true, false, true, {1, 2}, true},
                      KeepCase{"folder_without_new_files_missing_file", -1, 3, true, false, false, {}, false},
                      KeepCase{"grow_only_file_below_the_limit", 2, 3, false, true, true, {0, 1}, true},
                      KeepCase{"grow_only_file_at_the_row_limit", 3, 3, false, true, false, {0, 1, 2}, true}),
    case_name);

// Writers at the same time: threads of this process and, where processes can
// be forked, other processes. Each writer's records carry its number; none may
// be lost or torn, and a trim drops only the oldest lines.
TEST_F(HistoryKeepsEveryRecord, WritersAtTheSameTimeKeepEveryWholeLine) {
#ifdef _WIN32
    constexpr int kProcesses = 0;  // no fork there: threads alone
#else
    constexpr int kProcesses = 2;
#endif
    constexpr int kThreads = 4, kEach = 15, kWriters = kThreads + kProcesses;
    const auto started = [](int writer, int i) { return 1000.0 * (writer + 1) + i; };
    // Every writer's records in order; true when each was written.
    const auto write_all = [&](int writer) {
        bool all = true;
        for (int i = 0; i < kEach; ++i) all = record(f12_record(started(writer, i))) && all;
        return all;
    };
    for (const int max_rows : {kWriters * kEach, kWriters * kEach / 2}) {
        SCOPED_TRACE("history.max_rows " + std::to_string(max_rows));
        fs::remove_all(file().parent_path());
        cfg_ = config({{"history.max_rows", max_rows}});
        LogCapture log;
#ifndef _WIN32
        // The processes wait at a gate until the threads are started too.
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(gate[1]);
                char c = 0;
                (void)!::read(gate[0], &c, 1);
                ::_exit(write_all(kThreads + p) ? 0 : 1);
            }
            children.push_back(pid);
        }
        ::close(gate[0]);
#endif
        std::vector<std::thread> threads;
        std::vector<char> ok(kThreads, 0);
        for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { ok[t] = write_all(t); });
#ifndef _WIN32
        ::close(gate[1]);  // opens the gate
        for (const pid_t pid : children) {
            int status = 0;
            EXPECT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process lost a record";
        }
#endif
        for (auto& t : threads) t.join();
        EXPECT_EQ(std::count(ok.begin(), ok.end(), 1), kThreads) << log.dump();

        // Every line is one whole record; each writer's records stay in its own
        // order, and those kept are its newest ones.
        const std::string text = content();
        const auto n_lines = std::count(text.begin(), text.end(), '\n');
        EXPECT_EQ(n_lines, max_rows);
        std::map<std::string, std::pair<int, int>> whose;  // line -> writer, index
        for (int w = 0; w < kWriters; ++w)
            for (int i = 0; i < kEach; ++i) whose[history::line(f12_record(started(w, i)))] = {w, i};
        std::map<int, std::vector<int>> by_writer;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            std::string one = text.substr(at, end - at);
            if (one.ends_with('\r')) one.pop_back();
            at = end + 1;
            const auto it = whose.find(one);
            if (it == whose.end())
                ADD_FAILURE() << "not a whole record of any writer: " << one;
            else
                by_writer[it->second.first].push_back(it->second.second);
        }
        int total = 0;
        for (const auto& [writer, items] : by_writer) {
            total += static_cast<int>(items.size());
            std::vector<int> newest;
            for (int i = kEach - static_cast<int>(items.size()); i < kEach; ++i) newest.push_back(i);
            EXPECT_EQ(items, newest) << "writer " << writer;
        }
        EXPECT_EQ(total, max_rows);
        if (max_rows == kWriters * kEach) {
            EXPECT_EQ(by_writer.size(), static_cast<std::size_t>(kWriters));
        }
        EXPECT_TRUE(beside().empty()) << ::testing::PrintToString(beside());
    }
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
