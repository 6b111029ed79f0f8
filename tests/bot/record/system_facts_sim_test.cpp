/*
 * Checks the text that describes the machine, the program and the game window, built by
 * system_info from a simulated platform, a configuration and a set of fact sources. The tests
 * arrange those three inputs, ask for the text and compare it whole or by line. A fact that fails
 * must cost only its own line, with the reason in it, while the rest of the text stays. The
 * language is shared by the whole process, so the fixture sets it before each test and puts it
 * back afterwards.
 */
#include "bot/record/system_facts.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "core/i18n.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/local_time.hpp"
#include "support/test_config.hpp"

namespace zelto::bot {
using namespace core;
namespace {

using platform::sim::make_monitor;
using platform::sim::SimPlatform;

class SystemFactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_language("en");
        sources_.now = [] { return testing::local_time_point(2026, 3, 14, 15, 9, 26); };
        // The second display is added first, yet the text must list the main one as Ekran 1, so
        // the numbering does not follow the order of adding. The rectangle gives left, top, right
        // and bottom: from -1280 to 0 is a width of 1280, and the scale 1.25 prints as %125.
        sim_.add_monitor(make_monitor("\\\\.\\DISPLAY2", {-1280, 0, 0, 1024}, false, 1.25));
        sim_.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
        // The blanks and the tab around the name must be gone from the printed line.
        sim_.facts().processor = "  Sim CPU 3000 @ 3.00GHz \t";
        sim_.facts().os = {"Windows 10 build 19045", "10.0.19045"};
    }
    void TearDown() override { i18n::set_language("tr"); }

    // Builds the text anew at each call, so a change to the platform or the sources shows in the
    // next one.
    std::string info() { return system_info(sim_, cfg_, sources_); }

    SimPlatform sim_;
    Config cfg_ = testing::test_config();
    FactsSources sources_;
};

TEST_F(SystemFactsTest, EveryFactInItsLineThenTheMonitorBlock) {
    // The inner area runs from 160 to 1760 and from 90 to 990, hence 1600x900 in the text.
    const platform::WindowId game = sim_.add_game_window({160, 90, 1760, 990});
    ASSERT_NE(game, 0u);
    EXPECT_EQ(info(),
              "Program: Zelto Pro 0.19.0 (kaynak kod)\n"
              "Tarih: 2026-03-14 15:09:26\n"
              "Windows: Windows 10 build 19045 (10.0.19045)\n"
              "Islemci: Sim CPU 3000 @ 3.00GHz \u00b7 8 cekirdek\n"
              "Bellek: 16.0 GB (bos 8.0 GB)\n"
              "Panel dili: en\n"
              "Oyun penceresi: ic alan 1600x900 @ (160, 90), ekran 1\n"
              "\n"
              "Monitorler:\n"
              "  Ekran 1: 1920x1080 @ (0, 0) %100 ana\n"
              "  Ekran 2: 1280x1024 @ (-1280, 0) %125\n");
    sources_.is_exe = true;
    EXPECT_TRUE(info().starts_with("Program: Zelto Pro 0.19.0 (exe)\n"));
}

