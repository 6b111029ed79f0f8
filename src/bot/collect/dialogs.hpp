#pragma once
// The overlays between the bot and the map: warning dialogs (war or attack,
// and the elimination exam) answered only with their no button where its place
// agrees with a second element of the dialog, the alliance test closed only by
// its X found beside the test's emblem, and the chat panel closed by one
// guarded Esc. Every close is followed by a watch that the overlay went.
#include "bot/collect/screen_wait.hpp"
#include "vision/screens.hpp"

namespace zelto::bot {

class Dialogs {
public:
    explicit Dialogs(ScreenWait& wait) : wait_(wait) {}

    // Answers the warning shown with its no button (once), or closes the
    // alliance test; CollectError when no is not safely placed (nothing is
    // clicked) or the dialog stays past ui_timeout_s.
    void dismiss_warning(const vision::Screen& screen);
    // Clicks the test's X (at most max_clicks times) until the window goes;
    // CollectError when it stays past timeout_s.
    void close_alliance_test();
    // One guarded Esc; whether the panel went before ui_timeout_s. Never
    // raises for a panel that stays.
    bool close_chat();

private:
    ScreenWait& wait_;
};

}  // namespace zelto::bot
