// The palette and the feed's level colours.
#include "ui/kit/theme.hpp"

#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ui/sources/source.hpp"

namespace zelto::ui {
namespace {

TEST(Theme, TwentyTwoColoursInOneForm) {
    const std::regex form("#[0-9a-f]{6}");
    std::set<std::string_view> names;
    for (const auto& [name, value] : PALETTE) {
        EXPECT_TRUE(std::regex_match(std::string(value), form)) << name << " = " << value;
        names.insert(name);
    }
    // The set drops repeated names, so a name entered twice would leave fewer than 22.
    EXPECT_EQ(names.size(), 22u);
    // The first and last entries pin the order of the palette, which a set of names cannot show.
    EXPECT_EQ(PALETTE.front().second, "#0e1016");
    EXPECT_EQ(PALETTE.back().second, "#60a5fa");
}

TEST(Theme, LevelColoursComeFromThePalette) {
    ASSERT_EQ(LEVEL_COLORS.size(), 4u);
    EXPECT_EQ(level_color(INFO), BLUE);
    EXPECT_EQ(level_color(SUCCESS), GREEN_TEXT);
    EXPECT_EQ(level_color(WARNING), AMBER);
    EXPECT_EQ(level_color(ERROR), RED_TEXT);
    // An unknown level has no colour instead of a default one, and names are matched with their
    // case: the text "INFO" is not the level INFO.
    EXPECT_EQ(level_color("debug"), std::nullopt);
    EXPECT_EQ(level_color("INFO"), std::nullopt);
}

}  // namespace
}  // namespace zelto::ui
