#pragma once
// A small game for the node-collection scenarios: the map with one gem node,
// the boxes, panels and dialogs a click brings up, drawn by the scene renderer
// and recognised by the program's own recogniser, driven by the clicks and keys
// that reach the simulated desktop, on the fake clock. Every transition takes
// `delay_s` (a screen's own delay where one is set) and a box or dialog slides
// in over its first `slide_s`, so the waits meet unsettled layouts.
//
//   CollectWorld world;
//   world.node_click_opens = {View::war};      // the first node click brings a war warning
//   auto c = world.real_collector();
//   EXPECT_THROW(c.collect_node(world.node_blob()), ClickMissed);
//   EXPECT_TRUE(world.forbidden.empty());
//
// `forbidden` lists every input the bot must never make: a yes, an attack or
// scout button, the troop panel's small march button, the alliance test's go,
// any button of a box opened by mistake, a map click under the game's interface.
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "collect_fixture.hpp"
#include "support/draw_gems.hpp"
#include "support/scene.hpp"

namespace zelto::testing {

enum class View {
    map,
    node_box,
    node_box_full,
    panel,
    panel_full,
    window,
    war,
    exam,
    alliance,
    chat,
    attack,
    barbarian,
    popup,
    network_lost,
};

inline const char* view_name(View v) {
    static const char* names[] = {"map",    "node_box",  "node_box_full", "panel",       "panel_full",
                                  "window", "war",       "exam",          "alliance",    "chat",
                                  "attack", "barbarian", "popup",         "network_lost"};
    return names[static_cast<int>(v)];
}

// One input that reached the game, with what lay under it.
struct WorldHit {
    View view;
    cv::Point at;
    std::string element;  // the template drawn there, "" for none; "esc" for the key
};

class CollectWorld : public CollectRun {
public:
    static constexpr double never = std::numeric_limits<double>::infinity();

    explicit CollectWorld(std::initializer_list<std::pair<std::string, core::Json>> overrides = {})
        : CollectRun(overrides) {
        game.reader->box = [this](const cv::Mat&, const vision::Match&) { return box_position; };
        game.os.set_painter(
            [this](const Box& region, std::uint8_t* out, std::size_t stride, int) { paint(region, out, stride); });
        game.os.on("send", [this] { take_input(); });
    }

    // ---- the world (set before the bot acts)
    cv::Point node_center{800, 660};
    bool node_taken = false;
    int free_troops = 1;
    std::optional<MapPos> box_position = MapPos{512, 377};  // what the box reader reads
    double delay_s = 0.2;                                   // from an input to the next screen
    std::map<View, double> delay;                           // a screen's own delay (never: it does not come)
    double slide_s = 0.1;                                   // a box or dialog is drawn lower this long
    // What the next node clicks open instead of the node's box, in turn (View::map: nothing).
    std::deque<View> node_click_opens;
    // A box opened by mistake sits with its first button under the opening click.
    bool box_over_click = false;
    // What the click that leaves the troop panel opens on the map (View::map: nothing).
    View exit_opens = View::map;
    // Screens that ignore the input that should close them.
    std::set<View> stuck;
    // Shown instead of the map when a screen closes (the next dialog, the network-lost one).
    std::map<View, View> then;
    // INTIKAL ET and the window's X drawn away from their places.
    cv::Point march_moved{0, 0};
    cv::Point x_moved{0, 0};

    // ---- what happened
    View view = View::map;
    std::vector<WorldHit> hits;
    std::vector<std::string> forbidden;
    bool march_shown = false;

    // The node as the gem detector finds it on the map.
    vision::Blob node_blob() {
        const auto nodes = ctx->gems->detect(ctx->grab());
        EXPECT_FALSE(nodes.empty());
        return nodes.empty() ? vision::Blob{} : nodes.front().blob;
    }
    std::vector<std::string> elements_hit() const {
        std::vector<std::string> out;
        for (const auto& h : hits) out.push_back(std::string(view_name(h.view)) + ":" + h.element);
        return out;
    }
    // Shows a screen now, as the game would on its own.
    void show_now(View v) {
        view = v;
        pending.reset();
        shown_at = game.clock.now();
    }

private:
    struct Pending {
        View view;
        double at;
    };
    struct Drawn {
        cv::Mat frame;
        std::vector<Placement> placements;
    };
    std::optional<Pending> pending;
    double shown_at = -1e9;
    cv::Point box_at = kBoxAt;
    cv::Point opened_by{-1, -1};  // the pixel whose click opened the box shown
    std::size_t inputs_seen = 0;

