// The main window's value texts: uptime, title, language entries, install folder.
#include <gtest/gtest.h>

#include "ui/panel/panel_text.hpp"

namespace zelto::ui {
namespace {

TEST(PanelTextTest, DurationsAsHoursMinutesSeconds) {
    const std::vector<std::pair<double, std::string>> cases{
        {0, "00:00:00"},      {59.99, "00:00:59"}, {61, "00:01:01"},    {3600, "01:00:00"},
        {3725.9, "01:02:05"}, {86399, "23:59:59"}, {90061, "25:01:01"}, {360000, "100:00:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(fmt_duration(seconds), text) << seconds;
}

TEST(PanelTextTest, TitleAndLanguageEntries) {
    EXPECT_EQ(window_title("Zelto Pro", "0.19.0", false), "Zelto Pro 0.19.0");
    EXPECT_EQ(window_title("Zelto Pro", "0.19.0", true), "Zelto Pro 0.19.0  \u2014  DEMO");
    EXPECT_EQ(lang_entry_text("English", true, true, "soon"), "\u2713   English");
    EXPECT_EQ(lang_entry_text("English", false, true, "soon"), "     English");
    EXPECT_EQ(lang_entry_text("中文", false, false, "soon"), "     中文   \u00b7  soon");
}

TEST(PanelTextTest, InstalledOnlyStrictlyInsideAProgramFolder) {
    using Folders = std::vector<std::optional<std::string>>;
    const Folders pf{"C:\\Program Files", std::nullopt, "C:\\Program Files (x86)"};
    struct Case {
        std::string root;
        Folders folders;
        bool installed;
    };
    const std::vector<Case> cases{
        {"C:\\Program Files\\Bot", pf, true},
        {"C:\\Program Files", pf, false},
        {"C:\\Program FilesX\\Bot", pf, false},
        {"c:\\program files\\BOT", pf, true},
        {"C:\\Program Files\\Bot", {"C:\\Program Files\\\\", std::nullopt, std::nullopt}, true},
        {"C:\\Program Files (x86)\\Bot", {std::nullopt, std::string(), "C:\\Program Files (x86)"}, true},
        {"D:\\Games\\Bot", pf, false},
        {"C:\\Program Files\\Bot", {std::nullopt, std::string(), std::nullopt}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(installed(c.root, c.folders), c.installed) << c.root;
}

}  // namespace
}  // namespace zelto::ui
