/*
 * Builds the styled labels, buttons and card frames that views put together, with sizes taken from
 * Design and colours written into style sheets. The cards are grids without margins of their own;
 * the labels inside them carry the padding. The wrapping button does the real work: a resize leads
 * through wrap() to lines(), which breaks the kept full text for the current width, and on to
 * show_lines(), which writes the result and raises the minimum height. Buttons joined by
 * share_lines() hold the same list of weak pointers, so a resize of one breaks the whole row anew.
 */
#include "ui/kit/cards.hpp"

#include <algorithm>

#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QStringList>

#include "base/format.hpp"

namespace zelto::ui {

QLabel* make_label(QWidget* parent, const std::string& text, std::string_view color, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(qs(text));
    label->setFont(font);
    set_label_colors(*label, color);
    return label;
}

WrapLabel::WrapLabel(QWidget* parent, int wrap) : QLabel(parent), wrap_(wrap) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
}

void WrapLabel::set_wrap(int wrap) {
    wrap_ = wrap;
    // The wrap width is no Qt property, so the layout must be told that the size hint it holds is
    // out of date.
    updateGeometry();
}

QSize WrapLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    // An empty label asks for its margins only and takes no line of height.
    if (text().isEmpty()) return {m.left() + m.right(), m.top() + m.bottom()};
    // The rectangle is tall enough that only its width limits the text, and max() keeps a wrap
    // width of zero or less from making it empty.
    const QRect box =
        fontMetrics().boundingRect(QRect(0, 0, std::max(1, wrap_), 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text());
    return {box.width() + m.left() + m.right() + 1, box.height() + m.top() + m.bottom()};
}

// With the minimum equal to the preferred size, a layout does not squeeze the label below the
// height its wrapped lines need.
QSize WrapLabel::minimumSizeHint() const { return sizeHint(); }

WrapLabel* make_wrapped(QWidget* parent, const std::string& text, std::string_view color, const QFont& font, int wrap) {
    auto* label = new WrapLabel(parent, wrap);
    label->setText(qs(text));
    label->setFont(font);
    set_label_colors(*label, color);
    return label;
}

Card::Card(QWidget* parent, const Design& d, const std::string& title)
    : QFrame(parent), grid_(new QGridLayout(this)), has_title_(!title.empty()) {
    // QLabel is a QFrame too, so the sheet selects by object name; a plain QFrame rule would draw
    // a border around each label in the card.
    setObjectName(QStringLiteral("card"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QFrame#card { background: %1; border: %2px solid %3; border-radius: %4px; }")
                      .arg(qs(SURFACE))
                      .arg(std::max(1, d.px(1)))
                      .arg(qs(BORDER))
                      .arg(d.px(14)));
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    grid_->setColumnStretch(0, 1);
    if (has_title_) {
        QLabel* head = make_label(this, title, MUTED, d.font(11, true));
        head->setContentsMargins(d.px(18), d.px(14), d.px(18), 0);
        grid_->addWidget(head, 0, 0);
    }
}

// Chained arg() calls fill the lowest markers left, so the values follow the marker numbers and
// not the parameter order: fill and text take %1 and %2, radius %3, then border, hover and
// disabled %4 to %6. A border "#333" with border_px 1 gives "1px solid #333"; without a border
// colour, border_px is ignored.
QString button_style(std::string_view fill, std::string_view hover, std::string_view text, int radius,
                     std::string_view border, int border_px, std::string_view disabled) {
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border-radius: %3px; border: %4; padding: 0 4px; }"
               "QPushButton:hover { background: %5; }"
               "QPushButton:disabled { color: %6; }")
        .arg(fill.empty() ? QStringLiteral("transparent") : qs(fill), qs(text))
        .arg(radius)
        .arg(border.empty() ? QStringLiteral("none") : QStringLiteral("%1px solid %2").arg(border_px).arg(qs(border)),
             qs(hover), qs(disabled));
}

namespace {

// The button style's horizontal padding (4 px) and border (1 px) on both
// sides, and 4 px so the text never touches the border.
constexpr int BUTTON_FRAME = 2 * 4 + 2 * 1 + 4;

QPushButton* dress(QPushButton* b, const QFont& font, const QString& style) {
    b->setFont(font);
    b->setStyleSheet(style);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

QPushButton* make_button(QWidget* parent, const std::string& text, const QFont& font, const QString& style) {
    return dress(new QPushButton(qs(text), parent), font, style);
}

// The text starts on one line; breaking it waits for a resize or share_lines(), when there is a
// width to break it for.
WrapButton::WrapButton(QWidget* parent, const std::string& text, const QFont& font, const QString& style)
    : QPushButton(qs(text), parent), full_(qs(text)) {
    dress(this, font, style);
}

// Measures the text as it is broken now, not full_, so the result changes with wrapping. A widest
// line of 60 pixels gives 60 + 14 = 74.
int WrapButton::needed_width() const {
    int widest = 0;
    for (const QString& line : text().split(QLatin1Char('\n')))
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    return widest + BUTTON_FRAME;
}

// Lines are always worked out from full_, so a button that gets wider again can return to fewer
// lines.
void WrapButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    wrap();
}

QStringList WrapButton::lines(qsizetype at_least) const {
    const QFontMetrics fm = fontMetrics();
    const int room = width() - BUTTON_FRAME;
    const QStringList words = full_.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A single word cannot be broken and stays whole even when too wide. Empty text leaves here
    // too, so words.front() below has a word to return.
    if (words.size() < 2 || (fm.horizontalAdvance(full_) <= room && at_least < 2)) return {full_};
    const auto width_of = [&](const QStringList& ls) {
        int widest = 0;
        for (const QString& l : ls) widest = std::max(widest, fm.horizontalAdvance(l));
        return widest;
    };
    // Two lines: a leading sign ("⚙", "?") over the words when they fit
    // under it, else the break that leaves the narrowest lines.
    const bool sign = std::none_of(words.front().begin(), words.front().end(), [](QChar c) { return c.isLetter(); });
    QStringList out{words.front(), words.mid(1).join(QLatin1Char(' '))};
    if (!sign || width_of(out) > room) {
        // The break after the first word is already in `out`, so the search starts at two. With
        // words of 30, 40 and 50 pixels, spaces aside, the first break gives a widest line of 90
        // and the second 70, so the second wins; a tie keeps the earlier break.
        for (qsizetype k = 2; k < words.size(); ++k) {
            const QStringList split{words.mid(0, k).join(QLatin1Char(' ')), words.mid(k).join(QLatin1Char(' '))};
            if (width_of(split) < width_of(out)) out = split;
        }
    }
    // Still too wide, or more lines asked for: a word to a line where it must.
    if (width_of(out) > room || at_least > 2) {
        out.clear();
        // With four short words and three lines asked for, the second word joins the first (1 line
        // + 2 words left = 3), but the third may not (1 + 1 = 2), which gives "a b", "c", "d".
        // Asking for more lines than there are words gives one word to a line.
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString& word = words[i];
            const bool fits = !out.isEmpty() && fm.horizontalAdvance(out.back() + QLatin1Char(' ') + word) <= room;
            // Joined, the words left must still make up the lines asked for.
            const bool leaves_enough = out.size() + (words.size() - i - 1) >= at_least;
            if (fits && leaves_enough)
                out.back() += QLatin1Char(' ') + word;
            else
                out.push_back(word);
        }
    }
    return out;
}

