// The box reader's, field reader's and region band's set-up and pixel rules.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "base/errors.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "vision/box_coords.hpp"
#include "vision/field_digits.hpp"
#include "vision/region_band.hpp"

namespace zelto::vision {
namespace {

// The set-up tests depend on a template's name and size, not on what it shows, so noise will do.
// The seed only raises the upper bound of the grey values: 0 gives values up to 99, 3 up to 102.
void write_grey(const std::filesystem::path& file, cv::Size size, int seed) {
    cv::Mat m(size, CV_8U);
    cv::randu(m, 0, 100 + seed);
    cv::imwrite(file.string(), m);
}

// A template folder with the given file stems, each of `size`.
std::filesystem::path folder_with(const testing::TempDir& dir, const std::string& name,
                                  const std::vector<std::string>& stems, cv::Size size) {
    const auto folder = dir.path() / name;
    std::filesystem::create_directories(folder);
    int seed = 0;
    // cv::Size is width first, so {12, 18} in the tests means 12 wide and 18 high.
    for (const auto& s : stems) write_grey(folder / (s + ".png"), size, seed++);
    return folder;
}

// One stem per character, as the readers name their templates: the character is the file name.
std::vector<std::string> stems_of(std::string_view chars) {
    std::vector<std::string> out;
    for (char c : chars) out.emplace_back(1, c);
    return out;
}

TEST(BoxReaderSetup, ExactlyTheTwelveCharacters) {
    testing::TempDir dir;
    struct Case {
        std::vector<std::string> extra;
        bool built;
    };
    // Stray files are not all treated alike: "a" and "10" are passed over and the reader is still
    // built, while "XY" and "01" prevent it.
    const std::vector<Case> cases = {{{}, true}, {{"a", "10"}, true}, {{"XY"}, false}, {{"01"}, false}};
    int k = 0;
    for (const auto& c : cases) {
        auto stems = stems_of(BoxReader::CHARS);
        stems.insert(stems.end(), c.extra.begin(), c.extra.end());
        // Each case gets its own folder, since files left from an earlier case would change the
        // set being tested.
        const auto folder = folder_with(dir, "box" + std::to_string(k++), stems, {12, 18});
        const auto cfg = testing::test_config({{"vision.box720.dir", folder.string()}});
        EXPECT_EQ(BoxReader::from_config(cfg).has_value(), c.built) << ::testing::PrintToString(c.extra);
    }
    // One character short of the full set, which is enough for no reader at all.
    auto missing = stems_of("0123456789X");
    const auto folder = folder_with(dir, "missing", missing, {12, 18});
    EXPECT_FALSE(BoxReader::from_config(testing::test_config({{"vision.box720.dir", folder.string()}})));
    EXPECT_TRUE(BoxReader::from_config(testing::test_config()));  // the built-in set
}

TEST(BoxReaderSetup, ATemplateOfAnotherSizeIsNoReaderAndALogLine) {
    testing::TempDir dir;
    const auto folder = folder_with(dir, "box", stems_of(BoxReader::CHARS), {12, 18});
    // Overwrites one good template with one that is a row too short. A single wrong size gives up
    // the whole reader, and the configuration path reports it by a warning and an empty result
    // instead of an exception.
    write_grey(folder / "7.png", {12, 17}, 3);
    testing::LogCapture log;
    EXPECT_FALSE(BoxReader::from_config(testing::test_config({{"vision.box720.dir", folder.string()}})));
    ASSERT_EQ(log.messages(core::Level::Warning).size(), 1u);
    EXPECT_NE(log.messages(core::Level::Warning)[0].find("Kutu sablonu boyutu yanlis: "), std::string::npos);
    // Built directly, such a template is refused at once instead of misreading.
    EXPECT_THROW(BoxReader({{"1", cv::Mat::zeros(17, 12, CV_32F)}}, BoxReader::Settings{}), InvalidValueError);
}

TEST(BoxReaderPixels, DarknessOfGreyAndColour) {
    cv::Mat px(1, 3, CV_8UC3);
    px.at<cv::Vec3b>(0, 0) = {194, 194, 194};
    px.at<cv::Vec3b>(0, 1) = {195, 195, 195};
    // Channels are in BGR order, so this is pure red. Its brightest channel is 255, which leaves a
    // darkness of 0; a plain grey conversion would have made it about 76 and thus dark. The grey
    // pixels give 255 - 194 = 61 and 255 - 195 = 60, one on each side of the limit.
    px.at<cv::Vec3b>(0, 2) = {0, 0, 255};
    const cv::Mat d = BoxReader::darkness(px);
    EXPECT_EQ(d.at<std::uint8_t>(0, 0), 61);  // dark: above 60
    EXPECT_EQ(d.at<std::uint8_t>(0, 1), 60);  // not dark
    EXPECT_EQ(d.at<std::uint8_t>(0, 2), 0);
}

TEST(BoxReaderPixels, StripPastTheFrameGivesNothing) {
    const BoxReader b = BoxReader::from_config(testing::test_config()).value();
    const cv::Mat frame(900, 1600, CV_8UC3, cv::Scalar(230, 230, 230));
    const Match edge{"k", 0.9, 1500, 300, 98, 20};  // right edge + 2 is the frame's edge
    EXPECT_TRUE(b.glyphs(frame, edge).empty());
    EXPECT_EQ(b.text(frame, edge), std::string());
    // No glyphs must end as no result, not as coordinates made from an empty text.
    EXPECT_EQ(b.read(frame, edge), std::nullopt);
}

TEST(FieldReaderSetup, TemplatesPerDigit) {
    testing::TempDir dir;
    struct Case {
        std::vector<std::string> stems;
        bool built;
    };
    auto all = stems_of(FieldReader::DIGITS);
    auto variant7 = all;
    // What stands before the @ is the digit, so this variant alone is enough to supply the 7.
    variant7[7] = "7@900";
    auto no7 = all;
    no7.erase(no7.begin() + 7);
    const auto plus = [&](std::vector<std::string> v, const std::string& s) {
        v.push_back(s);
        return v;
    };
    // Besides a complete set of digits, the table fixes which extra names matter: "x", "10" and
    // "3@b" do no harm, while "45", two digits in counting order, and "@1", with nothing before
    // the @, prevent the reader.
    const std::vector<Case> cases = {{all, true},
                                     {variant7, true},
                                     {no7, false},
                                     {plus(all, "x"), true},
                                     {plus(all, "10"), true},
                                     {plus(all, "45"), false},
                                     {plus(all, "@1"), false},
                                     {plus(all, "3@b"), true}};
    int k = 0;
    for (const auto& c : cases) {
        const auto folder = folder_with(dir, "d" + std::to_string(k++), c.stems, {12, 18});
        EXPECT_EQ(
            FieldReader::from_config(testing::test_config({{"teleport.digits.dir", folder.string()}})).has_value(),
            c.built)
            << ::testing::PrintToString(c.stems);
    }
    const auto built = FieldReader::from_config(testing::test_config());
    ASSERT_TRUE(built);
    EXPECT_EQ(built->settings().right, 18);
    // Without "right" the region reaches half's width right of the centre.
    core::Json digits = testing::test_config().get("teleport.digits");
    // The key is erased from a copy and the whole section replaced, so that it is truly absent and
    // not merely null.
    digits.erase("right");
    EXPECT_FALSE(FieldReader::from_config(testing::test_config({{"teleport.digits", digits}}))->settings().right);
}

TEST(FieldReaderSetup, ATemplateOfAnotherSizeIsNoReaderAndALogLine) {
    testing::TempDir dir;
    const auto folder = folder_with(dir, "d", stems_of(FieldReader::DIGITS), {12, 18});
    // The ten plain digits are all in order; the extra variant of the 3, one column too wide, is
    // enough to lose the reader.
    write_grey(folder / "3@900.png", {13, 18}, 1);
    testing::LogCapture log;
    EXPECT_FALSE(FieldReader::from_config(testing::test_config({{"teleport.digits.dir", folder.string()}})));
    ASSERT_EQ(log.messages(core::Level::Warning).size(), 1u);
    EXPECT_NE(log.messages(core::Level::Warning)[0].find("Rakam sablonu boyutu yanlis: "), std::string::npos);
}

TEST(FieldReaderPixels, WhitenessAndCaretRuns) {
    cv::Mat px(1, 3, CV_8UC3);
    px.at<cv::Vec3b>(0, 0) = {250, 250, 250};
    // Pure red again: its darkest channel is 0, so a bright colour does not count as white, while
    // the greys keep their own value.
    px.at<cv::Vec3b>(0, 1) = {0, 0, 255};
    px.at<cv::Vec3b>(0, 2) = {20, 20, 20};
    const cv::Mat w = FieldReader::whiteness(px);
    EXPECT_EQ(w.at<std::uint8_t>(0, 0), 250);
    EXPECT_EQ(w.at<std::uint8_t>(0, 1), 0);
    EXPECT_EQ(w.at<std::uint8_t>(0, 2), 20);
    cv::Mat m = cv::Mat::zeros(6, 3, CV_8U);
    m.col(0).setTo(1);
    // Rows 0, 1 and 3 are set in the middle column. That makes runs of 2 and 1, so the answer is 2
    // although three pixels are set.
    m.at<std::uint8_t>(0, 1) = m.at<std::uint8_t>(1, 1) = m.at<std::uint8_t>(3, 1) = 1;
    // One number per column, counted downwards: the full column gives its height of 6, the empty
    // one 0.
    EXPECT_EQ(FieldReader::longest_runs(m), (std::vector<int>{6, 2, 0}));
}

// ---- Region band ----------------------------------------------------------------------------

const RegionBand& band() {
    // Built on first use and shared by the tests below, which is fine as long as they only read
    // from it.
    static const RegionBand b = RegionBand::from_config(testing::test_config());
    return b;
}

TEST(RegionBandValues, BlackAndPlainFrames) {
    const auto black = band().measure(cv::Mat(900, 1600, CV_8UC3, cv::Scalar(0, 0, 0)));
    ASSERT_TRUE(black);
    // Black against black would be 0 / 0. The measure has to be 0, since a NaN would not even
    // equal itself here.
    EXPECT_EQ(*black, (RegionBand::Measure{0.0, 0.0, 0.0, 0.0}));
    const auto white = band().measure(cv::Mat(900, 1600, CV_8UC3, cv::Scalar(255, 255, 255)));
    EXPECT_EQ(*white, (RegionBand::Measure{1.0, 1.0, 1.0, 1.0}));  // all letters: textless equals full
    const auto grey = band().measure(cv::Mat(900, 1600, CV_8UC3, cv::Scalar(90, 100, 110)));
    // An even frame has the same brightness in the band and around it, so the first three values
    // are 1; with no letter pixels the white share is 0.
    EXPECT_EQ(*grey, (RegionBand::Measure{1.0, 1.0, 1.0, 0.0}));
    for (const cv::Scalar& c : {cv::Scalar(0, 0, 0), cv::Scalar(255, 255, 255), cv::Scalar(90, 100, 110)})
        EXPECT_FALSE(band().visible(cv::Mat(900, 1600, CV_8UC3, c)));
    EXPECT_FALSE(band().visible(cv::Mat()));
    // A frame too small yields no measure at all, and an empty one above is simply not visible;
    // neither throws.
    EXPECT_EQ(band().measure(cv::Mat(100, 100, CV_8UC3)), std::nullopt);  // too small to hold the regions
}

TEST(RegionBandValues, LetterPixelsAndTheWhiteShare) {
    cv::Mat frame(900, 1600, CV_8UC3, cv::Scalar(100, 100, 100));
    // The end row is exclusive, so this darkens rows 437 to 462.
    frame.rowRange(437, 463).setTo(cv::Scalar(30, 30, 30));
    // V 215 is no letter pixel; V 216 with S 49 is one.
    cv::Mat box = frame(band().text_roi);
    box.at<cv::Vec3b>(0, 0) = {215, 215, 215};
    EXPECT_EQ(band().measure(frame)->white, 0.0);
    // S 50 is no letter pixel either, however bright; S 49 is one.
    box.at<cv::Vec3b>(0, 0) = {205, 205, 255};
    EXPECT_EQ(band().measure(frame)->white, 0.0);
    box.at<cv::Vec3b>(0, 0) = {206, 206, 255};
    EXPECT_DOUBLE_EQ(band().measure(frame)->white, 1.0 / band().text_roi.area());
    box.at<cv::Vec3b>(0, 0) = {100, 100, 100};
    const cv::Vec3b letter(216, 216, 175);  // S = 255 * 41 / 216 = 48
    int set = 0;
    // 192 letter pixels give exactly 0.04, which means a text region of 4800 pixels. The count
    // stays below 240, so they all lie in its first row.
    for (int i = 0; i < 192; ++i, ++set) box.at<cv::Vec3b>(i / 240, i % 240) = letter;
    EXPECT_DOUBLE_EQ(band().measure(frame)->white, 0.04);
    EXPECT_FALSE(band().visible(frame));  // equal to min_white fails
    // Row 5 is still free, so this is a 193rd pixel and lifts the share to about 0.0402, just over
    // the limit.
    box.at<cv::Vec3b>(5, 5) = letter;
    EXPECT_TRUE(band().visible(frame));  // band at 0.3 of the stripes
}

TEST(RegionBandValues, SidesAndTextlessDecideAboveTheRatio) {
    const RegionBand& b = band();
    // A ratio equal to its limit is already in the range where the sides and the textless value
    // decide; both are low enough here.
    RegionBand::Measure m{b.max_ratio, 0.5, 0.5, 0.1};
    EXPECT_TRUE(b.judge(m));
    // The limits are exclusive: a value equal to max_sides, or to max_textless below, fails.
    m.sides = b.max_sides;
    EXPECT_FALSE(b.judge(m));
    m = {0.9, b.max_textless, 0.5, 0.1};
    EXPECT_FALSE(b.judge(m));
    // With the ratio under its limit the other two are not asked, so 0.9 for both does no harm.
    m = {0.5, 0.9, 0.9, 0.1};
    EXPECT_TRUE(b.judge(m));
}

// The ConfigError message of a band made from a section, or "" when it is made.
std::string band_error(const core::Section& c) {
    try {
        // Only a ConfigError is turned into text; an exception of another type passes through and
        // fails the calling test.
        RegionBand{c};
    } catch (const ConfigError& e) {
        return e.what();
    }
    return "";
}

TEST(RegionBandSetup, Faults) {
    const auto section = [](const core::Json& c) { return core::Section(c, "config.json", "vision.region_band"); };
    core::Json c = testing::test_config().get("vision.region_band");
    // The untouched section has to work first, so that each failure below can be put down to the
    // one key changed in its copy.
    EXPECT_NO_THROW(RegionBand{section(c)});
    core::Json missing = c;
    missing.erase("side_w");
    EXPECT_EQ(band_error(section(missing)),
              "config.json icinde 'vision.region_band.side_w' ayari eksik (istenen: 'vision.region_band.side_w').");
    core::Json text = c;
    text["max_ratio"] = "0.5";
    // A number written as text is accepted and converted; only text that is no number is a fault.
    EXPECT_DOUBLE_EQ(RegionBand{section(text)}.max_ratio, 0.5);
    text["max_ratio"] = "abc";
    // rfind with position 0 tests for a prefix. The rest of the message, which describes the fault
    // itself, is left open.
    EXPECT_EQ(band_error(section(text)).rfind("config.json icinde 'vision.region_band.max_ratio' gecersiz: ", 0), 0u);
    core::Json rows = c;
    rows["rows_in"] = core::Json::parse("[1, 2, 3]");
    EXPECT_EQ(band_error(section(rows)).rfind("config.json icinde 'vision.region_band.rows_in' gecersiz: ", 0), 0u);
    rows = c;
    // The outer list is fine here; it is the second pair, lacking its end, that has to be noticed.
    rows["rows_out"] = core::Json::parse("[[1, 2], [3]]");
    EXPECT_EQ(band_error(section(rows)).rfind("config.json icinde 'vision.region_band.rows_out' gecersiz: ", 0), 0u);
    try {
        // A null section is reported by the first key looked up in it, rows_in, and not by the
        // name of the section.
        RegionBand::from_config(testing::test_config({{"vision.region_band", nullptr}}));
        // Reached only if nothing was thrown; without it a band made from nothing would pass the
        // test unnoticed.
        FAIL();
    } catch (const ConfigError& e) {
        EXPECT_STREQ(
            e.what(),
            "config.json icinde 'vision.region_band.rows_in' ayari eksik (istenen: 'vision.region_band.rows_in').");
    }
}

}  // namespace
}  // namespace zelto::vision
