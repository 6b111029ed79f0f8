#pragma once
// What a person would see wrong in a laid-out window, as a list of plain
// sentences: a widget outside its parent or the window, two sibling widgets on
// top of each other or touching side by side, a text wider or taller than the
// room its label, button or drop-down gives it.
//
//   EXPECT_EQ(zelto::testing::look_faults(window), std::vector<std::string>{});
//
// And what a person sees wrong in one part once they use it: an opened
// drop-down (drop_down_faults), a table's header (header_faults), the fields
// of a scrolling list once its scroll bar shows (beside_bar_faults), a text
// shortened to its room (elision_faults).
#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTableView>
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

// Opens the drop-down and tells what its list shows wrong: its entries in
// another font size than the box's, an entry wider than the list at the box's
// font, a list that scrolls without showing a scroll bar. Closes it again.
inline std::vector<std::string> drop_down_faults(QComboBox& combo) {
    using namespace look;
    std::vector<std::string> out;
    combo.showPopup();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QAbstractItemView* list = combo.view();
    const std::string name = describe(&combo);
    if (!list->isVisible()) {
        out.push_back(name + ": its list does not open");
        return out;
    }
    const QFont box = combo.font();
    if (list->font().pixelSize() != box.pixelSize())
        out.push_back(name + ": the list writes at " + std::to_string(list->font().pixelSize()) + " px, its box at " +
                      std::to_string(box.pixelSize()) + " px");
    // An entry's text keeps the delegate's margin on both sides.
    const int margin = 2 * (combo.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    const int room = list->viewport()->width();
    const QFontMetrics fm(box);
    for (int i = 0; i < combo.count(); ++i) {
        const int need = fm.horizontalAdvance(combo.itemText(i)) + margin;
        if (need > room)
            out.push_back(name + ": entry \"" + combo.itemText(i).toStdString() + "\" needs " + std::to_string(need) +
                          " in a list " + std::to_string(room) + " wide");
    }
    const QScrollBar* bar = list->verticalScrollBar();
    if (bar->maximum() > bar->minimum() && !bar->isVisible())
        out.push_back(name + ": the list scrolls (" + std::to_string(combo.count()) + " entries) without a scroll bar");
    combo.hidePopup();
    QApplication::processEvents();
    return out;
}

// A table header in another font size than the table's rows, or a column
// header aligned otherwise than its column's first entry.
inline std::vector<std::string> header_faults(const QTableView& table) {
    std::vector<std::string> out;
    const QHeaderView* header = table.horizontalHeader();
    if (header->font().pixelSize() != table.font().pixelSize())
        out.push_back("the header writes at " + std::to_string(header->font().pixelSize()) + " px, the rows at " +
                      std::to_string(table.font().pixelSize()) + " px");
    const QAbstractItemModel* model = table.model();
    if (model->rowCount() == 0) return out;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QVariant item = model->index(0, c).data(Qt::TextAlignmentRole);
        const QVariant head = model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
        const int item_h = (item.isValid() ? item.toInt() : int(Qt::AlignLeft)) & Qt::AlignHorizontal_Mask;
        const int head_h = (head.isValid() ? head.toInt() : int(header->defaultAlignment())) & Qt::AlignHorizontal_Mask;
        if ((item_h & (Qt::AlignRight | Qt::AlignTrailing)) != (head_h & (Qt::AlignRight | Qt::AlignTrailing)))
            out.push_back("column " + std::to_string(c) + " \"" +
                          model->headerData(c, Qt::Horizontal).toString().toStdString() +
                          "\": its header and its entries are aligned apart");
    }
    return out;
}

namespace look {

// The part of w's width that one of the widgets around it (up to its window)
// hides.
inline int hidden_across(const QWidget* w) {
    int hidden = 0;
    const QWidget* window = w->window();
    const QRect own(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* up = w->parentWidget(); up != nullptr; up = up->parentWidget()) {
        const QRect room(up->mapTo(window, QPoint(0, 0)), up->size());
        hidden = std::max({hidden, room.left() - own.left(), own.right() - room.right()});
        if (up == window) break;
    }
    return hidden;
}

}  // namespace look

// In every scrolling frame of `root` whose vertical scroll bar shows: a field
// or button that the frame's edges or its own row cut, or one squeezed below
// the width it asks for.
inline std::vector<std::string> beside_bar_faults(QWidget& root) {
    using namespace look;
    std::vector<std::string> out;
    for (const QAbstractScrollArea* area : root.findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisibleTo(&root) || !area->verticalScrollBar()->isVisible()) continue;
        if (opaque_inside(area)) continue;
        for (const QWidget* w : area->viewport()->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&root)) continue;
            if (qobject_cast<const QLineEdit*>(w) == nullptr && qobject_cast<const QAbstractButton*>(w) == nullptr)
                continue;
            if (const int hidden = hidden_across(w); hidden > 0)
                out.push_back(describe(w) + " " + box(w->geometry()) + ": " + std::to_string(hidden) +
                              " px of it cut beside the scroll bar");
            if (w->width() < w->minimumSizeHint().width() && w->minimumWidth() == 0)
                out.push_back(describe(w) + " squeezed to " + std::to_string(w->width()) + " px of " +
                              std::to_string(w->minimumSizeHint().width()));
        }
    }
    return out;
}

// A label that shows `full` shortened: shortened without an ellipsis, or
// without the whole text as its tool tip; and any of its lines wider than
// the label.
inline std::vector<std::string> elision_faults(const QLabel& label, const QString& full) {
    using namespace look;
    std::vector<std::string> out;
    const QString shown = label.text();
    if (!shown.contains(full)) {
        if (!shown.contains(QChar(0x2026))) out.push_back(describe(&label) + ": cut without an ellipsis");
        if (!label.toolTip().contains(full)) out.push_back(describe(&label) + ": the whole text is not its tool tip");
    }
    const QRect room = label.contentsRect();
    const QFontMetrics fm = label.fontMetrics();
    for (const QString& line : shown.split(QLatin1Char('\n'))) {
        if (!label.wordWrap() || !line.contains(QLatin1Char(' '))) {
            if (fm.horizontalAdvance(line) > room.width())
                out.push_back(describe(&label) + ": \"" + line.toStdString() + "\" needs " +
                              std::to_string(fm.horizontalAdvance(line)) + " px, has " + std::to_string(room.width()));
        }
    }
    return out;
}

}  // namespace zelto::testing
