#pragma once
// What the harvest engine uses of the camera and of the node clicks, as two
// small interfaces. The run's navigator and collector stand behind them; tests
// put scripted ones in their place. The harvester makes a new pair at every
// build and resume, from the run's context.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/map.hpp"
#include "bot/collect/troop_panel.hpp"
#include "bot/runtime/context.hpp"
#include "vision/color.hpp"
#include "vision/screens.hpp"

namespace zelto::bot {

// The map camera. go: NavigationError or TeleportBlocked when the target is not
// reached; stop requests and input errors pass through.
class HarvestCamera {
public:
    virtual ~HarvestCamera() = default;
    virtual MapPos go(int x, int y, bool teleport) = 0;
    // The camera's position, nudging while it cannot be read; nothing when it stays unreadable.
    virtual std::optional<MapPos> read_or_nudge(const std::string& reason) = 0;
    virtual void set_region_watch(bool on) = 0;
    // The other-region band latched during a move.
    virtual bool region_seen() const = 0;
    virtual void reset_region() = 0;
    virtual bool last_teleported() const = 0;
    // The next move starts without a known position.
    virtual void forget_position() = 0;
    // Closes a teleport dialog left open; false when none was (or there is no teleporter).
    virtual bool close_teleport_dialog() = 0;
    // The learned key-hold factor; keep_speed takes it over without logging it as a change.
    virtual double speed() const = 0;
    virtual void keep_speed(double speed) = 0;
};

// A screen name or collection result, with the map position read in the node's box.
struct NodeOutcome {
    std::string name;
    std::optional<MapPos> box;
};

// The outcomes the harvester tells apart: two collection results and the box
// of a free node.
namespace outcome {
inline constexpr std::string_view sent = SENT;
inline constexpr std::string_view troops_out = TROOPS_OUT;
inline constexpr std::string_view node_box = "node_kutusu";
}  // namespace outcome

// The clicks on nodes and on what covers the game. CollectError (ClickMissed
// among its kinds) when a step ends without reaching its goal.
class HarvestHands {
public:
    virtual ~HarvestHands() = default;
    virtual NodeOutcome probe_node(const vision::Blob& node) = 0;
    virtual NodeOutcome collect_node(const vision::Blob& node) = 0;
    virtual void close_by_reclick(std::pair<int, int> point, const std::string& reason) = 0;
    virtual void dismiss_warning(const vision::Screen& screen) = 0;
    virtual bool close_chat() = 0;
    // Closes the troop panel or the 'Yeni Kitalar' window that a stopped
    // collection left open, by its own safe exit; `own_mouse`: the mouse rests
    // where this run's last click landed. False for any other screen.
    virtual bool close_left_open(const vision::Screen& shown, bool own_mouse) = 0;
};

struct HarvestTools {
    std::function<std::unique_ptr<HarvestCamera>(BotContext&)> camera;
    std::function<std::unique_ptr<HarvestHands>(BotContext&)> hands;
};

}  // namespace zelto::bot