void WrapButton::wrap() {
    if (row_.empty()) {
        show_lines(lines(1));
        return;
    }
    // Each button is first measured for its own need, then all are broken for the largest. Needs
    // of 1, 3 and 2 lines make 3 the number asked of each. Buttons destroyed meanwhile read as
    // null and are skipped.
    qsizetype most = 1;
    for (const QPointer<WrapButton>& b : row_)
        if (b) most = std::max(most, b->lines(1).size());
    for (const QPointer<WrapButton>& b : row_)
        if (b) b->show_lines(b->lines(most));
}

void WrapButton::show_lines(const QStringList& lines) {
    const QString shown = lines.join(QLatin1Char('\n'));
    if (shown != text()) setText(shown);
    // Each line with its spacing, and the air a one-line button keeps.
    const QFontMetrics fm = fontMetrics();
    // Two lines with a spacing of 16 and a font height of 15 need 32 + 7 = 39 pixels.
    const int need = static_cast<int>(lines.size()) * fm.lineSpacing() + fm.height() / 2;
    // The minimum is only ever raised, so a larger one set elsewhere stands, and going back to
    // fewer lines does not lower it.
    if (minimumHeight() < need) setMinimumHeight(need);
}

// The pointers must not be null. Each button gets the full list, itself included, so wrapping the
// first one settles the whole row.
void share_lines(const std::vector<WrapButton*>& row) {
    std::vector<QPointer<WrapButton>> held(row.begin(), row.end());
    for (WrapButton* b : row) b->row_ = held;
    if (!row.empty()) row.front()->wrap();
}

StatCard::StatCard(QWidget* parent, const Design& d, const std::string& title, std::string_view color)
    : Card(parent, d, title) {
    value = make_label(this, "0", color, d.font(34, true));
    value->setContentsMargins(d.px(18), 0, d.px(18), 0);
    sub = make_label(this, " ", FAINT, d.font(12));
    sub->setContentsMargins(d.px(18), 0, d.px(18), d.px(14));
    sub->setWordWrap(true);  // four cards share a narrow row: a long line takes two
    // Rows 1 and 2 are used with or without a title; row 0 is then empty and takes no height.
    grid()->addWidget(value, 1, 0);
    grid()->addWidget(sub, 2, 0);
}

void StatCard::set(const std::string& text, const std::string& sub_text) {
    value->setText(qs(text));
    sub->setText(qs(sub_text));
}

void StatCard::set(long long number, const std::string& sub_text) { set(std::to_string(number), sub_text); }

InfoRow::InfoRow(QWidget* parent, const Design& d, const std::string& label_text) : QFrame(parent) {
    setObjectName(QStringLiteral("inforow"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QFrame#inforow { background: %1; border: none; border-radius: %2px; }")
                      .arg(qs(SURFACE_2))
                      .arg(d.px(10)));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Spare width goes to the value's column, which keeps the value at the right edge.
    grid->setColumnStretch(1, 1);
    label = make_label(this, label_text, MUTED, d.font(12));
    label->setContentsMargins(d.px(14), d.px(9), d.px(8), d.px(9));
    // The dash stands until the first set(). Its colour must match the initial color_, because
    // set() skips the styling when the colour is the same.
    value = make_label(this, "\u2014", TEXT, d.font(13, true));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setContentsMargins(d.px(8), d.px(9), d.px(14), d.px(9));
    grid->addWidget(label, 0, 0, Qt::AlignLeft);
    grid->addWidget(value, 0, 1, Qt::AlignRight);
}

void InfoRow::set(const std::string& text, std::string_view color) {
    value->setText(qs(text));
    if (color != color_) set_label_colors(*value, color);
    // Only a view is kept, so the colour's characters must outlive the row, as those of a constant
    // do.
    color_ = color;
}

void InfoRow::set_label(const std::string& text) {
    const QString next = qs(text);
    if (label->text() != next) label->setText(next);
}

}  // namespace zelto::ui
