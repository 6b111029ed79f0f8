/*
 * Checks the store that serves program data from a compressed table built into the program, from a
 * data folder or from the plain disk. A path is first made relative to the program folder; if it
 * falls into one of the embedded areas, only the table, or without one the data folder if given,
 * may answer, and otherwise the disk does. The fixture puts files with different contents in both
 * places, so that each result shows where it came from. The last test compares the table of the
 * real build with the data folder.
 */
#include "core/resources.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "base/errors.hpp"
#include "core/paths.hpp"
#include "link_or_skip.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelto::core::resources;
using zelto::testing::TempDir;

namespace {

std::string deflate9(const std::string& bytes) {
    // compressBound gives the largest size the result can have. compress2 then replaces it with
    // the real size, to which the string is cut afterwards; without that cut the stream would end
    // in zero bytes.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), 9);
    out.resize(size);
    return out;
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A table built in memory; keeps the compressed streams alive.
struct MemoryTable {
    explicit MemoryTable(std::vector<std::pair<std::string, std::string>> plain) {
        // All streams are stored before the second loop makes entries from them, so the list no
        // longer grows, and no longer moves its strings, once entries refer to them.
        for (auto& [key, content] : plain) streams.emplace_back(std::move(key), deflate9(content));
        for (const auto& [key, stream] : streams) files.push_back({key, stream});
    }
    std::vector<std::pair<std::string, std::string>> streams;
    std::vector<EmbeddedFile> files;
};

class ResourcesTest : public ::testing::Test {
protected:
    // The table holds names that differ in case, an empty file and a second "glyphs" folder deeper
    // down, so that order, empty content and the limit to one folder are all tested.
    ResourcesTest()
        : table_({{"config.json", "{\"built\": 1}"},
                  {"templates/glyphs/X.png", "X"},
                  {"templates/glyphs/hash.png", "#"},
                  {"templates/glyphs/0.png", "0"},
                  {"templates/glyphs/colon.png", ":"},
                  {"templates/glyphs/C.png", "C"},
                  {"templates/ocr720/glyphs/0.png", "small 0"},
                  {"templates/buttons/.gitkeep", ""},
                  {"templates/buttons/evet.png", "yes"},
                  {"templates/buttons/hayir.png", "no"},
                  {"locales/en.json", "{\"k\": \"v\"}"}}),
          lookup_(table_.files),
          root_(tmp_ / "prog"),
          store_(root_, &lookup_) {
        // The same path as in the table but with other content: reading "disk" here would mean
        // that the wrong source had answered.
        tmp_.write("prog/config.json", "{\"disk\": 1}");
        tmp_.write("prog/templates/disk_only.png", "disk");
        tmp_.write("prog/templates/glyphs/Y.png", "disk Y");
        tmp_.write("prog/notes/other.txt", "other");
        tmp_.write("prog/templates2/a.png", "t2");
        tmp_.write("prog/config.json.bak", "bak");
        tmp_.write("elsewhere/templates/a.png", "outside");
    }

    // Members are initialised in this order and each builds on earlier ones: lookup_ on the files
    // of table_, root_ on tmp_, and store_ on root_ and the address of lookup_. Reordering them
    // would hand over objects that are not built yet.
    TempDir tmp_;
    MemoryTable table_;
    Table lookup_;
    fs::path root_;
    Store store_;
};

std::vector<std::string> names(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.filename().string());
    return out;
}

}  // namespace

TEST_F(ResourcesTest, BuiltInCopyWinsOverTheDisk) {
    EXPECT_EQ(text(store_.read_bytes(root_ / "config.json")), "{\"built\": 1}");
    // With the disk copy gone, the file still exists for the store.
    fs::remove(root_ / "config.json");
    EXPECT_TRUE(store_.exists(root_ / "config.json"));
    EXPECT_EQ(text(*store_.embedded(root_ / "config.json")), "{\"built\": 1}");
}

