// The self-test and the system facts on the real X11 desktop: one 1920 x 1080
// screen, both capture paths, the key listener, the test window as the game.
#include <gtest/gtest.h>

#include "bot/record/system_facts.hpp"
#include "bot/runtime/selftest.hpp"
#include "core/i18n.hpp"
#include "platform/platform.hpp"
#include "support/test_config.hpp"
#include "x11_harness.hpp"

namespace zelto::bot {
using namespace core;
namespace {

class SelftestX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zelto::testing::have_display()) GTEST_SKIP();
        ASSERT_EQ(platform::native().name(), "x11");
        i18n::set_language("tr");
    }
    Config cfg = testing::test_config();
};

TEST_F(SelftestX11, EveryCheckPasses) {
    const bot::SelftestReport result = run_selftest(platform::native(), cfg);
    EXPECT_EQ(result.report,
              "TAMAM  Monitorler: Ekran 1 \u00b7 1920\u00d71080 \u00b7 %100 \u00b7 ana\n"
              "TAMAM  Klavye (F12 freni): F12 tus kodu (88,)\n"
              "TAMAM  Sablon okuma: 26x15\n"
              "TAMAM  Ekran yakalama: dxgi: 320x180 kare alindi\n"
              "TAMAM  Ekran yakalama: gdi (yedek): 320x180 kare alindi");
    EXPECT_TRUE(result.ok);
}

TEST_F(SelftestX11, SystemFactsOfThisMachineAndTheGameWindow) {
    FactsSources sources;
    const std::string without = system_info(platform::native(), cfg, sources);
    EXPECT_NE(without.find("\nOyun penceresi: Oyun penceresi bulunamadi (baslik 'Rise of Kingdoms'"), std::string::npos)
        << without;

    zelto::testing::TestWindow game;
    const std::string text = system_info(platform::native(), cfg, sources);
    // Each fact of the machine was read, none is an error line.
    EXPECT_EQ(text.find("okunamadi"), std::string::npos) << text;
    EXPECT_NE(text.find("\nWindows: Linux "), std::string::npos) << text;
    EXPECT_NE(text.find(" cekirdek\nBellek: "), std::string::npos) << text;
    EXPECT_EQ(text.find("Bellek: 0.0 GB"), std::string::npos) << text;
    EXPECT_NE(text.find("\nOyun penceresi: ic alan 1024x640 @ ("), std::string::npos) << text;
    EXPECT_NE(text.find("), ekran 1\n\nMonitorler:\n  Ekran 1: 1920x1080 @ (0, 0) %100 ana\n"), std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with(" ana\n"));
}

}  // namespace
}  // namespace zelto::bot
