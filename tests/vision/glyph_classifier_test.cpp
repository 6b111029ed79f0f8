// The glyph classifier: masks and splitting, and classification.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "base/errors.hpp"
#include "vision/glyph_classifier.hpp"
#include "vision/glyph_parts.hpp"

namespace zelto::vision {
namespace {

using namespace testing_parts;

// ---- Masks and splitting -------------------------------------------------------------

TEST(TextMask, BandOfAllTextIsOnePart) {
    // Every row is full of text, so no gap marks a line and only the band height of 11 limits what
    // is kept. The run of 146 columns is far beyond the 16 that two glyphs may take, so it is not
    // cut.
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
    // Equal channels give saturation 0, so these two pixels test the brightness limit alone.
    roi.at<cv::Vec3b>(0, 0) = {170, 170, 170};
    roi.at<cv::Vec3b>(0, 1) = {169, 169, 169};
    roi.at<cv::Vec3b>(0, 2) = {200, 200, 145};  // S = 255 * 55 / 200 = 70
    roi.at<cv::Vec3b>(0, 3) = {200, 200, 144};  // S = 71
    const cv::Mat light = text_mask(roi, 170, 70);
    EXPECT_EQ(light.at<std::uint8_t>(0, 0), 255);
    EXPECT_EQ(light.at<std::uint8_t>(0, 1), 0);
    EXPECT_EQ(light.at<std::uint8_t>(0, 2), 255);
    EXPECT_EQ(light.at<std::uint8_t>(0, 3), 0);
    // With an upper limit of 169 the dark mask takes the pixel that the light mask refused and
    // refuses the one with 170.
    const cv::Mat dark = dark_text_mask(roi, 169, 60);
    EXPECT_EQ(dark.at<std::uint8_t>(0, 0), 0);
    EXPECT_EQ(dark.at<std::uint8_t>(0, 1), 255);
    EXPECT_TRUE(text_mask(cv::Mat(), 170, 70).empty());
}

TEST(KeepBand, UpperOfEqualBandsAndNoBandWithoutHeight) {
    // Both lines hold 3 rows of 10 pixels, so the amount of ink cannot decide between them and the
    // tie goes to the upper one.
    cv::Mat two = cv::Mat::zeros(30, 10, CV_8U);
    two.rowRange(2, 5).setTo(255);
    two.rowRange(20, 23).setTo(255);
    cv::Mat m = two.clone();
    keep_band(m, 11);
    EXPECT_EQ(cv::countNonZero(m.rowRange(0, 11)), 30);
    EXPECT_EQ(cv::countNonZero(m.rowRange(11, 30)), 0);  // the lower line is cleared
    // A missing height, a height of 0 and a height equal to the mask's 30 rows all leave the mask
    // as it was, with both lines and their 60 pixels.
    for (const std::optional<int> none : {std::optional<int>(), std::optional<int>(0), std::optional<int>(30)}) {
        cv::Mat same = two.clone();
        keep_band(same, none);
        EXPECT_EQ(cv::countNonZero(same), 60);
    }
}

// One solid run and the parts expected from it. Where two parts are listed, only their number is
// used; the test works out the widths itself.
struct SplitCase {
    int width;
    std::vector<int> widths;
};

TEST(SplitGlyphs, RunsTooWideForOneAndNarrowEnoughForTwoAreCut) {
    // With limits 9 and 16, a run of 9 is still one glyph, 10 and 16 are the narrowest and widest
    // that are cut, and 17 is too wide even for two.
    for (const SplitCase& c : std::vector<SplitCase>{{9, {9}}, {10, {5, 5}}, {16, {8, 8}}, {17, {17}}}) {
        cv::Mat mask = cv::Mat::zeros(11, 30, CV_8U);
        mask(cv::Rect(3, 0, c.width, 11)).setTo(255);
        std::vector<int> widths;
        for (const auto& p : split_glyphs_at(mask, 9, 16)) widths.push_back(p.part.cols);
        // A solid run is equally thick everywhere: the first middle column wins.
        if (c.widths.size() == 2) {
            // The search for the cut starts a third of the way in. A run of 10 is cut into 3 and 7
            // columns, a run of 16 into 5 and 11.
            const int third = c.width / 3;
            EXPECT_EQ(widths, (std::vector<int>{third, c.width - third})) << c.width;
        } else {
            EXPECT_EQ(widths, c.widths) << c.width;
        }
        EXPECT_EQ(split_glyphs_at(mask).size(), 1u) << "no cutting without widths";
        // A single-glyph width of 0 switches cutting off just as leaving both widths out does.
        EXPECT_EQ(split_glyphs_at(mask, 0, 16).size(), 1u);
    }
}

TEST(SplitGlyphs, CutAtTheThinnestMiddleColumnAndTrimmedApart) {
    cv::Mat mask = cv::Mat::zeros(11, 20, CV_8U);
    const int start = 5;
    mask(cv::Rect(start, 0, 10, 11)).setTo(255);
    // The least ink is 1, first met at column 4 of the run, so the cut falls before that column
    // and leaves 4 columns on the left and 6 on the right.
    const int ink[] = {2, 1, 1, 3};  // columns 3 to 6 of the run
    for (int j = 0; j < 4; ++j) {
        mask(cv::Rect(start + 3 + j, 0, 1, 11)).setTo(0);
        // The ink stands on the bottom rows, so the thin columns still join both sides into one
        // run without an empty column between them.
        mask(cv::Rect(start + 3 + j, 11 - ink[j], 1, ink[j])).setTo(255);
    }
    // Rows 0 to 2 of the left piece are emptied, so it trims to 8 rows, while the right piece
    // keeps all 11. This shows that each piece is trimmed by itself after the cut.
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
    mask(cv::Rect(0, 3, 3, 4)).setTo(255);   // 4 rows: a speck
    mask(cv::Rect(5, 3, 3, 5)).setTo(255);   // 5 rows: kept
    // Both dots share the same columns and so form one part. Trimming removes only the outer empty
    // rows, which leaves rows 2 to 8, 7 in all, with the gap inside.
    mask(cv::Rect(10, 2, 2, 2)).setTo(255);  // colon: dots on rows 2-3 and 7-8
    mask(cv::Rect(10, 7, 2, 2)).setTo(255);
    mask(cv::Rect(15, 8, 20, 3)).setTo(255);  // low wide stroke: a speck
    // No empty column follows this run, so the end of the mask has to close it.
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
    // A flat image has no variation to correlate, so the result is defined as 0 whichever side is
    // flat.
    EXPECT_EQ(similarity(a, cv::Mat(11, 8, CV_32F, cv::Scalar(255))), 0.0);
    EXPECT_EQ(similarity(cv::Mat(11, 8, CV_32F, cv::Scalar(0)), a), 0.0);
    EXPECT_EQ(similarity(a(cv::Rect(0, 0, 4, 4)), a), 0.0);  // b larger than a
}

TEST(Classify, BuiltInGlyphsReadThemselves) {
    for (const auto& [ch, tpl] : glyphs900().glyphs()) {
        // The part is the template squeezed to 7 columns, or 2 for a colon, and thresholded, so
        // this is more than comparing an image with itself.
        const Glyph g = glyphs900().classify(part_of(ch));
        EXPECT_TRUE(g.sure) << ch;
        EXPECT_EQ(g.ch, ch);
    }
}

TEST(Classify, UnsureCases) {
    const GlyphClassifier& r = glyphs900();
    // Wider than max_glyph_w: no comparison at all.
    EXPECT_EQ(r.classify(solid(11, 10)), (Glyph{"?", 0.0, false}));
    EXPECT_EQ(r.classify(solid(11, 9)).score, 0.0);  // compared, but a flat part scores 0
    EXPECT_FALSE(r.classify(solid(11, 9)).sure);
    // Fewer than two candidates: nothing to lead, never sure.
    const Glyph one = r.classify(part_of("7"), std::string_view("7"));
    // With "7" as the only candidate there is no runner-up to measure a lead against, so even a
    // high score is reported as "?".
    EXPECT_FALSE(one.sure);
    EXPECT_EQ(one.ch, "?");
    EXPECT_GT(one.score, 0.9);  // the score stays
    EXPECT_EQ(r.classify(part_of("7"), std::string_view("")), (Glyph{"?", 0.0, false}));
    // An X among digits is still named as the best digit when it is sure.
    const Glyph x = r.classify(part_of("X"), DIGITS);
    EXPECT_NE(x.ch, "X");
}

TEST(Classify, FlatTemplatesNeverWin) {
    // Copying a cv::Mat shares its pixels, so the clone keeps this map apart from the shared
    // classifier's templates.
    std::map<std::string, cv::Mat> glyphs = {{"1", glyphs900().glyphs().at("1").clone()},
                                             {"8", cv::Mat(11, 8, CV_32F, cv::Scalar(255))},
                                             {"0", cv::Mat(11, 8, CV_32F, cv::Scalar(0))}};
    GlyphClassifier::Settings s;
    s.max_glyph_w = 9;
    const GlyphClassifier r(glyphs, s);
    const Glyph g = r.classify(part_of("1"));
    EXPECT_EQ(g.ch, "1");
    EXPECT_TRUE(g.sure);
    // The part is narrow enough to be compared, but being flat it scores 0 against each of the
    // three templates.
    EXPECT_EQ(r.classify(solid(11, 8)), (Glyph{"?", 0.0, false}));
}

struct ThinCase {
    cv::Mat part;
    bool thin, colon;
};

TEST(Classify, ThinPartsAndColons) {
    // Each number fills one whole row, ink for nonzero and empty for 0, so a case reads from top
    // to bottom.
    const auto rows = [](std::initializer_list<int> inked, int cols) {
        cv::Mat m = cv::Mat::zeros(static_cast<int>(inked.size()), cols, CV_8U);
        int r = 0;
        for (int v : inked) m.row(r++).setTo(v ? 255 : 0);
        return m;
    };
    // Four columns are still thin and five are not. A colon has to be thin and have an empty row
    // between inked ones, so neither a solid bar nor an empty part is one, and a wide part with a
    // gap is not either.
    const std::vector<ThinCase> cases = {{rows({1, 1, 0, 1}, 4), true, true},
                                         {rows({1, 1, 1, 1}, 4), true, false},
                                         {rows({0, 0, 0}, 2), true, false},
                                         {rows({1, 0, 1}, 5), false, false},
                                         {rows({1, 0, 0, 0, 1}, 1), true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(glyphs900().is_thin(c.part), c.thin) << c.part;
        EXPECT_EQ(glyphs900().is_colon(c.part), c.colon) << c.part;
    }
}

TEST(Classify, DigitRetriesLeftCropsOfAWidePart) {
    const GlyphClassifier& r = glyphs900();
    const cv::Mat wide = four_with_stroke();
    // The whole 12 columns read as no digit, so the sure result has to come from a narrower left
    // crop. The returned width tells how many columns were read.
    const auto [g, w] = r.digit(wide);
    EXPECT_TRUE(g.sure);
    EXPECT_EQ(g.ch, "4");
    EXPECT_LE(w, 7);
    // A part no wider than a digit gets no retry.
    const auto [flat, fw] = r.digit(solid(11, 7));
    EXPECT_FALSE(flat.sure);
    EXPECT_EQ(fw, 7);
}

}  // namespace
}  // namespace zelto::vision
