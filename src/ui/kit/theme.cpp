#include "ui/kit/theme.hpp"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QString>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "base/format.hpp"

namespace zelto::ui {

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QFont font_of(std::string_view family, int pixels, bool bold) {
    QFont font(q(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The window property that holds its size group's scale.
constexpr const char* kDesignScale = "zelto_design_scale";

// Focus frames for the keyboard only: a focus that the Tab key or a shortcut
// moves shows its frame, one that the program or the mouse moves (a button
// disabled under it, a view closed, a click) does not. Qt keeps a window in
// its keyboard mode once Tab was pressed there, and moves the focus off a
// disabled button as if by Tab; each move that is not the key's ends the mode.
// A focus the keyboard held on a control the program then disabled goes to no
// control at all, so no key reaches one that shows nothing.
class KeyboardFocusFrames : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                // The focus moves while the key's press is handled.
                tabbing_ = event->type() == QEvent::KeyPress;
                if (tabbing_) QTimer::singleShot(0, this, [this] { tabbing_ = false; });
            }
            return false;
        }
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* window = widget->window();
        if (event->type() == QEvent::FocusOut) {
            // Qt hands the focus of a control being disabled to the next one.
            leaving_disabled_ = !widget->isEnabled();
            return false;
        }
        if (event->type() != QEvent::FocusIn) return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool off_a_disabled_control = std::exchange(leaving_disabled_, false) &&
                                            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
        const bool by_key = reason == Qt::ShortcutFocusReason ||
                            (tabbing_ && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason));
        if (by_key) return false;
        if (off_a_disabled_control && window->testAttribute(Qt::WA_KeyboardFocusChange)) {
            // E.g. Space on PAUSE, which the pause disables: the next button would
            // hold an unseen focus that the next Space presses (STOP), so none
            // keeps it and the key does nothing, as on the disabled one. Tab
            // starts the walk again.
            QTimer::singleShot(0, widget, [widget] {
                if (widget->hasFocus()) widget->clearFocus();
            });
        }
        if (window->testAttribute(Qt::WA_KeyboardFocusChange)) {
            window->setAttribute(Qt::WA_KeyboardFocusChange, false);
            window->update();
        }
        return false;
    }

private:
    bool tabbing_ = false;
    bool leaving_disabled_ = false;
};

// Fusion's focus frame is a dark shade of the highlight: faint on the dark
// buttons and lost on the ruby ones. The theme's frame is two lines, RUBY
// outside and BG inside, so one of them stands out on every fill.
class ThemeStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // An item view's current row shows by its highlight; its frame stays Fusion's.
        if (element == PE_FrameFocusRect && !(option->state & State_Item)) {
            draw_focus_frame(*painter, option->rect, option->state);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

}  // namespace

void draw_focus_frame(QPainter& painter, const QRect& rect, QStyle::State state) {
    if (!(state & QStyle::State_KeyboardFocusChange) || rect.width() < 4 || rect.height() < 4) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const QRectF outer = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Rounder on taller widgets, as their own corners are.
    const double radius = std::clamp(rect.height() / 4.0, 3.0, 10.0);
    painter.setPen(QPen(qcolor(RUBY), 1.0));
    painter.drawRoundedRect(outer, radius, radius);
    painter.setPen(QPen(qcolor(BG), 1.0));
    painter.drawRoundedRect(outer.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    painter.restore();
}

std::optional<std::string_view> level_color(std::string_view level) {
    for (const auto& [name, color] : LEVEL_COLORS)
        if (name == level) return color;
    return std::nullopt;
}

int Design::px(double units) const { return static_cast<int>(round_half_even(units * scale)); }

QFont Design::font(int units, bool bold) const { return ui_font(std::max(1, px(units)), bold); }

QFont Design::mono(int units, bool bold) const { return mono_font(std::max(1, px(units)), bold); }

double design_scale(const QWidget* w) {
    if (w == nullptr) return 1.0;
    bool ok = false;
    const double scale = w->window()->property(kDesignScale).toDouble(&ok);
    return ok ? scale : 1.0;
}

void set_design_scale(QWidget& window, double scale) { window.setProperty(kDesignScale, scale); }

Design design_of(const QWidget* w) { return Design{design_scale(w)}; }

QColor qcolor(std::string_view hex) { return QColor(q(hex)); }

QFont ui_font(int pixels, bool bold) {
    QFont font = font_of(FONT, pixels, bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont mono_font(int pixels, bool bold) {
    QFont font = font_of(FONT_MONO, pixels, bold);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QString scrollbar_style() {
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 12px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 6px; min-height: 28px; }"
               "QScrollBar::handle:vertical:hover { background: %2; }"
               "QScrollBar:horizontal { background: transparent; height: 12px; margin: 0; border: none; }"
               "QScrollBar::handle:horizontal { background: %1; border-radius: 6px; min-width: 28px; }"
               "QScrollBar::handle:horizontal:hover { background: %2; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(q(BORDER), q(FAINT));
}

void apply_dark(QApplication& app) {
    app.setStyle(new ThemeStyle(QStyleFactory::create(QStringLiteral("Fusion"))));

    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, std::string_view hex) { p.setColor(role, qcolor(hex)); };
    set(QPalette::Window, BG);
    set(QPalette::WindowText, TEXT);
    set(QPalette::Base, SURFACE_2);
    set(QPalette::AlternateBase, SURFACE);
    set(QPalette::ToolTipBase, SURFACE_2);
    set(QPalette::ToolTipText, TEXT);
    set(QPalette::PlaceholderText, FAINT);
    set(QPalette::Text, TEXT);
    set(QPalette::Button, SURFACE_2);
    set(QPalette::ButtonText, TEXT);
    set(QPalette::BrightText, RED_TEXT);
    set(QPalette::Light, BORDER);
    set(QPalette::Midlight, BORDER);
    set(QPalette::Mid, BORDER);
    set(QPalette::Dark, BG);
    set(QPalette::Shadow, BG);
    set(QPalette::Highlight, RUBY);
    set(QPalette::HighlightedText, "#1a0710");
    set(QPalette::Link, BLUE);
    set(QPalette::LinkVisited, BLUE);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, qcolor(FAINT));
    app.setPalette(p);
    app.setFont(ui_font(13));

    app.installEventFilter(new KeyboardFocusFrames(&app));

    app.setStyleSheet(QStringLiteral("QToolTip { color: %1; background: %2; border: 1px solid %3; }")
                          .arg(q(TEXT), q(SURFACE_2), q(BORDER)) +
                      scrollbar_style());
}

}  // namespace zelto::ui
