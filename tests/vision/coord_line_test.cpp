// The coordinate grammar and the consensus rule.
#include <gtest/gtest.h>

#include "vision/coord_line.hpp"
#include "vision/glyph_parts.hpp"

namespace zelto::vision {
namespace {

using namespace testing_parts;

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
    const GlyphClassifier& r = glyphs900();
    const auto parsed = parse_xy(r, parts_of("X:12Y:34"));
    ASSERT_TRUE(parsed);
    const auto last = parts_of("X:12Y:34").back();
    EXPECT_EQ(*parsed, (CoordText{12, 34, last.x + last.part.cols}));

    struct Case {
        std::string text;
        std::optional<std::pair<int, int>> want;
    };
    const std::vector<Case> cases = {
        {"X:0Y:5", std::pair{0, 5}},
        {"X:1200Y:1200", std::pair{1200, 1200}},
        {"X1X:7Y:8", std::pair{7, 8}},
        {"#CX:9Y:90", std::pair{9, 90}},
        {"X:05Y:5", std::nullopt},
        {"X:5Y:007", std::nullopt},
        {"X:1201Y:5", std::nullopt},
        {"X:12345Y:5", std::nullopt},
        {"X:5Y:12345", std::nullopt},
        {"X:Y:5", std::nullopt},
        {"X:", std::nullopt},
        {"X:12", std::nullopt},
        {"X:12Y", std::nullopt},
        {"X:12Y:", std::nullopt},
        {"Y:12X:34", std::nullopt},
        {"X:12Y:3:", std::pair{12, 3}},
        {"", std::nullopt},
        {"X:1Y:5||", std::nullopt},
        {"X:1Y:5|", std::pair{1, 5}},
        {"X:1Y:|5", std::pair{1, 15}},
        {"X:1Y:5|5", std::pair{1, 515}},
        // A wide part after the Y digits that is no digit spoils the number.
        {"X:1Y:5X", std::nullopt},
        {"X:1Y:5#", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parse_xy(r, parts_of(c.text));
        if (!c.want) {
            EXPECT_FALSE(got) << c.text;
            continue;
        }
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(std::pair(got->x, got->y), *c.want) << c.text;
    }
    // A thin part held after the last digit is dropped: last_right stays at the "5".
    const PartList held = parts_of("X:1Y:5|");
    EXPECT_EQ(parse_xy(r, held)->last_right, held[5].x + held[5].part.cols);
}

TEST(ParseXy, AWideLastDigitEndsWhereItsReadCropEnds) {
    const GlyphClassifier& r = glyphs900();
    // The last Y part: a "4" with a stray stroke glued on, 12 columns at x = 100.
    const cv::Mat wide = four_with_stroke();
    PartList parts = parts_of("X:1Y:3");
    parts.push_back({100, wide});
    const auto parsed = parse_xy(r, parts);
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

}  // namespace
}  // namespace zelto::vision
