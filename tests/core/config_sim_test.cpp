// The system's UI language, asked of the desktop's process facts, decides
// what "auto" becomes in a loaded configuration.
#include "core/config.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "platform/sim/sim_platform.hpp"

using namespace zelto;
using namespace zelto::core;
using platform::sim::SimPlatform;

namespace {

// The built-in defaults (both languages "auto"), without the user settings.
Config load_defaults(SimPlatform& sim) { return load_config(sim.process(), std::nullopt, /*user=*/false); }

TEST(ConfigLanguages, AutoLanguagesFollowTheSystemLanguage) {
    struct Case {
        std::optional<int> id;
        const char* ui;
        const char* game;
    };
    const Case cases[] = {
        {0x041F, "tr", "tr"},        // Turkish
        {0x042A, "vi", "en"},        // Vietnamese
        {0x0804, "zh", "en"},        // Chinese (simplified)
        {0x0C04, "zh", "en"},        // Chinese (Hong Kong): same primary language
        {0x0409, "en", "en"},        // English
        {0x0407, "en", "en"},        // German: no table
        {std::nullopt, "en", "en"},  // not available
    };
    for (const auto& c : cases) {
        SimPlatform sim;
        sim.facts().ui_language = c.id;
        const Config cfg = load_defaults(sim);
        EXPECT_EQ(cfg.get("panel.language"), c.ui) << c.id.value_or(-1);
        EXPECT_EQ(cfg.get("bot.game_language"), c.game) << c.id.value_or(-1);
        EXPECT_EQ(sim.count("ui_language"), 1u);  // once per load
    }
}

TEST(ConfigLanguages, WindowsLanguageKeepsThePrimaryId) {
    SimPlatform sim;
    sim.facts().ui_language = 0x041F;
    EXPECT_EQ(windows_language(sim.process()), "tr");
    sim.facts().ui_language = 0x0411;  // Japanese
    EXPECT_EQ(windows_language(sim.process()), std::nullopt);
}

// A system that cannot tell its language leaves "auto" to the fallbacks.
TEST(ConfigLanguages, AnUnreadableSystemLanguageIsNone) {
    SimPlatform sim;
    sim.fail("ui_language", "GetUserDefaultUILanguage yok");
    EXPECT_EQ(windows_language(sim.process()), std::nullopt);
    EXPECT_EQ(load_defaults(sim).get("panel.language"), "en");
}

}  // namespace
