// The glyph reader's pieces: set-up and profiles, masks and splitting,
// classification, the coordinate grammar and the consensus rule.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "vision/ocr.hpp"

namespace zelto::core {
inline void PrintTo(const MapPos& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace zelto::core

namespace zelto::vision {
namespace {

const GlyphReader& reader900() {
    static const GlyphReader r = GlyphReader::from_config(testing::test_config(), "900");
    return r;
}

cv::Mat solid(int rows, int cols) { return cv::Mat(rows, cols, CV_8U, cv::Scalar(255)); }

// ---- Masks and splitting -------------------------------------------------------------

TEST(TextMask, BandOfAllTextIsOnePart) {
    const cv::Mat roi(24, 146, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Mat mask = text_mask(roi, 170, 70, 11);
    EXPECT_EQ(cv::countNonZero(mask.rowRange(0, 11)), 11 * 146);
    EXPECT_EQ(cv::countNonZero(mask.rowRange(11, 24)), 0);
    const auto parts = split_glyphs_at(mask, 9, 16, 4);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].x, 0);
    EXPECT_EQ(parts[0].part.size(), cv::Size(146, 11));
}

TEST(TextMask, ThresholdsAreInclusiveAndDarkTextIsTheMirror) {
    // V 170 with S 0 is light text; V 169 is not. Saturation 70 passes, 71 does not.
    cv::Mat roi(1, 4, CV_8UC3);
    roi.at<cv::Vec3b>(0, 0) = {170, 170, 170};
    roi.at<cv::Vec3b>(0, 1) = {169, 169, 169};
    roi.at<cv::Vec3b>(0, 2) = {200, 200, 145};  // S = 255 * 55 / 200 = 70
    roi.at<cv::Vec3b>(0, 3) = {200, 200, 144};  // S = 71
    const cv::Mat light = text_mask(roi, 170, 70);
    EXPECT_EQ(light.at<std::uint8_t>(0, 0), 255);
    EXPECT_EQ(light.at<std::uint8_t>(0, 1), 0);
    EXPECT_EQ(light.at<std::uint8_t>(0, 2), 255);
    EXPECT_EQ(light.at<std::uint8_t>(0, 3), 0);
    const cv::Mat dark = dark_text_mask(roi, 169, 60);
    EXPECT_EQ(dark.at<std::uint8_t>(0, 0), 0);
    EXPECT_EQ(dark.at<std::uint8_t>(0, 1), 255);
    EXPECT_TRUE(text_mask(cv::Mat(), 170, 70).empty());
}

TEST(KeepBand, UpperOfEqualBandsAndNoBandWithoutHeight) {
    cv::Mat two = cv::Mat::zeros(30, 10, CV_8U);
    two.rowRange(2, 5).setTo(255);
    two.rowRange(20, 23).setTo(255);
    cv::Mat m = two.clone();
    keep_band(m, 11);
    EXPECT_EQ(cv::countNonZero(m.rowRange(0, 11)), 30);
    EXPECT_EQ(cv::countNonZero(m.rowRange(11, 30)), 0);  // the lower line is cleared
    for (const std::optional<int> none : {std::optional<int>(), std::optional<int>(0), std::optional<int>(30)}) {
        cv::Mat same = two.clone();
        keep_band(same, none);
        EXPECT_EQ(cv::countNonZero(same), 60);
    }
}

struct SplitCase {
    int width;
    std::vector<int> widths;
};

TEST(SplitGlyphs, RunsTooWideForOneAndNarrowEnoughForTwoAreCut) {
    for (const SplitCase& c : std::vector<SplitCase>{{9, {9}}, {10, {5, 5}}, {16, {8, 8}}, {17, {17}}}) {
        cv::Mat mask = cv::Mat::zeros(11, 30, CV_8U);
        mask(cv::Rect(3, 0, c.width, 11)).setTo(255);
        std::vector<int> widths;
        for (const auto& p : split_glyphs_at(mask, 9, 16)) widths.push_back(p.part.cols);
        // A solid run is equally thick everywhere: the first middle column wins.
        if (c.widths.size() == 2) {
            const int third = c.width / 3;
            EXPECT_EQ(widths, (std::vector<int>{third, c.width - third})) << c.width;
        } else {
            EXPECT_EQ(widths, c.widths) << c.width;
        }
        EXPECT_EQ(split_glyphs_at(mask).size(), 1u) << "no cutting without widths";
        EXPECT_EQ(split_glyphs_at(mask, 0, 16).size(), 1u);
    }
}

TEST(SplitGlyphs, CutAtTheThinnestMiddleColumnAndTrimmedApart) {
    cv::Mat mask = cv::Mat::zeros(11, 20, CV_8U);
    const int start = 5;
    mask(cv::Rect(start, 0, 10, 11)).setTo(255);
    const int ink[] = {2, 1, 1, 3};  // columns 3 to 6 of the run
    for (int j = 0; j < 4; ++j) {
        mask(cv::Rect(start + 3 + j, 0, 1, 11)).setTo(0);
        mask(cv::Rect(start + 3 + j, 11 - ink[j], 1, ink[j])).setTo(255);
    }
    mask(cv::Rect(start, 0, 4, 3)).setTo(0);  // the left piece is lower
    const auto parts = split_glyphs_at(mask, 9, 16);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].x, start);
    EXPECT_EQ(parts[0].part.cols, 4);
    EXPECT_EQ(parts[0].part.rows, 8);
    EXPECT_EQ(parts[1].x, start + 4);
    EXPECT_EQ(parts[1].part.cols, 6);
    EXPECT_EQ(parts[1].part.rows, 11);
}

TEST(SplitGlyphs, SpecksColonsAndEdges) {
    cv::Mat mask = cv::Mat::zeros(11, 40, CV_8U);
    mask(cv::Rect(0, 3, 3, 4)).setTo(255);    // 4 rows: a speck
    mask(cv::Rect(5, 3, 3, 5)).setTo(255);    // 5 rows: kept
    mask(cv::Rect(10, 2, 2, 2)).setTo(255);   // colon: dots on rows 2-3 and 7-8
    mask(cv::Rect(10, 7, 2, 2)).setTo(255);
    mask(cv::Rect(15, 8, 20, 3)).setTo(255);  // low wide stroke: a speck
    mask(cv::Rect(37, 0, 3, 11)).setTo(255);  // touches the right edge
    const auto parts = split_glyphs_at(mask, 9, 16, 4);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].x, 5);
    EXPECT_EQ(parts[1].x, 10);
    EXPECT_EQ(parts[1].part.size(), cv::Size(2, 7));
    EXPECT_EQ(parts[2].x + parts[2].part.cols, 40);
    EXPECT_TRUE(split_glyphs_at(cv::Mat::zeros(11, 40, CV_8U)).empty());
    EXPECT_TRUE(split_glyphs_at(cv::Mat()).empty());
    EXPECT_EQ(split_glyphs(mask, 9, 16, 4).size(), 3u);
}

