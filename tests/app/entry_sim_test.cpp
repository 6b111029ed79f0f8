/*
 * Checks program start-up from the command line to the exit code. The first tests call parse_args
 * and panel_opened_line directly; the others drive run() with an Entry whose hooks are replaced by
 * recording lambdas over a simulated desktop. The hooks read the fixture's fields at the time they
 * are called, so a test changes the configuration, the errors to throw or the self-test report
 * before calling run(). Results are then read from the recorded steps, the captured streams, the
 * log file and the simulated message boxes. The root logger and the current language outlive a
 * test, so the fixture resets them.
 */
#include "app/entry.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "core/config.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/captured_stream.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace zelto::app {
using namespace core;
namespace {

namespace fs = std::filesystem;
using platform::MessageIcon;
using platform::sim::SimPlatform;

// One row: the arguments, then the expected options. An empty lang means that no language was
// asked for.
struct ArgCase {
    std::vector<std::string> args;
    bool selftest, quiet, demo, video;
    std::optional<std::string> lang;
};

TEST(ParseArgs, TheCommandLineTable) {
    // The rows pin these rules: "--lang" takes the next argument even if it looks like a flag, and
    // that argument still counts as a flag too. The first "--lang" decides, so an empty value
    // there gives none although "en" follows later. "--video" has no effect without "--demo", and
    // flags must match exactly, case included.
    const std::vector<ArgCase> cases = {
        {{}, false, false, false, false, std::nullopt},
        {{"--lang"}, false, false, false, false, std::nullopt},
        {{"--demo", "--lang"}, false, false, true, false, std::nullopt},
        {{"--lang", "--demo"}, false, false, true, false, "--demo"},
        {{"--lang", ""}, false, false, false, false, std::nullopt},
        {{"--lang", "", "--lang", "en"}, false, false, false, false, std::nullopt},
        {{"--lang", "en", "--lang", "vi"}, false, false, false, false, "en"},
        {{"x", "--lang", "--lang"}, false, false, false, false, "--lang"},
        {{"--video"}, false, false, false, false, std::nullopt},
        {{"--video", "--demo", "--demo"}, false, false, true, true, std::nullopt},
        {{"--quiet"}, false, true, false, false, std::nullopt},
        {{"--selftest", "--demo", "--lang", "en"}, true, false, true, false, "en"},
        {{"--DEMO", "--Selftest", "-demo", "--demo=1", "--LANG", "en"}, false, false, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const Options o = parse_args(c.args);
        const std::string name = ::testing::PrintToString(c.args);
        EXPECT_EQ(o.selftest, c.selftest) << name;
        EXPECT_EQ(o.quiet, c.quiet) << name;
        EXPECT_EQ(o.demo, c.demo) << name;
        EXPECT_EQ(o.video, c.video) << name;
        EXPECT_EQ(o.lang, c.lang) << name;
    }
}

TEST(PanelOpenedLine, Form) {
    // The arguments are demo, DPI awareness, administrator and packaged; the last two are printed
    // as True or False.
    EXPECT_EQ(panel_opened_line(false, "per-monitor-v2", true, true),
              "Panel acildi (gercek bot, DPI: per-monitor-v2, yonetici: True, exe: True)");
    EXPECT_EQ(panel_opened_line(true, "system", false, false),
              "Panel acildi (DEMO, DPI: system, yonetici: False, exe: False)");
}

// Counts main loop runs and returns at once, so that run() can finish inside a test.
class FakeApp : public App {
public:
    explicit FakeApp(int* loops) : loops_(loops) {}
    void mainloop() override { ++*loops_; }

private:
    // Points into the fixture, because the app itself is handed over to run() in a unique_ptr.
    int* loops_;
};

// Start-up over the simulated desktop, a configuration in a temp folder and
// captured streams.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log goes to a file in the temp folder under a name of its own, which lets tests tell
        // it from the fixed bot.log named in the fatal message. "xx" is listed but not ready.
        data_ = {{"logging",
                  {{"level", "INFO"},
                   {"file", (dir_ / "logs" / "ozel.log").string()},
                   {"max_bytes", 0},
                   {"backup_count", 1}}},
                 {"panel",
                  {{"language", "tr"},
                   {"languages", Json::array({Json{{"code", "tr"}, {"name", "T"}, {"ready", true}},
                                              Json{{"code", "en"}, {"name", "E"}, {"ready", true}},
                                              Json{{"code", "xx"}, {"name", "X"}, {"ready", false}}})}}}};
        sim_.facts().awareness = "per-monitor-v2";
        entry_.process = &sim_.process();
        entry_.is_exe = false;
        entry_.out = out_.get();
        entry_.err = err_.get();
        // Builds the Config anew on each call, so edits to data_ between two runs take effect.
        entry_.load_config = [this] {
            steps_.push_back("load_config");
            if (load_error_) throw ConfigError(*load_error_);
            return Config(data_, "config.json");
        };
        // The step's name records whether the root logger already had handlers; a warning issued
        // earlier would miss the log file.
        entry_.log_pending_warnings = [this] {
            steps_.push_back(root_logger().handlers().empty() ? "warnings before logging" : "warnings");
            get_logger("config").warning("user_settings.json: bilinmeyen anahtar atlandi");
        };
        entry_.run_selftest = [this](const Config&) {
            steps_.push_back("selftest");
            return selftest_;
        };
        // Notes the start options and the current language before it may throw, so they can be
        // checked for a failed start as well.
        entry_.make_panel = [this](const Config&, const PanelStart& start) -> std::unique_ptr<App> {
            steps_.push_back("panel");
            started_ = start;
            language_at_panel_ = i18n::current();
            if (panel_error_) throw ConfigError(*panel_error_);
            return std::make_unique<FakeApp>(&loops_);
        };
    }
    // Removes and closes the handlers while the temp folder still exists; temp_ is destroyed only
    // with the fixture. Without this the next test would begin with this one's handlers, level and
    // language.
    void TearDown() override {
        for (const auto& handler : root_logger().handlers()) {
            root_logger().remove_handler(handler);
            handler->close();
        }
        root_logger().set_level(Level::Warning);
        i18n::set_language("tr");
    }

