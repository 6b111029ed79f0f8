/*
 * Closes the loop between a Harvester and the simulated desktop, so tests run the engine without a
 * real game. Input from the bot triggers react(), which may change the screen or the camera
 * position and records keys and clicks; show() then renders the picture for the next grab.
 * FakeCamera, FakeHands and GameReader hold a reference to the same HarvestGame and work on its
 * fields directly, so a HarvestGame must stay at one address and outlive the harvesters built from
 * it. A test sets fields first and calls redraw() when a change should be visible.
 */
#pragma once
// A small game for the harvest engine's tests: the simulated desktop shows a
// rendered screen that answers the bot's keys and clicks (Space between city
// and map, ONAYLA on the network-lost dialog), with gem nodes drawn at their
// map positions round the camera. The camera and the node clicks are scripted
// stand-ins that move this game's camera and record what was asked.
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bot/harvest/harvester.hpp"
#include "support/draw_gems.hpp"
#include "support/log_capture.hpp"
#include "support/scene.hpp"
#include "support/sim_run.hpp"

namespace zelto::testing {

// Windows virtual-key codes, the form in which react() receives keys.
inline constexpr std::uint16_t kVkSpace = 0x20;
inline constexpr std::uint16_t kVkPgUp = 0x21;
inline constexpr std::uint16_t kVkEsc = 0x1B;
// The confirm button of the network-lost dialog in reference pixels: x from 700 to 899, y from 450
// to 495.
inline const cv::Rect kOnayla{700, 450, 200, 46};

struct HarvestGame;

// Moves the camera at once instead of scrolling. The public fields are for tests: some are set by
// hand to act as a sighting or an open dialog, others record what the engine asked.
class FakeCamera final : public bot::HarvestCamera {
public:
    explicit FakeCamera(HarvestGame& game) : game_(game) {}
    MapPos go(int x, int y, bool teleport) override;
    std::optional<MapPos> read_or_nudge(const std::string& reason) override;
    void set_region_watch(bool on) override { watching = on; }
    bool region_seen() const override { return seen; }
    void reset_region() override {
        seen = false;
        ++resets;
    }
    bool last_teleported() const override { return teleported; }
    void forget_position() override { forgot = true; }
    // Reports whether a dialog was open and closes it in the same step, so a second call gives
    // false.
    bool close_teleport_dialog() override { return std::exchange(dialog_open, false); }
    double speed() const override { return spd; }
    void keep_speed(double v) override { spd = v; }

    bool watching = true;
    bool seen = false;
    int resets = 0;
    bool teleported = false;
    bool forgot = false;
    bool dialog_open = false;
    double spd = 1.0;

private:
    HarvestGame& game_;
};

// Plays back one scripted step per click. Probes and collects have queues of their own, so a click
// of the wrong kind does not use up a step meant for the other.
class FakeHands final : public bot::HarvestHands {
public:
    using Step = std::function<bot::NodeOutcome(const vision::Blob&)>;
    explicit FakeHands(HarvestGame& game) : game_(game) {}
    bot::NodeOutcome probe_node(const vision::Blob& node) override { return next(probes, node); }
    bot::NodeOutcome collect_node(const vision::Blob& node) override { return next(collects, node); }
    void close_by_reclick(std::pair<int, int> point, const std::string& reason) override;
    void dismiss_warning(const vision::Screen& screen) override;
    bool close_chat() override;
    // The scripted games leave nothing of the bot's open.
    bool close_left_open(const vision::Screen&, bool) override { return false; }

    std::deque<Step> probes;
    std::deque<Step> collects;
    std::vector<vision::Blob> clicked;
    std::vector<std::pair<int, int>> reclicks;
    bool chat_closes = true;
    bool reclick_fails = false;
    std::function<void()> dismiss_fails;  // throws CollectError when set

private:
    // The click is recorded before anything can throw, so clicked also counts misses and unplanned
    // clicks. The step is taken off the queue before it runs, so one that throws is used up and a
    // retry gets the next.
    bot::NodeOutcome next(std::deque<Step>& steps, const vision::Blob& node) {
        clicked.push_back(node);
        if (steps.empty()) throw CollectError("beklenmeyen tiklama");
        auto step = std::move(steps.front());
        steps.pop_front();
        return step(node);
    }
    HarvestGame& game_;
};

// Reads what the game says: the camera's position, the city box's scripted
// readings, the troop counter.
class GameReader final : public bot::CoordReader {
public:
    explicit GameReader(HarvestGame& game) : game_(game) {}
    std::optional<MapPos> read_map_coords(const cv::Mat&) override;
    std::optional<MapPos> read_box_coords(const cv::Mat&, const vision::Match&) override;
    std::optional<bool> troops_full(const cv::Mat&) override;

private:
    HarvestGame& game_;
};

struct HarvestGame {
    explicit HarvestGame(core::Config cfg = game_config(), bool small = false) : run(std::move(cfg)) {
        ctx = context(small);
        // The input scales reference pixels to the layout's client size.
        input_scale = static_cast<double>(ctx->game.layout.client.width) / ctx->game.layout.eye.width;
        run.os.on("send", [this] { react(); });
        show("harita");
    }

