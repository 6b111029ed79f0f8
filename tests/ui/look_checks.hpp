#pragma once
// What a person would see wrong in a laid-out window, as a list of plain
// sentences: a widget outside its parent or the window, two sibling widgets on
// top of each other or touching side by side, a text wider or taller than the
// room its label, button or drop-down gives it.
//
//   EXPECT_EQ(zelto::testing::look_faults(window), std::vector<std::string>{});
#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QWidget>

namespace zelto::testing {

namespace look {

inline std::string describe(const QWidget* w) {
    std::string text;
    if (const auto* label = qobject_cast<const QLabel*>(w)) text = label->text().left(40).toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text().left(40).toStdString();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) text = combo->currentText().left(40).toStdString();
    std::string name = w->metaObject()->className();
    if (!w->objectName().isEmpty()) name += "#" + w->objectName().toStdString();
    if (!text.empty()) name += " \"" + text + "\"";
    return name;
}

inline std::string box(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "@(" + std::to_string(r.x()) + "," +
           std::to_string(r.y()) + ")";
}

// Widgets whose inside is Qt's own business: item views, text editors and the
// scroll bars of a scrolling frame.
inline bool opaque_inside(const QWidget* w) {
    return qobject_cast<const QAbstractItemView*>(w) != nullptr || qobject_cast<const QPlainTextEdit*>(w) != nullptr ||
           qobject_cast<const QComboBox*>(w) != nullptr;
}

inline bool skipped(const QWidget* w) {
    if (w->isWindow() || qobject_cast<const QScrollBar*>(w) != nullptr) return true;
    // The scroll bar's own holder inside a scrolling frame.
    if (w->objectName().startsWith(QStringLiteral("qt_scrollarea_"))) return true;
    for (const QWidget* up = w->parentWidget(); up != nullptr && !up->isWindow(); up = up->parentWidget())
        if (opaque_inside(up)) return true;
    return false;
}

// Whether w is the content of a scrolling frame's view, or inside one: such
// widgets may run past the view's bottom, which the frame scrolls to.
inline bool scrolls(const QWidget* w, const QWidget* window) {
    for (const QWidget* up = w->parentWidget(); up != nullptr && up != window; up = up->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
        if (area != nullptr && area->viewport() == up) return true;
    }
    return false;
}

// The part of a label that its text covers, in its parent's coordinates; the
// whole widget for any other control.
inline QRect visual_extent(const QWidget* w) {
    const auto* label = qobject_cast<const QLabel*>(w);
    if (label == nullptr || label->text().isEmpty() || !label->pixmap().isNull()) return w->geometry();
    const QRect room =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect need = label->fontMetrics().boundingRect(room, flags, label->text());
    return need.translated(label->pos());
}

inline bool is_control(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) != nullptr || qobject_cast<const QComboBox*>(w) != nullptr ||
           w->inherits("QLineEdit") || w->inherits("QAbstractSlider");
}

inline void text_fit(const QWidget* w, std::vector<std::string>& out) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || !label->pixmap().isNull()) return;
        const QRect room =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QFontMetrics fm = label->fontMetrics();
        const QRect need =
            fm.boundingRect(QRect(0, 0, room.width(), 1 << 20), flags & ~Qt::AlignVertical_Mask, label->text());
        // The last line's leading is no ink.
        if (need.width() > room.width() || need.height() - std::max(0, fm.leading()) > room.height())
            out.push_back(describe(w) + ": text needs " + box(need) + ", has " + box(room));
        return;
    }
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        if (button->text().isEmpty()) return;
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        const QFontMetrics fm = button->fontMetrics();
        // A text of several lines needs its widest line and all its lines.
        const QStringList lines = button->text().split(QLatin1Char('\n'));
        int need = 0;
        for (const QString& line : lines) need = std::max(need, fm.horizontalAdvance(line));
        const int tall = fm.height() + static_cast<int>(lines.size() - 1) * fm.lineSpacing();
        if (need > room.width() || tall > room.height())
            out.push_back(describe(w) + ": text needs " + std::to_string(need) + "x" + std::to_string(tall) + ", has " +
                          box(room));
        return;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        opt.currentText = combo->currentText();
        opt.subControls = QStyle::SC_All;
        const QRect room =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        const QFontMetrics fm = combo->fontMetrics();
        // The monitor menu keeps its width whatever its entries say.
        const bool every_entry = combo->objectName() != QStringLiteral("monitor_menu");
        for (int i = 0; i < combo->count(); ++i) {
            if (!every_entry && i != combo->currentIndex()) continue;
            const int need = fm.horizontalAdvance(combo->itemText(i));
            if (need > room.width())
                out.push_back(describe(w) + ": entry \"" + combo->itemText(i).toStdString() + "\" needs " +
                              std::to_string(need) + ", has " + box(room));
        }
    }
}

}  // namespace look

inline std::vector<std::string> look_faults(QWidget& window) {
    using namespace look;
    std::vector<std::string> out;
    const QRect frame = window.rect();
    std::vector<QWidget*> shown;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || skipped(w) || w->width() <= 0 || w->height() <= 0) continue;
        shown.push_back(w);
    }
    for (QWidget* w : shown) {
        const QWidget* parent = w->parentWidget();
        const bool scrolling = scrolls(w, &window);
        const QRect r = w->geometry();
        const QRect room = parent->rect();
        const bool across = r.left() >= room.left() && r.right() <= room.right();
        const bool down = r.top() >= room.top() && r.bottom() <= room.bottom();
        const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        const bool content = area != nullptr && area->viewport() == parent;
        if (!across || (!down && !content))
            out.push_back(describe(w) + " " + box(r) + " outside its parent " + describe(parent) + " " + box(room));
        const QRect in_window(w->mapTo(&window, QPoint(0, 0)), w->size());
        const bool inside_across = in_window.left() >= frame.left() && in_window.right() <= frame.right();
        const bool inside_down = in_window.top() >= frame.top() && in_window.bottom() <= frame.bottom();
        if (!inside_across || (!inside_down && !scrolling))
            out.push_back(describe(w) + " " + box(in_window) + " outside the window " + box(frame));
        text_fit(w, out);
    }
    for (QWidget* a : shown) {
        for (QWidget* b : shown) {
            if (a >= b || a->parentWidget() != b->parentWidget()) continue;
            if (a->geometry().intersects(b->geometry())) {
                out.push_back(describe(a) + " " + box(a->geometry()) + " overlaps " + describe(b) + " " +
                              box(b->geometry()));
                continue;
            }
            if (!is_control(a) && !is_control(b)) continue;
            // Side by side: what the two show must not touch.
            const QRect ea = visual_extent(a), eb = visual_extent(b);
            const bool same_band = ea.top() <= eb.bottom() && eb.top() <= ea.bottom();
            if (!same_band) continue;
            const int gap = std::max(eb.left() - ea.right(), ea.left() - eb.right()) - 1;
            if (gap < 2)
                out.push_back(describe(a) + " " + box(ea) + " touches " + describe(b) + " " + box(eb) + " (gap " +
                              std::to_string(gap) + ")");
        }
    }
    return out;
}

}  // namespace zelto::testing
