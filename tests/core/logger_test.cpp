/*
 * Checks the logging system end to end: how records are laid out, filtered, written to a rotating
 * file and captured by tests. Loggers are reached by name, and their records go to the handlers of
 * one global root logger, which setup_logging fills from a Config. Because that root is shared by
 * the whole process, the fixture resets it after each test. Together the failure tests pin the
 * order of work in setup_logging: the level is checked first, then the folder is made, then the
 * old outputs are detached, and only then are the sizes read.
 */
#include "core/logger.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <fmt/format.h>

#include "base/errors.hpp"
#include "core/config.hpp"
#include "core/log_setup.hpp"
#include "platform/files.hpp"
#include "support/captured_stream.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace zelto::core {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) { return testing::TempDir::read(file); }

// Splits at newlines and drops them. A final newline adds no empty entry, so the size equals the
// number of log lines written.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Each test gets its own folder and leaves the global root logger as it found it.
class LoggingTest : public ::testing::Test {
protected:
    // Runs before temp_ is destroyed, so the log file is already closed when the folder's owner
    // goes away.
    void TearDown() override {
        for (const auto& handler : root_logger().handlers()) {
            // Detached before it is closed, so the root no longer passes new records to a handler
            // that is being shut.
            root_logger().remove_handler(handler);
            handler->close();
        }
        // Warning with propagation on is the state the other tests count on; one of them asserts
        // Warning without ever having set it.
        root_logger().set_level(Level::Warning);
        root_logger().set_propagate(true);
    }

    // The parameters are Json rather than string and int so that tests can pass values of the
    // wrong type, such as the number 20 as a level or "300" as a size. The default limit of
    // 5242880 bytes is 5 * 1024 * 1024, far more than these tests write, so no rotation happens
    // unless a test asks for it.
    Config config(Json level = "INFO", Json max_bytes = 5242880, Json backups = 3) const {
        Json data = {{"logging",
                      {{"level", level},
                       {"file", (dir_ / "logs" / "bot.log").string()},
                       {"max_bytes", max_bytes},
                       {"backup_count", backups}}}};
        return Config(data, "config.json");
    }
    fs::path log_file() const { return dir_ / "logs" / "bot.log"; }
    testing::TempDir temp_;
    // Initialised from temp_, so it has to stay declared after it.
    const fs::path dir_ = temp_.path();
};

// Formats a time as the log does, in local time and to the second. The result has 19 characters,
// which is why the tests cut lines at position 19 to skip the stamp.
std::string stamp(std::chrono::system_clock::time_point time) {
    const std::tm tm = platform::local_time(time);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return buffer;
}

TEST_F(LoggingTest, FileLineFollowsTheLineLayoutExactly) {
    setup_logging(config(), nullptr);
    const auto before = std::chrono::system_clock::now();
    get_logger("panel").info("Panel acildi (ornek)");
    const auto after = std::chrono::system_clock::now();

    const std::string text = read_text(log_file());
    const std::string tail = " | INFO    | panel      | Panel acildi (ornek)\n";
    ASSERT_EQ(text.size(), 19 + tail.size()) << text;
    EXPECT_EQ(text.substr(19), tail);
    const std::string time = text.substr(0, 19);
    // The record is stamped somewhere between the two clock readings. If the second changes in
    // between, it carries either the earlier or the later one, so both are accepted.
    EXPECT_TRUE(time == stamp(before) || time == stamp(after)) << time;
}

struct PadCase {
    std::string logger;
    Level level;
    std::string expected;  // the line after the time stamp
};

// The level is padded to 7 characters and the name to 10, and longer ones are never cut:
// "CRITICAL" has 8 and pushes the rest of the line one place to the right. The cases also fix the
// shortening: "vormix.a.b" loses only its first part, "vormix" alone stays, and "vormixer" stays
// because the prefix must end at a dot.
TEST(LogFormatter, PadsLevelAndShortNameAndWritesLongerOnesWhole) {
    const std::vector<PadCase> cases = {
        {"vormix.killswitch", Level::Info, " | INFO    | killswitch | m"},
        {"vormix", Level::Warning, " | WARNING | vormix     | m"},
        {"vormix.a.b", Level::Debug, " | DEBUG   | a.b        | m"},
        {"vormix.capture", Level::Critical, " | CRITICAL | capture    | m"},
        {"vormix.selftest_extra", Level::Error, " | ERROR   | selftest_extra | m"},
        {"other.logger", Level::Info, " | INFO    | other.logger | m"},
        {"vormixer", Level::Info, " | INFO    | vormixer   | m"},
    };
    const Formatter formatter;
    for (const auto& c : cases) {
        LogRecord record;
        record.name = c.logger;
        // The filter fills in short_name, which the formatter then prints, so it has to run after
        // the name is set and before format().
        ShortNameFilter().filter(record);
        record.level = c.level;
        record.message = "m";
        record.time = std::chrono::system_clock::now();
        const std::string line = formatter.format(record);
        ASSERT_GE(line.size(), 19u);
        EXPECT_EQ(line.substr(19), c.expected) << c.logger;
    }
}

