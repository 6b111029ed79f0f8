/*
 * Pins the exact text that reals, points, lists, truth values, optionals and local times turn
 * into, and how reals round to integers. The real-number cases come from a table that runs as one
 * test per row; the other tests hold their cases inline.
 */
#include "base/format.hpp"
#include "base/errors.hpp"
#include "core/local_time.hpp"

#include "support/local_time.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

using namespace zelto;

struct RealCase {
    double value;
    const char* text;
};
// googletest finds this by argument-dependent lookup, so a failing row shows its expected text
// instead of raw bytes.
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.text; }

class FormatRealTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(FormatRealTest, ShortestRoundTripWithPoint) { EXPECT_EQ(format_real(GetParam().value), GetParam().text); }

// In binary 0.3 + 0.6 lands just below 0.9, so the shortest text that reads back as the same
// double is 0.8999999999999999. The exponent form shows at 1e16 and at 0.00001, while 1e15 and
// 0.0001 stay plain.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatRealTest,
    ::testing::Values(RealCase{1.0, "1.0"}, RealCase{0.0, "0.0"}, RealCase{-0.0, "-0.0"}, RealCase{0.1, "0.1"},
                      RealCase{2.5, "2.5"}, RealCase{-3.25, "-3.25"}, RealCase{1.25, "1.25"}, RealCase{100.0, "100.0"},
                      RealCase{0.3 + 0.6, "0.8999999999999999"}, RealCase{1e16, "1e+16"},
                      RealCase{1e15, "1000000000000000.0"}, RealCase{1.5e16, "1.5e+16"}, RealCase{0.0001, "0.0001"},
                      RealCase{0.00001, "1e-05"}, RealCase{1.5e-7, "1.5e-07"}, RealCase{123456.789, "123456.789"},
                      RealCase{1e300, "1e+300"}, RealCase{std::numeric_limits<double>::infinity(), "inf"}));

// Both 1199.5 and 1200.5 give 1200, the even neighbour; 2.4999 and 2.5001 are no ties and go to
// the nearest.
TEST(RoundHalfEven, TiesGoToEven) {
    struct {
        double in;
        long long out;
    } cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},    {3.5, 4},       {-0.5, 0},     {-1.5, -2},
                 {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {1199.5, 1200}, {1200.5, 1200}};
    for (auto c : cases) EXPECT_EQ(round_half_even(c.in), c.out) << c.in;
}

TEST(RoundHalfEven, ValuesWithoutAnIntegerAreInvalid) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          9.3e18,
                          -9.3e18,
                          1e300};
    for (double v : bad) EXPECT_THROW(round_half_even(v), zelto::InvalidValueError) << v;
    // The lower bound is included: -2^63 is exact as a double and equals the smallest int64, while
    // 9.3e18 is past the largest, about 9.22e18.
    EXPECT_EQ(round_half_even(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(round_half_even(9.2e18), 9200000000000000000LL);
}

TEST(FormatValues, PointsListsAndTruth) {
    EXPECT_EQ(format_point(12, -7), "(12, -7)");
    EXPECT_EQ(format_point(1.0, 2.5), "(1.0, 2.5)");
    EXPECT_EQ(format_list({}), "[]");
    EXPECT_EQ(format_list({"a", "b"}), "['a', 'b']");
    EXPECT_EQ(format_list({"it's"}), "['it\\'s']");
    EXPECT_EQ(format_bool(true), "True");
    EXPECT_EQ(format_bool(false), "False");
    std::optional<int> none;
    EXPECT_EQ(format_optional(none, [](int v) { return std::to_string(v); }), "None");
    EXPECT_EQ(format_optional(std::optional<int>(4), [](int v) { return std::to_string(v); }), "4");
}

TEST(FormatLocalTime, StrftimeInLocalTime) {
    const auto t = zelto::testing::local_time_point(2026, 3, 4, 5, 6, 7);
    EXPECT_EQ(core::format_local_time(t, "%Y%m%d_%H%M%S"), "20260304_050607");
    EXPECT_EQ(core::format_local_time(t, "%Y-%m-%d %H:%M:%S"), "2026-03-04 05:06:07");
    // strftime returns 0 for an empty result as well as for a buffer that is too small, so the
    // empty pattern is a case of its own.
    EXPECT_EQ(core::format_local_time(t, ""), "");
}