    // Builds a context on the same simulated run; a test calls it again to stand for the next run
    // after a pause. The reader maker is replaced so that coordinates come from this game's fields
    // instead of from the picture.
    std::unique_ptr<bot::BotContext> context(bool small = false) {
        auto m = run.makers();
        m.reader = [this](const core::Config&, const std::string&) { return std::make_unique<GameReader>(*this); };
        if (small)
            m.window = [](platform::Platform& os, const core::Config& cfg, Clock&) {
                const auto hwnd = core::find_game_window(os, "Rise of Kingdoms", "UnityWndClass");
                // The small layout at the window's size as it stands: a run keeps its window
                // at the layout's client size.
                const Rect client = core::get_client_rect(os, hwnd);
                core::Layout layout = core::layouts(cfg).second;
                layout.client = {client.width, client.height};
                return core::GameWindow{hwnd, core::list_monitors(os).front(), client, layout};
            };
        return run.context(m);
    }

    // The harvester owns what these factories make; camera and hands keep plain pointers to the
    // latest ones so that tests can reach them. Building another harvester redirects both
    // pointers, and they must not be used once their owner is gone.
    bot::HarvestTools tools() {
        return {[this](bot::BotContext&) {
                    auto c = std::make_unique<FakeCamera>(*this);
                    camera = c.get();
                    return std::unique_ptr<bot::HarvestCamera>(std::move(c));
                },
                [this](bot::BotContext&) {
                    auto h = std::make_unique<FakeHands>(*this);
                    hands = h.get();
                    return std::unique_ptr<bot::HarvestHands>(std::move(h));
                }};
    }
    std::unique_ptr<bot::Harvester> harvester(std::optional<MapPos> typed = std::nullopt) {
        return std::make_unique<bot::Harvester>(*ctx, tools(), typed);
    }

    // The pixel of a map position with the camera where it is now.
    cv::Point pixel_of(MapPos p) const {
        return {static_cast<int>(800 + (p.x - camera_at.x) * 103.0),
                static_cast<int>(450 - (p.y - camera_at.y) * 49.0)};
    }

    // Turns a screen name into a picture. A name with no branch here, such as harita, gives the
    // bare map, and the dialogs are added on top of that map, so nodes are still drawn behind
    // them.
    cv::Mat frame_of(const std::string& name) const {
        Scene scene;
        scene.camera = {static_cast<double>(camera_at.x), static_cast<double>(camera_at.y)};
        if (name == "sehir") scene.backdrop = Backdrop::city;
        if (name == "bilinmeyen") {
            scene.backdrop = Backdrop::plain;
            scene.hud = false;
            scene.space = false;
        }
        if (name == "ag_kesildi") scene.add(network_lost());
        if (name == "ag_kesildi_onaylasiz") {
            scene.add(network_lost());
            // Painted after the dialog, so only the button is covered and the rest of the dialog
            // stays visible.
            scene.add(cover(kOnayla, {60, 60, 60}));
        }
        if (name == "sohbet_paneli") scene.add(chat_panel());
        if (name == "savas_uyarisi") scene.add(war_warning());
        if (name == "eleme_sinavi") scene.add(exam_dialog());
        if (name == "birlik_testi") scene.add(alliance_test());
        if (name == "acik_kutu") scene.add(popup_card());
        if (name == "sehir_kutusu") scene.add(own_city_box());
        if (name == "yukleniyor") {  // the game loading again: nothing known, no Space
            scene.backdrop = Backdrop::plain;
            scene.hud = false;
            scene.space = false;
        }
        if (scene.backdrop == Backdrop::map) {
            for (const auto& [at, status] : nodes) {
                const cv::Point px = pixel_of(at);
                // The drawers run later, in render(), so pixel and status are captured by value.
                scene.map_drawers.push_back([px, status](cv::Mat& f) { draw_gem_node(f, px, status); });
            }
        }
        return render(scene).frame;
    }

    // Remembers the name so that redraw() can render the same screen after the nodes or the camera
    // have changed.
    void show(const std::string& name) {
        screen = name;
        run.world.show(frame_of(name));
    }
    void redraw() { show(screen); }

    bool space_shown() const { return screen == "harita" || screen == "sehir" || screen == "acik_kutu"; }

