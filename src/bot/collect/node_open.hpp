#pragma once
// The first click on a gem node and what it opened. The node's blob is clicked
// at the configured points, never inside the game's interface; a node box is
// handed back, anything else is dealt with without touching its buttons:
// boxes closed by a second click on the very pixel that opened them, warnings
// answered by their no button, the chat panel closed by Esc.
#include <optional>
#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "base/map.hpp"
#include "bot/collect/dialogs.hpp"
#include "bot/collect/screen_wait.hpp"
#include "vision/color.hpp"
#include "vision/screens.hpp"

namespace zelto::bot {

using Pixel = std::pair<int, int>;

// An open node box: its screen, the frame it was accepted in, and the pixel
// the opening click hit (jitter included), which a closing click must reuse.
struct OpenedNode {
    vision::Screen screen;
    cv::Mat frame;
    Pixel clicked;
};

// A probed box: its screen name and the map position printed in it, if read.
struct ProbedNode {
    std::string name;
    std::optional<MapPos> xy;
};

// The screens a node click may bring up, in the order the wait lists them.
const Names& node_click_screens();

class NodeOpener {
public:
    NodeOpener(ScreenWait& wait, Dialogs& dialogs) : wait_(wait), dialogs_(dialogs) {}

    // UnderUI when every click point is under the interface (nothing clicked)
    // or the click opened the chat panel; ClickMissed when a warning, a city,
    // fort or unknown box came up and was dealt with, or no point opened the
    // box; CollectError for an unexpected screen or a close that failed.
    OpenedNode open_node(const vision::Blob& node);
    // Opens the box, reads the position beside its label, closes it again.
    ProbedNode probe_node(const vision::Blob& node);
    // A second click, without jitter, on the pixel that opened a box, then the
    // map is expected. Refused before the click (CollectError) when a button
    // of the screen shown lies under that pixel.
    void close_by_reclick(Pixel point, const std::string& reason);

private:
    ScreenWait& wait_;
    Dialogs& dialogs_;
};

// The position printed beside a box's "kaynak_noktasi" label; none without the
// label or when it cannot be read.
std::optional<MapPos> box_position(BotContext& ctx, const vision::Screen& screen, const cv::Mat& frame);

}  // namespace zelto::bot
