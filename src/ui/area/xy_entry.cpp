/*
 * Shows two small number boxes side by side that together hold one map position. Each typed or
 * pasted edit goes through coordinate_allowed before a box takes it, and an accepted change then
 * calls the owner, which can ask value() or empty() what the boxes hold now. The conversion in
 * value() checks nothing itself, so it relies on that filter and on set_text callers keeping to
 * the same rule.
 */
#include "ui/area/xy_entry.hpp"

#include <algorithm>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

#include "ui/kit/guard.hpp"
#include "ui/kit/theme.hpp"

namespace zelto::ui {

namespace {

// Tests the whole text an edit would leave; a refused edit (typed or pasted)
// leaves the entry as it was.
class CoordinateFilter : public QValidator {
public:
    using QValidator::QValidator;
    // Empty text must be Acceptable, not Intermediate: QLineEdit sends returnPressed only for
    // acceptable input, so Return would otherwise do nothing in an empty box.
    State validate(QString& input, int&) const override {
        return coordinate_allowed(input.toStdString()) ? Acceptable : Invalid;
    }
};

QString entry_style(const Design& d) {
    return QStringLiteral("QLineEdit { background: %1; border: %4px solid %2; border-radius: %5px; color: %3; }")
        .arg(QString::fromUtf8(SURFACE_2.data(), 7), QString::fromUtf8(BORDER.data(), 7),
             QString::fromUtf8(TEXT.data(), 7))
        .arg(std::max(1, d.px(1)))
        .arg(d.px(8));
}

}  // namespace

// The length test comes first and keeps value at 9999 or less, so the sum cannot overflow. "007"
// passes as 7, while "12345", "-1" and " 5" are refused whatever MAP_MAX is.
bool coordinate_allowed(std::string_view text) {
    if (text.empty()) return true;
    if (text.size() > 4) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= MAP_MAX;
}

XYEntry::XYEntry(QWidget* master, std::optional<MapPos> value, std::function<void()> on_change,
                 std::function<void(int)> on_return)
    : QFrame(master) {
    const Design d = design_of(master);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* filter = new CoordinateFilter(this);
    const std::array<const char*, 2> names{"X", "Y"};
    for (int col = 0; col < 2; ++col) {
        auto* label = new QLabel(QString::fromLatin1(names[static_cast<std::size_t>(col)]), this);
        label->setFixedWidth(d.px(14));
        label->setAlignment(Qt::AlignCenter);
        label->setFont(d.font(12, true));
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(qcolor(FAINT).name()));
        label->setContentsMargins(0, 0, 0, 0);
        auto* entry = new QLineEdit(this);
        if (value) entry->setText(QString::number(col == 0 ? value->x : value->y));
        // Both boxes share one filter; setValidator takes no ownership, so the XYEntry parent
        // deletes it.
        entry->setValidator(filter);
        entry->setFixedSize(d.px(64), d.px(30));
        entry->setAlignment(Qt::AlignCenter);
        entry->setFont(d.mono(13));
        entry->setStyleSheet(entry_style(d));
        if (col == 1) row->addSpacing(d.px(10));
        row->addWidget(label);
        row->addSpacing(d.px(4));
        row->addWidget(entry);
        // Connected after the starting text is set, so building the entry never calls on_change.
        connect(entry, &QLineEdit::textChanged, this, guarded("XYEntry", [on_change] {
                    if (on_change) on_change();
                }));
        if (on_return)
            connect(entry, &QLineEdit::returnPressed, this, guarded("XYEntry", [on_return, col] { on_return(col); }));
        entries_[static_cast<std::size_t>(col)] = entry;
    }
    row->addStretch(1);
}

// A half-filled pair gives nothing here while empty() is false too, which lets a caller tell
// unfinished input from none.
std::optional<MapPos> XYEntry::value() const {
    const QString x = entries_[0]->text();
    const QString y = entries_[1]->text();
    if (x.isEmpty() || y.isEmpty()) return std::nullopt;
    return MapPos{x.toInt(), y.toInt()};
}

bool XYEntry::empty() const { return entries_[0]->text().isEmpty() && entries_[1]->text().isEmpty(); }

void XYEntry::focus(int col) { entry(col)->setFocus(Qt::OtherFocusReason); }

std::string XYEntry::text(int col) const { return entry(col)->text().toStdString(); }

void XYEntry::set_text(int col, const std::string& text) { entry(col)->setText(QString::fromStdString(text)); }

}  // namespace zelto::ui