// ---- Classification ---------------------------------------------------------------------

TEST(Similarity, FlatImagesResembleNothing) {
    cv::Mat a(11, 8, CV_32F);
    cv::randu(a, 0, 255);
    EXPECT_NEAR(similarity(a, a), 1.0, 1e-6);
    EXPECT_EQ(similarity(a, cv::Mat(11, 8, CV_32F, cv::Scalar(255))), 0.0);
    EXPECT_EQ(similarity(cv::Mat(11, 8, CV_32F, cv::Scalar(0)), a), 0.0);
    EXPECT_EQ(similarity(a(cv::Rect(0, 0, 4, 4)), a), 0.0);  // b larger than a
}

// A part as the mask shows a character: its template, thresholded and trimmed.
// Characters are 7 columns wide, a colon 2.
cv::Mat part_of(const std::string& ch, int width = 0) {
    cv::Mat t = reader900().glyphs().at(ch);
    if (width == 0) width = ch == ":" ? 2 : 7;
    cv::resize(t, t, cv::Size(width, t.rows), 0, 0, cv::INTER_AREA);
    cv::Mat m = t > 127;
    return trim_rows(m);
}

TEST(Classify, BuiltInGlyphsReadThemselves) {
    for (const auto& [ch, tpl] : reader900().glyphs()) {
        const Glyph g = reader900().classify(part_of(ch));
        EXPECT_TRUE(g.sure) << ch;
        EXPECT_EQ(g.ch, ch);
    }
}

