#pragma once
// The Collector: every click of the harvest engine on a gem node and on the
// dialogs met between the node and the march, behind one object made from the
// run's context. It keeps no state between calls other than its settings; the
// harvest engine makes a new one at every build and resume.
#include <memory>
#include <string>

#include "bot/collect/collect_settings.hpp"
#include "bot/collect/dialogs.hpp"
#include "bot/collect/node_open.hpp"
#include "bot/collect/screen_wait.hpp"
#include "bot/collect/troop_panel.hpp"
#include "bot/runtime/context.hpp"

namespace zelto::bot {

class Collector {
public:
    // Reads the section "collect"; a missing key is a ConfigError and no
    // collector is made. `eyes` empty: look at the game through the context.
    static Collector from_config(BotContext& ctx, Eyes eyes = {});
    Collector(BotContext& ctx, CollectSettings settings, Eyes eyes = {});

    const CollectSettings& settings() const { return parts_->settings; }
    BotContext& ctx() const { return parts_->wait.ctx(); }
    bool in_ui(double x, double y) const { return settings().in_ui(x, y); }

    Look wait_for(const Names& names) { return parts_->wait.wait_for(names); }

    OpenedNode open_node(const vision::Blob& node) { return parts_->opener.open_node(node); }
    ProbedNode probe_node(const vision::Blob& node) { return parts_->opener.probe_node(node); }
    void close_by_reclick(Pixel point, const std::string& reason) { parts_->opener.close_by_reclick(point, reason); }

    Collected collect_node(const vision::Blob& node) { return parts_->panel.collect_node(node); }
    PanelOutcome open_panel(const vision::Blob& node) { return parts_->panel.open_panel(node); }
    void exit_panel(Pixel point, const vision::Screen& panel) { parts_->panel.exit_panel(point, panel); }
    vision::Screen open_troops(const vision::Screen& panel, Pixel point) {
        return parts_->panel.open_troops(panel, point);
    }
    void send_troops(const vision::Screen& window) { parts_->panel.send_troops(window); }
    void close_troops(const vision::Screen& window) { parts_->panel.close_troops(window); }
    Collected probe_troops(const vision::Blob& node) { return parts_->panel.probe_troops(node); }
    Collected probe_panel(const vision::Blob& node) { return parts_->panel.probe_panel(node); }
    // What a stopped collection left open. With `own_mouse` the mouse rests
    // where the run's last click landed and is read from the desktop.
    bool close_left_open(const vision::Screen& shown, bool own_mouse) {
        return parts_->panel.close_left_open(shown, own_mouse ? mouse_point(ctx()) : std::nullopt);
    }

    void dismiss_warning(const vision::Screen& screen) { parts_->dialogs.dismiss_warning(screen); }
    void close_alliance_test() { parts_->dialogs.close_alliance_test(); }
    bool close_chat() { return parts_->dialogs.close_chat(); }

private:
    // The steps refer to each other and to the settings; kept in one place so
    // that the collector can move.
    struct Parts {
        Parts(BotContext& ctx, CollectSettings s, Eyes eyes)
            : settings(std::move(s)),
              wait(ctx, settings, std::move(eyes)),
              dialogs(wait),
              opener(wait, dialogs),
              panel(wait, opener) {}
        const CollectSettings settings;
        ScreenWait wait;
        Dialogs dialogs;
        NodeOpener opener;
        TroopPanel panel;
    };
    std::unique_ptr<Parts> parts_;
};

}  // namespace zelto::bot
