// The report view's contact rows as a user of each UI language reads them:
// the built-in names in that language, a name the user wrote as written, and
// an Open that cannot reach a browser or a mail program says so in the view.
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

TEST_F(ReportContacts, ARowTheUserWroteKeepsItsNameAndShowsAMailAddressWithoutItsScheme) {
    core::i18n::set_language("en");
    open(testing::test_config(
        {{"panel.contacts", core::Json::parse(R"([{"label": "Posta kutusu", "url": "mailto:a@example.org"},
                                                  {"label": "report.nothing_here", "url": "https://b.example"}])")}}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Posta kutusu", "report.nothing_here"}));
    // The row shows a mail address as it is written in a mail, without its scheme.
    std::vector<std::string> addresses;
    for (const QLabel* address : view_->contact_addresses()) addresses.push_back(address->text().toStdString());
    EXPECT_EQ(addresses, (std::vector<std::string>{"a@example.org", "https://b.example"}));
}

TEST_F(ReportContacts, AnOpenThatReachesNothingSaysWhatItTriedToOpen) {
    const std::vector<Contact> contacts = contacts_of(testing::test_config());
    ASSERT_EQ(contacts.size(), 2u);
    // A web address needs a browser; a mail address a mail program, and the
    // note gives the address as Copy does, without its "mailto:".
    const struct {
        std::size_t row;
        const char* key;
        const char* shown;
    } cases[] = {
        {0, "report.open_failed", "https://github.com/plumvaret"},
        {1, "report.open_failed_mail", "plumvaret@users.noreply.github.com"},
    };
    for (const char* code : {"tr", "en", "vi", "zh"}) {
        core::i18n::set_language(code);
        open(testing::test_config());
        std::vector<std::string> asked;
        bool opens = false;
        view_->set_opener([&](const std::string& url) {
            asked.push_back(url);
            return opens;
        });
        ASSERT_EQ(view_->open_buttons().size(), contacts.size());
        ASSERT_TRUE(view_->contacts_note()->isHidden());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(code) + " " + c.key);
            QTest::mouseClick(view_->open_buttons()[c.row], Qt::LeftButton);
            EXPECT_EQ(asked.back(), contacts[c.row].url);
            ASSERT_TRUE(view_->contacts_note()->isVisible()) << "a failed Open shows nothing";
            EXPECT_EQ(view_->contacts_note()->text().toStdString(), core::i18n::t(c.key, {{"url", c.shown}}));
        }
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        testing::save_screenshot(*view_, std::string("report_contacts_no_mail_program_") + code);

        // An address that opens takes the note away again.
        opens = true;
        QTest::mouseClick(view_->open_buttons()[0], Qt::LeftButton);
        EXPECT_TRUE(view_->contacts_note()->isHidden());
        view_.reset();
    }
}

}  // namespace
}  // namespace zelto::ui