TEST(Classify, UnsureCases) {
    const GlyphReader& r = reader900();
    // Wider than max_glyph_w: no comparison at all.
    EXPECT_EQ(r.classify(solid(11, 10)), (Glyph{"?", 0.0, false}));
    EXPECT_EQ(r.classify(solid(11, 9)).score, 0.0);  // compared, but a flat part scores 0
    EXPECT_FALSE(r.classify(solid(11, 9)).sure);
    // Fewer than two candidates: nothing to lead, never sure.
    const Glyph one = r.classify(part_of("7"), std::string_view("7"));
    EXPECT_FALSE(one.sure);
    EXPECT_EQ(one.ch, "?");
    EXPECT_GT(one.score, 0.9);  // the score stays
    EXPECT_EQ(r.classify(part_of("7"), std::string_view("")), (Glyph{"?", 0.0, false}));
    // An X among digits is still named as the best digit when it is sure.
    const Glyph x = r.classify(part_of("X"), DIGITS);
    EXPECT_NE(x.ch, "X");
}

TEST(Classify, FlatTemplatesNeverWin) {
    std::map<std::string, cv::Mat> glyphs = {{"1", reader900().glyphs().at("1").clone()},
                                             {"8", cv::Mat(11, 8, CV_32F, cv::Scalar(255))},
                                             {"0", cv::Mat(11, 8, CV_32F, cv::Scalar(0))}};
    GlyphReaderSettings s;
    s.max_glyph_w = 9;
    const GlyphReader r(glyphs, s);
    const Glyph g = r.classify(part_of("1"));
    EXPECT_EQ(g.ch, "1");
    EXPECT_TRUE(g.sure);
    EXPECT_EQ(r.classify(solid(11, 8)), (Glyph{"?", 0.0, false}));
}

struct ThinCase {
    cv::Mat part;
    bool thin, colon;
};

