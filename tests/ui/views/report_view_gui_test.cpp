// The problem-report view: the archive built on a worker thread onto the
// desktop, or into the log folder, or a failure said in the view; the file
// manager given the archive; the contact rows.
#include "ui/views/report_view.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/qt_wait.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "ui/screenshots.hpp"

namespace zelto::ui {
namespace {

namespace fs = std::filesystem;

// The simulated platform supplies the desktop folder and the file manager, so a test decides what
// the view meets by changing sim_ or cfg_ before open(). The build runs on a worker thread, and
// its outcome reaches the view later through the event loop.
class ReportViewTest : public ::testing::Test {
protected:
    ReportViewTest() {
        core::i18n::set_language("en");
        // A desktop whose name holds a blank, a comma and a quote reaches the
        // file manager whole.
        sim_.facts().desktop = dir_ / "My Desktop, \"x\"";
        // A fixed clock, so what the report takes from the time is the same on every run.
        facts_.now = [] { return std::chrono::system_clock::from_time_t(1773500000); };
    }
    ~ReportViewTest() override {
        // Ends the view, and with it a worker still running, while the folder and the platform it
        // uses still exist.
        view_.reset();
        core::i18n::set_language("tr");
    }

    void open() {
        view_ = std::make_unique<ReportView>(
            nullptr, sim_, dir_.path(), cfg_, [this] { ++closed_; }, facts_);
        view_->resize(760, 820);
        view_->show();
        ASSERT_TRUE(zelto::testing::exposed(view_.get()));
    }
    void make_and_wait() {
        view_->make_button()->click();
        // Waits for the end of the build and not for an archive, because a failed build ends too
        // but leaves none.
        ASSERT_TRUE(zelto::testing::until([&] { return !view_->building(); }));
    }
    std::string status() { return view_->status_line()->text().toStdString(); }

