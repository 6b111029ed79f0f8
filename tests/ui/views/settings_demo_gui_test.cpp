// The settings view in the demo, which saves nothing: in every UI language no
// text of the view promises saving above the notice that nothing is saved;
// outside the demo the subtitle says that each change is saved.
#include "ui/views/settings_view.hpp"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "core/i18n.hpp"
#include "support/qt_wait.hpp"
#include "support/test_config.hpp"
#include "ui/screenshots.hpp"

namespace zelto::ui {
namespace {

std::vector<std::string> shown_texts(const QWidget& view) {
    std::vector<std::string> out;
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisible()) out.push_back(label->text().toStdString());
    return out;
}

bool shows(const QWidget& view, const std::string& text) {
    const auto texts = shown_texts(view);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(SettingsDemo, TheSubtitlePromisesNoSavingInTheDemo) {
    const core::Config cfg = testing::test_config();
    for (const std::string code : {"tr", "en", "vi", "zh"}) {
        SCOPED_TRACE(code);
        core::i18n::set_language(code);
        for (const bool demo : {false, true}) {
            SettingsView view(
                nullptr, tuning_defs(cfg), cfg, cfg, [](const std::string&, const core::Json&) {},
                [](const std::string&) {}, 400, [] {});
            view.set_demo(demo);
            view.resize(900, 700);
            view.show();
            ASSERT_TRUE(zelto::testing::exposed(&view));
            EXPECT_EQ(shows(view, core::i18n::t("set.subtitle")), !demo) << "demo " << demo;
            EXPECT_EQ(shows(view, core::i18n::t("set.notice_demo")), demo) << "demo " << demo;
            EXPECT_TRUE(view.subtitle()->isVisible());
            EXPECT_FALSE(view.subtitle()->text().isEmpty());
            if (demo) testing::save_screenshot(view, "settings_demo_" + code);
        }
    }
    core::i18n::set_language("tr");
}

}  // namespace
}  // namespace zelto::ui