TEST_F(SystemFactsTest, AFactThatCannotBeReadSaysWhyInItsOwnLine) {
    struct Case {
        std::string name;
        std::function<void(SimPlatform&, Config&)> arrange;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"memory call fails",
         [](SimPlatform& s, Config&) { s.fail("memory", "GlobalMemoryStatusEx: erisim reddedildi"); },
         "Bellek: okunamadi (GlobalMemoryStatusEx: erisim reddedildi)\n"},
        // A call that "succeeds" with nothing filled in is no fact either.
        {"memory all zero",
         [](SimPlatform& s, Config&) {
             // The call itself succeeds here, so only a check of the values can tell that nothing
             // was reported.
             s.facts().memory = {0, 0};
         },
         "Bellek: okunamadi (sistem bellek miktarini vermedi)\n"},
        {"processor unknown",
         [](SimPlatform& s, Config&) { s.fail("processor_name", "Sistem belirtilen dosyayi bulamiyor."); },
         "Islemci: okunamadi (Sistem belirtilen dosyayi bulamiyor.)\n"},
        {"os unknown", [](SimPlatform& s, Config&) { s.fail("os_version", "uname basarisiz"); },
         "Windows: okunamadi (uname basarisiz)\n"},
        {"version key missing",
         [](SimPlatform&, Config& c) {
             auto data = testing::default_config_json();
             data["panel"].erase("version");
             c = Config(data, "config.json");
         },
         "Program: okunamadi (config.json icinde 'panel.version' ayari eksik (istenen: 'panel.version').)\n"},
        // No game window is an answer: the search's message, no error line.
        {"no game window", [](SimPlatform&, Config&) {},
         "Oyun penceresi: Oyun penceresi bulunamadi (baslik 'Rise of Kingdoms', sinif 'UnityWndClass'). Oyun "
         "acik mi?\n"},
        {"title setting missing",
         [](SimPlatform&, Config& c) {
             auto data = testing::default_config_json();
             data["window"].erase("title_contains");
             c = Config(data, "config.json");
         },
         "Oyun penceresi: config.json icinde 'window.title_contains' ayari eksik (istenen: "
         "'window.title_contains').\n"},
        {"window gone while read",
         [](SimPlatform& s, Config&) {
             // The window has to exist so that the search succeeds and the failure falls on
             // reading its area. That is what earns the "okunamadi" wording, while a failed search
             // prints its own message without it.
             s.add_game_window({160, 90, 1760, 990});
             s.fail("client_rect", "Gecersiz pencere tanitici.");
         },
         "Oyun penceresi: okunamadi (Gecersiz pencere tanitici.)\n"},
    };
    // Each case starts from a new platform and configuration, so exactly one thing is wrong at a
    // time.
    for (const auto& c : cases) {
        SimPlatform sim;
        sim.add_monitor(make_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true));
        Config cfg = testing::test_config();
        c.arrange(sim, cfg);
        const std::string text = system_info(sim, cfg, sources_);
        EXPECT_NE(text.find(c.line), std::string::npos) << c.name << "\n" << text;
        // The others are all there, and the monitor block after them.
        EXPECT_TRUE(text.starts_with("Program: ")) << c.name;
        // The leading newline ties each label to the start of a line. Program is the first line
        // and has none before it, so it is checked separately.
        for (const char* label : {"Tarih: ", "Windows: ", "Islemci: ", "Bellek: ", "Panel dili: ", "Oyun penceresi: "})
            EXPECT_NE(text.find(std::string("\n") + label), std::string::npos) << c.name;
        EXPECT_TRUE(text.ends_with("\n\nMonitorler:\n  Ekran 1: 1920x1080 @ (0, 0) %100 ana\n")) << c.name << text;
        // Catches a failed memory reading printed as a real amount. The simulated defaults, 16.0
        // GB and 8.0 GB, do not contain this text.
        EXPECT_EQ(text.find("0.0 GB"), std::string::npos) << c.name;
        EXPECT_EQ(text.find('\r'), std::string::npos) << c.name;
    }
}

TEST_F(SystemFactsTest, AFailingMonitorListIsOneLineWithoutTheBlock) {
    sim_.fail("monitors.list", "EnumDisplayMonitors basarisiz");
    const std::string text = info();
    EXPECT_TRUE(text.ends_with("Oyun acik mi?\nMonitorler: okunamadi (EnumDisplayMonitors basarisiz)\n")) << text;
    // The blank line belongs to the monitor block, so it must vanish together with the block.
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST_F(SystemFactsTest, AWindowOnNoKnownMonitorIsOnScreenQuestionMark) {
    sim_.add_game_window({160, 90, 1760, 990});
    // Clearing the list after adding the window leaves the window to be found but no monitor to
    // match it. An empty list is not a failure: the heading stays, with nothing below it.
    sim_.set_monitors({});
    EXPECT_TRUE(info().ends_with("Oyun penceresi: ic alan 1600x900 @ (160, 90), ekran ?\n\nMonitorler:\n")) << info();
}

TEST(MemoryText, BinaryGigabytesWithOneDigit) {
    SimPlatform sim;
    // Divided by 1073741824 these give 16.0 and 1.2; decimal gigabytes would print 17.2 and 1.3.
    sim.facts().memory = {17179869184ull, 1288490189ull};  // 16 GiB, 1.2 GiB
    EXPECT_EQ(memory_text(sim.process()), "16.0 GB (bos 1.2 GB)");
    // Only the free amount is zero here. Unlike the reading with both values at zero, this one is
    // accepted and printed.
    sim.facts().memory = {8589934592ull, 0};  // nothing free is still a fact
    EXPECT_EQ(memory_text(sim.process()), "8.0 GB (bos 0.0 GB)");
}

}  // namespace
}  // namespace zelto::bot
