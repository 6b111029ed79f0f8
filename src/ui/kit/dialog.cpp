/*
 * Builds the modal dialogs and waits for their answer. The public functions each pack their
 * arguments into one DialogContent and hand it to run(), which creates a Dialog and blocks in
 * exec(). The constructor stacks banner, note and main box, fixes the size and then places the
 * window over its owner. Keys, buttons and the close button all end in ok() or cancel(); ok()
 * first passes a form's texts through the check and stays open on an error. The outcome is written
 * through a reference into run()'s own variable.
 */
#include "ui/kit/dialog.hpp"

#include <algorithm>

#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/kit/guard.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/winfix.hpp"

namespace zelto::ui {

namespace {

// The length comes from the view, whose text need not end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Rounds toward minus infinity, where C++'s / rounds toward zero.
int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Callers fill this by position, so a member added or moved here must be matched in ask(), tell()
// and run_form().
struct DialogContent {
    std::string title;
    std::string message;
    std::string ok;
    std::string cancel;  // empty: no cancel button
    std::string_view accent;
    std::optional<std::filesystem::path> icon_path;
    std::optional<Notice> banner;
    std::optional<Notice> note;
    std::vector<Field> entries;
    // Left empty by ask() and tell(); ok() takes an empty function as no error.
    std::function<std::string(const std::vector<std::string>&)> check;
};

// Lets a label wrap at `wrap` pixels the way a wrap length does: it asks for
// the width its wrapped text takes and never grows past `wrap`. The height is
// asked for that width: a dialog takes its size from its content's size hints,
// which know nothing of wrapping, and would cut the last lines off.
void wrap_at(QLabel& label, int wrap) {
    label.setWordWrap(true);
    // Measures with the label's present font and text, so both must be set first, and a change of
    // text needs another call.
    const QRect used = QFontMetrics(label.font())
                           .boundingRect(QRect(0, 0, wrap, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, label.text());
    // The spare pixel is dropped at the limit: with a wrap of 400, text measured at 250 gets 251
    // and text measured at 400 stays at 400.
    const int width = std::min(used.width() + 1, wrap);
    label.setMinimumWidth(width);
    label.setMaximumWidth(wrap);
    label.setMinimumHeight(label.heightForWidth(width));
}

// The object name selects the label's colour in style_sheet(), so the two must agree. A wrap of 0
// leaves the text unwrapped. The label has no parent until a layout takes it in.
QLabel* make_label(const std::string& text, const char* name, int pixels, bool bold, int wrap) {
    auto* label = new QLabel(q(text));
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    // Comes before wrap_at(), which measures with this font. The style sheet sets no fonts, so the
    // measured size also holds once it applies.
    label->setFont(ui_font(pixels, bold));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (wrap > 0) wrap_at(*label, wrap);
    return label;
}

// A transparent holder that gives `inner` outer margins.
QWidget* pad(QWidget* inner, int left, int top, int right, int bottom, Qt::Alignment align = {}) {
    // Adding `inner` to the holder's layout makes the holder its parent, so whoever takes the
    // holder owns both.
    auto* holder = new QWidget;
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(left, top, right, bottom);
    box->setSpacing(0);
    box->addWidget(inner, 0, align);
    return holder;
}

// A ruby banner or a blue note: a rounded box with a headline and a text.
QFrame* notice_box(const Notice& notice, const char* name, int headline_px, int vertical) {
    auto* frame = new QFrame;
    frame->setObjectName(name);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // At its widest a notice asks for 18 + 440 + 18 = 476 pixels, just under the 18 + 34 + 14 +
    // 400 + 18 = 484 of the main box's badge and title.
    column->addWidget(pad(make_label(notice.headline, "headline", headline_px, true, WRAP + 40), 18, vertical, 18, 4));
    column->addWidget(pad(make_label(notice.text, "text", 13, true, WRAP + 40), 18, 0, 18, vertical));
    return frame;
}

QString style_sheet(std::string_view accent) {
    // The views are compared by their text, and any accent other than RUBY gets the amber hover
    // and ink.
    const bool ruby = accent == RUBY;
    const std::string_view hover = ruby ? RUBY_HOVER : AMBER_HOVER;
    const std::string_view ink = ruby ? std::string_view("#1a0710") : AMBER_INK;
    // The first arg() call fills %1 to %11 in the order of its arguments, and a marker may recur:
    // %5, the accent, colours the box's border, the badge and the confirm button. The second call
    // fills the one left, %12. A new colour must keep this numbering in step.
    return QStringLiteral(
               "QDialog { background: %1; }"
               "#banner { background: %2; border-radius: 14px; }"
               "#banner QLabel { color: #1a0710; background: transparent; }"
               "#note { background: %3; border-radius: 14px; }"
               "#note QLabel { color: #07182e; background: transparent; }"
               "#box { background: %4; border: 1px solid %5; border-radius: 14px; }"
               "QLabel#badge { background: %5; color: %1; border-radius: 17px; }"
               "QLabel#title { color: %6; }"
               "QLabel#message { color: %7; }"
               "QLabel#error { color: %8; }"
               "#fields QLabel { color: %6; }"
               "QLineEdit { background: %9; border: 1px solid %10; border-radius: 10px; color: %6;"
               " padding: 0 8px; selection-background-color: %2; selection-color: #1a0710; }"
               "QPushButton#cancel { background: transparent; border: 1px solid %10; border-radius: 10px; color: %6; }"
               "QPushButton#cancel:hover { background: %9; }"
               "QPushButton#ok { background: %5; border: none; border-radius: 10px; color: %11; }"
               "QPushButton#ok:hover { background: %12; }")
        .arg(q(BG), q(RUBY), q(BLUE), q(SURFACE), q(accent), q(TEXT), q(MUTED), q(RED_TEXT), q(SURFACE_2), q(BORDER),
             q(ink))
        .arg(q(hover));
}

// Keeps a reference to the caller's result flag, which must outlive the dialog. Only ok() writes
// it, so each other way of closing leaves it as the caller set it.
class Dialog final : public QDialog {
public:
    Dialog(QWidget& master, const DialogContent& content, bool& confirmed)
        : QDialog(&master), check_(content.check), confirmed_(confirmed) {
        setObjectName("dialog");
        setWindowTitle(q(content.title));
        setWindowModality(Qt::ApplicationModal);
        if (content.icon_path && !content.icon_path->empty())
            setWindowIcon(QIcon(QString::fromStdU16String(content.icon_path->u16string())));
        setStyleSheet(style_sheet(content.accent));

        auto* grid = new QGridLayout(this);
        // The layout resizes the window itself whenever its content asks for another size, which
        // makes room for an error text that appears later.
        grid->setSizeConstraint(QLayout::SetFixedSize);  // the size the content asks for
        grid->setContentsMargins(14, 14, 14, 14);
        grid->setVerticalSpacing(14);
        grid->setColumnStretch(0, 1);
        // Counts the rows used so far: with banner and note the main box lands on row 2, with
        // neither on row 0.
        int top = 0;
        if (content.banner) grid->addWidget(notice_box(*content.banner, "banner", 17, 14), top++, 0);
        if (content.note) grid->addWidget(notice_box(*content.note, "note", 16, 12), top++, 0);
        grid->addWidget(main_box(content), top, 0);

        // The size must be settled before center(), which reads width() and height().
        adjustSize();
        lock_size(*this);
        center(master);
        // main_box() has filled entries_ by now. Selecting the first text lets typing replace it.
        if (!entries_.empty()) {
            entries_.front()->setFocus(Qt::OtherFocusReason);
            entries_.front()->selectAll();
        }
    }

    // Where the dialog will go over master (and goes when it is built).
    void center(QWidget& master) {
        const QPoint origin = master.mapToGlobal(QPoint(0, 0));
        const Rect owner{origin.x(), origin.y(), master.width(), master.height()};
        // The dialog's frame is not known before it is shown; the owner's is the best guess.
        QMargins frame;
        // An owner without a native window yet has no handle; the margins then stay zero and the
        // dialog counts as frameless.
        if (const QWindow* handle = master.window()->windowHandle(); handle != nullptr) frame = handle->frameMargins();
        const Size outer{width() + frame.left() + frame.right(), height() + frame.top() + frame.bottom()};
        const QScreen* screen = master.screen();
        // Without a screen the area is made so large that its right and bottom edges never hold
        // the dialog back.
        const QRect work = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
        const Point at =
            center_over(owner, {width(), height()}, outer, {work.x(), work.y(), work.width(), work.height()});
        // For a window, move() places the corner of the frame, which is why the screen limits are
        // worked out with the outer size.
        move(at.x, at.y);
    }

protected:
    // Entries pass Return on to their parent after handling it, so it arrives here from a field as
    // well. Keys left to QDialog return early, so that it decides whether the event is accepted.
    void keyPressEvent(QKeyEvent* event) override {
        run_guarded("dialog key", [&] {
            switch (event->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter: ok(); break;
                case Qt::Key_Escape: cancel(); break;
                default: QDialog::keyPressEvent(event); return;
            }
            event->accept();
        });
    }
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        run_guarded("dialog show", [&] {
            activateWindow();
            raise();
        });
    }
    // Esc and the title bar's close button come here.
    void reject() override { cancel(); }

private:
    // Besides building the box, fills entries_ and sets error_, which ok() and the constructor use
    // later. The badge spans the title and message rows in column 0; everything else but the
    // buttons sits in column 1.
    QFrame* main_box(const DialogContent& content) {
        auto* box = new QFrame;
        box->setObjectName("box");
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        grid->setColumnStretch(1, 1);

        auto* badge = new QLabel(QStringLiteral("!"));
        badge->setTextFormat(Qt::PlainText);
        badge->setObjectName("badge");
        badge->setFixedSize(34, 34);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFont(ui_font(18, true));
        grid->addWidget(pad(badge, 18, 18, 14, 18), 0, 0, 2, 1, Qt::AlignTop);
        grid->addWidget(pad(make_label(content.title, "title", 16, true, WRAP), 0, 18, 18, 4), 0, 1);
        grid->addWidget(pad(make_label(content.message, "message", 13, false, WRAP - 40), 0, 0, 18, 0), 1, 1);

        // The buttons follow the message on row 2, or come on row 4 when the entries and the error
        // line take rows 2 and 3.
        int row = 2;
        if (!content.entries.empty()) {
            auto* fields = new QWidget;
            fields->setObjectName("fields");
            auto* line = new QHBoxLayout(fields);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(0);
            for (std::size_t i = 0; i < content.entries.size(); ++i) {
                line->addWidget(
                    pad(make_label(content.entries[i].label, "label", 14, true, 0), i == 0 ? 0 : 18, 0, 8, 0), 0,
                    Qt::AlignVCenter);
                auto* entry = new QLineEdit(q(content.entries[i].text));
                entry->setObjectName(QStringLiteral("entry%1").arg(i));
                entry->setFixedSize(90, 36);
                entry->setFont(ui_font(15));
                line->addWidget(entry);
                // Kept in the order of content.entries, the order in which check receives the
                // texts.
                entries_.push_back(entry);
            }
            grid->addWidget(pad(fields, 0, 14, 18, 0), 2, 1, Qt::AlignLeft);
            // Exists only together with entries, and ok() touches it only when there are some. It
            // starts empty and unwrapped; ok() wraps it once it has a text to measure.
            error_ = make_label("", "error", 12, false, 0);
            grid->addWidget(pad(error_, 0, 6, 18, 0), 3, 1);
            row = 4;
        }

        auto* buttons = new QWidget;
        buttons->setObjectName("buttons");
        auto* line = new QHBoxLayout(buttons);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        if (!content.cancel.empty()) line->addWidget(button(content.cancel, "cancel", 110, [this] { cancel(); }));
        line->addWidget(button(content.ok, "ok", 120, [this] { ok(); }));
        grid->addWidget(pad(buttons, 18, 18, 18, 18), row, 0, 1, 2, Qt::AlignRight);
        return box;
    }

    template <typename Action>
    QPushButton* button(const std::string& text, const char* name, int width, Action action) {
        auto* b = new QPushButton(q(text));
        b->setObjectName(name);
        b->setFixedSize(width, 36);
        b->setFont(ui_font(13, true));
        b->setCursor(Qt::PointingHandCursor);
        // Return belongs to the dialog (it confirms), never to the focused button.
        b->setAutoDefault(false);
        b->setDefault(false);
        connect(b, &QPushButton::clicked, this, guarded(std::string("dialog ") + name, action));
        return b;
    }

    void ok() {
        // Dialogs without entries skip the check and close at once.
        if (!entries_.empty()) {
            std::vector<std::string> texts;
            for (const QLineEdit* entry : entries_) texts.push_back(entry->text().toStdString());
            std::string error;
            // A failing parse is logged and leaves the form open as it is.
            if (!run_guarded("dialog parse", [&] { error = check_ ? check_(texts) : std::string(); })) return;
            if (!error.empty()) {
                error_->setText(q(error));
                // The label's minimum size was taken from its former text, so it is measured again
                // for the new one; the layout then resizes the dialog to fit.
                wrap_at(*error_, WRAP - 40);
                return;
            }
        }
        // Reached only without an error. The flag is set before done(), so the answer is in place
        // when exec() returns in run().
        confirmed_ = true;
        done(QDialog::Accepted);
    }

    // Calls done() and not reject(), which is overridden to come back here and would recurse
    // without end.
    void cancel() { done(QDialog::Rejected); }

    std::function<std::string(const std::vector<std::string>&)> check_;
    bool& confirmed_;
    std::vector<QLineEdit*> entries_;
    QLabel* error_ = nullptr;
};

// Builds the dialog over master and waits, with the event loop running, until
// it closes. The dialog may die with its owner during the wait; the outcome
// lives here.
bool run(QWidget& master, const DialogContent& content) {
    bool confirmed = false;
    // The pointer turns null if the owner destroys the dialog during exec(), and the delete below
    // then does nothing instead of freeing it twice.
    QPointer<Dialog> dialog = new Dialog(master, content, confirmed);
    dialog->exec();
    delete dialog.data();
    return confirmed;
}

}  // namespace

Point center_over(const Rect& owner, Size size, Size outer, const Rect& screen) {
    // An owner at left 100 and 800 wide with a dialog 500 wide gives 100 + 150 = 250. A dialog 405
    // wide over an owner 300 wide is shifted by -105 / 2, rounded down to -53.
    int x = owner.left + floor_div(owner.width - size.width, 2);
    int y = owner.top + floor_div(owner.height - size.height, 3);
    // Right and bottom limits come first and left and top last, so the top-left corner wins a
    // conflict. If screen.right() is 1920 and the outer width 516, x is at most 1404. A dialog
    // larger than the screen skips the limit on that side.
    if (outer.width <= screen.width) x = std::min(x, screen.right() - outer.width);
    if (outer.height <= screen.height) y = std::min(y, screen.bottom() - outer.height);
    return {std::max(x, screen.left), std::max(y, screen.top)};
}

bool ask(QWidget& master, const std::string& title, const std::string& message, const std::string& ok,
         const std::string& cancel, const std::optional<std::filesystem::path>& icon_path,
         const std::optional<Notice>& banner, const std::optional<Notice>& note) {
    // The two empty braces leave entries and check unset, so confirming closes the dialog
    // directly.
    return run(master, {title, message, ok, cancel, RUBY, icon_path, banner, note, {}, {}});
}

void tell(QWidget& master, const std::string& title, const std::string& message, const std::string& ok,
          const std::optional<std::filesystem::path>& icon_path) {
    // The empty cancel text leaves out that button. The result is dropped, so closing by Esc and
    // confirming are the same to the caller.
    run(master, {title, message, ok, "", AMBER, icon_path, std::nullopt, std::nullopt, {}, {}});
}

namespace detail {

bool run_form(QWidget& master, const std::string& title, const std::string& message, const std::vector<Field>& entries,
              const std::function<std::string(const std::vector<std::string>&)>& check, const std::string& ok,
              const std::string& cancel, const std::optional<std::filesystem::path>& icon_path) {
    // With empty entries no fields are built, and confirming returns true without a call to check.
    return run(master, {title, message, ok, cancel, RUBY, icon_path, std::nullopt, std::nullopt, entries, check});
}

}  // namespace detail

}  // namespace zelto::ui
