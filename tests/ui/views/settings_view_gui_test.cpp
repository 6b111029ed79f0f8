// The settings view: its sliders save once they rest, resets win over waiting
// saves, Back and destruction save what waits, and a failed save is shown.
#include "ui/views/settings_view.hpp"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/i18n.hpp"
#include "support/qt_wait.hpp"
#include "ui/screenshots.hpp"

namespace zelto::ui {
namespace {

using core::Json;

// The built-in configuration's tuning rows and values.
Json builtin() {
    // The path comes from the build, so the test reads the source tree whatever folder it is
    // started from. A file that does not open leaves the text empty, and the trouble first shows
    // at the parse.
    std::ifstream in(std::string(ZELTO_SOURCE_DIR) + "/data/config.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return Json::parse(ss.str());
}

// Both configurations are parsed from the same file, so each row starts at its factory value with
// nothing of the user's own. The view's callbacks write into the members below, which is how a
// test sees what was saved, reset or closed.
class SettingsViewTest : public ::testing::Test {
protected:
    SettingsViewTest() : factory_(builtin(), "config.json"), current_(builtin(), "config.json") {
        core::i18n::set_language("en");
    }
    ~SettingsViewTest() override {
        // Destroying the view may still save, and that callback writes to saves_. Members go in
        // reverse order of declaration, so without this line saves_ would already be gone when
        // view_ is destroyed.
        view_.reset();
        core::i18n::set_language("tr");
    }

    // The argument is the pause in milliseconds that a slider rests before its save: short where a
    // test waits for the save, long where it looks at the waiting value. A failed ASSERT here only
    // leaves open(), not the test that called it.
    void open(int save_ms = 40) {
        view_ = std::make_unique<SettingsView>(
            nullptr, tuning_defs(factory_), factory_, current_,
            [this](const std::string& key, const Json& value) {
                // Thrown before the value is recorded, so a failed save leaves no entry in saves_.
                if (fail_saves_) throw std::runtime_error("user_settings.json yazilamadi: erisim engellendi");
                saves_.emplace_back(key, value);
            },
            [this](const std::string& key) { resets_.push_back(key); }, save_ms, [this] { ++closed_; });
        view_->resize(720, 900);
        view_->show();
        ASSERT_TRUE(zelto::testing::exposed(view_.get()));
    }

    // Positions count steps from the row's minimum. Qt reports setValue() only when the position
    // changes, so a test has to move to a new place to cause a save.
    void move(const std::string& key, int position) { view_->slider(key)->setValue(position); }
    std::string value_text(const std::string& key) { return view_->value_label(key)->text().toStdString(); }

    core::Config factory_;
    core::Config current_;
    std::unique_ptr<SettingsView> view_;
    std::vector<std::pair<std::string, Json>> saves_;
    std::vector<std::string> resets_;
    bool fail_saves_ = false;
    int closed_ = 0;
};

TEST_F(SettingsViewTest, EveryLanguageShowsEveryRow) {
    for (const std::string code : {"tr", "en", "vi", "zh"}) {
        core::i18n::set_language(code);
        open();
        view_->set_running(code == "vi");
        for (const auto& def : tuning_defs(factory_)) ASSERT_NE(view_->slider(def.key), nullptr) << def.key;
        EXPECT_EQ(value_text("harvest.watch_ttl_min"), core::i18n::t("tuning.zero.unlimited"));  // 0
        EXPECT_EQ(value_text("spiral.memory_ttl_min"), "30 " + core::i18n::t("unit.min"));
        testing::save_screenshot(*view_, "settings_view_" + code);
        // A value left waiting is saved as the view goes, so a row that took its own opening for a
        // change by the user would turn up in saves_ below.
        view_.reset();
    }
    EXPECT_TRUE(saves_.empty());  // opening and closing saves nothing
    EXPECT_TRUE(resets_.empty());
}

TEST_F(SettingsViewTest, ASliderSavesOnceItHasRestedWithTheStepsDecimals) {
    open();
    move("bot.loop_interval_s", 4);  // 0.3 + 4 * 0.1
    move("nav.max_steps", 3);        // 6 + 3
    EXPECT_TRUE(saves_.empty());     // not within the pause
    EXPECT_TRUE(view_->waiting("bot.loop_interval_s"));
    // The text follows the slider at once, while the value itself still waits.
    EXPECT_EQ(value_text("bot.loop_interval_s"), "0.7 s");
    ASSERT_TRUE(testing::until([&] { return saves_.size() == 2; }));
    EXPECT_EQ(saves_[0], (std::pair<std::string, Json>{"bot.loop_interval_s", 0.7}));
    EXPECT_EQ(saves_[1], (std::pair<std::string, Json>{"nav.max_steps", 9}));
    // Numbers compare by value, so the equality above would let 9.0 through; the type is asked for
    // separately.
    EXPECT_TRUE(saves_[1].second.is_number_integer());
    EXPECT_FALSE(view_->waiting("bot.loop_interval_s"));
}

TEST_F(SettingsViewTest, ManyMovesWithinThePauseSaveTheLastValueOnce) {
    // The pause has to outlast the loop: a value saved between two moves would make a second
    // entry.
    open(150);
    for (int p = 0; p <= 10; ++p) move("spiral.memory_ttl_min", p);
    ASSERT_TRUE(testing::until([&] { return !saves_.empty(); }));
    ASSERT_EQ(saves_.size(), 1u);
    EXPECT_EQ(saves_[0].second, Json(55));
    EXPECT_FALSE(view_->waiting("spiral.memory_ttl_min"));  // nothing left for a second save
    // A saved value that was still held as waiting would be written again here.
    view_->flush();
    EXPECT_EQ(saves_.size(), 1u);
}

// The pause is longer than any test: what waits after a reset is asked of the
// view, and a flush (what Back does) would write anything left waiting.
TEST_F(SettingsViewTest, AResetCancelsTheWaitingSave) {
    open(600000);
    move("nav.settle_s", 10);
    ASSERT_TRUE(view_->waiting("nav.settle_s"));
    view_->default_button("nav.settle_s")->click();
    EXPECT_FALSE(view_->waiting("nav.settle_s"));
    view_->flush();
    EXPECT_TRUE(saves_.empty());  // the old value is not written back over the reset
    EXPECT_EQ(resets_, std::vector<std::string>{"nav.settle_s"});
    // The index relies on nav.settle_s being the second tuning row of the configuration.
    EXPECT_EQ(view_->slider("nav.settle_s")->value(),
              tuning_defs(factory_)[1].position_of(factory_.get("nav.settle_s").get<double>()));

    move("nav.tolerance", 3);
    ASSERT_TRUE(view_->waiting("nav.tolerance"));
    view_->reset_all_button()->click();
    EXPECT_FALSE(view_->waiting("nav.tolerance"));
    view_->flush();
    EXPECT_TRUE(saves_.empty());
    // Resetting all calls back once per row, moved or not, on top of the single reset above.
    EXPECT_EQ(resets_.size(), 1u + tuning_defs(factory_).size());
}

TEST_F(SettingsViewTest, BackAndDestructionSaveWhatWaits) {
    // Ten seconds are far more than the test takes, so a save can only come from Back or from the
    // destructor.
    open(10000);
    move("nav.tolerance", 2);
    view_->back_button()->click();
    EXPECT_EQ(saves_, (std::vector<std::pair<std::string, Json>>{{"nav.tolerance", 3}}));
    EXPECT_EQ(closed_, 1);

    // Back only raises closed_ in this fixture, so the same view can be used on.
    move("harvest.sent_ttl_min", 1);
    core::i18n::set_language("zh");  // a language switch rebuilds the window: the view goes
    view_.reset();
    ASSERT_EQ(saves_.size(), 2u);
    EXPECT_EQ(saves_[1], (std::pair<std::string, Json>{"harvest.sent_ttl_min", 20}));
    open();
    EXPECT_EQ(view_->back_button()->text().toStdString(), core::i18n::t("common.back"));
}

TEST_F(SettingsViewTest, TheLinkedMaximumFollowsTheMinimumWithoutASaveOfItsOwn) {
    open(20);
    const auto defs = tuning_defs(factory_);
    // The last position is the row's maximum. The index relies on input.delay_min_s being the
    // third row.
    move("input.delay_min_s", defs[2].positions());  // 1.0 s
    EXPECT_EQ(value_text("input.delay_max_s"), "1.00 s");
    ASSERT_TRUE(testing::until([&] { return !saves_.empty(); }));
    ASSERT_EQ(saves_.size(), 1u);
    // Only the key the user moved is written; the raised maximum is a matter of display.
    EXPECT_EQ(saves_[0].first, "input.delay_min_s");
    EXPECT_FALSE(view_->waiting("input.delay_max_s"));
    view_->flush();
    EXPECT_EQ(saves_.size(), 1u);
}

TEST_F(SettingsViewTest, AFailedSaveIsShownAndLoggedNotThrown) {
    open(10000);
    fail_saves_ = true;
    move("nav.max_steps", 5);
    // The callback throws inside this call. The exception has to end in the view, or the test
    // would stop here.
    view_->flush();
    EXPECT_FALSE(view_->error_line()->isHidden());
    EXPECT_NE(view_->error_line()->text().toStdString().find("yazilamadi"), std::string::npos);
    // The message comes from an exception, so characters that look like markup have to be shown as
    // they are.
    EXPECT_EQ(view_->error_line()->textFormat(), Qt::PlainText);
    testing::save_screenshot(*view_, "settings_view_error");
    fail_saves_ = false;
    // Another position than before, since setting 5 again would not count as a change and nothing
    // would be saved.
    move("nav.max_steps", 6);
    view_->flush();
    EXPECT_TRUE(view_->error_line()->isHidden());
}

TEST_F(SettingsViewTest, TheRunningNoticeSwitches) {
    open();
    view_->set_running(true);
    EXPECT_EQ(view_->notice()->text().toStdString(), core::i18n::t("set.notice_running"));
    view_->set_running(false);
    EXPECT_EQ(view_->notice()->text().toStdString(), core::i18n::t("set.notice_idle"));
}

}  // namespace
}  // namespace zelto::ui
