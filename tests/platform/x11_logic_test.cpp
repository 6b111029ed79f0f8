// The pure parts of the X11 backend: key codes of scan codes, the order of
// RandR output names, language ids of locales.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/keys.hpp"
#include "platform/x11/input.hpp"
#include "platform/x11/monitors.hpp"
#include "platform/x11/process.hpp"
#include "support/captured_stream.hpp"

namespace zelto::platform::x11 {
namespace {

TEST(X11KeyCodes, BasicScanCodesAreEvdevCodesPlusEight) {
    struct Case {
        const char* key;
        unsigned code;
    };
    // X key codes as the evdev keyboard map of every Linux desktop has them.
    const Case cases[] = {
        {"esc", 9},
        {"1", 10},
        {"0", 19},
        {"backspace", 22},
        {"tab", 23},
        {"a", 38},
        {"z", 52},
        {"enter", 36},
        {"ctrl", 37},
        {"shift", 50},
        {"alt", 64},
        {"space", 65},
        {"f1", 67},
        {"f10", 76},
        {"f11", 95},
        {"f12", 96},
        // The navigation keys are extended (E0) keys with codes of their own,
        // not the keypad keys that share their scan codes.
        {"up", 111},
        {"pgup", 112},
        {"left", 113},
        {"right", 114},
        {"down", 116},
        {"pgdn", 117},
        {"delete", 119},
        {"home", 110},
        {"end", 115},
        {"insert", 118},
    };
    for (const auto& c : cases) {
        const auto key = find_key(c.key);
        ASSERT_TRUE(key) << c.key;
        EXPECT_EQ(keycode_of(key->scan, key->extended), c.code) << c.key;
    }
}

TEST(X11KeyCodes, CodesWithoutAKeyGiveZero) {
    EXPECT_EQ(keycode_of(0, false), 0u);
    EXPECT_EQ(keycode_of(0, true), 0u);
    EXPECT_EQ(keycode_of(0x59, false), 0u);
    EXPECT_EQ(keycode_of(0x10, true), 0u);  // no E0 10 key
    // Without the extended flag the same scan codes are the keypad's keys.
    EXPECT_EQ(keycode_of(0x48, false), 80u);  // keypad 8
    EXPECT_EQ(keycode_of(0x53, false), 91u);  // keypad decimal
}

TEST(X11OutputNames, DigitRunsCompareByValue) {
    EXPECT_TRUE(output_name_less("DP-2", "DP-10"));
    EXPECT_FALSE(output_name_less("DP-10", "DP-2"));
    EXPECT_TRUE(output_name_less("DP-1", "HDMI-1"));
    EXPECT_TRUE(output_name_less("DP-1", "DP-1-1"));
    EXPECT_FALSE(output_name_less("DP-1", "DP-1"));
    EXPECT_TRUE(output_name_less("DP-01", "DP-2"));
    EXPECT_TRUE(output_name_less("", "screen"));
}

TEST(X11Process, LanguageIdsOfLocaleNames) {
    EXPECT_EQ(language_id("tr_TR.UTF-8"), 0x041F);
    EXPECT_EQ(language_id("en_US.UTF-8"), 0x0409);
    EXPECT_EQ(language_id("en_GB"), 0x0409);
    EXPECT_EQ(language_id("de"), 0x0407);
    EXPECT_EQ(language_id("ru_RU@euro"), 0x0419);
    EXPECT_EQ(language_id("C"), std::nullopt);
    EXPECT_EQ(language_id("POSIX"), std::nullopt);
    EXPECT_EQ(language_id("C.UTF-8"), std::nullopt);
    EXPECT_EQ(language_id(""), std::nullopt);
}

TEST(X11Process, UiLanguageFollowsTheMessageLocaleOrder) {
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<int> id;
    };
    const Case cases[] = {
        {{{"LANG", "tr_TR.UTF-8"}}, 0x041F},
        {{{"LANG", "tr_TR.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, 0x0409},
        {{{"LANG", "tr_TR.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}, {"LC_ALL", "de_DE"}}, 0x0407},
        {{{"LANG", ""}, {"LC_ALL", ""}}, std::nullopt},
        {{{"LANG", "C.UTF-8"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        LinuxProcess process([&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(process.ui_language(), c.id) << (c.env.empty() ? "" : c.env.begin()->second);
    }
}

TEST(X11Process, FactsOfThisMachine) {
    LinuxProcess process;
    EXPECT_EQ(process.dpi_awareness(), "per-monitor-v2");
    process.set_dpi_awareness();
    EXPECT_EQ(process.dpi_awareness(), "per-monitor-v2");
    EXPECT_TRUE(process.set_app_id("plumvaret.ZeltoPro"));
    EXPECT_EQ(process.process_id(), static_cast<std::int64_t>(getpid()));
    EXPECT_GE(process.logical_processors(), 1u);
    auto memory = process.memory();
    EXPECT_GT(memory.total_bytes, 0u);
    EXPECT_LE(memory.available_bytes, memory.total_bytes);
    EXPECT_FALSE(process.os_version().version.empty());
}

TEST(X11Process, MessageBoxWithoutADisplayWritesToTheErrorStream) {
    zelto::testing::CapturedStream err;
    LinuxProcess process([](const char*) -> const char* { return nullptr; }, err.get());
    process.message_box("AYAR HATASI: bozuk", "Zelto Pro", MessageIcon::error);
    process.message_box("Oz-test tamam", "Zelto Pro", MessageIcon::information);
    EXPECT_EQ(err.text(), "[!] Zelto Pro: AYAR HATASI: bozuk\nZelto Pro: Oz-test tamam\n");
}

TEST(X11Process, DesktopFolderFromTheUserDirectories) {
    auto dir = std::filesystem::temp_directory_path() / ("zelto_dirs_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "conf");
    {
        std::ofstream out(dir / "conf" / "user-dirs.dirs");
        out << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Masaustu\"\n";
    }
    std::string home = (dir / "home").string(), conf = (dir / "conf").string();
    LinuxProcess with_dirs([&](const char* name) -> const char* {
        if (std::string(name) == "HOME") return home.c_str();
        if (std::string(name) == "XDG_CONFIG_HOME") return conf.c_str();
        return nullptr;
    });
    EXPECT_EQ(with_dirs.desktop_folder(), dir / "home" / "Masaustu");
    LinuxProcess without(
        [&](const char* name) -> const char* { return std::string(name) == "HOME" ? home.c_str() : nullptr; });
    // Nothing named: ~/Desktop, whether or not it exists (the report makes it).
    EXPECT_EQ(without.desktop_folder(), dir / "home" / "Desktop");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zelto::platform::x11

namespace zelto::platform::x11 {
namespace {

TEST(X11MonitorLayout, ConvertsToTheWindowsLayout) {
    struct Case {
        const char* what;
        std::vector<RawMonitor> raw;
        std::optional<RootRect> work;
        std::vector<MonitorInfo> want;
    };
    const Case cases[] = {
        {"Xvfb: one screen, no primary named",
         {{"screen", {0, 0, 1920, 1080}, false}},
         RootRect{0, 0, 1920, 1080},
         {{"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true, 1.0}}},
        {"the primary right of the other: the other goes negative; names by output",
         {{"HDMI-1", {0, 0, 1920, 1080}, false}, {"DP-1", {1920, 0, 2560, 1440}, true}},
         RootRect{0, 0, 4480, 1400},
         {{"\\\\.\\DISPLAY1", {0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true, 1.0},
          {"\\\\.\\DISPLAY2", {-1920, 0, 0, 1080}, {-1920, 0, 0, 1080}, false, 1.0}}},
        {"no primary named: the monitor at the root origin; DP-2 before DP-10",
         {{"DP-10", {0, 0, 1920, 1080}, false}, {"DP-2", {1920, 0, 1280, 1024}, false}},
         std::nullopt,
         {{"\\\\.\\DISPLAY1", {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false, 1.0},
          {"\\\\.\\DISPLAY2", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true, 1.0}}},
        {"the primary below the other: the other lies above, at negative y",
         {{"A", {0, 0, 1920, 1080}, false}, {"B", {0, 1080, 1920, 1080}, true}},
         RootRect{0, 30, 1920, 2130},
         {{"\\\\.\\DISPLAY1", {0, -1080, 1920, 0}, {0, -1050, 1920, 0}, false, 1.0},
          {"\\\\.\\DISPLAY2", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true, 1.0}}},
        {"a work area beside the monitor leaves the whole monitor",
         {{"screen", {0, 0, 1600, 900}, true}},
         RootRect{2000, 0, 100, 100},
         {{"\\\\.\\DISPLAY1", {0, 0, 1600, 900}, {0, 0, 1600, 900}, true, 1.0}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe_monitors(c.raw, c.work, 1.0), c.want) << c.what;
    }
    auto scaled = describe_monitors({{"screen", {0, 0, 800, 600}, false}}, std::nullopt, 1.25);
    EXPECT_DOUBLE_EQ(scaled.at(0).scale, 1.25);
    EXPECT_TRUE(describe_monitors({}, std::nullopt, 1.0).empty());
}

}  // namespace
}  // namespace zelto::platform::x11