    testing::TempDir dir_;
    platform::sim::SimPlatform sim_;
    bot::FactsSources facts_;
    core::Config cfg_ = testing::test_config();
    // Declared after the folder, the platform and the configuration: members are destroyed in
    // reverse order, so the view cannot outlive them.
    std::unique_ptr<ReportView> view_;
    int closed_ = 0;
};

TEST_F(ReportViewTest, EveryLanguageShowsTheStepsAndContacts) {
    for (const std::string code : {"tr", "en", "vi", "zh"}) {
        core::i18n::set_language(code);
        open();
        EXPECT_EQ(view_->copy_buttons().size(), contacts_of(cfg_).size());
        // The status line stays hidden until a build has something to say.
        EXPECT_TRUE(view_->status_line()->isHidden());
        testing::save_screenshot(*view_, "report_view_" + code);
        view_.reset();
    }
}

TEST_F(ReportViewTest, TheArchiveGoesToTheDesktopWhileTheButtonWaits) {
    open();
    view_->make_button()->click();
    // Checked right after the click, with no events handled in between: the button is disabled and
    // the status set within the click itself, before the worker's outcome can arrive.
    EXPECT_FALSE(view_->make_button()->isEnabled());
    EXPECT_EQ(status(), core::i18n::t("report.making"));
    // The disabled button stops clicks only. This direct call goes past it, so make() itself has
    // to notice the running build.
    view_->make();  // a second request while one runs is ignored
    ASSERT_TRUE(zelto::testing::until([&] { return !view_->building(); }));
    EXPECT_TRUE(view_->make_button()->isEnabled());
    // Stops the test here when there is no archive, since the next line reads the optional's
    // value.
    ASSERT_TRUE(view_->archive());
    const fs::path archive = *view_->archive();
    EXPECT_TRUE(fs::is_regular_file(archive));
    EXPECT_EQ(archive.parent_path(), sim_.facts().desktop);
    EXPECT_EQ(status(), core::i18n::t("report.done", {{"name", archive.filename().string()}}));
    EXPECT_FALSE(view_->show_button()->isHidden());
    testing::save_screenshot(*view_, "report_view_done");

    view_->show_button()->click();
    // Exactly one path, equal to the archive's, although its folder name holds a blank, a comma
    // and quotes that a command line could split.
    EXPECT_EQ(sim_.shown_files(), std::vector<fs::path>{archive});
}

TEST_F(ReportViewTest, WithoutAFileManagerTheViewSaysWhereTheArchiveIs) {
    sim_.facts().file_manager = false;
    for (const std::string code : {"tr", "en", "vi", "zh"}) {
        core::i18n::set_language(code);
        open();
        make_and_wait();
        ASSERT_TRUE(view_->archive());
        // Kept before the clicks, to show that the path is added below the message and does not
        // replace it.
        const std::string saved = status();
        view_->show_button()->click();
        // The second click must not add the path again: the status is still the saved message plus
        // one line.
        view_->show_button()->click();
        EXPECT_EQ(status(), saved + "\n" + view_->archive()->string()) << code;
        EXPECT_FALSE(view_->status_line()->isHidden());
        testing::save_screenshot(*view_, "report_view_no_file_manager_" + code);
        view_.reset();
    }
}

TEST_F(ReportViewTest, ABlockedDesktopSendsItToTheLogFolderAndSaysWhere) {
    // A regular file stands where a parent folder is needed, so creating the desktop folder fails
    // whatever rights the test runs with.
    dir_.write("engel", "a file where a folder should be");
    sim_.facts().desktop = dir_ / "engel" / "Desktop";
    // The log folder of this test, not the program's own.
    cfg_ = testing::test_config({{"logging.file", (dir_ / "logs" / "bot.log").string()}});
    open();
    make_and_wait();
    ASSERT_TRUE(view_->archive());
    EXPECT_EQ(view_->archive()->parent_path(), cfg_.path("logging.file").parent_path());
    // This message gives the whole path, while the one for the desktop gives just the file name:
    // the user would not look in the log folder unprompted.
    EXPECT_EQ(status(), core::i18n::t("report.done_other", {{"path", view_->archive()->string()}}));
}

TEST_F(ReportViewTest, AFailedBuildIsShownAndTheButtonWorksAgain) {
    dir_.write("engel", "a file where a folder should be");
    sim_.facts().desktop = dir_ / "engel" / "Desktop";
    // The log folder now lies below the same regular file, so the fallback fails as well as the
    // desktop and no place is left for the archive.
    cfg_ = testing::test_config({{"logging.file", (dir_ / "engel" / "logs" / "bot.log").string()}});
    open();
    make_and_wait();
    EXPECT_FALSE(view_->archive());
    EXPECT_TRUE(view_->make_button()->isEnabled());
    EXPECT_TRUE(view_->show_button()->isHidden());
    // A search limited to position 0 tests for the beginning. The rest is the reason for the
    // failure, which can differ between systems.
    EXPECT_EQ(status().rfind("The report could not be created: ", 0), 0u) << status();
    // The reason may hold any characters. Left to detect the format by itself, a label could take
    // part of it for markup.
    EXPECT_EQ(view_->status_line()->textFormat(), Qt::PlainText);
    testing::save_screenshot(*view_, "report_view_failed");
}

TEST_F(ReportViewTest, ClosingWhileItBuildsWaitsForTheWorker) {
    open();
    view_->make();
    view_.reset();  // joins; the posted outcome goes with the view
    // Handles whatever is still queued after the view is gone. An outcome still aimed at the
    // destroyed view would crash here, and that is all this test looks for.
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST_F(ReportViewTest, CopyPutsTheAddressOnTheClipboard) {
    open();
    // The web address as it is; the mail address alone, as a mail program's
    // "To" field takes it.
    const std::vector<std::string> copied{"https://github.com/plumvaret", "plumvaret@users.noreply.github.com"};
    // The loop indexes the buttons by these rows, so the counts must agree first.
    ASSERT_EQ(view_->copy_buttons().size(), copied.size());
    for (std::size_t row = 0; row < copied.size(); ++row) {
        SCOPED_TRACE(row);
        view_->copy_buttons()[row]->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copied[row]);
        EXPECT_EQ(view_->copy_buttons()[row]->text().toStdString(), core::i18n::t("common.copied"));
    }
}

TEST(Contacts, CopyTakesAMailAddressWithoutItsScheme) {
    // The scheme is matched without regard to case, a "?subject=" part is dropped and percent
    // codes are decoded, so %2B becomes a plus sign. "mailto:" counts only at the start: inside a
    // web address it is left alone.
    const struct {
        const char* url;
        const char* copied;
    } cases[] = {
        {"mailto:b@example.com", "b@example.com"},
        {"MAILTO:b@example.com", "b@example.com"},
        {"mailto:b@example.com?subject=Rapor", "b@example.com"},
        {"mailto:b%2Bzelto@example.com", "b+zelto@example.com"},
        {"https://a.example/mailto:x", "https://a.example/mailto:x"},
        {"https://github.com/plumvaret", "https://github.com/plumvaret"},
    };
    for (const auto& c : cases) EXPECT_EQ(copied_address(c.url), c.copied) << c.url;
}

TEST(Contacts, OnlyWebAndMailAddressesOpen) {
    EXPECT_TRUE(openable_address("https://github.com/plumvaret"));
    EXPECT_TRUE(openable_address("mailto:plumvaret@users.noreply.github.com"));
    EXPECT_FALSE(openable_address("file:///etc/passwd"));
    EXPECT_FALSE(openable_address("javascript:alert(1)"));
    EXPECT_FALSE(openable_address("C:\\Windows\\system32\\calc.exe"));
    EXPECT_FALSE(openable_address("https://"));
    EXPECT_FALSE(openable_address(""));
    const auto cfg = testing::test_config(
        {{"panel.contacts", core::Json::parse(R"([{"label": "A", "url": "https://a.example"}, {"label": 5},
                                                  "x", {"label": "B", "url": "mailto:b@example.com"}])")}});
    // The entry with a number as label and no address, and the one that is just a text, are
    // skipped without an error. The remaining rows keep their order, so "B", fourth in the list,
    // becomes row 1.
    const auto rows = contacts_of(cfg);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].label, "B");
}

}  // namespace
}  // namespace zelto::ui