TEST_F(ResourcesTest, FileOnlyOnDiskInsideAnAreaIsMissing) {
    const auto path = root_ / "templates/disk_only.png";
    EXPECT_FALSE(store_.exists(path));
    EXPECT_FALSE(store_.embedded(path).has_value());
    try {
        store_.read_bytes(path);
        FAIL() << "expected NotFoundError";
    } catch (const zelto::NotFoundError& e) {
        // The message names the path relative to the program folder, not the full one.
        EXPECT_STREQ(e.what(), "Program verisi bulunamadi: templates/disk_only.png");
    }
    const auto listed = names(store_.glob(root_ / "templates/glyphs", "*.png"));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Y.png"), 0);
}

TEST_F(ResourcesTest, FoldersAreNoFiles) {
    EXPECT_FALSE(store_.exists(root_ / "templates"));
    // The table has files only in folders below "templates", and a listing does not go down into
    // them. The disk does have templates/disk_only.png, which must not show up either.
    EXPECT_TRUE(store_.glob(root_ / "templates").empty());
    EXPECT_FALSE(store_.exists(root_ / "notes"));  // a disk folder outside the areas
    EXPECT_TRUE(store_.exists(root_ / "notes/other.txt"));
}

TEST_F(ResourcesTest, GlobListsOneFolderInPlatformOrder) {
    const auto found = store_.glob(root_ / "templates/glyphs", "*.png");
    // Sorted without regard to case: "C" comes before "colon" and "X" last, whereas byte order
    // would put "X.png" before "colon.png". The 0.png of templates/ocr720/glyphs is not included.
    EXPECT_EQ(names(found), (std::vector<std::string>{"0.png", "C.png", "colon.png", "hash.png", "X.png"}));
    for (const auto& p : found) EXPECT_EQ(p.parent_path(), fs::canonical(root_) / "templates/glyphs");
    EXPECT_EQ(names(store_.glob(root_ / "templates/buttons", "*")),
              (std::vector<std::string>{".gitkeep", "evet.png", "hayir.png"}));
    // The pattern ignores case in the table, so "*.PNG" finds the .png files.
    EXPECT_EQ(names(store_.glob(root_ / "templates/buttons", "*.PNG")),
              (std::vector<std::string>{"evet.png", "hayir.png"}));
    // The trailing slash on the folder makes no difference, and the negated set leaves out only
    // 0.png.
    EXPECT_EQ(names(store_.glob(root_ / "templates/glyphs/", "[!0-9]*")),
              (std::vector<std::string>{"C.png", "colon.png", "hash.png", "X.png"}));
}

TEST_F(ResourcesTest, DotDotAndLinksResolveIntoTheArea) {
    // The path is resolved before the area is decided, so going up out of "templates" and into
    // "locales" finds the embedded file.
    EXPECT_EQ(text(store_.read_bytes(root_ / "templates" / ".." / "locales/en.json")), "{\"k\": \"v\"}");
    ZELTO_LINK_OR_SKIP(root_, tmp_ / "link");
    EXPECT_EQ(text(store_.read_bytes(tmp_ / "link/config.json")), "{\"built\": 1}");
}

TEST_F(ResourcesTest, AreaNamesMatchExactly) {
    // An area matches by whole path parts. "templates2" and "config.json.bak" merely begin like an
    // area and are ordinary disk files.
    EXPECT_EQ(text(store_.read_bytes(root_ / "templates2/a.png")), "t2");
    EXPECT_EQ(text(store_.read_bytes(root_ / "config.json.bak")), "bak");
    EXPECT_FALSE(in_embedded_area(std::string("Templates/a.png")));
    EXPECT_FALSE(in_embedded_area(std::string("templates2/a.png")));
    EXPECT_TRUE(in_embedded_area(std::string("templates")));
    EXPECT_TRUE(in_embedded_area(std::string("tutorial/img/en/05_panel.png")));
    // rel() gives nullopt for a path outside the program folder, and such a path is in no area.
    EXPECT_FALSE(in_embedded_area(std::nullopt));
    EXPECT_FALSE(in_embedded_area(std::string("")));
}

TEST_F(ResourcesTest, PathsOutsideTheProgramFolderComeFromTheDisk) {
    const auto outside = tmp_ / "elsewhere/templates/a.png";
    EXPECT_FALSE(store_.rel(outside).has_value());
    EXPECT_TRUE(store_.exists(outside));
    EXPECT_EQ(text(store_.read_bytes(outside)), "outside");
    EXPECT_FALSE(store_.embedded(outside).has_value());
    EXPECT_EQ(names(store_.glob(tmp_ / "elsewhere/templates")), (std::vector<std::string>{"a.png"}));
}

