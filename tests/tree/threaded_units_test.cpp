// The thread-sanitizer run builds only the tests that tests/sanitizers/
// threaded_tests.txt lists. A unit that starts threads or is shared between
// them and has no line there would never run under the sanitizer: every such
// unit under src/ must have its line, and every test file named must exist.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = ZELTO_SOURCE_DIR;

// The X11 and Win32 backends' threads are tested on their own desktops.
bool tested_elsewhere(const std::string& unit) {
    return unit.starts_with("platform/x11/") || unit.starts_with("platform/win32/");
}

// Whether a source text uses a thread, a lock or an atomic (comments aside).
bool uses_threads(const std::string& text) {
    static const std::regex comment(R"(//[^\n]*)");
    static const std::regex primitive(
        R"(\bstd::(thread|jthread|async|mutex|shared_mutex|recursive_mutex|timed_mutex|condition_variable(_any)?|atomic(_flag)?)\b)");
    const std::string code = std::regex_replace(text, comment, "");
    return std::regex_search(code, primitive);
}

// "unit: test files..." lines; "#" starts a comment, "-" names no test.
std::map<std::string, std::vector<std::string>> parse_list(std::istream& in) {
    std::map<std::string, std::vector<std::string>> units;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream words(line.substr(colon + 1));
        auto& tests = units[std::string(line.substr(0, line.find_first_of(" \t:")))];
        for (std::string w; words >> w;)
            if (w != "-") tests.push_back(w);
    }
    return units;
}

std::map<std::string, std::vector<std::string>> threaded_list() {
    std::ifstream in(kRoot / "tests/sanitizers/threaded_tests.txt");
    EXPECT_TRUE(in) << "tests/sanitizers/threaded_tests.txt is missing";
    return parse_list(in);
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ThreadedUnits, ThreadUseIsSeenInCodeNotInComments) {
    const struct {
        const char* text;
        bool threaded;
    } cases[] = {
        {"std::mutex lock_;", true},
        {"mutable std::atomic<bool> told_{false};", true},
        {"corner_thread_ = std::thread([this] {", true},
        {"std::condition_variable_any changed;", true},
        {"// no std::thread here, one caller at a time", false},
        {"#include <thread>\nint main() {}", false},
        {"std::atomically_named_thing x;", false},
    };
    for (const auto& c : cases) EXPECT_EQ(uses_threads(c.text), c.threaded) << c.text;
}

TEST(ThreadedUnits, ListLinesNameAUnitAndItsTests) {
    std::istringstream in(
        "# comment: not a unit\n"
        "core/logger:   core/logger_test.cpp   # its own\n"
        "bot/harvest/session: a_test.cpp b_test.cpp\n"
        "ui/views/report_view: -\n");
    const auto units = parse_list(in);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units.at("core/logger"), std::vector<std::string>{"core/logger_test.cpp"});
    EXPECT_EQ(units.at("bot/harvest/session"), (std::vector<std::string>{"a_test.cpp", "b_test.cpp"}));
    EXPECT_TRUE(units.at("ui/views/report_view").empty());
}

TEST(ThreadedUnits, EveryThreadedUnitHasItsLine) {
    const auto units = threaded_list();
    int threaded = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / "src")) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
        std::string unit = fs::relative(entry.path(), kRoot / "src").replace_extension().generic_string();
        if (tested_elsewhere(unit) || !uses_threads(read(entry.path()))) continue;
        ++threaded;
        EXPECT_TRUE(units.contains(unit))
            << "src/" << unit << " uses threads but has no line in tests/sanitizers/threaded_tests.txt";
    }
    EXPECT_GT(threaded, 10);
}

TEST(ThreadedUnits, EveryListedTestExists) {
    for (const auto& [unit, tests] : threaded_list()) {
        EXPECT_TRUE(fs::exists(kRoot / "src" / (unit + ".cpp")) || fs::exists(kRoot / "src" / (unit + ".hpp")))
            << unit << " is no unit under src/";
        for (const auto& t : tests) EXPECT_TRUE(fs::exists(kRoot / "tests" / t)) << t << " (for " << unit << ")";
    }
}

}  // namespace
