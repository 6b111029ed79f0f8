// The problem report: the log tail, the newest screenshots, and whole archives
// reopened with libzip (members, names, bytes, JPEGs with the chat strip
// blanked), the size cap, the desktop and its fallback folder.
#include "bot/record/report.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <zip.h>
#include <opencv2/imgcodecs.hpp>

#include "bot/record/history.hpp"
#include "core/logger.hpp"
#include "platform/files.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/local_time.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "vision/imageio.hpp"

namespace zelto::bot {
namespace {

namespace fs = std::filesystem;
using core::Json;
using core::Level;
using testing::LogCapture;
using testing::TempDir;

// One entry as read back: data holds the unpacked bytes, and method is libzip's compression id,
// kept so a test can tell deflated members from stored ones.
struct Member {
    std::string name;
    std::string data;
    zip_int32_t method;
};

// Every member of an archive, in order; fails the test when it is no archive.
std::vector<Member> members(const fs::path& path, std::string* comment = nullptr) {
    int error = 0;
    // libzip takes UTF-8 names everywhere (on Windows too, where paths are wide).
    const std::u8string name = path.u8string();
    // ZIP_CHECKCONS asks libzip for extra consistency checks, so an archive with a damaged
    // directory fails on opening instead of giving odd members later. The cast is needed because
    // u8string() yields char8_t while zip_open takes char.
    zip_t* zip = zip_open(reinterpret_cast<const char*>(name.c_str()), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(zip, nullptr) << "libzip error " << error << " for " << path;
    // EXPECT_NE only records the failure and execution goes on, so the null handle must be turned
    // away here. The caller then gets an empty list and has to check its size before indexing.
    if (!zip) return {};
    std::vector<Member> out;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
        // st.size is the unpacked length. The buffer is made exactly that long, and the read below
        // must fill it completely, so a short or failed read fails the test.
        std::string data(st.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        EXPECT_NE(file, nullptr);
        if (file) {
            EXPECT_EQ(zip_fread(file, data.data(), data.size()), static_cast<zip_int64_t>(data.size()));
            zip_fclose(file);
        }
        // st.name points into memory owned by the open archive. Copying it into a std::string
        // keeps the name valid after zip_close.
        out.push_back({st.name, data, st.comp_method});
    }
    // libzip returns null when there is no archive comment, which becomes an empty string. The
    // text is taken by its reported length, not up to a terminator.
    if (comment) {
        int length = 0;
        const char* text = zip_get_archive_comment(zip, &length, 0);
        *comment = text ? std::string(text, static_cast<size_t>(length)) : "";
    }
    zip_close(zip);
    return out;
}

std::vector<std::string> names(const std::vector<Member>& ms) {
    std::vector<std::string> out;
    for (const auto& m : ms) out.push_back(m.name);
    return out;
}

// A screenshot whose every pixel is one colour, or noise that JPEG cannot shrink.
cv::Mat shot(cv::Size size, bool noise = false) {
    // OpenCV orders channels blue, green, red, so this colour has green 160 at index 1 and red 220
    // at index 2. The pixel checks on the packed pictures rely on those two values.
    cv::Mat image(size, CV_8UC3, cv::Scalar(40, 160, 220));
    if (noise) {
        // The seed comes from the area, 120000 for 400 x 300, so pictures of one size get the same
        // noise on every run. Their JPEGs then weigh the same, which the size cap test counts on.
        // The upper bound 256 is exclusive.
        cv::RNG rng(static_cast<std::uint64_t>(size.area()));
        rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    }
    return image;
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated desktop lies inside the temporary folder, so the tests write nothing to
        // the real one. The folder itself is not created here; a build has to make it.
        sim_.facts().desktop = dir_ / "Desktop";
        // The clock stands still, which fixes the stamp 20260314_150926 in archive names and makes
        // two builds in one test compete for the same name.
        facts_.now = [] { return testing::local_time_point(2026, 3, 14, 15, 9, 26); };
        cfg_ = config();
    }

    // Builds a configuration from the defaults with its paths moved into the temporary folder.
    // Overrides use dotted keys and are applied last, so they win over those paths. The result
    // takes effect only once assigned to cfg_, which build() reads at each call.
    core::Config config(std::initializer_list<std::pair<std::string, Json>> overrides = {}) {
        auto data = testing::default_config_json();
        testing::set_dotted(data, "logging.file", (dir_ / "logs" / "bot.log").string());
        testing::set_dotted(data, "logging.error_dir", (dir_ / "logs" / "hatalar").string());
        testing::set_dotted(data, "history.file", (dir_ / "logs" / "oturum_gecmisi.jsonl").string());
        for (const auto& [key, value] : overrides) testing::set_dotted(data, key, value);
        return core::Config(std::move(data), "config.json");
    }

    fs::path root() const { return dir_ / "program"; }
    fs::path logs() const { return dir_ / "logs"; }

    // A screenshot written `age_s` seconds into the past.
    fs::path save_shot(const std::string& file, const cv::Mat& image, int age_s) {
        const fs::path path = logs() / "hatalar" / file;
        vision::write_image(path, image);
        // The age is set after writing, because writing the picture would renew the time. Explicit
        // ages also give a sure order to files that were created within the same clock tick.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_s));
        return path;
    }

    // Without out_dir the report goes to the desktop and may fall back to the log folder. With
    // out_dir it goes to that folder, and a failure there reaches the caller.
    report::Result build(const std::optional<fs::path>& out_dir = std::nullopt) {
        return report::build(sim_, facts_, root(), cfg_, out_dir);
    }

    TempDir dir_;
    platform::sim::SimPlatform sim_;
    FactsSources facts_;
    core::Config cfg_ = testing::test_config();
};

TEST_F(ReportTest, TheLogTailIsTheNewestBytesBegunAtALine) {
    struct Case {
        const char* name;
        std::optional<std::string> current, rotated;
        std::int64_t limit;
        std::string tail;
    };
    // In the first case the last 12 bytes are "r 1\nsatir 2\n"; the broken line is dropped up to
    // its newline, leaving "satir 2\n". In the second the current file uses 6 of 10 bytes, the
    // rotation gives its last 4, "\nr3\n", and the cut leaves "r3\n" in front. A result that fills
    // the limit exactly counts as cut, even when it happens to begin at a line.
    const Case cases[] = {
        {"current longer than the limit: its end only", "eski\nsatir 1\nsatir 2\n", "DOKUNULMAZ\n", 12, "satir 2\n"},
        {"the rotation fills the front", "c1\nc2\n", "r1\nr2\nr3\n", 10, "r3\nc1\nc2\n"},
        {"the rotation is not cut", "c1\n", "r1\n", 100, "r1\nc1\n"},
        {"exactly the limit loses its first line", "c1\n", "r1\n", 6, "c1\n"},
        {"exactly the limit, its only newline last", "abcde\n", std::nullopt, 6, ""},
        {"exactly the limit without a newline stays whole", "abcdef", std::nullopt, 6, "abcdef"},
        {"only the rotation", std::nullopt, "r1\nr2\n", 100, "r1\nr2\n"},
        {"neither file", std::nullopt, std::nullopt, 100, ""},
        {"a limit of 0", "c1\n", "r1\n", 0, ""},
        {"a negative limit", "c1\n", "r1\n", -1, ""},
        {"raw bytes", std::string("\xff\x00\r\nx\n", 6), std::nullopt, 100, std::string("\xff\x00\r\nx\n", 6)},
    };
    for (const auto& c : cases) {
        // Each case gets a folder of its own, so a log written for one case cannot stand in for a
        // file that another expects to be missing.
        TempDir d;
        if (c.current) d.write("bot.log", *c.current);
        if (c.rotated) d.write("bot.log.1", *c.rotated);
        EXPECT_EQ(report::log_tail(d / "bot.log", c.limit), c.tail) << c.name;
    }
}

TEST_F(ReportTest, TheNewestScreenshotsComeOldestFirst) {
    const cv::Mat image = shot({32, 18});
    // s0 is 100 seconds old and s4 is 60, so the three newest are s2, s3 and s4, returned in that
    // order.
    for (int i = 0; i < 5; ++i) save_shot("s" + std::to_string(i) + ".png", image, 100 - i * 10);
    // Newer than all the PNG files, yet it must not appear: only the .png extension counts.
    save_shot("newest.jpg", image, 0);
    // A folder whose name ends in .png must be passed over as well, which is why asking for nine
    // below still gives five.
    fs::create_directories(logs() / "hatalar" / "klasor.png");
    const fs::path folder = logs() / "hatalar";
    EXPECT_EQ(report::recent_shots(folder, 3),
              (std::vector<fs::path>{folder / "s2.png", folder / "s3.png", folder / "s4.png"}));
    EXPECT_EQ(report::recent_shots(folder, 9).size(), 5u);
    EXPECT_TRUE(report::recent_shots(folder, 0).empty());
    EXPECT_TRUE(report::recent_shots(dir_ / "yok", 3).empty());
}

TEST_F(ReportTest, ScreenshotNamesHoldNoPathAnExtractorWouldFollow) {
    struct Case {
        const char* file;
        const char* member;
    };
    // Where the backslash separates folders (Windows) only the file's own name is left of it.
    const bool backslash_separates = fs::path("a\\b").has_parent_path();
    // The last extension is replaced by .jpg, so the inner .v2 survives. Each character outside
    // the allowed set becomes one underscore, counted by character and not by byte: the two bytes
    // of the u-umlaut and the three of the Chinese sign each give a single one.
    const Case cases[] = {
        {"20260314_150926_bilinmeyen_ekran.png", "hata_20260314_150926_bilinmeyen_ekran.jpg"},
        {"..\\..\\Windows\\x.png", backslash_separates ? "hata_x.jpg" : "hata_.._.._Windows_x.jpg"},
        {"a b:c*d?.png", "hata_a_b_c_d_.jpg"},
        {"s\xc3\xbcr-\xe4\xb8\xad.v2.png", "hata_s_r-_.v2.jpg"},
    };
    // The names are UTF-8, whatever the system's narrow character set.
    for (const auto& c : cases) {
        const fs::path file(std::u8string(reinterpret_cast<const char8_t*>(c.file)));
        EXPECT_EQ(report::shot_name(fs::path("/x") / file), c.member) << c.file;
    }
}

TEST_F(ReportTest, TheArchiveHoldsItsMembersInOrderOnTheDesktop) {
    // The rotated log holds the older lines, so they must come first in the single bot.log member.
    dir_.write("logs/bot.log.1", "eski satir\n");
    dir_.write("logs/bot.log", "2026-03-14 15:00:00 | INFO    | session    | basladi\n");
    const std::string history = history::line(Record(1.0, 2.0, 6.0, "f12")) + "\n";
    dir_.write("logs/oturum_gecmisi.jsonl", history);
    // The CRLF line ends are deliberate: the settings must come out byte for byte, and a
    // conversion to plain newlines would show in the comparison.
    const std::string settings = "{\r\n  \"bot\": {\"mode\": \"izle\"}\r\n}\r\n";
    dir_.write("program/user_settings.json", settings);
    save_shot("20260314_150000_a.png", shot({1600, 900}), 30);
    save_shot("20260314_150100_b.png", shot({1280, 720}), 20);

    LogCapture log;
    const auto result = build();
    const fs::path expected = dir_ / "Desktop" / "ZeltoPro_sorun_20260314_150926.zip";
    EXPECT_EQ(result.path, expected);
    EXPECT_EQ(result.size, fs::file_size(expected));
    EXPECT_EQ(result.shots, 2);

    std::string comment = "?";
    const auto ms = members(expected, &comment);
    EXPECT_EQ(names(ms),
              (std::vector<std::string>{"sistem.txt", "bot.log", "oturum_gecmisi.jsonl", "user_settings.json",
                                        "hata_20260314_150000_a.jpg", "hata_20260314_150100_b.jpg"}));
    EXPECT_EQ(comment, "");
    for (const auto& m : ms) EXPECT_EQ(m.method, ZIP_CM_DEFLATE) << m.name;
    // The name comparison above does not stop the test when it fails, so this guards the indexing
    // that follows.
    ASSERT_EQ(ms.size(), 6u);
    // The text can be compared whole because both calls read the same simulated machine and the
    // same fixed clock; with a running clock the date line could differ.
    EXPECT_EQ(ms[0].data, system_info(sim_, cfg_, facts_));
    EXPECT_EQ(ms[1].data, "eski satir\n2026-03-14 15:00:00 | INFO    | session    | basladi\n");
    EXPECT_EQ(ms[2].data, history);
    EXPECT_EQ(ms[3].data, settings);

    // The chat strip (0, 785, 480, 115 of 1600 x 900) is black, scaled to each
    // picture; the rest keeps its colour. The files on disk are untouched.
    for (const auto& [index, size] : {std::pair{4, cv::Size(1600, 900)}, std::pair{5, cv::Size(1280, 720)}}) {
        const cv::Mat jpeg =
            cv::imdecode(std::vector<uchar>(ms[index].data.begin(), ms[index].data.end()), cv::IMREAD_COLOR);
        ASSERT_EQ(jpeg.size(), size) << index;
        // For 1280 x 720 both factors are 0.8, so the strip starts at row 628 and is 384 wide. The
        // dark sample then covers rows from 636 and columns up to 376, and the bright sample ends
        // at row 612.
        const double sx = size.width / 1600.0, sy = size.height / 900.0;
        // Inside by one JPEG block, clear of the edges' ringing.
        const int top = static_cast<int>(785 * sy) + 8, right = static_cast<int>(480 * sx) - 8;
        const cv::Scalar inside = cv::mean(jpeg(cv::Rect(0, top, right, size.height - top)));
        const cv::Scalar outside = cv::mean(jpeg(cv::Rect(0, 0, size.width, static_cast<int>(785 * sy) - 16)));
        // JPEG is lossy, so black is not demanded exactly: the three channel means together must
        // stay below 6, against 420 for the untouched colour.
        EXPECT_LT(inside[0] + inside[1] + inside[2], 6.0) << index;
        EXPECT_NEAR(outside[1], 160, 3) << index;
        EXPECT_NEAR(outside[2], 220, 3) << index;
    }
    EXPECT_NEAR(cv::mean(vision::read_image(logs() / "hatalar" / "20260314_150000_a.png")(cv::Rect(0, 800, 10, 10)))[1],
                160, 0.1);

    // The full list is compared, so a stray warning or a second message from the report would fail
    // here too. Sizes are shown in units of 1048576 bytes.
    EXPECT_EQ(log.messages_of("report"),
              (std::vector<std::string>{"Sorun raporu olusturuldu: " + expected.string() + " (" +
                                        fmt::format("{:.2f}", static_cast<double>(result.size) / 1048576) +
                                        " MB, 2 goruntu)"}));
    // Nothing but the archive is left on the desktop.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Desktop"), fs::directory_iterator()), 1);
}

TEST_F(ReportTest, MissingInputsAreLeftOutAndASecondReportGetsItsOwnName) {
    dir_.write("logs/bot.log", "satir\n");
    // Both inputs exist on disk, but a limit of zero makes them count as absent: neither an empty
    // bot.log nor a picture is packed.
    cfg_ = config({{"report.log_tail_kb", 0}, {"report.max_shots", 0}});
    save_shot("x.png", shot({16, 9}), 0);
    // Both builds see the same second, so the second one finds the name taken and adds _2 instead
    // of replacing the first archive.
    const auto first = build();
    const auto second = build();
    EXPECT_EQ(first.path.filename(), "ZeltoPro_sorun_20260314_150926.zip");
    EXPECT_EQ(second.path.filename(), "ZeltoPro_sorun_20260314_150926_2.zip");
    EXPECT_EQ(names(members(first.path)), (std::vector<std::string>{"sistem.txt"}));
    EXPECT_EQ(names(members(second.path)), (std::vector<std::string>{"sistem.txt"}));
    EXPECT_EQ(second.shots, 0);
}

TEST_F(ReportTest, TheCapDropsTheOldestScreenshotsFirstAndNeverTheFixedMembers) {
    dir_.write("logs/bot.log", "satir\n");
    // The ages are 30, 20 and 10 seconds, so a is the oldest and must be the first to go. Noise
    // keeps the pictures large beside the fixed members.
    for (const char* name : {"a", "b", "c"})
        save_shot(std::string(name) + ".png", shot({400, 300}, true), name[0] == 'a' ? 30 : name[0] == 'b' ? 20 : 10);
    save_shot("d.png", shot({400, 300}, true), 40);  // beyond report.max_shots

    // Measure the whole archive, then cap it between one and two screenshots less.
    auto full = build(dir_ / "olcum");
    ASSERT_EQ(full.shots, 3);
    const auto ms = members(full.path);
    const double shot_size = static_cast<double>(ms[2].data.size());
    // With three pictures of size S the cap is the full size less 1.5 S. Dropping a leaves about
    // full less S, still too much; dropping b leaves about full less 2 S, which fits, so only c
    // remains.
    const double limit_mb = (static_cast<double>(full.size) - 1.5 * shot_size) / 1048576;
    cfg_ = config({{"report.max_mb", limit_mb}});

    LogCapture log;
    const auto capped = build();
    EXPECT_EQ(capped.shots, 1);
    EXPECT_LE(static_cast<double>(capped.size), limit_mb * 1048576);
    EXPECT_EQ(names(members(capped.path)), (std::vector<std::string>{"sistem.txt", "bot.log", "hata_c.jpg"}));
    const auto lines = log.messages_of("report");
    // One line for each dropped picture and one for the finished archive. The first reports the
    // size before anything was removed, so it equals the measured full size.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], fmt::format("Rapor {:.1f} MB > {:.0f} MB: hata_a.jpg cikarildi",
                                    static_cast<double>(full.size) / 1048576, limit_mb));
    EXPECT_TRUE(lines[1].ends_with(" MB: hata_b.jpg cikarildi")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(" MB, 1 goruntu)")) << lines[2];

