// The user's settings as the live source's runs load them: a run names the
// settings it drops once, and the session's history record keeps what the
// run loaded, whatever the panel saves and loads while it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "base/errors.hpp"
#include "core/config.hpp"
#include "core/json_tree.hpp"
#include "core/settings_check.hpp"
#include "core/user_settings.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "ui/sources/live_fixture.hpp"

namespace zelto::ui::testing {
namespace {

const std::string kDropped = "user_settings.json: izin verilmeyen/gecersiz ayar yok sayildi: capture.backend";

class RunSettings : public LiveFixture {
protected:
    void SetUp() override {
        core::i18n::set_language("en");
        file_.write(core::Json{{"capture", {{"backend", "gdi"}}}, {"spiral", {{"rings", 3}}}});
        LiveOptions options;
        options.make_session = runs_.factory();
        options.load_config = [this] { return run_load(); };
        options.root = dir_.path();
        options.clock = &clock_;
        source_ = std::make_unique<BotSource>(os_, std::move(options));
    }

    // A run's load: the user's file checked and laid over the test settings.
    core::Config run_load() const {
        if (load_fails_.load()) throw ConfigError("config.json: okunamadi");
        core::Json data = zelto::testing::default_config_json();
        zelto::testing::set_dotted(data, "safety.corner_brake", false);
        zelto::testing::set_dotted(data, "safety.require_admin", false);
        zelto::testing::set_dotted(data, "history.min_minutes", 0);
        const core::Json kept =
            core::flatten(core::sanitize_user_settings(zelto::testing::builtin_config_json(), file_.read()));
        for (const auto& [key, value] : kept.items()) zelto::testing::set_dotted(data, key, value);
        return core::Config(std::move(data), "config.json");
    }

    // The panel saves a choice and loads the configuration again.
    void panel_saves(const std::string& key, const core::Json& value) {
        file_.save(key, value);
        (void)core::load_config_with(&file_, std::nullopt);
    }

    // Starts a session whose run `i` has a harvester, and waits until it runs.
    void start_run(std::size_t i = 0) {
        Script script;
        script.harvester = std::make_shared<FakeHold>(city_view());
        runs_.next.push_back(std::move(script));
        source_->start(Settings{}, MapPos{600, 600});
        ASSERT_TRUE(runs_.wait_entered(i));
    }

    zelto::testing::TempDir user_dir_;
    core::UserSettings file_{user_dir_.path()};
    std::atomic<bool> load_fails_{false};
};

TEST_F(RunSettings, ALanguageChangeAndTheSessionsEndSayNothingOfTheDroppedSettingsAgain) {
    zelto::testing::LogCapture log;
    start_run();
    EXPECT_EQ(log.count(kDropped), 1u) << log.dump();
    panel_saves("panel.language", "vi");
    panel_saves("panel.language", "en");
    EXPECT_EQ(log.count(kDropped), 1u) << log.dump();
    source_->end();
    finish_run(0);
    EXPECT_EQ(log.count(kDropped), 1u) << log.dump();
    EXPECT_EQ(history().size(), 1u);
    // The next START names them once more.
    start_run(1);
    EXPECT_EQ(log.count(kDropped), 2u) << log.dump();
}

TEST_F(RunSettings, TheHistoryRecordKeepsWhatTheRunLoaded) {
    start_run();
    panel_saves("spiral.rings", 5);
    load_fails_.store(true);  // whatever a load would give at the end, the run had its own
    source_->end();
    finish_run(0);
    const auto records = history();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].settings.at("spiral.rings"), 3);
    EXPECT_EQ(records[0].mode, "topla");
}

}  // namespace
}  // namespace zelto::ui::testing