    std::string log_text() const { return testing::TempDir::read(dir_ / "logs" / "ozel.log"); }

    testing::TempDir temp_;
    // Initialised from temp_, which must therefore be declared first.
    const fs::path dir_ = temp_.path();
    Json data_;
    SimPlatform sim_;
    testing::CapturedStream out_;
    testing::CapturedStream err_;
    // Holds pointers into sim_, out_ and err_, so it is declared after them and destroyed before
    // them.
    Entry entry_;
    std::vector<std::string> steps_;
    std::optional<std::string> load_error_;
    std::optional<std::string> panel_error_;
    bot::SelftestReport selftest_{true, "TAMAM  Monitorler: 1 monitor"};
    std::optional<PanelStart> started_;
    std::string language_at_panel_;
    int loops_ = 0;
};

TEST_F(EntryTest, LivePanelStartsAfterLoggingAndLogsItsStartLine) {
    EXPECT_EQ(run({}, entry_), 0);
    // "warnings" instead of "warnings before logging" shows that the handlers were in place when
    // the pending warnings were written.
    EXPECT_EQ(steps_, (std::vector<std::string>{"load_config", "warnings", "panel"}));
    EXPECT_EQ(loops_, 1);
    ASSERT_TRUE(started_);
    EXPECT_FALSE(started_->demo);
    // Without "--lang" the panel gets no language, not the configured "tr".
    EXPECT_FALSE(started_->lang);
    EXPECT_EQ(sim_.app_id(), "plumvaret.ZeltoPro");
    const std::string log = log_text();
    // The level is padded to 7 characters and the logger name to 10, so the spaces are part of the
    // expected format.
    EXPECT_NE(log.find(" | WARNING | config     | user_settings.json: bilinmeyen anahtar atlandi\n"),
              std::string::npos);
    EXPECT_NE(log.find(" | INFO    | panel      | Panel acildi (gercek bot, DPI: per-monitor-v2, yonetici: True, "
                       "exe: False)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(err_.text().find("Panel acildi"), std::string::npos);  // the console output
}

TEST_F(EntryTest, DemoVideoAndAnOfferedLanguageReachThePanel) {
    sim_.facts().admin = false;
    // "--demo" comes last on purpose of the check: "--video" counts wherever the two flags stand.
    EXPECT_EQ(run({"--video", "--lang", "en", "--demo"}, entry_), 0);
    ASSERT_TRUE(started_);
    EXPECT_TRUE(started_->demo);
    EXPECT_TRUE(started_->video);
    EXPECT_EQ(started_->lang, "en");
    // The language is already switched when the panel is made, so texts built there can use it.
    EXPECT_EQ(language_at_panel_, "en");
    EXPECT_NE(log_text().find("Panel acildi (DEMO, DPI: per-monitor-v2, yonetici: False, exe: False)"),
              std::string::npos);
}

TEST_F(EntryTest, ALanguageCodeOutsideTheOfferedListFallsBackToTurkish) {
    for (const std::string code : {"../../secret", "--demo", "EN", "de"}) {
        steps_.clear();
        // The configured language is "en", so "tr" can only come from the fallback for a rejected
        // code.
        data_["panel"]["language"] = "en";
        EXPECT_EQ(run({"--lang", code}, entry_), 0) << code;
        ASSERT_TRUE(started_);
        EXPECT_EQ(started_->lang, "tr") << code;
        EXPECT_EQ(language_at_panel_, "tr") << code;
    }
    EXPECT_NE(log_text().find("Bilinmeyen dil kodu yok sayildi: '../../secret', varsayilan dil kullaniliyor."),
              std::string::npos);
    // Offered but without a table: the language module's own fallback.
    EXPECT_EQ(run({"--lang", "xx"}, entry_), 0);
    // A listed code is passed on to the panel even when it is not ready; only the current language
    // falls back.
    EXPECT_EQ(started_->lang, "xx");
    EXPECT_EQ(language_at_panel_, "tr");
}

TEST_F(EntryTest, SelfTestRunsAloneAndReportsThroughItsExitCode) {
    data_["panel"]["language"] = "en";
    EXPECT_EQ(run({"--selftest", "--demo", "--lang", "tr"}, entry_), 0);
    // No "panel" step: "--selftest" wins over "--demo".
    EXPECT_EQ(steps_, (std::vector<std::string>{"load_config", "warnings", "selftest"}));
    EXPECT_EQ(i18n::current(), "en");  // the configured language, not --lang
    EXPECT_EQ(out_.text(), "TAMAM  Monitorler: 1 monitor\n");
    EXPECT_TRUE(sim_.message_boxes().empty());  // not packaged

    // The report's flag decides the exit code: true gives 0, false gives 1.
    selftest_ = {false, "HATA   Sablon okuma: NotFoundError: yok"};
    EXPECT_EQ(run({"--selftest"}, entry_), 1);
}

// Three runs leave two boxes, since "--quiet" suppresses the last one but keeps its exit code.
// Caption and icon follow the report's result.
TEST_F(EntryTest, PackagedSelfTestShowsItsReportUnlessQuiet) {
    entry_.is_exe = true;
    EXPECT_EQ(run({"--selftest"}, entry_), 0);
    selftest_ = {false, "HATA   Klavye (F12 freni): OSError: kanca yok"};
    EXPECT_EQ(run({"--selftest"}, entry_), 1);
    EXPECT_EQ(run({"--selftest", "--quiet"}, entry_), 1);
    const auto boxes = sim_.message_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Zelto Pro oz-test: TAMAM");
    EXPECT_EQ(boxes[0].icon, MessageIcon::information);
    EXPECT_EQ(boxes[0].text, "TAMAM  Monitorler: 1 monitor");
    EXPECT_EQ(boxes[1].caption, "Zelto Pro oz-test: HATA VAR");
    EXPECT_EQ(boxes[1].icon, MessageIcon::error);
}

// Loading fails before logging is set up, so the message reaches standard error alone and no log
// file is created.
TEST_F(EntryTest, ConfigErrorWhileLoadingIsASettingsErrorWithoutALogLine) {
    load_error_ = "user_settings.json: 'panel' bozuk";
    testing::LogCapture capture;
    EXPECT_EQ(run({}, entry_), 1);
    EXPECT_EQ(err_.text(), "AYAR HATASI: user_settings.json: 'panel' bozuk\n");
    EXPECT_TRUE(capture.records().empty());
    EXPECT_FALSE(fs::exists(dir_ / "logs" / "ozel.log"));
}

// The level is rejected after load_config but before the pending warnings and before the log file
// is made. A packaged program also shows the text in a box, there without the closing newline.
TEST_F(EntryTest, UnknownLoggingLevelEndsThroughTheFatalPath) {
    data_["logging"]["level"] = "VERBOSE";
    entry_.is_exe = true;
    EXPECT_EQ(run({}, entry_), 1);
    const std::string expected =
        "AYAR HATASI: logging.level gecersiz: 'VERBOSE'. DEBUG, INFO, WARNING, ERROR ya da CRITICAL olmali.";
    EXPECT_EQ(err_.text(), expected + "\n");
    ASSERT_EQ(sim_.message_boxes().size(), 1u);
    EXPECT_EQ(sim_.message_boxes()[0].caption, "Zelto Pro");
    EXPECT_EQ(sim_.message_boxes()[0].text, expected);
    EXPECT_EQ(sim_.message_boxes()[0].icon, MessageIcon::error);
    EXPECT_FALSE(fs::exists(dir_ / "logs" / "ozel.log"));
    EXPECT_EQ(steps_, std::vector<std::string>{"load_config"});
}

// The same exception type that counts as a settings error during loading is reported here as
// unexpected, with its type name in the text and in the log.
TEST_F(EntryTest, ConfigErrorWhileThePanelIsBuiltIsUnexpectedAndLogged) {
    panel_error_ = "panel.tuning eksik";
    EXPECT_EQ(run({"--demo"}, entry_), 1);
    const std::string err = err_.text();
    const std::string fatal_text =
        "Zelto Pro acilamadi: ConfigError: panel.tuning eksik\n\nAyrinti: program klasorundeki logs\\bot.log\n";
    // Console log lines go to the same stream, so only its end is compared. The size check comes
    // first because the unsigned subtraction below would wrap on a shorter text.
    ASSERT_GE(err.size(), fatal_text.size());
    EXPECT_EQ(err.substr(err.size() - fatal_text.size()), fatal_text);  // the hint ignores logging.file
    const std::string log = log_text();
    EXPECT_NE(log.find(" | ERROR   | panel      | Acilista beklenmeyen hata\nConfigError: panel.tuning eksik\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(loops_, 0);
}

TEST_F(EntryTest, WithoutAPanelTheProgramSaysSoAndFails) {
    // A missing panel factory ends in the fatal message and exit code 1.
    entry_.make_panel = nullptr;
    EXPECT_EQ(run({}, entry_), 1);
    EXPECT_NE(err_.text().find("Zelto Pro acilamadi: RuntimeError: Bu derlemede panel yok"), std::string::npos);
}

TEST_F(EntryTest, SystemFailuresAroundTheEdgesAreIgnoredOrFatal) {
    // The app id cannot be set: start-up goes on.
    sim_.fail("set_app_id", "shell32 yok");
    EXPECT_EQ(run({}, entry_), 0);
    EXPECT_EQ(loops_, 1);

    // The packaged self-test's message box fails: the fatal path, whose own box fails quietly.
    entry_.is_exe = true;
    sim_.fail("message_box", "MessageBoxW yok");
    // The report itself is a success; the exit code is 1 only because its box could not be shown.
    EXPECT_EQ(run({"--selftest"}, entry_), 1);
    EXPECT_NE(err_.text().find("Zelto Pro acilamadi: OSError: MessageBoxW yok"), std::string::npos);
}

// Covers both writers to standard error: the settings error message and the console log handler.
TEST_F(EntryTest, NoStandardErrorWritesNothingThere) {
    entry_.err = nullptr;
    load_error_ = "bozuk";
    EXPECT_EQ(run({}, entry_), 1);
    load_error_.reset();
    EXPECT_EQ(run({}, entry_), 0);
    // The first run stops at load_config and adds no handler, so the count comes from the second
    // run.
    EXPECT_EQ(root_logger().handlers().size(), 1u);  // the file alone
}

}  // namespace
}  // namespace zelto::app
