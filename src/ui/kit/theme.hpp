#pragma once
// The panel's one dark palette and its two font families. Nothing else in the
// panel spells out a colour of the palette or a font family.
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include <QColor>
#include <QFont>
#include <QString>
#include <QStyle>

class QApplication;
class QPainter;
class QRect;
class QWidget;

namespace zelto::ui {

// Backgrounds, darkest first.
inline constexpr std::string_view BG = "#0e1016";
inline constexpr std::string_view SURFACE = "#161922";
inline constexpr std::string_view SURFACE_2 = "#1d2130";
inline constexpr std::string_view BORDER = "#262b3a";
// Texts.
inline constexpr std::string_view TEXT = "#e7e9f0";
inline constexpr std::string_view MUTED = "#8a91a6";
inline constexpr std::string_view FAINT = "#5b6278";
// Accents: _HOVER under the pointer, _BG a dark tinted background, _TEXT a
// lighter shade for text on dark, _INK dark text on the base colour.
inline constexpr std::string_view RUBY = "#ff4d6d";
inline constexpr std::string_view RUBY_HOVER = "#e63e5d";
inline constexpr std::string_view RUBY_BG = "#2a1320";
inline constexpr std::string_view GREEN = "#22c55e";
inline constexpr std::string_view GREEN_HOVER = "#16a34a";
inline constexpr std::string_view GREEN_TEXT = "#4ade80";
inline constexpr std::string_view GREEN_BG = "#112a1c";
inline constexpr std::string_view AMBER = "#f5a524";
inline constexpr std::string_view AMBER_HOVER = "#d98c0f";
inline constexpr std::string_view AMBER_INK = "#1f1403";
inline constexpr std::string_view AMBER_BG = "#2e2310";
inline constexpr std::string_view RED = "#ef4444";
inline constexpr std::string_view RED_TEXT = "#ff6b6b";
inline constexpr std::string_view RED_BG = "#2c1216";
inline constexpr std::string_view BLUE = "#60a5fa";

using NamedColor = std::pair<std::string_view, std::string_view>;
// The whole palette by name, in the order above.
inline constexpr std::array<NamedColor, 22> PALETTE{{
    {"BG", BG},
    {"SURFACE", SURFACE},
    {"SURFACE_2", SURFACE_2},
    {"BORDER", BORDER},
    {"TEXT", TEXT},
    {"MUTED", MUTED},
    {"FAINT", FAINT},
    {"RUBY", RUBY},
    {"RUBY_HOVER", RUBY_HOVER},
    {"RUBY_BG", RUBY_BG},
    {"GREEN", GREEN},
    {"GREEN_HOVER", GREEN_HOVER},
    {"GREEN_TEXT", GREEN_TEXT},
    {"GREEN_BG", GREEN_BG},
    {"AMBER", AMBER},
    {"AMBER_HOVER", AMBER_HOVER},
    {"AMBER_INK", AMBER_INK},
    {"AMBER_BG", AMBER_BG},
    {"RED", RED},
    {"RED_TEXT", RED_TEXT},
    {"RED_BG", RED_BG},
    {"BLUE", BLUE},
}};

// The feed's colour of each event level.
inline constexpr std::array<NamedColor, 4> LEVEL_COLORS{{
    {"info", BLUE},
    {"success", GREEN_TEXT},
    {"warning", AMBER},
    {"error", RED_TEXT},
}};
// A level's colour; nothing for a level outside the four.
std::optional<std::string_view> level_color(std::string_view level);

// Every font the panel sets, but for figures that must keep their width.
inline constexpr std::string_view FONT = "Segoe UI";
// Figures that change in place, such as the uptime clock "00:00:00".
inline constexpr std::string_view FONT_MONO = "Cascadia Mono";

QColor qcolor(std::string_view hex);
// FONT at a size in pixels.
QFont ui_font(int pixels, bool bold = false);
// FONT_MONO at a size in pixels; where the family is missing the fallback is
// still a fixed-pitch face, so figures keep their width.
QFont mono_font(int pixels, bool bold = false);

// Every size, padding, corner radius and font size of the panel and its views
// is given in design units of the 1200 x 880 layout; Design turns them into
// Qt's device-independent pixels for the window's size group (Qt adds the
// screen's pixel ratio on top).
struct Design {
    double scale = 1.0;  // the size group's scale

    // A length in device-independent pixels, rounded half to even.
    int px(double units) const;
    QFont font(int units, bool bold = false) const;
    QFont mono(int units, bool bold = false) const;
};

// The size group's scale of the window that holds w, as its owner set it;
// 1.0 for a window without one (and for no widget).
double design_scale(const QWidget* w);
void set_design_scale(QWidget& window, double scale);
// The design units of the window that holds w.
Design design_of(const QWidget* w);

// The scroll bars' look: a BORDER handle, FAINT under the pointer, no arrows.
QString scrollbar_style();

// The keyboard's focus frame inside rect, drawn only while the window shows
// keyboard focus (State_KeyboardFocusChange): every focus frame of the
// program's style is this one.
void draw_focus_frame(QPainter& painter, const QRect& rect, QStyle::State state);

// The dark appearance for the whole program: the Fusion style with the
// theme's focus frame, a palette from the theme and the base style sheet. The entry calls it once, before any window.
void apply_dark(QApplication& app);

}  // namespace zelto::ui
