/*
 * Builds the report page as three cards: making the archive, the contacts to send it to, and what
 * the archive holds. A click on the make button runs make(), which starts a worker thread; the
 * worker posts its outcome back to the UI thread, where finish() updates the status line and the
 * show button. The widgets, building_ and archive_ are touched on the UI thread alone, so they
 * need no lock. The contact rows work apart from the build and report a failed opening in their
 * own note.
 */
#include "ui/views/report_view.hpp"

#include <exception>
#include <utility>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "ui/kit/guard.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/kit/view_kit.hpp"

namespace zelto::ui {

using core::i18n::t;
namespace fs = std::filesystem;

namespace {

// Milliseconds for which a Copy button shows its confirmation before its normal text returns.
constexpr int COPIED_MS = 1500;

// The file system is asked first, so a link and its target count as one folder. When it cannot
// answer, for example because a folder does not exist, the error lands in ec instead of being
// thrown and the paths are compared as text: /a/./b then equals /a/b.
bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return a.lexically_normal() == b.lexically_normal();
}

QLabel* section_title(const std::string& text, QWidget* parent) {
    return plain_label(text, design_of(parent).px(15), TEXT, true, true, parent);
}

}  // namespace

// Rows keep their configured order. A malformed row is skipped without losing the others, and a
// setting that is not an array gives an empty list.
std::vector<Contact> contacts_of(const core::Config& cfg) {
    std::vector<Contact> out;
    const core::Json& rows = cfg.get("panel.contacts");
    if (!rows.is_array()) return out;
    for (const auto& row : rows) {
        if (!row.is_object()) continue;
        const auto label = row.find("label");
        const auto url = row.find("url");
        // The end() tests must stay in front of the type tests, which dereference the iterators.
        if (label == row.end() || url == row.end() || !label->is_string() || !url->is_string()) continue;
        out.push_back(Contact{label->get<std::string>(), url->get<std::string>()});
    }
    return out;
}

std::string contact_name(const Contact& contact) {
    return core::i18n::has(contact.label) ? t(contact.label) : contact.label;
}

bool openable_address(const std::string& url) {
    const QUrl parsed(qs(url), QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QStringLiteral("mailto")) return !parsed.path().isEmpty();
    return (scheme == QStringLiteral("https") || scheme == QStringLiteral("http")) && !parsed.host().isEmpty();
}

bool mail_address(const std::string& url) {
    return QUrl(qs(url)).scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) == 0;
}

std::string copied_address(const std::string& url) {
    if (!mail_address(url)) return url;
    // path() leaves out the scheme and the query, and FullyDecoded turns percent escapes back into
    // characters: "mailto:a%2Bb?subject=x" gives "a+b".
    return us(QUrl(qs(url)).path(QUrl::FullyDecoded));
}

ReportView::ReportView(QWidget* master, platform::Platform& os, fs::path root, core::Config cfg,
                       std::function<void()> on_close, bot::FactsSources facts)
    : QWidget(master),
      os_(os),
      root_(std::move(root)),
      cfg_(std::move(cfg)),
      on_close_(std::move(on_close)),
      facts_(std::move(facts)),
      open_([](const std::string& url) { return QDesktopServices::openUrl(QUrl(qs(url))); }) {
    const Design d = design_of(master);
    // Calling an empty std::function throws, hence the test before the call.
    const ViewBody body = scrolling_view(*this, t("report.title"), t("report.subtitle"), [this] {
        if (on_close_) on_close_();
    });
    QWidget* inner = body.inner;
    QVBoxLayout* column = body.column;

    // 1: make the archive.
    const auto [step1, one] = card_box(inner);
    one->addWidget(section_title(t("report.step1"), step1));
    one->addWidget(plain_label(t("report.step1_hint"), d.px(12), MUTED, false, true, step1));
    auto* actions = new QHBoxLayout();
    make_ = view_button(t("report.make"), ButtonLook::accent, step1);
    show_ = view_button(t("report.show"), ButtonLook::quiet, step1);
    // Stays hidden until finish() has an archive to show.
    show_->hide();
    actions->addWidget(make_);
    actions->addWidget(show_);
    actions->addStretch(1);
    one->addLayout(actions);
    status_ = plain_label("", d.px(12), MUTED, false, true, step1);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->hide();
    one->addWidget(status_);
    column->addWidget(step1);
    connect(make_, &QPushButton::clicked, this, guarded("rapor: olustur", [this] { make(); }));
    connect(show_, &QPushButton::clicked, this, guarded("rapor: goster", [this] { show_archive(); }));

    // 2: where to send it.
    const auto [step2, two] = card_box(inner);
    two->addWidget(section_title(t("report.step2"), step2));
    // contact_row() adds one entry to names_, addresses_, copy_ and open_buttons_, so the same
    // index means the same contact in all four.
    for (const auto& contact : contacts_of(cfg_)) two->addWidget(contact_row(contact, step2));
    contacts_note_ = plain_label("", d.px(12), AMBER, false, true, step2);
    contacts_note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contacts_note_->hide();
    two->addWidget(contacts_note_);
    two->addWidget(plain_label(t("report.chat_note"), d.px(12), AMBER, false, true, step2));
    column->addWidget(step2);

    // What the archive holds.
    const auto [contents, three] = card_box(inner);
    three->addWidget(section_title(t("report.contents_title"), contents));
    three->addWidget(plain_label(t("report.contents"), d.px(12), TEXT, false, true, contents));
    three->addWidget(plain_label(t("report.privacy"), d.px(12), MUTED, false, true, contents));
    column->addWidget(contents);
    column->addStretch(1);
}

