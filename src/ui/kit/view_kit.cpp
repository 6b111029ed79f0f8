/*
 * Builds the widgets that views share: coloured and shortened labels, cards, buttons, a header
 * with its back button, and a whole scrolling page. Apart from plain_label(), which takes finished
 * pixels, the builders read the scale from the window of the parent they are given. Sizes go into
 * style sheets, fonts and margins once, so the scale has to be set before a view is built.
 * scrolling_view() is the top of the chain: it puts view_header() above an AutoScroll and gives
 * both the same right inset.
 */
#include "ui/kit/view_kit.hpp"

#include <algorithm>
#include <utility>

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/i18n.hpp"
#include "ui/kit/guard.hpp"
#include "ui/kit/scroll.hpp"

namespace zelto::ui {

// The size is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string us(const QString& text) { return text.toUtf8().toStdString(); }

// Replaces the label's whole style sheet. Only a label with a background gets corners and padding,
// at scale 1 a radius of 8 and a padding of 6 by 10; their scale comes from the label's window, so
// the label should already have its parent.
void set_label_colors(QLabel& label, std::string_view color, std::string_view background) {
    QString sheet = QStringLiteral("QLabel { color: %1;").arg(qs(color));
    if (!background.empty()) {
        const Design d = design_of(&label);
        sheet += QStringLiteral(" background: %1; border-radius: %2px; padding: %3px %4px;")
                     .arg(qs(background))
                     .arg(d.px(8))
                     .arg(d.px(6))
                     .arg(d.px(10));
    }
    label.setStyleSheet(sheet + QStringLiteral(" }"));
}

QLabel* plain_label(const std::string& text, int pixels, std::string_view color, bool bold, bool wrap,
                    QWidget* parent) {
    auto* label = new QLabel(parent);
    // Left to itself QLabel guesses the format; as plain text, markup in the text shows as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(qs(text));
    label->setFont(ui_font(pixels, bold));
    label->setWordWrap(wrap);
    set_label_colors(*label, color);
    return label;
}

// QLabel's own text holds only what fits; full_ keeps the whole text, and each shortening starts
// from it again.
ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    elide();
}

void ElidedLabel::set_full_text(const QString& text) {
    full_ = text;
    elide();
    // Two long texts can shorten to the same string, and then elide() leaves QLabel alone; the
    // layout still has to hear that the wanted width changed.
    updateGeometry();
}

// The width is measured on full_, not on the shown text: a shortened label would otherwise ask
// only for its shortened width and not grow back when there is room.
QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right() + 1, QLabel::sizeHint().height()};
}

// Lets a layout squeeze the label down to the ellipsis; QLabel's own minimum would be the width of
// the text it shows.
QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + m.left() + m.right() + 1,
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

// A new font or style changes how much text fits without any resize.
void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}

void ElidedLabel::elide() {
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, contentsRect().width()));
    // setText() can trigger a new layout and so another resize that ends up here; skipping an
    // equal text stops that circle.
    if (shown != text()) setText(shown);
    // The tooltip appears only while something is cut off; an empty string removes it.
    setToolTip(shown == full_ ? QString() : full_);
}

void set_label(QLabel& label, const std::string& text, std::string_view color) {
    label.setTextFormat(Qt::PlainText);
    label.setText(qs(text));
    set_label_colors(label, color);
}

QFrame* card_frame(QWidget* parent) {
    const Design d = design_of(parent);
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("card"));
    // The selector names the card, so the border does not spread to labels inside, which are
    // QFrames too. The border stays at least one pixel where a small scale would round it to 0.
    frame->setStyleSheet(QStringLiteral("QFrame#card { background: %1; border: %3px solid %2; border-radius: %4px; }")
                             .arg(qs(SURFACE), qs(BORDER))
                             .arg(std::max(1, d.px(1)))
                             .arg(d.px(14)));
    return frame;
}