TEST(Classify, ThinPartsAndColons) {
    const auto rows = [](std::initializer_list<int> inked, int cols) {
        cv::Mat m = cv::Mat::zeros(static_cast<int>(inked.size()), cols, CV_8U);
        int r = 0;
        for (int v : inked) m.row(r++).setTo(v ? 255 : 0);
        return m;
    };
    const std::vector<ThinCase> cases = {
        {rows({1, 1, 0, 1}, 4), true, true},   {rows({1, 1, 1, 1}, 4), true, false},
        {rows({0, 0, 0}, 2), true, false},     {rows({1, 0, 1}, 5), false, false},
        {rows({1, 0, 0, 0, 1}, 1), true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(reader900().is_thin(c.part), c.thin) << c.part;
        EXPECT_EQ(reader900().is_colon(c.part), c.colon) << c.part;
    }
}

// A "4" with a stray stroke glued to its right: 12 columns, no digit as a
// whole; its left 7 columns read.
cv::Mat four_with_stroke() {
    const cv::Mat four = part_of("4");
    cv::Mat wide = cv::Mat::zeros(four.rows, 12, CV_8U);
    four.copyTo(wide(cv::Rect(0, 0, four.cols, four.rows)));
    wide(cv::Rect(four.cols, 0, 12 - four.cols, 2)).setTo(255);
    return wide;
}

TEST(Classify, DigitRetriesLeftCropsOfAWidePart) {
    const GlyphReader& r = reader900();
    const cv::Mat wide = four_with_stroke();
    const auto [g, w] = r.digit(wide);
    EXPECT_TRUE(g.sure);
    EXPECT_EQ(g.ch, "4");
    EXPECT_LE(w, 7);
    // A part no wider than a digit gets no retry.
    const auto [flat, fw] = r.digit(solid(11, 7));
    EXPECT_FALSE(flat.sure);
    EXPECT_EQ(fw, 7);
}

// ---- Grammar --------------------------------------------------------------------------------

// Parts of a text laid out left to right, 2 columns apart; "|" is a thin "1".
PartList parts_of(const std::string& text) {
    PartList out;
    int x = 0;
    for (char c : text) {
        const cv::Mat p = c == '|' ? part_of("1", 3) : part_of(std::string(1, c));
        out.push_back({x, p});
        x += p.cols + 2;
    }
    return out;
}

TEST(ParseXy, Grammar) {
    const GlyphReader& r = reader900();
    const auto parsed = r.parse_xy(parts_of("X:12Y:34"));
    ASSERT_TRUE(parsed);
    const auto last = parts_of("X:12Y:34").back();
    EXPECT_EQ(*parsed, (GlyphReader::Parsed{12, 34, last.x + last.part.cols}));

    struct Case {
        std::string text;
        std::optional<std::pair<int, int>> want;
    };
    const std::vector<Case> cases = {
        {"X:0Y:5", std::pair{0, 5}},       {"X:1200Y:1200", std::pair{1200, 1200}}, {"X1X:7Y:8", std::pair{7, 8}},
        {"#CX:9Y:90", std::pair{9, 90}},  {"X:05Y:5", std::nullopt},                {"X:5Y:007", std::nullopt},
        {"X:1201Y:5", std::nullopt},       {"X:12345Y:5", std::nullopt},             {"X:5Y:12345", std::nullopt},
        {"X:Y:5", std::nullopt},           {"X:", std::nullopt},                     {"X:12", std::nullopt},
        {"X:12Y", std::nullopt},           {"X:12Y:", std::nullopt},                 {"Y:12X:34", std::nullopt},
        {"X:12Y:3:", std::pair{12, 3}}, {"", std::nullopt},                       {"X:1Y:5||", std::nullopt},
        {"X:1Y:5|", std::pair{1, 5}},      {"X:1Y:|5", std::pair{1, 15}},            {"X:1Y:5|5", std::pair{1, 515}},
        // A wide part after the Y digits that is no digit spoils the number.
        {"X:1Y:5X", std::nullopt},         {"X:1Y:5#", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = r.parse_xy(parts_of(c.text));
        if (!c.want) {
            EXPECT_FALSE(got) << c.text;
            continue;
        }
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(std::pair(got->x, got->y), *c.want) << c.text;
    }
    // A thin part held after the last digit is dropped: last_right stays at the "5".
    const PartList held = parts_of("X:1Y:5|");
    EXPECT_EQ(r.parse_xy(held)->last_right, held[5].x + held[5].part.cols);
}

TEST(ParseXy, AWideLastDigitEndsWhereItsReadCropEnds) {
    const GlyphReader& r = reader900();
    // The last Y part: a "4" with a stray stroke glued on, 12 columns at x = 100.
    const cv::Mat wide = four_with_stroke();
    PartList parts = parts_of("X:1Y:3");
    parts.push_back({100, wide});
    const auto parsed = r.parse_xy(parts);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->y, 34);
    EXPECT_EQ(parsed->last_right, 100 + r.digit(wide).second);
    EXPECT_LT(parsed->last_right, 112);
}

TEST(Agree, OnlyCompleteEqualSets) {
    const MapPos a{612, 340}, b{612, 341};
    EXPECT_EQ(agree({}), std::nullopt);
    EXPECT_EQ(agree({a}), a);
    EXPECT_EQ(agree({a, a, a}), a);
    EXPECT_EQ(agree({a, b, a}), std::nullopt);
    EXPECT_EQ(agree({a, std::nullopt, a}), std::nullopt);
    EXPECT_EQ(agree({std::nullopt, std::nullopt}), std::nullopt);
}

// ---- Set-up --------------------------------------------------------------------------------

TEST(GlyphReaderSetup, Profiles) {
    const auto cfg = testing::test_config();
    const GlyphReader& n = reader900();
    EXPECT_FALSE(n.settings().frame_size);
    EXPECT_EQ(n.settings().coord_roi, cv::Rect(228, 6, 146, 24));
    EXPECT_EQ(n.settings().magnifier->size(), cv::Size(18, 16));
    EXPECT_EQ(n.glyphs().size(), 15u);
    EXPECT_TRUE(n.glyphs().contains("#") && n.glyphs().contains(":"));

    const GlyphReader s = GlyphReader::from_config(cfg, "720");
    EXPECT_EQ(s.settings().frame_size, cv::Size(1280, 720));
    EXPECT_EQ(s.settings().coord_roi, cv::Rect(182, 4, 117, 20));
    EXPECT_EQ(s.settings().glyph_w, 8);
    EXPECT_EQ(s.settings().text_h, 8);
    EXPECT_EQ(s.settings().magnifier->size(), cv::Size(14, 13));
    EXPECT_EQ(s.settings().profile, "720");

    // The small profile fits only frames of another width.
    const cv::Mat wide(900, 1600, CV_8UC3, cv::Scalar(1, 2, 3)), narrow(500, 1280, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_EQ(s.fit(wide).size(), cv::Size(1280, 720));
    EXPECT_EQ(s.fit(narrow).data, narrow.data);
    EXPECT_EQ(n.fit(wide).data, wide.data);

    EXPECT_THROW(GlyphReader::from_config(cfg, "480"), ConfigError);
    // The configuration itself is left as it was.
    EXPECT_EQ(cfg.get("vision.ocr.coord_roi"), core::Json::parse("[228, 6, 146, 24]"));
    // A profile entry replaces a list whole.
    const auto [merged, folder] = profile_settings(testing::test_config({{"vision.ocr_profiles.720.coord_roi", {1, 2}}}), "720");
    EXPECT_EQ(merged.at("coord_roi"), core::Json::parse("[1, 2]"));
    EXPECT_EQ(folder.filename(), "ocr720");
}

TEST(FittedFrameRegions, ScaleAsTheWholeFrameDoes) {
    cv::Mat frame(900, 1600, CV_8UC3);
    cv::randu(frame, 0, 256);
    cv::Mat whole;
    cv::resize(frame, whole, cv::Size(1280, 720), 0, 0, cv::INTER_AREA);
    const FittedFrame fitted(frame, cv::Size(1280, 720));
    EXPECT_EQ(fitted.size(), cv::Size(1280, 720));
    for (const cv::Rect r : {cv::Rect(182, 4, 117, 20), cv::Rect(240, 0, 104, 29), cv::Rect(1227, 101, 39, 54),
                             cv::Rect(1270, 700, 20, 40), cv::Rect(-5, -5, 10, 10), cv::Rect(0, 0, 1280, 720)}) {
        const auto [got, pixels] = fitted.region(r);
        const cv::Rect want = r & cv::Rect(0, 0, 1280, 720);
        ASSERT_EQ(got, want);
        cv::Mat diff;
        cv::absdiff(pixels, whole(want), diff);
        double worst = 0;
        cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
        EXPECT_LE(worst, 1.0) << r;
    }
    EXPECT_TRUE(fitted.region({1300, 0, 10, 10}).first.empty());
    // Without scaling the regions are views of the frame itself.
    const FittedFrame same(frame, std::nullopt);
    EXPECT_EQ(same.region({10, 10, 5, 5}).second.data, frame(cv::Rect(10, 10, 5, 5)).data);
    // A scale without a short period still works, through one whole resize.
    const FittedFrame odd(frame, cv::Size(1279, 719));
    EXPECT_EQ(odd.region({0, 0, 50, 50}).second.size(), cv::Size(50, 50));
}

TEST(GlyphReaderSetup, GlyphFolderFaults) {
    testing::TempDir dir;
    const auto root = dir.path() / "tpl";
    std::filesystem::create_directories(root / "glyphs");
    std::filesystem::create_directories(root / "screens");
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
    EXPECT_THROW(GlyphReader::from_config(cfg), NotFoundError);
    // Any size is normalised; the stems give the characters.
    cv::imwrite((root / "glyphs" / "colon.png").string(), cv::Mat(30, 5, CV_8U, cv::Scalar(80)));
    const GlyphReader r = GlyphReader::from_config(cfg);
    EXPECT_EQ(r.glyphs().size(), 2u);
    EXPECT_EQ(r.glyphs().at(":").size(), cv::Size(8, 11));
    // A glyph table of the wrong size would be compared out of shape.
    GlyphReaderSettings s;
    EXPECT_THROW(GlyphReader({{"1", cv::Mat::zeros(11, 8, CV_32F)}, {"2", cv::Mat::zeros(12, 8, CV_32F)}}, s), InvalidValueError);
}

}  // namespace
}  // namespace zelto::vision