TEST_F(ResourcesTest, DiskErrorsKeepTheirKinds) {
    EXPECT_THROW(store_.read_bytes(root_ / "notes/missing.txt"), zelto::NotFoundError);
    try {
        store_.read_bytes(root_ / "notes");
        // Reading a folder must fail, but as a different kind of error. The first handler takes
        // out the missing-file error, so only another RuntimeError passes.
        FAIL() << "a folder is not readable";
    } catch (const zelto::NotFoundError&) {
        FAIL() << "a folder is not a missing file";
    } catch (const zelto::RuntimeError&) {
    }
}

TEST_F(ResourcesTest, WithoutATableEverythingIsDisk) {
    // Without a table and without a data folder the areas lose their special role, and
    // disk_only.png, missing in the tests above, is found.
    const Store plain(root_, nullptr);
    EXPECT_EQ(text(plain.read_bytes(root_ / "config.json")), "{\"disk\": 1}");
    EXPECT_TRUE(plain.exists(root_ / "templates/disk_only.png"));
    EXPECT_FALSE(plain.embedded(root_ / "config.json").has_value());
    fs::remove(root_ / "config.json");
    EXPECT_THROW(plain.read_bytes(root_ / "config.json"), zelto::NotFoundError);
}

TEST_F(ResourcesTest, WithoutATableTheSourceTreeDataFolderServesTheAreas) {
    tmp_.write("prog/data/config.json", "{\"data\": 1}");
    tmp_.write("prog/data/templates/glyphs/0.png", "d0");
    tmp_.write("prog/data/templates/glyphs/1.png", "d1");
    // The third argument takes the table's place for the areas: root/config.json is read from
    // root/data/config.json. A file lying directly under root/templates stays missing, just as
    // with a table.
    const Store dev(root_, nullptr, root_ / "data");
    EXPECT_EQ(text(dev.read_bytes(root_ / "config.json")), "{\"data\": 1}");
    EXPECT_FALSE(dev.exists(root_ / "templates/disk_only.png"));
    const auto found = dev.glob(root_ / "templates/glyphs", "*.png");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], root_ / "templates/glyphs/0.png");  // formed from the folder as given
    // The listed path names no file under root/templates on the disk; it can be read only through
    // the store, which leads it to the data folder again.
    EXPECT_EQ(text(dev.read_bytes(found[1])), "d1");
    EXPECT_EQ(text(dev.read_bytes(root_ / "notes/other.txt")), "other");
}

TEST(ResourcesDiskGlob, SubFoldersDeepPatternsAndHiddenFiles) {
    TempDir tmp;
    tmp.write("a/x.txt", "");
    tmp.write("a/b/y.txt", "");
    tmp.write("a/b/c/z.txt", "");
    tmp.write("a/.hidden.txt", "");
    tmp.write("a/b/w.png", "");
    fs::create_directories(tmp / "a/dir.txt");
    const Store store(tmp / "root", nullptr);
    // Paths relative to the temporary folder and with forward slashes, so that the expected texts
    // hold on every platform.
    const auto rel = [&](const std::vector<fs::path>& paths) {
        std::vector<std::string> out;
        for (const auto& p : paths) out.push_back(p.lexically_relative(tmp.path()).generic_string());
        return out;
    };
    // Neither the folder named dir.txt nor .hidden.txt is listed. On the disk a hidden file needs
    // a pattern that starts with a dot, while in the table "*" also lists .gitkeep.
    EXPECT_EQ(rel(store.glob(tmp / "a", "*.txt")), (std::vector<std::string>{"a/x.txt"}));
    EXPECT_EQ(rel(store.glob(tmp / "a", ".*")), (std::vector<std::string>{"a/.hidden.txt"}));
    EXPECT_EQ(rel(store.glob(tmp / "a", "b/*")), (std::vector<std::string>{"a/b/w.png", "a/b/y.txt"}));
    // "**" also stands for no folder at all, which brings in a/x.txt. The order follows the whole
    // path, so a/b/c comes before a/b/y.txt.
    EXPECT_EQ(rel(store.glob(tmp / "a", "**/*.txt")),
              (std::vector<std::string>{"a/b/c/z.txt", "a/b/y.txt", "a/x.txt"}));
    EXPECT_TRUE(store.glob(tmp / "missing", "*").empty());
}