    // Fixed members alone over the cap: every screenshot goes, the archive stays.
    cfg_ = config({{"report.max_mb", 0.000001}});
    // The cap is now about one byte, which nothing can meet, so the build must stop dropping once
    // the pictures are gone and still deliver the archive.
    const auto over = build();
    EXPECT_EQ(over.shots, 0);
    EXPECT_EQ(names(members(over.path)), (std::vector<std::string>{"sistem.txt", "bot.log"}));
}

TEST_F(ReportTest, AnUnreadableScreenshotIsSkippedWithAWarning) {
    save_shot("a.png", shot({64, 36}), 30);
    // Plain text under a .png name is picked like a picture and fails only on decoding. Its age
    // puts it between the two good ones, so the build has to carry on after it.
    dir_.write("logs/hatalar/bozuk.png", "PNG degil");
    fs::last_write_time(logs() / "hatalar" / "bozuk.png", fs::file_time_type::clock::now() - std::chrono::seconds(20));
    save_shot("c.png", shot({64, 36}), 10);
    LogCapture log;
    const auto result = build();
    EXPECT_EQ(result.shots, 2);
    EXPECT_EQ(names(members(result.path)).back(), "hata_c.jpg");
    const auto warnings = log.messages(Level::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Rapor: goruntu okunamadi bozuk.png: Resim cozulemedi")) << warnings[0];
}

TEST_F(ReportTest, ADesktopThatCannotBeWrittenFallsBackToTheLogFolderOnce) {
    using platform::sim::SimPlatform;
    struct Case {
        const char* name;
        // False when this machine cannot show the case (an administrator writes anywhere).
        std::function<bool(SimPlatform&)> arrange;
    };
    const Case cases[] = {
        {"a file in the desktop's way",
         [&](SimPlatform& sim) {
             // With a regular file as its parent, the desktop folder cannot be created.
             dir_.write("engel", "x");
             sim.facts().desktop = dir_ / "engel" / "Desktop";
             return true;
         }},
        {"a read-only desktop",
         [&](SimPlatform& sim) {
             const fs::path desktop = dir_ / "salt_okunur";
             fs::create_directories(desktop);
             fs::permissions(desktop, fs::perms::owner_read | fs::perms::owner_exec);
             sim.facts().desktop = desktop;
             std::error_code ec;
             // Probes whether the permissions really bite. If the folder can be created, this
             // machine ignores them and the case is skipped; the error code overload keeps a
             // refusal from throwing.
             return !fs::create_directory(desktop / "deneme", ec);
         }},
        {"the lookup fails",
         [&](SimPlatform& sim) {
             sim.fail("desktop_folder", "SHGetKnownFolderPath: erisim reddedildi");
             return true;
         }},
        // The archive cannot be put in place: no half-written file stays behind.
        {"the write fails",
         [&](SimPlatform&) {
             // A folder with something in it occupies the temporary name of the archive, so no
             // file can be written there although the desktop itself is writable.
             dir_.write("Desktop/ZeltoPro_sorun_20260314_150926.zip.tmp/dolu", "x");
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the archive of the previous case, which would otherwise push this one to a name
        // ending in _2. It also makes the fallback create its folder anew.
        fs::remove_all(logs());
        // A new platform for each case, since failures set with fail() would otherwise carry over
        // to the next.
        SimPlatform sim;
        sim.facts().desktop = dir_ / "Desktop";
        if (!c.arrange(sim)) continue;
        LogCapture log;
        const auto result = report::build(sim, facts_, root(), cfg_);
        EXPECT_EQ(result.path, logs() / "ZeltoPro_sorun_20260314_150926.zip");
        EXPECT_FALSE(members(result.path).empty());
        const auto warnings = log.messages(Level::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].starts_with("Rapor masaustune yazilamadi (")) << warnings[0];
        EXPECT_TRUE(warnings[0].ends_with("); " + logs().string() + " klasorune yaziliyor")) << warnings[0];
        EXPECT_FALSE(fs::exists(sim.facts().desktop / "ZeltoPro_sorun_20260314_150926.zip"));
    }
    // Gives the owner write access again so that the temporary folder can be cleaned up. The
    // folder exists even when its case was skipped, because it is created before the probe.
    fs::permissions(dir_ / "salt_okunur", fs::perms::owner_all);
}

// The report view may build on a worker thread while another report is made:
// each build gets a name of its own and a whole archive.
TEST_F(ReportTest, ReportsBuiltAtOnceEachGetTheirOwnArchive) {
    dir_.write("logs/bot.log", "satir\n");
    save_shot("a.png", shot({160, 90}), 10);
    // The results are sized before the threads start and each thread writes only its own element,
    // so no lock is needed and no element moves.
    std::vector<report::Result> results(4);
    std::vector<std::thread> workers;
    for (auto& result : results) workers.emplace_back([&] { result = build(); });
    for (auto& worker : workers) worker.join();
    // A set merges equal paths, so its size matches the number of results only if no two builds
    // shared a name.
    std::set<fs::path> paths;
    for (const auto& result : results) {
        paths.insert(result.path);
        EXPECT_EQ(result.size, fs::file_size(result.path));
        EXPECT_EQ(names(members(result.path)), (std::vector<std::string>{"sistem.txt", "bot.log", "hata_a.jpg"}));
    }
    EXPECT_EQ(paths.size(), results.size());
    // Four entries for four archives: no temporary file is left over from the contest for names.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Desktop"), fs::directory_iterator()), 4);
}

TEST_F(ReportTest, ErrorsOfAGivenFolderAndSettingErrorsPassWithoutAFallback) {
    dir_.write("engel", "x");
    LogCapture log;
    // The caller chose this folder, so the error comes through as it is instead of being answered
    // with a fallback.
    EXPECT_THROW(build(dir_ / "engel" / "rapor"), std::filesystem::filesystem_error);
    auto data = testing::default_config_json();
    // A missing setting is a configuration error, not a desktop that refuses writing. It must
    // surface before the desktop is touched, which the last check shows by the folder not
    // existing.
    data["report"].erase("max_mb");
    cfg_ = core::Config(data, "config.json");
    EXPECT_THROW(build(), ConfigError);
    EXPECT_TRUE(log.messages(Level::Warning).empty());
    EXPECT_FALSE(fs::exists(dir_ / "Desktop"));
}

// A session ended by F12: the live source's record is written, and the report
// packs it with the session's log.
TEST_F(ReportTest, AFinishedSessionIsRecordedAndPacked) {
    RunCounters stats;
    for (const char* name : {"cells", "cells_skipped", "seen_bos", "seen_busy", "sent", "watched", "busy_after_click",
                             "already_sent", "miss_waits", "miss_recovered", "errors", "region_changes", "reconnects"})
        stats[name] = 0;
    stats["cells"] = 14;
    stats["seen_bos"] = 5;
    stats["sent"] = 2;
    // The times end in .5 and .75, which binary floating point holds exactly, so the record can be
    // compared for plain equality after its trip through the file.
    const Record rec(1765929600.5, 1765930320.75, 12.0, "f12", "topla", stats,
                     RunSettings{{"spiral.rings", 3}, {"spiral.rings_max", 6}, {"bot.game_language", "tr"}});
    ASSERT_TRUE(history::record(root(), cfg_, rec));
    dir_.write("logs/bot.log", "2026-03-14 15:09:20 | INFO    | session    | OZET: 14 hucre\n");

    const auto result = build();
    const auto ms = members(result.path);
    ASSERT_GE(ms.size(), 3u);
    EXPECT_EQ(ms[2].name, "oturum_gecmisi.jsonl");
    // history::record ends its line the way the platform writes text, so the expected bytes take
    // the ending from there and not a fixed newline.
    EXPECT_EQ(ms[2].data, history::line(rec) + std::string(platform::text_line_end()));
    EXPECT_EQ(history::load(root(), cfg_), std::vector<Record>{rec});
}

}  // namespace
}  // namespace zelto::bot