TEST(LogFormatter, PadsByCharactersNotBytes) {
    const Formatter formatter("%(short_name)-10s|");
    LogRecord record;
    record.short_name = "\xc3\xa7\xc4\xb1k";  // "çık": 3 characters, 5 bytes
    // Three characters need 7 spaces to reach a width of 10; counting the 5 bytes would give only
    // 5 spaces.
    EXPECT_EQ(formatter.format(record), "\xc3\xa7\xc4\xb1k       |");
}

TEST(LogFormatter, RejectsUnknownFields) {
    EXPECT_THROW(Formatter("%(nope)s"), InvalidValueError);
    EXPECT_THROW(Formatter("%(message"), InvalidValueError);
    // "%%" prints a single percent sign, and a record left at its defaults has level Info, hence
    // 20.
    EXPECT_EQ(Formatter("100%% %(levelno)d").format(LogRecord{}), "100% 20");
}

TEST(LogLevels, NamesNumbersAndAliases) {
    EXPECT_EQ(static_cast<int>(Level::Debug), 10);
    EXPECT_EQ(static_cast<int>(Level::Info), 20);
    EXPECT_EQ(static_cast<int>(Level::Warning), 30);
    EXPECT_EQ(static_cast<int>(Level::Error), 40);
    EXPECT_EQ(static_cast<int>(Level::Critical), 50);
    EXPECT_EQ(level_from_name("info"), Level::Info);
    EXPECT_EQ(level_from_name("warn"), Level::Warning);
    EXPECT_EQ(level_from_name("Fatal"), Level::Critical);
    EXPECT_EQ(level_from_name("NOTSET"), Level::Notset);
    // An unknown name gives nullopt rather than a default level, so the caller decides how to
    // report it.
    EXPECT_EQ(level_from_name("VERBOSE"), std::nullopt);
    EXPECT_EQ(level_name(Level::Critical), "CRITICAL");
}

TEST_F(LoggingTest, AcceptsLevelNamesInAnyCase) {
    const std::vector<std::pair<std::string, Level>> cases = {
        {"info", Level::Info},   {"warn", Level::Warning},      {"Debug", Level::Debug},
        {"ERROR", Level::Error}, {"critical", Level::Critical}, {"FATAL", Level::Critical}};
    for (const auto& [name, level] : cases) {
        setup_logging(config(name), nullptr);
        EXPECT_EQ(root_logger().level(), level) << name;
    }
}

// The level must be checked before anything is changed: a handler that was already attached, the
// root's level and the disk all stay as they were.
TEST_F(LoggingTest, UnknownLevelIsAConfigErrorAndChangesNothing) {
    testing::CapturedStream stream;
    auto foreign = std::make_shared<StreamHandler>(stream.get());
    root_logger().add_handler(foreign);
    // Each pair holds the configured value and the text the message must show. Names are shown in
    // upper case, so "verbose" becomes "VERBOSE". The number 20 is refused although it is Info's
    // numeric value, because the setting takes names only.
    const std::vector<std::pair<Json, std::string>> cases = {
        {"VERBOSE", "VERBOSE"}, {"verbose", "VERBOSE"}, {20, "20"}, {"", ""}};
    for (const auto& [value, shown] : cases) {
        try {
            setup_logging(config(value), nullptr);
            // ADD_FAILURE does not leave the test, so the remaining values are still tried.
            ADD_FAILURE() << "no error for " << value.dump();
        } catch (const ConfigError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "logging.level gecersiz: '" + shown + "'. DEBUG, INFO, WARNING, ERROR ya da CRITICAL olmali.");
        }
    }
    EXPECT_EQ(root_logger().level(), Level::Warning);
    EXPECT_EQ(root_logger().handlers(), std::vector<std::shared_ptr<Handler>>{foreign});
    EXPECT_FALSE(fs::exists(dir_ / "logs"));
}