QPushButton* view_button(const std::string& text, ButtonLook look, QWidget* parent) {
    const Design d = design_of(parent);
    auto* button = new QPushButton(qs(text), parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(d.font(13, true));
    button->setMinimumHeight(d.px(36));
    // The part both looks share, already filled in, so it goes into either sheet as one argument.
    const QString box = QStringLiteral("border-radius: %1px; padding: %2px %3px;")
                            .arg(d.px(10))
                            .arg(d.px(6))
                            .arg(d.px(look == ButtonLook::accent ? 16 : 14));
    if (look == ButtonLook::accent) {
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #ffffff; border: none; %5 }"
                                             "QPushButton:hover { background: %2; }"
                                             "QPushButton:disabled { background: %3; color: %4; }")
                                  .arg(qs(RUBY), qs(RUBY_HOVER), qs(SURFACE_2), qs(FAINT), box));
    } else {
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: %6px solid %3; %7 }"
                                             "QPushButton:hover { background: %4; }"
                                             "QPushButton:disabled { color: %5; }")
                                  .arg(qs(SURFACE_2), qs(TEXT), qs(BORDER), qs(RUBY_BG), qs(FAINT))
                                  .arg(std::max(1, d.px(1)))
                                  .arg(box));
    }
    return button;
}

QPushButton* back_button(QWidget* parent) {
    const Design d = design_of(parent);
    auto* back = new QPushButton(qs(core::i18n::t("common.back")), parent);
    back->setObjectName(QStringLiteral("back"));
    back->setCursor(Qt::PointingHandCursor);
    back->setFont(d.font(13, true));
    back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: %4px solid %2; "
                                       "border-radius: %5px; padding: 0 %6px; }"
                                       "QPushButton:hover { background: %3; }")
                            .arg(qs(TEXT), qs(BORDER), qs(SURFACE_2))
                            .arg(std::max(1, d.px(1)))
                            .arg(d.px(10))
                            .arg(d.px(14)));
    // The width is only a minimum, so a longer translation can widen the button.
    back->setMinimumWidth(d.px(140));
    back->setFixedHeight(d.px(36));
    return back;
}

// The border counts as in card_frame(), and the right inset matches card_box()'s border plus
// padding. At scale 1 that is 1 + 16 = 17 from the top and 1 + 18 = 19 from the right.
BackInset back_inset(const Design& d) {
    const int border = std::max(1, d.px(1));
    return {border + d.px(16), border + d.px(18)};
}

// Halves round down, so two radii never exceed the side: 15 gives 7.
int circle_radius(int side) { return side / 2; }

ViewHeader view_header(const std::string& title, const std::string& subtitle, std::function<void()> on_back,
                       QWidget* parent) {
    const Design d = design_of(parent);
    const BackInset inset = back_inset(d);
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, inset.top, inset.right, d.px(10));
    row->setSpacing(d.px(12));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(d.px(2));
    texts->addWidget(plain_label(title, d.px(22), TEXT, true, true, header));
    QLabel* under = plain_label(subtitle, d.px(13), MUTED, false, true, header);
    texts->addWidget(under);
    row->addLayout(texts, 1);
    QPushButton* back = back_button(header);
    // The header is the connection's context, so the callback is dropped together with it.
    QObject::connect(back, &QPushButton::clicked, header, guarded("geri", std::move(on_back)));
    // Pinned to the top, the button stays put when the title or subtitle wraps onto more lines.
    row->addWidget(back, 0, Qt::AlignTop);
    return ViewHeader{header, under, back};
}

int view_right_margin(const Design& d) { return back_inset(d).right; }

// The view must not have a layout yet, since Qt refuses a second one, and it should already sit in
// its window so that the scale is right.
ViewBody scrolling_view(QWidget& view, const std::string& title, const std::string& subtitle,
                        std::function<void()> on_back) {
    const Design d = design_of(&view);
    auto* outer = new QVBoxLayout(&view);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The header stays where it is while the content scrolls under it.
    const ViewHeader header = view_header(title, subtitle, std::move(on_back), &view);
    outer->addWidget(header.widget);
    // With fill_width the frame takes its width from the view, so wide content does not push the
    // view wider.
    auto* frame = new AutoScroll(&view, true);
    outer->addWidget(frame, 1);
    QWidget* inner = frame->inner();
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, d.px(12), 0, d.px(12));
    column->setSpacing(d.px(12));
    // Comes after the column has its margins: the frame takes over the right one, and setting the
    // margins later would overwrite it.
    frame->keep_right_margin(view_right_margin(d));
    return ViewBody{frame, inner, column, header.subtitle, header.back};
}

// The spacing is in design units, not pixels: 10 becomes 15 at scale 1.5.
CardBox card_box(QWidget* parent, int spacing) {
    const Design d = design_of(parent);
    QFrame* frame = card_frame(parent);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(d.px(18), d.px(14), d.px(18), d.px(14));
    column->setSpacing(d.px(spacing));
    return CardBox{frame, column};
}

}  // namespace zelto::ui
