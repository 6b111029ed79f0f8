/*
 * Shows the tutorial's pages in one set of widgets that is refilled for each page. The constructor
 * reads the steps once, builds the widgets and ends with show_step, which fills them from the page
 * at index_. Moves between pages go through go, which clamps the index before it redraws. steps_
 * is never empty, since a placeholder page stands in for an unreadable file, and both the clamp
 * and the page lookup depend on that. The decoded picture stays in image_ at full size, so that
 * zoom can scale from the original pixels.
 */
#include "ui/views/tutorial_view.hpp"

#include <algorithm>
#include <cmath>

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/i18n.hpp"
#include "core/resources.hpp"
#include "ui/kit/guard.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/kit/view_kit.hpp"

namespace zelto::ui {

using core::i18n::t;

namespace {

// A failed read and bytes that Qt cannot decode give the same empty result, so show_step needs
// only one fallback.
std::optional<QImage> load_image(const std::filesystem::path& path) {
    try {
        const core::resources::Bytes bytes = core::resources::read_bytes(path);
        QImage image;
        if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
            return std::nullopt;
        return image;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

TutorialView::TutorialView(QWidget* master, const std::filesystem::path& steps_file, std::pair<int, int> image_max,
                           std::function<void()> on_close)
    : QWidget(master), image_max_(image_max), on_close_(std::move(on_close)) {
    if (auto steps = read_tutorial(steps_file)) {
        steps_ = std::move(*steps);
    } else {
        placeholder_ = true;
        steps_.push_back(TutorialStep{t("tut.placeholder_title"), t("tut.placeholder_text"), std::nullopt, false});
    }

    const Design d = design_of(master);
    // Replaces the design units stored by the initialiser with pixels of master's window;
    // show_step expects pixels.
    image_max_ = {d.px(image_max.first), d.px(image_max.second)};
    const ViewBody body = scrolling_view(*this, t("tut.title"), t("tut.subtitle"), [this] {
        if (on_close_) on_close_();
    });
    frame_ = body.frame;
    QWidget* inner = body.inner;
    QVBoxLayout* column = body.column;
    const auto [card, page] = card_box(inner, 10);
    auto* top = new QHBoxLayout();
    step_no_ = plain_label("", d.px(12), RUBY, true, false, card);
    counter_ = plain_label("", d.px(12), MUTED, false, false, card);
    top->addWidget(step_no_);
    top->addStretch(1);
    top->addWidget(counter_);
    page->addLayout(top);
    title_ = plain_label("", d.px(18), TEXT, true, true, card);
    page->addWidget(title_);
    text_ = plain_label("", d.px(13), TEXT, false, true, card);
    page->addWidget(text_);

    picture_ = new QLabel(card);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the view watches the label's events and eventFilter turns
    // a mouse release into zoom.
    picture_->installEventFilter(this);
    page->addWidget(picture_, 0, Qt::AlignHCenter);
    missing_ =
        plain_label(t("tut.placeholder_title") + "\n" + t("tut.placeholder_text"), d.px(12), MUTED, false, true, card);
    set_label_colors(*missing_, MUTED, SURFACE_2);
    page->addWidget(missing_);
    zoom_hint_ = plain_label(t("tut.zoom_hint"), d.px(11), FAINT, false, true, card);
    zoom_hint_->setAlignment(Qt::AlignHCenter);
    page->addWidget(zoom_hint_);
    column->addWidget(card);
    column->addStretch(1);

    // Back and next stay in one place under the pages, however long a page
    // is, so that repeated clicks keep hitting them.
    auto* nav = new QHBoxLayout();
    nav->setContentsMargins(0, d.px(12), view_right_margin(d), d.px(4));
    previous_ = view_button(t("tut.prev"), ButtonLook::quiet, this);
    next_ = view_button(t("tut.next"), ButtonLook::accent, this);
    int wide = 0;
    // Measures the button with both captions and keeps the wider one as its minimum, so it does
    // not shrink or shift when the last page changes the caption. show_step sets the real text
    // afterwards.
    for (const char* key : {"tut.next", "tut.finish"}) {
        next_->setText(qs(t(key)));
        wide = std::max(wide, next_->sizeHint().width());
    }
    next_->setMinimumWidth(wide);
    nav->addWidget(previous_);
    nav->addStretch(1);
    nav->addWidget(next_);
    // Added to the view's own layout, not to the scrolling column. The unchecked cast relies on
    // scrolling_view having given this view a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addLayout(nav);

    connect(previous_, &QPushButton::clicked, this, guarded("rehber: geri", [this] { previous(); }));
    connect(next_, &QPushButton::clicked, this, guarded("rehber: ileri", [this] { next(); }));
    // Must come last, because it writes to nearly every widget created above, the navigation
    // buttons included.
    show_step();
}

void TutorialView::go(int index) {
    // An index out of range lands on the nearest page: with 5 steps, -1 gives 0 and 9 gives 4.
    // previous relies on this on the first page.
    index_ = std::clamp(index, 0, steps() - 1);
    show_step();
}

void TutorialView::next() {
    if (index_ + 1 < steps()) {
        go(index_ + 1);
    } else if (on_close_) {
        on_close_();
    }
}

void TutorialView::previous() { go(index_ - 1); }

void TutorialView::show_step() {
    const TutorialStep& step = steps_[static_cast<std::size_t>(index_)];
    step_no_->setText(qs(t("tut.step", {{"n", index_ + 1}})));
    counter_->setText(qs(t("tut.counter", {{"i", index_ + 1}, {"n", steps()}})));
    title_->setText(qs(step.title));
    text_->setText(qs(step.text));
    text_->setVisible(!step.text.empty());

    // Dropped before loading, so a page whose picture is absent or fails to load does not keep the
    // previous page's.
    image_.reset();
    if (step.image) image_ = load_image(*step.image);
    if (image_) {
        const auto [w, h] = fit_within(image_->width(), image_->height(), image_max_.first, image_max_.second);
        // Drawn from the picture's own pixels at the screen's density, never
        // larger than the picture itself.
        const double ratio = devicePixelRatioF();
        const auto [pw, ph] = fit_within(image_->width(), image_->height(), static_cast<int>(std::lround(w * ratio)),
                                         static_cast<int>(std::lround(h * ratio)));
        QPixmap pixmap = QPixmap::fromImage(image_->scaled(pw, ph, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // The ratio comes from the pixels really used, so the pixmap fills exactly w logical
        // pixels. A 1000x500 picture shown at 800x400 on a screen of density 1.5 would want 1200
        // pixels but stops at its own 1000, and 1000 / 800 gives 1.25.
        pixmap.setDevicePixelRatio(static_cast<double>(pw) / w);
        picture_->setPixmap(pixmap);
        picture_->setFixedSize(w, h);
    } else {
        picture_->clear();
    }
    picture_->setVisible(image_.has_value());
    zoom_hint_->setVisible(image_.has_value());
    // Only a named picture that could not be shown brings up the notice; a page that names none
    // shows neither picture nor notice.
    missing_->setVisible(step.image_named && !image_);

    previous_->setEnabled(index_ > 0);
    next_->setText(qs(t(index_ + 1 < steps() ? "tut.next" : "tut.finish")));
    frame_->refresh();  // the page's texts changed height
}

bool TutorialView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picture_ && event->type() == QEvent::MouseButtonRelease) {
        run_guarded("rehber: buyut", [this] { zoom(); });
        // True ends the handling here, so the label itself does not receive the release.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TutorialView::zoom() {
    if (!image_) return;
    // Lives on the stack while exec blocks. The label, button and event filter below are its
    // children and go with it, so none needs a delete.
    QDialog dialog(this);
    dialog.setModal(true);
    dialog.setWindowTitle(title_->text());
    dialog.setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(qs(BG)));
    auto* column = new QVBoxLayout(&dialog);
    QSize room(1600, 1000);
    // The 1600x1000 serves only when no screen is known. A free area of 1920x1040 gives 1728x936,
    // and after the 60 taken off below, the picture may use 1728x876.
    if (const QScreen* screen = this->screen()) room = screen->availableGeometry().size() * 0.9;
    const auto [w, h] = fit_within(image_->width(), image_->height(), room.width(), room.height() - 60);
    auto* big = new QLabel(&dialog);
    big->setPixmap(QPixmap::fromImage(image_->scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    big->setCursor(Qt::PointingHandCursor);
    column->addWidget(big);
    QPushButton* close = view_button(t("tut.close"), ButtonLook::quiet, &dialog);
    column->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Needs no Q_OBJECT, as it only overrides a virtual function and declares no signals or slots.
    // Its parent is the dialog, so it lives as long as the label it watches needs it.
    struct CloseOnClick : QObject {
        QDialog* dialog;
        explicit CloseOnClick(QDialog* d) : QObject(d), dialog(d) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonRelease) dialog->accept();
            return false;
        }
    };
    big->installEventFilter(new CloseOnClick(&dialog));
    dialog.exec();
}

}  // namespace zelto::ui