TEST_F(LoggingTest, SecondSetupLeavesNoDuplicatesAndRemovesForeignHandlers) {
    testing::CapturedStream err;
    setup_logging(config(), err.get());
    testing::LogCapture capture;  // a handler somebody else hung on the root
    setup_logging(config(), err.get());
    // Two outputs remain, the file and the error stream. If the second setup only added its own,
    // the warning below would be written twice to each.
    EXPECT_EQ(root_logger().handlers().size(), 2u);

    get_logger("config").warning("bir kez");
    EXPECT_EQ(lines_of(read_text(log_file())).size(), 1u);
    EXPECT_EQ(lines_of(err.text()).size(), 1u);
    // The capture was attached between the two setups, so the second one removed it and it never
    // sees the warning.
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(LoggingTest, WithoutStandardErrorOnlyTheFileOutputExists) {
    setup_logging(config(), nullptr);
    const auto handlers = root_logger().handlers();
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_NE(dynamic_cast<RotatingFileHandler*>(handlers[0].get()), nullptr);
    EXPECT_FALSE(root_logger().propagate());
}

#ifndef _WIN32
// Descriptor 2 is really closed for a moment, with a duplicate kept so that it can be restored.
TEST(StandardError, IsNoneWhenTheProcessHasNoErrorStream) {
    ASSERT_EQ(standard_error(), stderr);
    // Buffered text has to go out while the descriptor is still open.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ::close(STDERR_FILENO);
    // Only stored here; the check waits until the descriptor is back, so that anything written to
    // stderr on a failure has somewhere to go.
    std::FILE* const without = standard_error();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(without, nullptr);
    EXPECT_EQ(standard_error(), stderr);
}
#endif

// A limit of 0 turns rotation off. The second setup reopens the same file, and "first" must still
// be there, so the file is opened for appending and not emptied.
TEST_F(LoggingTest, CreatesMissingFoldersAndAppendsToAnExistingFile) {
    Json data = {{"logging",
                  {{"level", "INFO"},
                   {"file", (dir_ / "a" / "b" / "bot.log").string()},
                   {"max_bytes", 0},
                   {"backup_count", 3}}}};
    setup_logging(Config(data, "config.json"), nullptr);
    get_logger("x").info("first");
    setup_logging(Config(data, "config.json"), nullptr);
    get_logger("x").info("second");
    const auto lines = lines_of(read_text(dir_ / "a" / "b" / "bot.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("first"), std::string::npos);
    EXPECT_NE(lines[1].find("second"), std::string::npos);
}

TEST_F(LoggingTest, AFolderThatCannotBeMadeLeavesTheRootUntouched) {
    setup_logging(config("INFO"), nullptr);
    const auto before = root_logger().handlers();
    // A plain file now stands where the log folder should be, so creating the folder fails on
    // every platform without any change of permissions.
    temp_.write("blocker", "a file where the folder should be");
    Json data = {{"logging",
                  {{"level", "DEBUG"},
                   {"file", (dir_ / "blocker" / "bot.log").string()},
                   {"max_bytes", 0},
                   {"backup_count", 1}}}};
    EXPECT_THROW(setup_logging(Config(data, "config.json"), nullptr), std::filesystem::filesystem_error);
    // The new configuration asked for DEBUG, so a level still at Info shows that nothing was
    // applied before the folder failed.
    EXPECT_EQ(root_logger().level(), Level::Info);
    EXPECT_EQ(root_logger().handlers(), before);
}

// The counting handler accepts Info itself, so when it sees nothing, the record was stopped at the
// logger. "harvest" has no level of its own and takes Warning from the root.
TEST_F(LoggingTest, LevelFiltersRecordsBeforeAnyOutputSeesThem) {
    setup_logging(config("WARNING"), nullptr);
    struct Counter : Handler {
        std::atomic<int> seen{0};
        void emit(const LogRecord&) override { ++seen; }
    };
    auto panel_handler = std::make_shared<Counter>();
    panel_handler->set_level(Level::Info);
    root_logger().add_handler(panel_handler);

    get_logger("harvest").info("Hucre taraniyor");
    EXPECT_FALSE(get_logger("harvest").enabled(Level::Info));
    EXPECT_TRUE(get_logger("harvest").enabled(Level::Warning));
    EXPECT_EQ(panel_handler->seen.load(), 0);
    EXPECT_TRUE(read_text(log_file()).empty());
    get_logger("harvest").error("hata");
    EXPECT_EQ(panel_handler->seen.load(), 1);
}

TEST_F(LoggingTest, ExceptionFormAppendsTheTraceWithCauses) {
    setup_logging(config(), nullptr);
    std::exception_ptr cause = std::make_exception_ptr(CaptureError("ekran yok"));
    try {
        throw StartupError("acilis bozuldu", cause);
    } catch (...) {
        // No exception is passed, so the logger takes the one being handled; the call therefore
        // has to stay inside the catch block.
        get_logger("panel").exception("Acilista beklenmeyen hata");
    }
    const auto lines = lines_of(read_text(log_file()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(19), " | ERROR   | panel      | Acilista beklenmeyen hata");
    EXPECT_EQ(lines[1], "StartupError: acilis bozuldu");
    // The cause follows on its own line behind the prefix "Nedeni: ", with its type name written
    // without a namespace.
    EXPECT_EQ(lines[2], "Nedeni: CaptureError: ekran yok");
}

TEST_F(LoggingTest, RotatesIntoNumberedBackupsAndDropsTheOldest) {
    // Each line is 19 + 26 + 9 + 1 = 55 bytes; three fit under 200.
    setup_logging(config("INFO", 200, 2), nullptr);
    // Three lines take 165 bytes and a fourth would make 220, so the file rotates after every
    // third line. Of the 20 lines, 018 and 019 end up in the live file, 015 to 017 in ".1" and 012
    // to 014 in ".2"; the older ones are dropped.
    for (int i = 0; i < 20; ++i) get_logger("rot").info(fmt::format("satir {:03}", i));

    EXPECT_TRUE(fs::exists(log_file()));
    EXPECT_TRUE(fs::exists(dir_ / "logs" / "bot.log.1"));
    EXPECT_TRUE(fs::exists(dir_ / "logs" / "bot.log.2"));
    EXPECT_FALSE(fs::exists(dir_ / "logs" / "bot.log.3"));
    for (const char* name : {"bot.log", "bot.log.1", "bot.log.2"}) {
        EXPECT_LT(fs::file_size(dir_ / "logs" / name), 200u) << name;
    }
    // The newest lines are in the live file, the ones just before in ".1", then ".2".
    auto last = [](const fs::path& file) { return lines_of(read_text(file)).back().substr(45); };
    // Position 45 is the 19 characters of the stamp plus the 26 of level, name and separators, so
    // only the message is left.
    auto first = [](const fs::path& file) { return lines_of(read_text(file)).front().substr(45); };
    EXPECT_EQ(last(log_file()), "satir 019");
    EXPECT_EQ(lines_of(read_text(log_file())).size(), 2u);
    EXPECT_EQ(last(dir_ / "logs" / "bot.log.1"), "satir 017");
    EXPECT_EQ(first(dir_ / "logs" / "bot.log.1"), "satir 015");
    EXPECT_EQ(last(dir_ / "logs" / "bot.log.2"), "satir 014");
}

TEST_F(LoggingTest, RotationEdges) {
    // No backups: the file starts afresh and nothing is kept beside it.
    setup_logging(config("INFO", 120, 0), nullptr);
    // Two lines take 110 of the 120 bytes, so the file is emptied before the third and again
    // before the fifth, which leaves only 004.
    for (int i = 0; i < 5; ++i) get_logger("rot").info(fmt::format("satir {:03}", i));
    EXPECT_FALSE(fs::exists(dir_ / "logs" / "bot.log.1"));
    EXPECT_EQ(lines_of(read_text(log_file())).size(), 1u);

    // A line longer than the limit goes whole into an empty file, which is never rotated away.
    setup_logging(config("INFO", 10, 1), nullptr);
    EXPECT_TRUE(fs::exists(dir_ / "logs" / "bot.log"));
    get_logger("rot").info("uzun satir");
    EXPECT_TRUE(fs::exists(dir_ / "logs" / "bot.log.1"));  // the earlier content went to the backup
    EXPECT_EQ(lines_of(read_text(log_file())).size(), 1u);

    // Sizes are whole numbers in number or text form.
    setup_logging(config("INFO", "300", 2.0), nullptr);
    // The failure comes after the old outputs are gone, unlike a bad level or folder, which leaves
    // the root as it was.
    EXPECT_THROW(setup_logging(config("INFO", "5MB", 1), nullptr), InvalidValueError);
    EXPECT_TRUE(root_logger().handlers().empty());  // the old outputs were detached first
    // 2.0 is accepted above because it is a whole number; 1.5 is refused rather than rounded.
    EXPECT_THROW(setup_logging(config("INFO", 100, 1.5), nullptr), InvalidValueError);
}

TEST_F(LoggingTest, ADetachedFileOutputDropsLateRecordsAndStaysShut) {
    setup_logging(config(), nullptr);
    // This shared pointer keeps the old output alive after the root has dropped it, as a thread
    // still holding the handler list would.
    const auto old = root_logger().handlers().at(0);
    setup_logging(config(), nullptr);  // detaches and closes the old output
    // The new output keeps the file open, which Windows does not let go: the
    // late line must not be in it, whether the old output reopened the file or
    // wrote through a handle it kept.
    const std::string before = read_text(log_file());
    LogRecord late;
    late.name = "vormix.bot";
    late.message = "gec kalan";
    old->handle(late);  // a thread that took the handler list before the swap
    EXPECT_EQ(read_text(log_file()), before);
}

TEST_F(LoggingTest, ThreadsNeverMixTheirLines) {
    // Without rotation, all 8 * 200 = 1600 lines have to be in the one file.
    setup_logging(config("INFO", 0, 1), nullptr);
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            Logger& log = get_logger("t" + std::to_string(t));
            for (int i = 0; i < kLines; ++i) log.info(fmt::format("{}-{} {}", t, i, std::string(40, 'x')));
        });
    }
    for (auto& thread : threads) thread.join();
    const auto lines = lines_of(read_text(log_file()));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // "t0" is padded to 10 characters, which makes 8 spaces plus the one before the separator,
    // hence {9}. The single \d for the thread allows at most ten threads.
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| INFO    \| t(\d) {9}\| (\d)-\d+ x{40})");
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        // The logger's name and the message carry the same thread number, so a line put together
        // from two threads is caught even if its shape is right.
        EXPECT_EQ(m[1], m[2]);
    }
}

