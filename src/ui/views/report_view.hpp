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
// Whether an address may be handed to the browser: http, https or mailto only.
bool openable_address(const std::string& url);

class ReportView : public QWidget {
    Q_OBJECT

public:
    // os: the desktop the report describes and whose desktop folder takes it;
    // it must outlive the view.
    ReportView(QWidget* master, platform::Platform& os, std::filesystem::path root, core::Config cfg,
               std::function<void()> on_close, bot::FactsSources facts = {});
    // Waits for a build that still runs.
    ~ReportView() override;

    // Starts a build unless one runs; what the make button does.
    void make();
    bool building() const { return building_; }

    QPushButton* make_button() const { return make_; }
    QPushButton* show_button() const { return show_; }
    QLabel* status_line() const { return status_; }
    const std::vector<QPushButton*>& copy_buttons() const { return copy_; }
    const std::optional<std::filesystem::path>& archive() const { return archive_; }

private:
    struct Outcome {
        std::optional<bot::report::Result> result;
        std::string error;
    };
    void finish(const Outcome& outcome);
    void show_archive();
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
};

}  // namespace zelto::ui