// Destroying a std::thread that is still joinable ends the program, and the worker reads members
// through this. An outcome still queued after the join is dropped by Qt together with its
// receiver.
ReportView::~ReportView() {
    // The worker posts its outcome to this object: it must end first.
    if (worker_.joinable()) worker_.join();
}

QWidget* ReportView::contact_row(const Contact& contact, QWidget* parent) {
    const Design d = design_of(parent);
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(d.px(8));
    QLabel* name = plain_label(contact_name(contact), d.px(13), TEXT, true, false, row);
    name->setMinimumWidth(d.px(80));
    names_.push_back(name);
    line->addWidget(name);
    // The address as a person reads and copies it: a mail address without its scheme.
    QLabel* address = plain_label(copied_address(contact.url), d.px(12), MUTED, false, false, row);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addresses_.push_back(address);
    // The stretch gives the address the spare width and pushes the buttons to the right edge.
    line->addWidget(address, 1);

    QPushButton* copy = view_button(t("common.copy"), ButtonLook::quiet, row);
    copy_.push_back(copy);
    // The handlers keep their own copies of the address, because the contact is gone once the
    // constructor's loop ends.
    const QString url = qs(copied_address(contact.url));
    connect(copy, &QPushButton::clicked, this, guarded("rapor: kopyala", [copy, url] {
                QGuiApplication::clipboard()->setText(url);
                copy->setText(qs(t("common.copied")));
                // With the button as context, the callback is dropped if the button is destroyed
                // before the time is up.
                QTimer::singleShot(COPIED_MS, copy, [copy] { copy->setText(qs(t("common.copy"))); });
            }));
    line->addWidget(copy);

    QPushButton* open = view_button(t("common.open"), ButtonLook::quiet, row);
    // An address that fails the check keeps a disabled Open button, while its Copy button still
    // works.
    open->setEnabled(openable_address(contact.url));
    connect(open, &QPushButton::clicked, this,
            guarded("rapor: ac", [this, address = contact.url] { open_contact(address); }));
    line->addWidget(open);
    open_buttons_.push_back(open);
    return row;
}

void ReportView::open_contact(const std::string& url) {
    // An empty opener counts as a failure. A success also clears the note left by an earlier
    // failure.
    if (open_ && open_(url)) {
        contacts_note_->hide();
        return;
    }
    const bool mail = mail_address(url);
    core::get_logger("panel").warning((mail ? "Posta programi acilamadi: " : "Tarayici acilamadi: ") + url);
    // The note names what Copy gives: for a mail address, the address alone.
    set_label(*contacts_note_,
              t(mail ? "report.open_failed_mail" : "report.open_failed", {{"url", copied_address(url)}}), AMBER);
    contacts_note_->show();
}

void ReportView::make() {
    // building_ stays true until finish() runs on the UI thread, so further clicks in between do
    // nothing.
    if (building_) return;
    // Assigning to a joinable std::thread would end the program, so the previous thread has to be
    // joined before worker_ is reused.
    if (worker_.joinable()) worker_.join();  // the last build has posted its outcome already
    building_ = true;
    make_->setEnabled(false);
    show_->hide();
    set_label(*status_, t("report.making"), MUTED);
    status_->show();
    // The worker leaves the widgets alone, as Qt allows their use on the UI thread only. It fills
    // a local Outcome and hands that over.
    worker_ = std::thread([this] {
        Outcome outcome;
        // An exception that leaves a thread's function ends the program. Both handlers turn it
        // into text and leave result empty, which finish() takes as failure.
        try {
            outcome.result = bot::report::build(os_, facts_, root_, cfg_);
        } catch (const std::exception& e) {
            outcome.error = e.what();
        } catch (...) {
            outcome.error = "bilinmeyen hata";
        }
        // The queued call runs finish() from the event loop of this object's thread. The outcome
        // moves into the callable because the local one dies with the worker.
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)] { run_guarded("rapor: sonuc", [&] { finish(outcome); }); },
            Qt::QueuedConnection);
    });
}

void ReportView::finish(const Outcome& outcome) {
    building_ = false;
    make_->setEnabled(true);
    // After a failure the show button stays hidden, since make() hid it and this path returns
    // before showing it again.
    if (!outcome.result) {
        core::get_logger("panel").error("Sorun raporu olusturulamadi: " + outcome.error);
        set_label(*status_, t("report.failed", {{"e", outcome.error}}), RED_TEXT);
        return;
    }
    const fs::path& path = outcome.result->path;
    archive_ = path;
    std::optional<fs::path> desktop;
    // The archive exists by now, so a failed desktop lookup must not turn the outcome into an
    // error.
    try {
        desktop = bot::report::desktop_dir(os_.process());
    } catch (const std::exception&) {
        desktop.reset();  // no desktop to compare with: say where it went
    }
    // With the desktop at /d, an archive /d/r is announced as "r", while /tmp/r is announced with
    // its full path in amber.
    if (desktop && same_folder(path.parent_path(), *desktop)) {
        set_label(*status_, t("report.done", {{"name", path.filename().string()}}), GREEN_TEXT);
    } else {
        set_label(*status_, t("report.done_other", {{"path", path.string()}}), AMBER);
    }
    show_->show();
}

void ReportView::show_archive() {
    // Nothing more happens without an archive or when the file manager opened; the rest handles
    // its failure.
    if (!archive_ || os_.process().show_in_file_manager(*archive_)) return;
    core::get_logger("panel").warning("Dosya yoneticisi acilamadi: " + archive_->string());
    // Without a file manager the saved line gets the file's full path under
    // it, where the user can select and copy it.
    const std::string path = archive_->string();
    std::string text = status_->text().toStdString();
    // The test keeps repeated clicks from adding the path again.
    if (!text.ends_with("\n" + path)) text += "\n" + path;
    set_label(*status_, text, AMBER);
    status_->show();
}

}  // namespace zelto::ui