TEST(GetLogger, SameObjectForTheSameNameAndUsableBeforeSetup) {
    Logger& a = get_logger("window");
    EXPECT_EQ(&a, &get_logger("window"));
    EXPECT_EQ(a.name(), "vormix.window");
    EXPECT_NE(&a, &get_logger("windows"));
    EXPECT_EQ(a.level(), Level::Notset);
    a.warning("nobody listens yet");  // no output attached: dropped quietly
    // The capture also lowers the root's level while it lives; at the usual Warning the Info
    // record below would be dropped.
    testing::LogCapture capture;
    a.info("seen");
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].short_name, "window");
}

TEST(LogCaptureHelper, RecordsLevelsNamesMessagesAndTraces) {
    testing::LogCapture log;
    Logger& capture = get_logger("capture");
    capture.info("bir");
    capture.warning("iki");
    capture.error("uc");
    try {
        throw CaptureError("yakalanamadi");
    } catch (...) {
        capture.exception("dort", std::current_exception());
    }
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"bir", "iki", "uc", "dort"}));
    // exception() logs at Error, so "dort" appears here next to "uc".
    EXPECT_EQ(log.messages(Level::Error), (std::vector<std::string>{"uc", "dort"}));
    EXPECT_EQ(log.messages_of("capture").size(), 4u);
    EXPECT_EQ(log.find("dor")->trace, "CaptureError: yakalanamadi");
    // Matches substrings and counts records, not occurrences: "bir" and "iki" contain an "i", and
    // "iki" counts once although it has two.
    EXPECT_EQ(log.count("i"), 2u);
    log.clear();
    EXPECT_FALSE(log.contains("bir"));
}

TEST(LogCaptureHelper, RestoresTheRootLevel) {
    const Level before = root_logger().level();
    {
        testing::LogCapture log(Level::Info);
        EXPECT_EQ(root_logger().level(), Level::Info);
        get_logger("x").debug("gizli");
        EXPECT_TRUE(log.records().empty());
    }
    // The inner block has ended, so the capture's destructor has put the level back and removed
    // its handler.
    EXPECT_EQ(root_logger().level(), before);
    EXPECT_TRUE(root_logger().handlers().empty());
}

}  // namespace
}  // namespace zelto::core
