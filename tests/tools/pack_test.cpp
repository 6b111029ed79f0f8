/*
 * Runs pack() on small temporary folders and checks which files enter its table, in what order,
 * and that the zlib streams inflate back to the files' contents. A second part feeds a hand-made
 * entry holding every byte value to write_table_source() and searches the printed C++ source for
 * the expected escapes.
 */
#include "pack.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <sstream>

#include "support/temp_dir.hpp"

using zelto::testing::TempDir;
using namespace zelto::tools;

namespace {

std::string unpack(const std::string& stream) {
    std::string out(1 << 20, '\0');
    // uncompress() reads the buffer's capacity from size and overwrites it with the inflated
    // length, so up to 1 MiB fits and the unused tail is cut off afterwards.
    uLongf size = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                         stream.size()),
              Z_OK);
    out.resize(size);
    return out;
}

}  // namespace

TEST(Pack, AreasInOrderWithHiddenAndEmptyFiles) {
    TempDir root;
    root.write("tutorial/steps.json", "[]");
    root.write("locales/tr.json", "{}");
    root.write("templates/screens/.gitkeep", "");
    root.write("templates/b/z.png", "z");
    root.write("templates/a.png", "a");
    root.write("config.json", "{\"x\": 1}");
    root.write("assets/zelto.png", "not built in");
    root.write("config.json.bak", "not built in");
    const auto table = pack(root.path());
    std::vector<std::string> keys;
    for (const auto& [key, stream] : table) keys.push_back(key);
    // The areas keep an order of their own, with templates before locales; inside templates the
    // paths are sorted.
    EXPECT_EQ(keys, (std::vector<std::string>{"config.json", "templates/a.png", "templates/b/z.png",
                                              "templates/screens/.gitkeep", "locales/tr.json", "tutorial/steps.json"}));
    for (const auto& [key, stream] : table) {
        ASSERT_GE(stream.size(), 2u);
        // 0x78 0xDA is the header zlib writes at its highest compression levels. The casts matter
        // where char is signed, since 0xDA would compare as a negative number.
        EXPECT_EQ(static_cast<unsigned char>(stream[0]), 0x78) << key;
        EXPECT_EQ(static_cast<unsigned char>(stream[1]), 0xDA) << key;
    }
    EXPECT_EQ(unpack(table[0].second), "{\"x\": 1}");
    EXPECT_EQ(unpack(table[3].second), "");
}

TEST(Pack, MissingAreasGiveAnEmptyTable) {
    TempDir root;
    EXPECT_TRUE(pack(root.path()).empty());
}

TEST(Pack, SourceEscapesEveryByteSafely) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    // The literal is split between the question marks so that no compiler reads a trigraph here.
    all +=
        "\"\\?"
        "?=1";
    std::ostringstream out;
    write_table_source({{"templates/q\"x.png", all}}, out);
    const std::string src = out.str();
    // The raw bytes never appear unescaped inside the literal.
    EXPECT_EQ(src.find('\0'), std::string::npos);
    EXPECT_NE(src.find("\\000\\001\\002"), std::string::npos);
    EXPECT_NE(src.find("\\042\\134\\077\\077=1"), std::string::npos);
    EXPECT_NE(src.find("\"templates/q\\042x.png\""), std::string::npos);
    EXPECT_NE(src.find("const std::span<const EmbeddedFile> FILES(kFiles);"), std::string::npos);
}
