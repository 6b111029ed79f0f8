#pragma once
// From an open node box to a march: TOPLA, the troop panel, the 'Yeni Kitalar'
// window and its INTIKAL ET. TOPLA and 'Yeni Kitalar' are pressed where they
// were recognised; INTIKAL ET and the window's X only where they agree with
// the window's title; the panel is left by a click where the mouse already
// rests, never over one of the panel's own buttons. Every refusal raises
// CollectError before its click.
#include <optional>
#include <string>

#include "base/map.hpp"
#include "bot/collect/node_open.hpp"
#include "bot/collect/screen_wait.hpp"
#include "vision/color.hpp"
#include "vision/screens.hpp"

namespace zelto::bot {

// Results of a collection.
inline constexpr std::string_view SENT = "gonderildi";              // troops march to the node
inline constexpr std::string_view FULL = "dolu";                    // the node is taken; nothing sent
inline constexpr std::string_view TROOPS_OUT = "kita_paneli_dolu";  // all troops are out; nothing sent

// Where the mouse rests, in pixels of the reference frame; none when the
// cursor cannot be read or lies outside the game's client area.
std::optional<Pixel> mouse_point(BotContext& ctx);

struct Collected {
    std::string result;  // SENT, FULL or TROOPS_OUT
    std::optional<MapPos> xy;
};

// What TOPLA led to: "dolu" (the box screen, the node click's pixel),
// "kita_paneli" or "kita_paneli_dolu" (the panel screen, TOPLA's pixel, where
// the mouse rests).
struct PanelOutcome {
    std::string name;
    std::optional<MapPos> xy;
    vision::Screen screen;
    Pixel point;
};

class TroopPanel {
public:
    TroopPanel(ScreenWait& wait, NodeOpener& opener) : wait_(wait), opener_(opener) {}

    // The whole road; the map shows again whenever it returns.
    Collected collect_node(const vision::Blob& node);
    PanelOutcome open_panel(const vision::Blob& node);
    // A click where the mouse rests, refused over a PANEL_DANGER button; a box
    // the click opened on the map is closed again.
    void exit_panel(Pixel point, const vision::Screen& panel);
    // The 'Yeni Kitalar' window as recognised.
    vision::Screen open_troops(const vision::Screen& panel, Pixel point);
    void send_troops(const vision::Screen& window);
    void close_troops(const vision::Screen& window);
    // Walk up to the window (or the panel) and back out without sending.
    Collected probe_troops(const vision::Blob& node);
    Collected probe_panel(const vision::Blob& node);

    // What a stopped collection can leave open over the map: the troop panel
    // and the 'Yeni Kitalar' window, each left only by its own safe exit. The
    // panel by a click where the mouse rests (`mouse`: where the run's own
    // last click landed, none when that is not known) off its dangerous
    // buttons, else by Esc pressed only while the panel shows; the window by
    // its aligned X. False for any other screen; CollectError when an exit
    // is refused or fails.
    bool close_left_open(const vision::Screen& shown, std::optional<Pixel> mouse);

private:
    // Leaves a full panel; the first steps of collect_node and probe_troops.
    std::optional<Collected> stop_early(const PanelOutcome& panel);

    ScreenWait& wait_;
    NodeOpener& opener_;
};

}  // namespace zelto::bot
