// The report view's contact rows as a user of each UI language reads them:
// the built-in names in that language, a name the user wrote as written, and
// an Open that cannot reach a browser says so in the view.
#include "ui/views/report_view.hpp"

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

class ReportContacts : public ::testing::Test {
protected:
    ~ReportContacts() override {
        view_.reset();
        core::i18n::set_language("tr");
    }

    void open(const core::Config& cfg) {
        view_ = std::make_unique<ReportView>(nullptr, sim_, dir_.path(), cfg, [] {});
        view_->resize(760, 820);
        view_->show();
        ASSERT_TRUE(zelto::testing::exposed(view_.get()));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const QLabel* name : view_->contact_names()) out.push_back(name->text().toStdString());
        return out;
    }

    testing::TempDir dir_;
    platform::sim::SimPlatform sim_;
    std::unique_ptr<ReportView> view_;
};

TEST_F(ReportContacts, TheBuiltInNamesSpeakTheUiLanguage) {
    const struct {
        const char* code;
        const char* mail;
    } cases[] = {{"tr", "E-posta"}, {"en", "Email"}, {"vi", "Email"}, {"zh", "电子邮件"}};
    for (const auto& c : cases) {
        core::i18n::set_language(c.code);
        open(testing::test_config());
        EXPECT_EQ(names(), (std::vector<std::string>{"GitHub", c.mail})) << c.code;
        testing::save_screenshot(*view_, std::string("report_contacts_") + c.code);
        view_.reset();
    }
}

TEST_F(ReportContacts, ANameTheUserWroteStaysAsWritten) {
    core::i18n::set_language("en");
    open(testing::test_config(
        {{"panel.contacts", core::Json::parse(R"([{"label": "Posta kutusu", "url": "mailto:a@example.org"},
                                                  {"label": "report.nothing_here", "url": "https://b.example"}])")}}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Posta kutusu", "report.nothing_here"}));
}

TEST_F(ReportContacts, AnOpenThatReachesNoBrowserSaysSo) {
    core::i18n::set_language("en");
    open(testing::test_config());
    std::vector<std::string> asked;
    bool browser = false;
    view_->set_opener([&](const std::string& url) {
        asked.push_back(url);
        return browser;
    });
    const std::vector<Contact> contacts = contacts_of(testing::test_config());
    ASSERT_EQ(view_->open_buttons().size(), contacts.size());
    ASSERT_TRUE(view_->contacts_note()->isHidden());

    QTest::mouseClick(view_->open_buttons()[1], Qt::LeftButton);
    EXPECT_EQ(asked, std::vector<std::string>{contacts[1].url});
    ASSERT_TRUE(view_->contacts_note()->isVisible()) << "a failed Open shows nothing";
    EXPECT_EQ(view_->contacts_note()->text().toStdString(),
              core::i18n::t("report.open_failed", {{"url", contacts[1].url}}));
    testing::save_screenshot(*view_, "report_contacts_no_browser");

    // A browser that starts takes the note away again.
    browser = true;
    QTest::mouseClick(view_->open_buttons()[0], Qt::LeftButton);
    EXPECT_EQ(asked.back(), contacts[0].url);
    EXPECT_TRUE(view_->contacts_note()->isHidden());
}

}  // namespace
}  // namespace zelto::ui