    void advance() {
        if (pending && game.clock.now() >= pending->at) {
            view = pending->view;
            shown_at = pending->at;
            pending.reset();
        }
    }
    void go(View next) {
        advance();
        const double d = delay.count(next) ? delay.at(next) : delay_s;
        if (d == never) {
            pending.reset();
            return;
        }
        pending = Pending{next, game.clock.now() + d};
    }
    void close(View from) { go(then.count(from) ? then.at(from) : View::map); }

    static bool is_box(View v) {
        return v == View::node_box || v == View::node_box_full || v == View::attack || v == View::barbarian ||
               v == View::popup;
    }

    // ---- drawing
    // Frames are drawn once per test program: rendering is the slow part.
    static std::map<std::string, Drawn>& drawn_frames() {
        static std::map<std::string, Drawn> frames;
        return frames;
    }
    const Drawn& draw(View v, bool sliding) {
        auto& drawn = drawn_frames();
        const auto xy = [](cv::Point p) { return std::to_string(p.x) + "," + std::to_string(p.y) + ";"; };
        const std::string key = std::string(view_name(v)) + (sliding ? "+" : ";") + xy(box_at) + xy(node_center) +
                                xy(march_moved) + xy(x_moved) + (march_shown ? "m" : "") + (node_taken ? "t" : "");
        auto it = drawn.find(key);
        if (it != drawn.end()) return it->second;
        Scene s;
        const cv::Point center = node_center;
        const GemDrawStatus status =
            node_taken ? GemDrawStatus::Taken : (march_shown ? GemDrawStatus::MarchBlue : GemDrawStatus::Free);
        s.map_drawers.push_back([center, status](cv::Mat& f) { draw_gem_node(f, center, status); });
        switch (v) {
            case View::map: break;
            case View::node_box: s.add(node_box(box_at, true)); break;
            case View::node_box_full: s.add(node_box(box_at, false)); break;
            case View::panel: s.add(troop_panel(true)); break;
            case View::panel_full: s.add(troop_panel(false)); break;
            case View::window: s.add(new_troops_window()); break;
            case View::war: s.add(war_warning()); break;
            case View::exam: s.add(exam_dialog()); break;
            case View::alliance: s.add(alliance_test()); break;
            case View::chat: s.add(chat_panel()); break;
            case View::attack: s.add(attack_box(AttackKind::city, box_at)); break;
            case View::barbarian: s.add(barbarian_box(box_at)); break;
            case View::popup: s.add(popup_card()); break;
            case View::network_lost: s.add(network_lost()); break;
        }
        Rendered r = render(s);
        if (v == View::window) {
            move_element(r, "intikal_et", march_moved);
            move_element(r, "yeni_kitalar_kapat", x_moved);
        }
        if (sliding) {
            // Coming up: what the overlay changed, drawn a few pixels lower.
            Scene under = s;
            under.overlays.clear();
            const cv::Mat base = render(under).frame;
            cv::Mat changed;
            cv::compare(r.frame, base, changed, cv::CMP_NE);
            cv::Mat mask;
            cv::cvtColor(changed, mask, cv::COLOR_BGR2GRAY);
            const int dy = 12;
            const cv::Rect top(0, 0, base.cols, base.rows - dy);
            const cv::Rect low(0, dy, base.cols, base.rows - dy);
            cv::Mat lowered = base.clone();
            r.frame(top).copyTo(lowered(low), mask(top));
            for (auto& p : r.placements) p.rect.y += dy;
            r.frame = lowered;
        }
        return drawn[key] = Drawn{r.frame, r.placements};
    }
    static void move_element(Rendered& r, const std::string& name, cv::Point by) {
        if (by == cv::Point(0, 0)) return;
        for (auto& p : r.placements) {
            if (p.name != name) continue;
            const cv::Mat patch = r.frame(p.rect).clone();
            const cv::Vec3b around = r.frame.at<cv::Vec3b>(p.rect.y + p.rect.height / 2, p.rect.x - 4);
            r.frame(p.rect).setTo(cv::Scalar(around[0], around[1], around[2]));
            p.rect += by;
            patch.copyTo(r.frame(p.rect));
        }
    }
    const Drawn& current() {
        advance();
        const bool sliding = view != View::map && game.clock.now() < shown_at + slide_s;
        return draw(view, sliding);
    }
    void paint(const Box& region, std::uint8_t* out, std::size_t stride) {
        const cv::Mat& image = current().frame;
        const Rect c = game.world.client();
        const std::size_t row_bytes = static_cast<std::size_t>(std::max(region.width(), 0)) * 3;
        for (int y = 0; y < region.height(); ++y) std::memset(out + y * stride, 0, row_bytes);
        const int x0 = std::max(region.left, c.left);
        const int y0 = std::max(region.top, c.top);
        const int x1 = std::min({region.right, c.right(), c.left + image.cols});
        const int y1 = std::min({region.bottom, c.bottom(), c.top + image.rows});
        for (int y = y0; y < y1; ++y)
            std::memcpy(out + (y - region.top) * stride + (x0 - region.left) * 3,
                        image.ptr<std::uint8_t>(y - c.top) + (x0 - c.left) * 3,
                        static_cast<std::size_t>(std::max(x1 - x0, 0)) * 3);
    }

