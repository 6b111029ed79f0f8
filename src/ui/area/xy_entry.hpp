#pragma once
// The entry pair for one map position: "X" and "Y" boxes that take only what
// can be a map coordinate, edit by edit. Used for the area editor's preview
// city and in each of its corner rows.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QFrame>

#include "base/map.hpp"

class QLineEdit;

namespace zelto::ui {

// Whether an entry may hold `text` after an edit: empty, or up to 4 ASCII
// digits worth at most MAP_MAX (leading zeros allowed).
bool coordinate_allowed(std::string_view text);

class XYEntry : public QFrame {
public:
    // value: the position shown at first (none: empty boxes); on_change: after
    // every change of either text, not for the first texts; on_return: Return
    // in column 0 (X) or 1 (Y).
    XYEntry(QWidget* master, std::optional<MapPos> value, std::function<void()> on_change,
            std::function<void(int)> on_return = {});

    // Both texts filled: the position; else nothing.
    std::optional<MapPos> value() const;
    // Both texts empty.
    bool empty() const;
    void focus(int col = 0);

    QLineEdit* entry(int col) const { return entries_.at(static_cast<std::size_t>(col)); }
    std::string text(int col) const;
    // Writes a text as the program does (not filtered): the empty text or a
    // coordinate's decimal form. Reports the change.
    void set_text(int col, const std::string& text);

private:
    std::array<QLineEdit*, 2> entries_{};
};

}  // namespace zelto::ui
