#pragma once
// The problem report: builds the report archive on a worker thread when the
// user asks (the panel stays responsive), tells where it went, shows it in the
// file manager, and lists the contacts to send it to.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QWidget>

#include "bot/record/report.hpp"
#include "bot/record/system_facts.hpp"
#include "core/config.hpp"
#include "platform/platform.hpp"

class QLabel;
class QPushButton;

namespace zelto::ui {

// One row of panel.contacts: a name and an address (web or mail).
struct Contact {
    std::string label;
    std::string url;
};
// The rows of panel.contacts that have both members as texts.
std::vector<Contact> contacts_of(const core::Config& cfg);
// A contact's name as the view shows it: a label that is a locale key (the
// built-in rows') in the UI language, any other as it was written.
std::string contact_name(const Contact& contact);
// Whether an address may be handed to the browser: http, https or mailto only.
bool openable_address(const std::string& url);
// Whether an address is a mail address (mailto), which a mail program opens.
bool mail_address(const std::string& url);
// What a contact row's Copy puts on the clipboard: a mail address alone,
// without its "mailto:" and any header fields after it; any other address as
// written.
std::string copied_address(const std::string& url);

class ReportView : public QWidget {
    Q_OBJECT

public:
    // Hands an address to the desktop's browser or mail program; false when
    // none could be started.
    using Opener = std::function<bool(const std::string& url)>;

    // os: the desktop the report describes and whose desktop folder takes it;
    // it must outlive the view.
    ReportView(QWidget* master, platform::Platform& os, std::filesystem::path root, core::Config cfg,
               std::function<void()> on_close, bot::FactsSources facts = {});
    // Waits for a build that still runs.
    ~ReportView() override;

    // Replaces the desktop's opener (tests use one that fails).
    void set_opener(Opener open) { open_ = std::move(open); }

    // Starts a build unless one runs; what the make button does.
    void make();
    bool building() const { return building_; }

    QPushButton* make_button() const { return make_; }
    QPushButton* show_button() const { return show_; }
    QLabel* status_line() const { return status_; }
    const std::vector<QPushButton*>& copy_buttons() const { return copy_; }
    const std::vector<QPushButton*>& open_buttons() const { return open_buttons_; }
    const std::vector<QLabel*>& contact_names() const { return names_; }
    const std::vector<QLabel*>& contact_addresses() const { return addresses_; }
    // Says under the contacts that an address could not be opened; hidden until then.
    QLabel* contacts_note() const { return contacts_note_; }
    const std::optional<std::filesystem::path>& archive() const { return archive_; }

private:
    struct Outcome {
        std::optional<bot::report::Result> result;
        std::string error;
    };
    void finish(const Outcome& outcome);
    void show_archive();
    void open_contact(const std::string& url);
    QWidget* contact_row(const Contact& contact, QWidget* parent);

    platform::Platform& os_;
    std::filesystem::path root_;
    core::Config cfg_;
    std::function<void()> on_close_;
    bot::FactsSources facts_;
    std::thread worker_;
    bool building_ = false;
    std::optional<std::filesystem::path> archive_;
    QPushButton* make_ = nullptr;
    QPushButton* show_ = nullptr;
    QLabel* status_ = nullptr;
    std::vector<QPushButton*> copy_;
    std::vector<QPushButton*> open_buttons_;
    std::vector<QLabel*> names_;
    std::vector<QLabel*> addresses_;
    QLabel* contacts_note_ = nullptr;
    Opener open_;
};

}  // namespace zelto::ui
