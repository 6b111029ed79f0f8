/*
 * Checks how the tutorial's pages are found, read and measured before any view shows them. The
 * current language selects a steps file, read_tutorial turns it into pages, and each picture path
 * is resolved against the folder of that file and refused if it leads out of it. fit_within then
 * gives the size at which a picture is drawn. Broken input is answered with nullopt rather than an
 * exception.
 */
#include "ui/views/tutorial_steps.hpp"

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "core/paths.hpp"
#include "core/resources.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"

namespace zelto::ui {
namespace {

namespace fs = std::filesystem;

TEST(TutorialSteps, AnImageMayNotLeaveTheTutorialFolder) {
    const fs::path base = "/p/tutorial";
    EXPECT_EQ(inside_folder(base, "img/05_panel.png"), base / "img/05_panel.png");
    EXPECT_EQ(inside_folder(base, "img/./en/../05_panel.png"), base / "img/05_panel.png");
    // Backslashes and drive letters are refused on every platform, even where they would be
    // ordinary characters in a file name.
    for (const std::string bad : {"", ".", "..", "../config.json", "img/../../x.png", "/etc/passwd",
                                  "C:/Windows/win.ini", "img\\..\\..\\x.png", "c:x.png"})
        EXPECT_EQ(inside_folder(base, bad), std::nullopt) << bad;
}

TEST(TutorialSteps, ReadsPagesAndRefusesBrokenFiles) {
    testing::TempDir dir;
    const fs::path good = dir.write("t/steps.json", R"({"steps": [
        {"title": "One", "text": "first", "image": "img/a.png"},
        {"title": 5}, "x",
        {"title": "Two"},
        {"title": "Three", "image": "../../secret.png"}]})");
    const auto steps = read_tutorial(good);
    ASSERT_TRUE(steps);
    // Of five entries, the one with a number for a title and the bare string are dropped; the
    // other three keep their order.
    ASSERT_EQ(steps->size(), 3u);
    EXPECT_EQ((*steps)[0].image, dir / "t" / "img/a.png");
    EXPECT_EQ((*steps)[1].text, "");
    EXPECT_FALSE((*steps)[1].image_named);
    // image_named with an empty image tells a refused picture from a page that never had one.
    EXPECT_TRUE((*steps)[2].image_named);
    EXPECT_EQ((*steps)[2].image, std::nullopt);

    // A file without a single usable page counts as unreadable, just like a missing one.
    for (const std::string broken : {"", "{", "[]", R"({"steps": {}})", R"({"steps": []})", R"({"steps": [{}]})"}) {
        EXPECT_EQ(read_tutorial(dir.write("b.json", broken)), std::nullopt) << broken;
    }
    EXPECT_EQ(read_tutorial(dir / "missing.json"), std::nullopt);
}

TEST(TutorialSteps, PicturesShrinkToFitAndNeverGrow) {
    EXPECT_EQ(fit_within(1000, 840, 500, 420), (std::pair<int, int>{500, 420}));
    // The width decides: 500 / 1600 = 0.3125, and 900 * 0.3125 = 281.25 becomes 281.
    EXPECT_EQ(fit_within(1600, 900, 500, 420), (std::pair<int, int>{500, 281}));
    // Here the height decides: 420 / 900 of 300 is 140.
    EXPECT_EQ(fit_within(300, 900, 500, 420), (std::pair<int, int>{140, 420}));
    EXPECT_EQ(fit_within(200, 100, 500, 420), (std::pair<int, int>{200, 100}));
    // A picture without an area still gets a size of one pixel, so no caller receives a zero.
    EXPECT_EQ(fit_within(0, 100, 500, 420), (std::pair<int, int>{1, 1}));
}

TEST(TutorialSteps, TheBuiltInFilesPerLanguage) {
    const core::Config cfg = testing::test_config();
    const fs::path base = core::project_root() / "tutorial" / "steps.json";
    core::i18n::set_language("tr");
    EXPECT_EQ(tutorial_file(cfg), base);
    for (const std::string code : {"en", "vi", "zh"}) {
        core::i18n::set_language(code);
        EXPECT_EQ(tutorial_file(cfg), base.parent_path() / ("steps_" + code + ".json"));
    }
    core::i18n::set_language("tr");
    // Every built-in page names a picture that is there, in every language.
    for (const std::string name : {"steps.json", "steps_en.json", "steps_vi.json", "steps_zh.json"}) {
        const auto steps = read_tutorial(base.parent_path() / name);
        ASSERT_TRUE(steps) << name;
        EXPECT_EQ(steps->size(), 10u) << name;
        for (const auto& step : *steps) {
            EXPECT_FALSE(step.text.empty()) << name << ": " << step.title;
            if (step.image_named) {
                // image is empty when the named path was refused, so it is tested before it is
                // dereferenced.
                EXPECT_TRUE(step.image && core::resources::exists(*step.image)) << name;
            }
        }
    }
}

}  // namespace
}  // namespace zelto::ui
