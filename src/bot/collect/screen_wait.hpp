#pragma once
// Waiting for the game to show one of the screens a step expects. One frame can
// mislead: a dialog caught while it is still coming up, or a screen told by
// something missing that shows for a moment before its sure form. A sure
// screen is taken once its layout repeats, an unsure one once it was seen often
// enough over long enough, the map at once. The wait never fails by itself:
// at its limit it hands back what it saw, and the caller judges the name.
#include <functional>

#include <opencv2/core.hpp>

#include "base/clock.hpp"
#include "bot/collect/collect_settings.hpp"
#include "bot/runtime/context.hpp"
#include "vision/screens.hpp"

namespace zelto::bot {

// One look at the game: a frame and the screen recognised in it.
struct Look {
    vision::Screen screen;
    cv::Mat frame;
};

// Where looks come from: by default one grab and one recognition; tests put
// scripted screens behind it.
using Eyes = std::function<Look()>;

// One grab of the context and the recognition of that frame.
Look look_at_game(BotContext& ctx);

// Whether `b` shows the screen `a` shows with the same buttons, each within
// `tol` pixels of its place in `a` on both axes (sizes, anchors and scores are
// not compared).
bool same_layout(const vision::Screen& a, const vision::Screen& b, int tol);

class ScreenWait {
public:
    // `eyes` empty: look at the game through the context.
    ScreenWait(BotContext& ctx, const CollectSettings& settings, Eyes eyes = {});

    // One look; capture, recognition and network-lost errors pass through.
    Look look();
    // Looks until one of `names` is shown in a way the rules above trust, or
    // the time limit passes; every pause goes through the stop switch.
    Look wait_for(const Names& names);

    double now() const { return clock_.now(); }
    // A pause on the stop switch: a stop request ends it with KillSwitchTriggered.
    void sleep(double seconds) { ctx_.kill_switch.sleep(seconds); }

    BotContext& ctx() const { return ctx_; }
    const CollectSettings& settings() const { return settings_; }

private:
    BotContext& ctx_;
    const CollectSettings& settings_;
    Clock& clock_;
    Eyes eyes_;
};

}  // namespace zelto::bot
