#include "ui/kit/winfix.hpp"

namespace zelto::ui {

namespace {

// The window flags of a locked window. Every top-level widget carries explicit
// decoration hints (Qt fills in its defaults when it is made), so clearing the
// maximize hint leaves the others as they are.
Qt::WindowFlags locked_flags(Qt::WindowFlags flags) {
    flags &= ~(Qt::WindowMaximizeButtonHint | Qt::WindowFullscreenButtonHint);
    return flags | Qt::MSWindowsFixedSizeDialogHint;
}

}  // namespace

WId hwnd_of(const QWidget& win) { return win.window()->internalWinId(); }

bool is_locked(const QWidget& win) {
    const QWidget& top = *win.window();
    return top.minimumSize() == top.maximumSize() && locked_flags(top.windowFlags()) == top.windowFlags();
}

void lock_size(QWidget& win) {
    QWidget& top = *win.window();
    if (is_locked(top)) return;
    if (top.minimumSize() != top.maximumSize()) top.setFixedSize(top.size());
    const Qt::WindowFlags flags = locked_flags(top.windowFlags());
    if (flags == top.windowFlags()) return;
    const bool visible = top.isVisible();
    const QPoint place = top.pos();
    top.setWindowFlags(flags);  // hides the window and drops its native window
    if (visible) {
        top.move(place);
        top.show();
    }
}

}  // namespace zelto::ui
