/*
 * Pins down the small JSON file that remembers the city's map position: its exact text, the round
 * trip through write and read, and what a reader gets from damaged input. Each test works in its
 * own temporary folder with real files. Bad input to the reader must come back as nullopt, while a
 * write that cannot be done must throw.
 */
#include "bot/harvest/city_cache.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/temp_dir.hpp"

namespace zelto::bot {
namespace {

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the bytes
// are in the file before the next read.
void write_all(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(CityCache, ExactBytesWithoutLineEnd) {
    EXPECT_EQ(city_cache_text({512, 618}, "2026-12-16 23:51"), R"({"x": 512, "y": 618, "time": "2026-12-16 23:51"})");
    testing::TempDir dir;
    const auto file = dir.path() / "logs" / "sehir_konumu.json";  // the folder is made
    write_city_cache(file, {512, 618});
    const auto bytes = read_all(file);
    // regex_match must cover the whole text, so even a trailing newline would fail here.
    EXPECT_TRUE(
        std::regex_match(bytes, std::regex(R"(\{"x": 512, "y": 618, "time": "\d{4}-\d{2}-\d{2} \d{2}:\d{2}"\})")))
        << bytes;
    EXPECT_EQ(read_city_cache(file), (MapPos{512, 618}));
    write_city_cache(file, {7, 9});  // replaced whole, no temporary left behind
    EXPECT_EQ(read_city_cache(file), (MapPos{7, 9}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(CityCache, UnusableFilesGiveNothing) {
    struct Case {
        const char* bytes;
        std::optional<MapPos> expected;
    };
    // A quoted whole number is accepted and a plain fraction is cut, 512.9 to 512, but a quoted
    // fraction such as 5.5 makes the whole file unusable.
    const Case cases[] = {
        {R"({"x": "512", "y": 618})", MapPos{512, 618}},
        {R"({"x": 512.9, "y": 618, "time": "x"})", MapPos{512, 618}},
        {R"({"x": 512})", std::nullopt},
        {R"([512, 618])", std::nullopt},
        {"", std::nullopt},
        {R"({"x": 512, "y": 61)", std::nullopt},  // half written
        {R"({"x": "5.5", "y": 618})", std::nullopt},
        {R"({"x": 1201, "y": 618})", std::nullopt},  // off the map
        {R"({"x": -1, "y": 618})", std::nullopt},
        {"{\"x\": 1, \"y\": 2, \"time\": \"\xff\"}", std::nullopt},  // not UTF-8
    };
    testing::TempDir dir;
    const auto file = dir.path() / "sehir_konumu.json";
    for (const auto& c : cases) {
        write_all(file, c.bytes);
        EXPECT_EQ(read_city_cache(file), c.expected) << c.bytes;
    }
    EXPECT_EQ(read_city_cache(dir.path() / "missing.json"), std::nullopt);
    EXPECT_EQ(read_city_cache(dir.path()), std::nullopt);  // a folder
}

TEST(CityCache, RefusedWriteRaisesAndKeepsTheOldFile) {
    testing::TempDir dir;
    const auto blocker = dir.path() / "logs";
    // A plain file stands where the folder is needed, so the folder cannot be made.
    write_all(blocker, "not a folder");
    EXPECT_ANY_THROW(write_city_cache(blocker / "sehir_konumu.json", {1, 2}));
    EXPECT_EQ(read_all(blocker), "not a folder");
}

}  // namespace
}  // namespace zelto::bot
