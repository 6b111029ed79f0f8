// The tutorial view over the built-in pages and over broken ones, and the
// terms view, in every language.
#include "ui/views/tutorial_view.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "core/paths.hpp"
#include "support/qt_wait.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "ui/screenshots.hpp"
#include "ui/views/terms_view.hpp"

namespace zelto::ui {
namespace {

namespace fs = std::filesystem;

class TutorialViewTest : public ::testing::Test {
protected:
    ~TutorialViewTest() override {
        // The view goes while closed_, which its callback writes to, is still alive; as a later
        // member closed_ would otherwise be destroyed first.
        view_.reset();
        core::i18n::set_language("tr");
    }
    // Picture names in the steps file are taken relative to its folder, so tests put both in dir_.
    // image_max is the largest width and height of a picture. Opening again replaces the view of
    // an earlier call.
    void open(const fs::path& steps, std::pair<int, int> image_max = {500, 420}) {
        view_ = std::make_unique<TutorialView>(nullptr, steps, image_max, [this] { ++closed_; });
        view_->resize(640, 900);
        view_->show();
        ASSERT_TRUE(zelto::testing::exposed(view_.get()));
    }
    std::string text(QLabel* label) { return label->text().toStdString(); }

    testing::TempDir dir_;
    std::unique_ptr<TutorialView> view_;
    int closed_ = 0;
};

TEST_F(TutorialViewTest, EveryLanguageWalksItsOwnPagesToTheFinish) {
    for (const std::string code : {"tr", "en", "vi", "zh"}) {
        core::i18n::set_language(code);
        open(tutorial_file(testing::test_config()));
        ASSERT_FALSE(view_->placeholder());
        // Every language has the same ten pages, so a translation that lacks one fails here.
        EXPECT_EQ(view_->steps(), 10);
        EXPECT_EQ(text(view_->counter_line()), "1 / 10");
        EXPECT_FALSE(view_->previous_button()->isEnabled());
        testing::save_screenshot(*view_, "tutorial_view_" + code);
        // Nine clicks lead from the first page to the tenth; the tenth click, further down, is the
        // one that finishes.
        for (int i = 1; i < view_->steps(); ++i) {
            view_->next_button()->click();
            if (view_->image()) {
                EXPECT_LE(view_->picture()->width(), 500);
                EXPECT_LE(view_->picture()->height(), 420);
            }
        }
        EXPECT_EQ(text(view_->counter_line()), "10 / 10");
        EXPECT_EQ(view_->next_button()->text().toStdString(), core::i18n::t("tut.finish"));
        // Gives the layout and painting caused by the last click a chance to run before the
        // picture is taken.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        testing::save_screenshot(*view_, "tutorial_view_last_" + code);
        // On the last page the same button closes the tutorial instead of turning the page.
        view_->next_button()->click();
        EXPECT_EQ(closed_, 1);
        // Back to zero, so that the next language also has to close exactly once.
        closed_ = 0;
        view_.reset();
    }
}

TEST_F(TutorialViewTest, PicturesKeepTheirProportionsAndNeverGrow) {
    QImage wide(800, 400, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(QString::fromStdString((dir_ / "wide.png").string())));
    QImage small(120, 60, QImage::Format_RGB32);
    small.fill(Qt::blue);
    ASSERT_TRUE(small.save(QString::fromStdString((dir_ / "small.png").string())));
    // The title and text hold markup characters on purpose: they have to appear as typed, not as
    // bold text or a broken tag.
    dir_.write("steps.json", R"({"steps": [{"title": "<b>a</b>", "text": "x < y", "image": "wide.png"},
                                          {"title": "b", "image": "small.png"}]})");
    open(dir_ / "steps.json");
    // 500 / 800 = 0.625, and 400 * 0.625 = 250 stays under the height limit of 420.
    EXPECT_EQ(view_->picture()->size(), QSize(500, 250));
    EXPECT_EQ(text(view_->title_line()), "<b>a</b>");
    EXPECT_EQ(view_->title_line()->textFormat(), Qt::PlainText);
    view_->next();
    // Smaller than the limits in both directions, so it keeps its own size.
    EXPECT_EQ(view_->picture()->size(), QSize(120, 60));
    view_->previous();
    EXPECT_EQ(view_->step(), 0);
}

TEST_F(TutorialViewTest, AMissingFileOrPictureShowsThePlaceholder) {
    core::i18n::set_language("en");
    open(dir_ / "nothing.json");
    EXPECT_TRUE(view_->placeholder());
    EXPECT_EQ(text(view_->title_line()), core::i18n::t("tut.placeholder_title"));
    testing::save_screenshot(*view_, "tutorial_view_placeholder");

    // The first picture exists but cannot be decoded, the second leaves the folder. Both cost only
    // the picture: the pages stay, and the placeholder is kept for a file that yields no pages.
    dir_.write("broken.png", "not a picture");
    dir_.write("s.json", R"({"steps": [{"title": "a", "image": "broken.png"}, {"title": "b", "image": "../x.png"}]})");
    open(dir_ / "s.json");
    EXPECT_FALSE(view_->placeholder());
    EXPECT_FALSE(view_->image());
    // The label is hidden rather than left empty, so that no gap or old picture remains.
    EXPECT_TRUE(view_->picture()->isHidden());
    view_->zoom();  // nothing to zoom: nothing happens
    view_->next();
    EXPECT_FALSE(view_->image());
}

TEST_F(TutorialViewTest, ReopenedWhereItWasLeft) {
    open(tutorial_file(testing::test_config()));
    view_->go(4);
    // Hiding does not destroy the view, so the page is kept in the object itself and nothing is
    // read from disk.
    view_->hide();
    view_->show();
    EXPECT_EQ(view_->step(), 4);
    view_->go(99);
    // Steps count from 0, so a request past the end stops at 9, the last of ten pages.
    EXPECT_EQ(view_->step(), 9);
}

TEST(TermsView, EveryLanguage) {
    for (const std::string code : {"tr", "en", "vi", "zh"}) {
        core::i18n::set_language(code);
        int closed = 0;
        // The callback holds a reference to closed, which is declared first and therefore outlives
        // the view.
        TermsView view(nullptr, [&] { ++closed; });
        view.resize(640, 820);
        view.show();
        ASSERT_TRUE(zelto::testing::exposed(&view));
        testing::save_screenshot(view, "terms_view_" + code);
    }
    core::i18n::set_language("tr");
}

}  // namespace
}  // namespace zelto::ui
