/*
 * Checks how a failure reason and a frame become a PNG on disk. The slug function is tested alone
 * first, then the saving function runs against a temporary folder, with the config and log capture
 * shared through a fixture. The time stamp is passed in wherever a file is expected, so whole file
 * names can be compared. Saving answers with a path or with nullopt, and a failed write shows up
 * in the log instead of as an exception.
 */
#include "bot/runtime/snapshot.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include <opencv2/imgcodecs.hpp>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"

using namespace zelto;
using namespace zelto::core;
using namespace zelto::bot;
using zelto::testing::LogCapture;
using zelto::testing::TempDir;
using zelto::testing::test_config;

namespace {

// 14:25:01 local time on 31 January 2024.
std::chrono::system_clock::time_point at_142501() {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 31;
    tm.tm_hour = 14;
    tm.tm_min = 25;
    tm.tm_sec = 1;
    // -1 leaves it to mktime to work out daylight saving, so 14:25:01 stays the local wall-clock
    // time in whatever zone the test runs.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

cv::Mat frame() {
    cv::Mat m(90, 160, CV_8UC3, cv::Scalar(10, 200, 30));
    // One odd pixel at row 5, column 7 makes a flipped or shifted image differ from the original,
    // which a plain colour would hide.
    m.at<cv::Vec3b>(5, 7) = cv::Vec3b(1, 2, 3);
    return m;
}

}  // namespace

// ASCII letters are lowered, each run of other characters except digits becomes one underscore,
// and underscores at the ends are dropped. "a--b  c" thus gives "a_b_c", and a reason with nothing
// left falls back to "hata".
TEST(ScreenshotSlug, FoldsReasonsIntoFileNames) {
    struct {
        const char* reason;
        const char* slug;
    } cases[] = {
        {"oz_kontrol_ekran_taninmadi", "oz_kontrol_ekran_taninmadi"},
        {"durdu_CityUnreachable", "durdu_cityunreachable"},
        {"  Bolge seridi!  ", "bolge_seridi"},
        {"a--b  c", "a_b_c"},
        {"__x__", "x"},
        {"", "hata"},
        {"___", "hata"},
        {"!!!", "hata"},
        {"kap\xc4\xb1", "kap"},              // dotless i
        {"../../etc/passwd", "etc_passwd"},  // no path ever leaves the folder
        {"a\\b:c", "a_b_c"},
    };
    for (auto c : cases) EXPECT_EQ(screenshot_slug(c.reason), c.slug) << c.reason;
}

class ErrorScreenshot : public ::testing::Test {
protected:
    TempDir dir;
    // Reads dir, so it must stay declared after it. The folder is only named here, not created.
    Config cfg = test_config({{"logging.error_dir", (dir / "logs/hatalar").string()}});
    LogCapture log;
};

TEST_F(ErrorScreenshot, WritesThePngAndLogsItsName) {
    const auto path = save_error_screenshot(cfg, frame(), "bolge_seridi", at_142501());
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir / "logs/hatalar/20240131_142501_bolge_seridi.png");
    const cv::Mat back = cv::imread(path->string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(back.size(), frame().size());
    // PNG is lossless, so the largest difference of any channel must be exactly zero.
    EXPECT_EQ(cv::norm(back, frame(), cv::NORM_INF), 0.0);
    EXPECT_EQ(log.messages_of("snapshot"),
              (std::vector<std::string>{"Hata goruntusu kaydedildi: 20240131_142501_bolge_seridi.png"}));
}

TEST_F(ErrorScreenshot, SameReasonInOneSecondKeepsBoth) {
    const auto first = save_error_screenshot(cfg, frame(), "bilinmeyen_ekran", at_142501());
    const auto second = save_error_screenshot(cfg, frame(), "bilinmeyen_ekran", at_142501());
    // Spelled differently but with the same slug: the clash is decided on the file name, not on
    // the reason, and numbering starts at _2.
    const auto third = save_error_screenshot(cfg, frame(), "Bilinmeyen ekran", at_142501());
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->filename(), "20240131_142501_bilinmeyen_ekran.png");
    EXPECT_EQ(second->filename(), "20240131_142501_bilinmeyen_ekran_2.png");
    EXPECT_EQ(third->filename(), "20240131_142501_bilinmeyen_ekran_3.png");
    for (const auto& p : {*first, *second, *third}) EXPECT_TRUE(std::filesystem::is_regular_file(p));
}

TEST_F(ErrorScreenshot, NoFrameOrSwitchedOffWritesNothing) {
    EXPECT_EQ(save_error_screenshot(cfg, cv::Mat(), "x"), std::nullopt);
    const Config off =
        test_config({{"logging.error_dir", (dir / "off").string()}, {"logging.save_error_screenshots", false}});
    EXPECT_EQ(save_error_screenshot(off, frame(), "x"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir / "off"));
    // The empty frame was saved with the fixture's config, so even creating its folder would show
    // here.
    EXPECT_FALSE(std::filesystem::exists(dir / "logs"));
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(ErrorScreenshot, UnwritableFolderIsLoggedNotThrown) {
    // A regular file stands where the folder should be, so nothing can be created beneath it,
    // whatever the user's permissions.
    dir.write("plain_file", "x");
    const Config blocked = test_config({{"logging.error_dir", (dir / "plain_file").string()}});
    EXPECT_EQ(save_error_screenshot(blocked, frame(), "x"), std::nullopt);
    const auto rec = log.find("Hata goruntusu kaydedilemedi: ");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->level, Level::Error);
    EXPECT_EQ(rec->short_name, "snapshot");
}