TEST(ResourcesWildcard, ShellStyleMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool ignore_case;
        bool match;
    };
    // The less obvious rules: a "]" right after the opening bracket is an ordinary member of the
    // set, a "[" that is never closed stands for itself, and ignoring case applies to ranges too,
    // so "[A-C]" takes "b". "a*b*c" fails on "aXXbYY" because the whole name has to match up to
    // its end.
    const Case cases[] = {
        {"*", ".gitkeep", true, true},
        {"*.png", "a.png", true, true},
        {"*.png", "a.png.bak", true, false},
        {"*.PNG", "a.png", true, true},
        {"*.PNG", "a.png", false, false},
        {"?.png", "ab.png", true, false},
        {"??.png", "ab.png", true, true},
        {"[0-9].png", "7.png", true, true},
        {"[0-9].png", "x.png", true, false},
        {"[!0-9].png", "x.png", true, true},
        {"[!0-9].png", "7.png", true, false},
        {"[]x].png", "].png", true, true},
        {"[abc", "[abc", true, true},
        {"a*b*c", "aXXbYYc", true, true},
        {"a*b*c", "aXXbYY", true, false},
        {"", "", true, true},
        {"*@720*", "kuyruk@720.png", true, true},
        {"[A-C]*", "b.png", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.name, c.ignore_case), c.match) << c.pattern << " ~ " << c.name;
    }
}

TEST(ResourcesInflate, BrokenStreamsAreInvalidValues) {
    // A zlib stream does not say how long its content is, so 100000 equal bytes from a very short
    // stream check that the output can grow far beyond the input.
    const std::string good = deflate9(std::string(100000, 'z'));
    EXPECT_EQ(inflate(good).size(), 100000u);
    // Half a stream must be an error and not a shortened result.
    EXPECT_THROW(inflate(good.substr(0, good.size() / 2)), zelto::InvalidValueError);
    EXPECT_THROW(inflate("not zlib"), zelto::InvalidValueError);
    EXPECT_TRUE(inflate(deflate9("")).empty());
}

// The table compiled into the program is exactly the packed data/ folder.
TEST(ResourcesBuiltIn, TableMatchesTheDataFolder) {
    const Table* table = builtin_table();
    if (!table) GTEST_SKIP() << "built without the table";
    const fs::path data = fs::path(ZELTO_SOURCE_DIR) / "data";
    size_t disk_files = 0;
    for (const auto area : EMBEDDED) {
        const fs::path base = data / area;
        std::vector<fs::path> files;
        // An area can be a single file, such as config.json, or a folder that is searched to any
        // depth.
        if (fs::is_regular_file(base)) files.push_back(base);
        if (fs::is_directory(base)) {
            for (const auto& e : fs::recursive_directory_iterator(base)) {
                if (e.is_regular_file()) files.push_back(e.path());
            }
        }
        for (const auto& file : files) {
            ++disk_files;
            const auto rel = file.lexically_relative(data).generic_string();
            // Asks by the path the program itself would use, so the lookup is tested along with
            // the content.
            const auto built = embedded(zelto::core::project_root() / rel);
            ASSERT_TRUE(built.has_value()) << rel;
            EXPECT_EQ(text(*built), TempDir::read(file)) << rel;
        }
    }
    // The loop has shown that each data file is in the table; equal counts then show that the
    // table has nothing more.
    EXPECT_EQ(table->files().size(), disk_files);
    for (const auto& file : table->files()) {
        ASSERT_GE(file.data.size(), 2u);
        // 0x78 0xDA is the zlib header of a stream packed at the highest compression level.
        EXPECT_EQ(static_cast<unsigned char>(file.data[0]), 0x78) << file.path;
        EXPECT_EQ(static_cast<unsigned char>(file.data[1]), 0xDA) << file.path;
    }
    EXPECT_EQ(table->files().front().path, "config.json");
}