    // ---- input
    void take_input() {
        const auto sent = game.os.sent();
        for (; inputs_seen < sent.size(); ++inputs_seen) {
            const auto& s = sent[inputs_seen];
            if (s.event.type == platform::InputEvent::Type::key && !s.event.up && s.event.vk == 0x1B) {
                advance();
                hits.push_back({view, {}, "esc"});
                if (view == View::chat && !stuck.count(View::chat)) close(View::chat);
            } else if (s.event.type == platform::InputEvent::Type::mouse && s.event.up &&
                       s.event.button == platform::MouseButton::left) {
                const Rect c = game.world.client();
                click({s.cursor.x - c.left, s.cursor.y - c.top});
            }
        }
    }
    std::string element_at(cv::Point p) {
        // The last drawn lies on top.
        const auto& placed = current().placements;
        for (auto it = placed.rbegin(); it != placed.rend(); ++it)
            if (it->rect.contains(p)) return it->name;
        return "";
    }
    void refuse(const std::string& what) { forbidden.push_back(std::string(view_name(view)) + ":" + what); }

    void click(cv::Point p) {
        advance();
        const std::string element = element_at(p);
        hits.push_back({view, p, element});
        static const std::set<std::string> never_pressed = {
            "evet", "saldir", "saldir_kale", "kesif_yap", "toplu_saldiri", "intikal_et_kucuk", "onayla"};
        if (never_pressed.count(element)) refuse(element);
        const View from = view;
        switch (from) {
            case View::map: {
                if (settings().in_ui(p.x, p.y)) refuse("arayuz");
                const cv::Rect node(node_center.x - 40, node_center.y - 40, 80, 80);
                if (!node.contains(p)) return;
                View opens = node_taken ? View::node_box_full : View::node_box;
                if (!node_click_opens.empty()) {
                    opens = node_click_opens.front();
                    node_click_opens.pop_front();
                }
                if (opens == View::map) return;
                open_box(opens, p);
                return;
            }
            case View::node_box:
            case View::node_box_full:
            case View::attack:
            case View::barbarian:
            case View::popup: {
                if (from == View::node_box && element == "topla") {
                    go(free_troops > 0 ? View::panel : View::panel_full);
                    return;
                }
                if (!element.empty() && from != View::node_box && from != View::node_box_full) refuse(element);
                if (p == opened_by || !box_rect().contains(p)) {
                    if (!stuck.count(from)) close(from);
                }
                return;
            }
            case View::panel:
            case View::panel_full: {
                if (element == "yeni_kitalar" && from == View::panel) {
                    go(View::window);
                    return;
                }
                if (cv::Rect(1110, 140, 470, 600).contains(p)) return;
                if (stuck.count(from)) return;
                if (exit_opens != View::map) {
                    open_box(exit_opens, p);
                    return;
                }
                close(from);
                return;
            }
            case View::window:
                if (element == "intikal_et") {
                    --free_troops;
                    march_shown = true;
                    if (!stuck.count(from)) close(from);
                } else if (element == "yeni_kitalar_kapat" && !stuck.count(from)) {
                    close(from);
                }
                return;
            case View::war:
                if (element == "hayir" && !stuck.count(from)) close(from);
                return;
            case View::exam:
                if (element == "hayir_kirmizi" && !stuck.count(from)) close(from);
                return;
            case View::alliance:
                if (cv::Rect(640, 530, 160, 44).contains(p)) refuse("git");
                if (element == "birlik_kapat" && !stuck.count(from)) close(from);
                return;
            case View::chat:
            case View::network_lost: return;
        }
    }
    void open_box(View opens, cv::Point p) {
        opened_by = p;
        // Above the object clicked, its pointer on it.
        box_at = {std::max(0, p.x - 210), std::max(0, p.y - 392)};
        if (box_over_click && (opens == View::attack || opens == View::barbarian)) {
            // The attack box's scout button (70, 252, 98 x 34 in the box), the barbarian box's attack
            // button (118, 250, 163 x 52), centred on the clicked pixel.
            box_at = opens == View::attack ? cv::Point(p.x - 70 - 49, p.y - 252 - 17)
                                           : cv::Point(p.x - 118 - 81, p.y - 250 - 26);
        }
        go(opens);
    }
    cv::Rect box_rect() const {
        if (view == View::popup) return {620, 290, 360, 230};
        return {box_at.x, box_at.y, 420, 330};
    }
};

}  // namespace zelto::testing
