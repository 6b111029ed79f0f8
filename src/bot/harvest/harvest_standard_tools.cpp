/*
 * Puts the real navigator and collector behind the two interfaces through which the harvester
 * moves the camera and clicks nodes. Most calls pass straight through; a few set the navigator's
 * fields directly or repack a result as a NodeOutcome. The factories at the end build one adapter
 * per call, each owning its own navigator or collector.
 */
#include "bot/harvest/harvest_standard_tools.hpp"

#include "bot/collect/collector.hpp"
#include "bot/nav/navigator.hpp"

namespace zelto::bot {

namespace {

// The run's navigator behind the harvester's camera.
class NavigatorCamera final : public HarvestCamera {
public:
    explicit NavigatorCamera(BotContext& ctx) : nav_(Navigator::from_config(ctx)) {}
    MapPos go(int x, int y, bool teleport) override { return nav_->go(x, y, teleport); }
    std::optional<MapPos> read_or_nudge(const std::string& reason) override { return nav_->read_or_nudge(reason); }
    void set_region_watch(bool on) override { nav_->watch.active = on; }
    bool region_seen() const override { return nav_->region_seen(); }
    void reset_region() override { nav_->reset_region(); }
    bool last_teleported() const override { return nav_->last_teleported; }
    void forget_position() override { nav_->last.reset(); }
    // Without a teleporter the test stops at the null pointer and reports false, as when no dialog
    // was open.
    bool close_teleport_dialog() override { return nav_->teleporter && nav_->teleporter->close_if_open(); }
    double speed() const override { return nav_->hold.speed; }
    // Both fields are set together, so the speed taken over also counts as the one already logged.
    void keep_speed(double speed) override {
        nav_->hold.speed = speed;
        nav_->hold.logged_speed = speed;
    }

private:
    std::unique_ptr<Navigator> nav_;
};

// The run's collector behind the harvester's node clicks.
class CollectorHands final : public HarvestHands {
public:
    explicit CollectorHands(BotContext& ctx) : collector_(Collector::from_config(ctx)) {}
    NodeOutcome probe_node(const vision::Blob& node) override {
        auto probed = collector_.probe_node(node);
        return {std::move(probed.name), probed.xy};
    }
    NodeOutcome collect_node(const vision::Blob& node) override {
        auto done = collector_.collect_node(node);
        return {std::move(done.result), done.xy};
    }
    void close_by_reclick(std::pair<int, int> point, const std::string& reason) override {
        collector_.close_by_reclick(point, reason);
    }
    void dismiss_warning(const vision::Screen& screen) override { collector_.dismiss_warning(screen); }
    bool close_chat() override { return collector_.close_chat(); }
    bool close_left_open(const vision::Screen& shown, bool own_mouse) override {
        return collector_.close_left_open(shown, own_mouse);
    }

private:
    Collector collector_;
};

}  // namespace

// The order follows the fields of HarvestTools, camera first and hands second. Nothing is
// captured, so the tools can be kept; each call works on the context it is given.
HarvestTools standard_tools() {
    return {[](BotContext& ctx) -> std::unique_ptr<HarvestCamera> { return std::make_unique<NavigatorCamera>(ctx); },
            [](BotContext& ctx) -> std::unique_ptr<HarvestHands> { return std::make_unique<CollectorHands>(ctx); }};
}

}  // namespace zelto::bot
