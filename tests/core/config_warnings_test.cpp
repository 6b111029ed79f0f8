// The warning of dropped user settings: every load finds the same keys in the
// user's file, so the panel's reloads after each saved choice would repeat it.
#include "core/config_warnings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.hpp"
#include "core/logger.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

using namespace zelto;
using namespace zelto::core;
using zelto::testing::LogCapture;
using zelto::testing::TempDir;

namespace {

const std::string kDropped = "user_settings.json: izin verilmeyen/gecersiz ayar yok sayildi: ";

class DroppedSettingsWarning : public ::testing::Test {
protected:
    void SetUp() override {
        take_pending_warnings();
        renew_config_warnings();
        tmp_.write("user_settings.json", R"({"capture": {"backend": "gdi"}, "panel": {"language": "tr"}})");
    }
    void TearDown() override { take_pending_warnings(); }

    // A load as the panel makes it after saving a setting.
    Config reload() { return load_config_with(&settings_, std::nullopt); }

    TempDir tmp_;
    UserSettings settings_{tmp_.path()};
};

}  // namespace

TEST_F(DroppedSettingsWarning, GivenOnceUntilARunsLoadRenewsIt) {
    LogCapture log;
    reload();
    EXPECT_EQ(log.messages_of("config"), std::vector<std::string>{kDropped + "capture.backend"});

    // A change of the UI language: saved, then loaded again.
    settings_.save("panel.language", "en");
    EXPECT_EQ(reload().get("panel.language"), "en");
    reload();
    EXPECT_EQ(log.messages_of("config").size(), 1u) << log.dump();

    // The file now drops something else: that is news.
    settings_.save("bot.mode", "bekle");
    reload();
    reload();
    EXPECT_EQ(log.messages_of("config"),
              (std::vector<std::string>{kDropped + "capture.backend", kDropped + "bot.mode, capture.backend"}));

    // A bot run's own load names it again.
    renew_config_warnings();
    reload();
    EXPECT_EQ(log.count(kDropped + "bot.mode, capture.backend"), 2u) << log.dump();
}

// The entry's load comes before logging has an output; the panel's first
// reload after logging is set up says nothing of it again.
TEST_F(DroppedSettingsWarning, AWaitingWarningCountsAsGiven) {
    ASSERT_TRUE(root_logger().handlers().empty());
    reload();
    LogCapture log;
    settings_.save("panel.language", "vi");
    reload();
    EXPECT_TRUE(log.messages_of("config").empty()) << log.dump();
    EXPECT_EQ(take_pending_warnings(), std::vector<std::string>{kDropped + "capture.backend"});
}
