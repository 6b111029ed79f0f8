// The glyph reader's set-up: profiles, fitted frames and the glyph folder.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "vision/glyph_reader.hpp"

namespace zelto::vision {
namespace {

// The static local is built on the first call and then shared by the tests that use it; the const
// reference keeps one test from changing what the next one sees.
const GlyphReader& reader900() {
    static const GlyphReader r = GlyphReader::from_config(testing::test_config(), "900");
    return r;
}

TEST(GlyphReaderSetup, Profiles) {
    const auto cfg = testing::test_config();
    const GlyphReader& n = reader900();
    EXPECT_FALSE(n.frame_size());
    EXPECT_EQ(n.line().settings().coord_roi, cv::Rect(228, 6, 146, 24));
    EXPECT_EQ(n.line().settings().magnifier->size(), cv::Size(18, 16));
    EXPECT_EQ(n.glyphs().size(), 15u);
    EXPECT_TRUE(n.glyphs().contains("#") && n.glyphs().contains(":"));

    const GlyphReader s = GlyphReader::from_config(cfg, "720");
    EXPECT_EQ(s.frame_size(), cv::Size(1280, 720));
    EXPECT_EQ(s.line().settings().coord_roi, cv::Rect(182, 4, 117, 20));
    EXPECT_EQ(s.classifier().settings().glyph_w, 8);
    EXPECT_EQ(s.classifier().settings().text_h, 8);
    EXPECT_EQ(s.line().settings().magnifier->size(), cv::Size(14, 13));
    EXPECT_EQ(s.profile(), "720");

    // The small profile fits only frames of another width.
    const cv::Mat wide(900, 1600, CV_8UC3, cv::Scalar(1, 2, 3)), narrow(500, 1280, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_EQ(s.fit(wide).size(), cv::Size(1280, 720));
    // Equal data pointers prove that no pixels were copied. The frame is already 1280 wide, so its
    // height of 500 does not force a resize.
    EXPECT_EQ(s.fit(narrow).data, narrow.data);
    EXPECT_EQ(n.fit(wide).data, wide.data);

    EXPECT_THROW(GlyphReader::from_config(cfg, "480"), ConfigError);
    // The configuration itself is left as it was.
    EXPECT_EQ(cfg.get("vision.ocr.coord_roi"), core::Json::parse("[228, 6, 146, 24]"));
    // A profile entry replaces a list whole.
    const auto [merged, folder] =
        profile_settings(testing::test_config({{"vision.ocr_profiles.720.coord_roi", {1, 2}}}), "720");
    // Merging element by element would have kept the tail of the longer list, as in [1, 2, 117,
    // 20]. The two-number list gets through, so profile_settings does not check its length.
    EXPECT_EQ(merged.get("coord_roi"), core::Json::parse("[1, 2]"));
    EXPECT_EQ(folder.filename(), "ocr720");
}

// The message of the ConfigError that building a reader raises.
std::string setup_error(const core::Config& cfg, const std::string& profile) {
    try {
        GlyphReader::from_config(cfg, profile);
    } catch (const ConfigError& e) {
        return e.what();
    }
    // Reached only when nothing was thrown, so a comparison with an expected message fails
    // readably. Exceptions other than ConfigError leave the function and fail the calling test.
    return "built";
}

TEST(GlyphReaderSetup, SettingFaultsNameFileAndKey) {
    auto missing = testing::default_config_json();
    // The 720 profile takes glyph_h from the base section, so erasing it there breaks both
    // profiles; the message still names the key under the profile that was asked for.
    missing["vision"]["ocr"].erase("glyph_h");
    for (const std::string profile : {"900", "720"}) {
        const std::string key = profile == "900" ? "vision.ocr.glyph_h" : "vision.ocr_profiles.720.glyph_h";
        EXPECT_EQ(setup_error(core::Config(missing, "config.json"), profile),
                  "config.json icinde '" + key + "' ayari eksik (istenen: '" + key + "').");
    }
    auto no_dir = testing::default_config_json();
    no_dir["vision"]["ocr_profiles"]["720"].erase("dir");
    EXPECT_EQ(setup_error(core::Config(no_dir, "config.json"), "720"),
              "config.json icinde 'vision.ocr_profiles.720.dir' ayari eksik (istenen: 'vision.ocr_profiles.720.dir').");
    // rfind with position 0 can match only at the start, so this is a prefix test; the wording
    // after the colon stays free.
    EXPECT_EQ(setup_error(testing::test_config({{"vision.ocr.min_score", "high"}}), "900")
                  .rfind("config.json icinde 'vision.ocr.min_score' gecersiz: ", 0),
              0u);
    EXPECT_EQ(setup_error(testing::test_config({{"vision.ocr.troops_left", {1, 2, 3}}}), "900")
                  .rfind("config.json icinde 'vision.ocr.troops_left' gecersiz: ", 0),
              0u);
}

TEST(FittedFrameRegions, ScaleAsTheWholeFrameDoes) {
    cv::Mat frame(900, 1600, CV_8UC3);
    cv::randu(frame, 0, 256);
    cv::Mat whole;
    cv::resize(frame, whole, cv::Size(1280, 720), 0, 0, cv::INTER_AREA);
    const FittedFrame fitted(frame, cv::Size(1280, 720));
    EXPECT_EQ(fitted.size(), cv::Size(1280, 720));
    // The scale from 1600 to 1280 maps 5 source pixels onto 4, so x 182 starts at source 227.5, in
    // the middle of a pixel. Rectangles crossing the border are cut: (1270, 700, 20, 40) to 10 x
    // 20 and (-5, -5, 10, 10) to 5 x 5.
    for (const cv::Rect r : {cv::Rect(182, 4, 117, 20), cv::Rect(240, 0, 104, 29), cv::Rect(1227, 101, 39, 54),
                             cv::Rect(1270, 700, 20, 40), cv::Rect(-5, -5, 10, 10), cv::Rect(0, 0, 1280, 720)}) {
        const auto [got, pixels] = fitted.region(r);
        const cv::Rect want = r & cv::Rect(0, 0, 1280, 720);
        ASSERT_EQ(got, want);
        cv::Mat diff;
        cv::absdiff(pixels, whole(want), diff);
        double worst = 0;
        // minMaxLoc needs a single channel to search, so the three colours are laid out as one;
        // worst is then the largest difference in any of them, and one level is left for rounding.
        cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
        EXPECT_LE(worst, 1.0) << r;
    }
    EXPECT_TRUE(fitted.region({1300, 0, 10, 10}).first.empty());
    // Without scaling the regions are views of the frame itself.
    const FittedFrame same(frame, std::nullopt);
    EXPECT_EQ(same.region({10, 10, 5, 5}).second.data, frame(cv::Rect(10, 10, 5, 5)).data);
    // A scale without a short period still works, through one whole resize.
    const FittedFrame odd(frame, cv::Size(1279, 719));
    // 1279 shares no factor with 1600, nor 719 with 900, so the sampling pattern repeats only
    // after the full width and height.
    EXPECT_EQ(odd.region({0, 0, 50, 50}).second.size(), cv::Size(50, 50));
}

TEST(GlyphReaderSetup, GlyphFolderFaults) {
    testing::TempDir dir;
    const auto root = dir.path() / "tpl";
    std::filesystem::create_directories(root / "glyphs");
    std::filesystem::create_directories(root / "screens");
    // With this image in place, the empty glyph folder is the fault that the first build meets.
    cv::imwrite((root / "screens" / "buyutec.png").string(), cv::Mat(16, 18, CV_8UC3, cv::Scalar(9, 9, 9)));
    const auto cfg = testing::test_config({{"vision.templates_dir", root.string()}});
    try {
        GlyphReader::from_config(cfg);
        FAIL() << "built without glyphs";
    } catch (const NotFoundError& e) {
        EXPECT_STREQ(e.what(), "Karakter sablonu yok/eksik (templates/glyphs/)");
    }
    cv::Mat one = cv::Mat::zeros(11, 8, CV_8U);
    one.col(3).setTo(255);
    cv::imwrite((root / "glyphs" / "1.png").string(), one);
    // One glyph is refused as well; the build succeeds below once a second file is there.
    EXPECT_THROW(GlyphReader::from_config(cfg), NotFoundError);
    // Any size is normalised; the stems give the characters.
    cv::imwrite((root / "glyphs" / "colon.png").string(), cv::Mat(30, 5, CV_8U, cv::Scalar(80)));
    const GlyphReader r = GlyphReader::from_config(cfg);
    EXPECT_EQ(r.glyphs().size(), 2u);
    EXPECT_EQ(r.glyphs().at(":").size(), cv::Size(8, 11));
    // A glyph table of the wrong size would be compared out of shape.
    GlyphReaderSettings s;
    // The first table is 11 rows high and the second 12: a single odd one is enough to refuse the
    // whole set.
    EXPECT_THROW(GlyphReader({{"1", cv::Mat::zeros(11, 8, CV_32F)}, {"2", cv::Mat::zeros(12, 8, CV_32F)}}, s),
                 InvalidValueError);
}

}  // namespace
}  // namespace zelto::vision