    // The game's answers to the bot's input.
    void react() {
        const auto sent = run.os.sent();
        for (; seen_inputs < sent.size(); ++seen_inputs) {
            const auto& in = sent[seen_inputs];
            if (in.event.up) continue;
            if (in.event.type == platform::InputEvent::Type::key) {
                keys.push_back(in.event.vk);
                // A card over the map takes the keys: Esc closes it, Space does nothing.
                if (screen == "acik_kutu") {
                    if (in.event.vk == kVkEsc) show("harita");
                    continue;
                }
                if (in.event.vk == kVkSpace && !space_dead) {
                    if (screen == "sehir") {
                        camera_at = city;
                        show("harita");
                    } else if (space_shown()) {
                        show(city_after_space);
                    }
                }
                continue;
            }
            const Rect client = run.world.client();
            // From desktop to reference pixels: take off the window's corner, then undo the input
            // scale.
            const cv::Point px{static_cast<int>(std::lround((in.cursor.x - client.left) / input_scale)),
                               static_cast<int>(std::lround((in.cursor.y - client.top) / input_scale))};
            clicks.push_back(px);
            if (on_click) on_click(px);
            // With no screen left in after_confirm the press is counted but the dialog stays up.
            if (screen == "ag_kesildi" && kOnayla.contains(px)) {
                ++confirms;
                if (!after_confirm.empty()) {
                    const auto next = after_confirm.front();
                    after_confirm.pop_front();
                    show(next);
                }
            }
        }
    }

    int count_keys(std::uint16_t vk) const { return static_cast<int>(std::count(keys.begin(), keys.end(), vk)); }

    LogCapture log;
    SimRun run;
    // Declared after run and so destroyed before it, as the context is built from run's parts.
    std::unique_ptr<bot::BotContext> ctx;
    FakeCamera* camera = nullptr;
    FakeHands* hands = nullptr;

    std::string screen;
    MapPos camera_at{600, 600};
    MapPos city{600, 600};
    std::string city_after_space = "sehir";  // what Space away from the city leads to
    bool space_dead = false;
    // Unset means that the troop counter could not be read.
    std::optional<bool> troops_full;
    std::function<std::optional<MapPos>()> box_reading;  // the city box, per frame
    std::vector<std::pair<MapPos, GemDrawStatus>> nodes;
    std::deque<std::string> after_confirm;  // screens after each ONAYLA press
    std::function<void(cv::Point)> on_click;
    std::vector<std::uint16_t> keys;
    std::vector<cv::Point> clicks;
    int confirms = 0;
    std::optional<MapPos> readable = MapPos{600, 600};  // what read_or_nudge finds; the camera when set
    std::string unreadable_for;                         // a read_or_nudge reason that reads nothing
    std::vector<std::tuple<int, int, bool>> gos;
    std::function<void(int, int, bool)> go_fails;  // throws NavigationError when set
    std::size_t seen_inputs = 0;
    double input_scale = 1.0;
};

// Gives the true position whatever the frame shows, even on a screen without a map.
inline std::optional<MapPos> GameReader::read_map_coords(const cv::Mat&) { return game_.camera_at; }
inline std::optional<MapPos> GameReader::read_box_coords(const cv::Mat&, const vision::Match&) {
    return game_.box_reading ? game_.box_reading() : std::nullopt;
}
inline std::optional<bool> GameReader::troops_full(const cv::Mat&) { return game_.troops_full; }

// The request is recorded first, so failed moves also appear in gos. go_fails runs before the
// camera moves: if it throws, the camera stays where it was or where the hook put it, and if it
// returns, the move goes through.
inline MapPos FakeCamera::go(int x, int y, bool teleport) {
    game_.gos.emplace_back(x, y, teleport);
    if (game_.go_fails) game_.go_fails(x, y, teleport);
    teleported = teleport;
    game_.camera_at = {x, y};
    game_.redraw();
    return {x, y};
}

inline std::optional<MapPos> FakeCamera::read_or_nudge(const std::string& reason) {
    if (reason == game_.unreadable_for) return std::nullopt;
    return game_.readable ? std::optional<MapPos>(game_.camera_at) : std::nullopt;
}

// The click is recorded even when closing fails, and a failed close leaves the box on the screen.
inline void FakeHands::close_by_reclick(std::pair<int, int> point, const std::string&) {
    reclicks.push_back(point);
    if (reclick_fails) throw CollectError("kutu kapanmadi");
    if (game_.screen != "harita") game_.show("harita");
}

inline void FakeHands::dismiss_warning(const vision::Screen&) {
    // The hook throws before the screen changes, so the warning then stays up.
    if (dismiss_fails) dismiss_fails();
    game_.show("harita");
}

inline bool FakeHands::close_chat() {
    // When the chat refuses to close, the panel stays shown and the caller gets false.
    if (chat_closes) game_.show("harita");
    return chat_closes;
}

}  // namespace zelto::testing
