// What the world looks like: the scene of its state, drawn once per change.
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "support/game_world_state.hpp"
#include "support/scene_text.hpp"

namespace zelto::testing {

// Turns the world's state into the pictures the bot captures. scene() lists the layers to draw,
// draw() renders them and records where the named things landed, and current() keeps that picture
// until the version, the camera or the noise key changes. grab() is one capture: it advances the
// world, counts the grab, applies what is due and returns a frame. GameWorld::frame() does this
// under the lock and then runs the queued actions.
cv::Size box_size(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::gem: return {420, 330};
        case ObjectKind::own_city: return {400, 260};
        case ObjectKind::unknown: return {360, 230};
        default: return {400, 320};
    }
}

namespace {

// The map objects that are not gems: plain shapes in colours that no gem,
// march or popup-card range takes.
cv::Rect draw_object(Canvas& c, ObjectKind kind, cv::Point2d o) {
    // Each case returns the rectangle that scene() places under the object's name, so a changed
    // shape needs its rectangle changed too.
    switch (kind) {
        case ObjectKind::barbarian: {
            c.ellipse({o.x, o.y + 22}, {46, 14}, cv::Scalar(50, 70, 90));
            c.polygon({{o.x - 40, o.y + 20}, {o.x - 12, o.y - 30}, {o.x + 16, o.y + 20}}, cv::Scalar(40, 80, 120));
            c.polygon({{o.x - 2, o.y + 24}, {o.x + 22, o.y - 18}, {o.x + 44, o.y + 24}}, cv::Scalar(50, 95, 135));
            c.disc({o.x + 6, o.y + 28}, 7, cv::Scalar(90, 90, 90));
            return {static_cast<int>(o.x) - 45, static_cast<int>(o.y) - 32, 90, 70};
        }
        case ObjectKind::city:
        case ObjectKind::own_city: {
            const bool own = kind == ObjectKind::own_city;
            const double w = own ? 150 : 120, h = own ? 100 : 86;
            const cv::Scalar wall = own ? cv::Scalar(120, 160, 185) : cv::Scalar(150, 150, 150);
            c.fill({o.x - w / 2, o.y - h / 2 + 20, w, h - 20}, wall);
            c.border({o.x - w / 2, o.y - h / 2 + 20, w, h - 20}, cv::Scalar(70, 70, 70), 2.0);
            for (int k = 0; k < 3; ++k) {
                // The three roofs stand 10 pixels in from each side and in the middle: at 10, 60
                // and 110 across a wall 120 wide.
                const double x = o.x - w / 2 + 10 + k * (w - 20) / 2.0;
                c.polygon({{x - 14, o.y - h / 2 + 22}, {x, o.y - h / 2}, {x + 14, o.y - h / 2 + 22}},
                          own ? cv::Scalar(40, 120, 180) : cv::Scalar(150, 90, 40));
            }
            // The centre becomes a corner and a size: a city at (800, 450) gives 740, 407, 120 by
            // 86.
            return {static_cast<int>(o.x - w / 2), static_cast<int>(o.y - h / 2), static_cast<int>(w),
                    static_cast<int>(h)};
        }
        case ObjectKind::fort: {
            c.fill({o.x - 50, o.y - 30, 100, 70}, cv::Scalar(85, 90, 95));
            for (int k = -1; k <= 1; ++k) c.fill({o.x + k * 40 - 10, o.y - 48, 20, 30}, cv::Scalar(70, 75, 80));
            c.fill({o.x - 10, o.y + 14, 20, 26}, cv::Scalar(30, 30, 30));
            return {static_cast<int>(o.x) - 52, static_cast<int>(o.y) - 50, 104, 92};
        }
        case ObjectKind::holy_site: {
            c.fill({o.x - 46, o.y + 10, 92, 18}, cv::Scalar(150, 160, 170));
            for (int k = 0; k < 4; ++k) c.fill({o.x - 40 + k * 24, o.y - 30, 10, 40}, cv::Scalar(165, 175, 185));
            c.polygon({{o.x - 50, o.y - 30}, {o.x, o.y - 56}, {o.x + 50, o.y - 30}}, cv::Scalar(130, 140, 150));
            return {static_cast<int>(o.x) - 50, static_cast<int>(o.y) - 56, 100, 84};
        }
        case ObjectKind::unknown:
        default: {
            c.disc(o, 30, cv::Scalar(140, 60, 120));
            c.ring(o, 30, cv::Scalar(90, 40, 80), 3.0);
            return {static_cast<int>(o.x) - 32, static_cast<int>(o.y) - 32, 64, 64};
        }
    }
}

// A march on the node decides its look; the object's own look counts only when there is none.
GemDrawStatus look_of(const WorldObject& o) {
    switch (o.march) {
        case March::travelling: return GemDrawStatus::MarchBlue;
        case March::gathering: return GemDrawStatus::Taken;
        case March::none: break;
    }
    return o.look;
}

// The margin keeps objects whose centre is just off the frame while part of their shape still
// reaches into it.
bool on_screen(cv::Point2d px) {
    return px.x > -160 && px.x < kRefWidth + 160 && px.y > -160 && px.y < kRefHeight + 160;
}

// A screen the bot does not know: something full-screen over the game.
Layer unknown_screen() {
    return [](Canvas& c) {
        c.vgradient({0, 0, kRefWidth, kRefHeight}, cv::Scalar(70, 50, 40), cv::Scalar(30, 25, 20));
        c.text(c.say("Etkinlik", "Event"), {600, 380, 400, 60}, {cv::FONT_HERSHEY_DUPLEX, cv::Scalar(200, 210, 220)});
    };
}

// The gem nodes, each drawn at reference pixels into a window around it (as the
// renderer's frame drawers draw into a whole reference frame, at a fraction of
// the cost) and laid back onto the canvas where it drew.
Layer draw_gems(std::vector<std::pair<int, WorldObject>> gems, cv::Point2d cam, std::vector<Hit>* hits) {
    return [gems = std::move(gems), cam, hits](Canvas& c) {
        const cv::Rect frame(0, 0, kRefWidth, kRefHeight), bounds(0, 0, c.image().cols, c.image().rows);
        for (const auto& [id, o] : gems) {
            const cv::Point2d px = map_to_px(cam, o.at);
            const cv::Point at(static_cast<int>(std::lround(px.x)), static_cast<int>(std::lround(px.y)));
            // March lines reach 240 pixels out, the rest stays within 60; whole multiples of 5
            // keep the small layout's scale exact.
            const GemDrawStatus look = look_of(o);
            const bool march = look == GemDrawStatus::MarchBlue || look == GemDrawStatus::MarchGreen ||
                               look == GemDrawStatus::MarchWhite;
            const int reach = march ? 320 : 100;
            // Integer division cuts to a multiple of 5: at x 603 with reach 100 the window starts
            // at 500 and is 200 wide, before the frame clips it.
            const cv::Rect ref = cv::Rect((at.x - reach) / 5 * 5, (at.y - reach) / 5 * 5, 2 * reach, 2 * reach) & frame;
            const cv::Rect img = c.to_image(cv::Rect2d(ref)) & bounds;
            // Nothing of the window is visible, so the node gets no hit rectangle either.
            if (ref.empty() || img.empty()) continue;
            cv::Mat small, drawn, changed, up, up_mask;
            // Brings the canvas under the node to reference size, since draw_gem_node works in
            // reference pixels. The untouched copy in small is what the drawing is compared with
            // below.
            cv::resize(c.image()(img), small, ref.size(), 0, 0, cv::INTER_AREA);
            drawn = small.clone();
            const DrawnNode n = draw_gem_node(drawn, at - ref.tl(), look);
            // The box is relative to the window, so the window's corner is added to give a place
            // in the reference frame.
            if (hits) hits->push_back({"obj:" + std::to_string(id), n.box + ref.tl()});
            cv::absdiff(drawn, small, changed);
            cv::cvtColor(changed, changed, cv::COLOR_BGR2GRAY);
            // Any grey difference above 0 counts as drawn. The dilation then widens the mask by
            // one pixel, so that edges softened by the scaling are copied too.
            cv::threshold(changed, changed, 0, 255, cv::THRESH_BINARY);
            cv::dilate(changed, changed, cv::Mat());
            cv::resize(drawn, up, img.size(), 0, 0, cv::INTER_LINEAR);
            // Nearest neighbour keeps the mask at 0 or 255; blended values in between would also
            // count as set and widen it.
            cv::resize(changed, up_mask, img.size(), 0, 0, cv::INTER_NEAREST);
            // Only masked pixels go back. Copying the whole window would replace the background
            // around the node with its resampled, softer version.
            up.copyTo(c.image()(img), up_mask);
        }
    };
}

}  // namespace

// The hits are filled when the gem layer runs during rendering, not here, so the vector must
// outlive the render; null skips them. With once set, the one-frame coordinate and troop texts
// replace the true ones.
Scene WorldState::scene(std::vector<Hit>* hits, bool once) {
    Scene s;
    s.language = language;
    s.noise_sigma = noise;
    // While loading, the plain backdrop is the whole picture: no HUD, objects, dialogs or notes
    // are added.
    if (loading_until > now) {
        s.backdrop = Backdrop::plain;
        s.hud = false;
        s.space = false;
        return s;
    }
    const cv::Point2d cam = camera_at(now);
    s.camera = cam;
    s.backdrop = view == View::map ? Backdrop::map : Backdrop::city;
    s.moving_camera = true;
    s.magnifier_alpha = magnifier_hidden ? 0.0 : magnifier_alpha;
    s.vip = vip;
    if (view == View::map) {
        s.coords = coord_text(static_cast<int>(std::lround(cam.x)), static_cast<int>(std::lround(cam.y)));
        // An empty one-frame text means the coordinate line is missing altogether, not drawn
        // blank.
        if (once && coords_once) s.coords = coords_once->empty() ? std::nullopt : coords_once;
        std::vector<std::pair<int, WorldObject>> gems;
        int shown_objects = 0;
        for (const auto& [id, o] : objects) {
            const cv::Point2d px = map_to_px(cam, o.at);
            // Objects off the screen are skipped before the count, so pop_in limits visible ones
            // only: at 2, the first two on screen are drawn. A negative pop_in shows them all.
            if (!on_screen(px)) continue;
            // After a jump the objects come in over a few frames.
            if (pop_in >= 0 && shown_objects++ >= pop_in) break;
            if (o.kind == ObjectKind::gem || o.kind == ObjectKind::decoy) {
                // Gems and decoys are gathered into one layer, added after the other map objects.
                gems.emplace_back(id, o);
                continue;
            }
            // The layer runs after this loop has ended, so it captures its values by copy.
            s.map_objects.push_back(
                [id, kind = o.kind, px](Canvas& c) { c.place("obj:" + std::to_string(id), draw_object(c, kind, px)); });
        }
        if (!gems.empty()) s.map_objects.push_back(draw_gems(gems, cam, hits));
        s.add(once && troops_once ? troop_text(*troops_once) : troop_counter(troops_out, troops_total));
        if (band_until > now) s.add(region_banner(band_text));
        if (pass_until > now) s.add(blocked_route());
    }
    for (const auto& e : shown) {
        // An entry can be in the list before its opening time; until then it is not drawn.
        if (e.since > now) continue;
        switch (e.kind) {
            case Shown::Kind::box:
                switch (e.box) {
                    case ObjectKind::gem:
                        s.add(node_box(e.at, e.gather)).add(box_coords(e.coords.x, e.coords.y));
                        break;
                    case ObjectKind::barbarian: s.add(barbarian_box(e.at)); break;
                    case ObjectKind::city: s.add(attack_box(AttackKind::city, e.at)); break;
                    case ObjectKind::fort: s.add(attack_box(AttackKind::fort, e.at)); break;
                    case ObjectKind::holy_site: s.add(attack_box(AttackKind::rally, e.at)); break;
                    case ObjectKind::own_city: s.add(own_city_box(e.at)).add(box_coords(e.coords.x, e.coords.y)); break;
                    default: s.add(popup_card({e.at, box_size(ObjectKind::unknown)})); break;
                }
                break;
            case Shown::Kind::troop_panel: s.add(troop_panel(troops_out < troops_total)); break;
            case Shown::Kind::new_troops: s.add(new_troops_window()); break;
            case Shown::Kind::teleport: {
                TeleportLook look;
                look.go = tp_go;
                look.x_offset = tp_offsets.first;
                look.y_offset = tp_offsets.second;
                // The drawn texts, not the typed ones, so late digits are missing here until
                // show_typed() moves them over.
                look.x = tp_shown_x;
                look.y = tp_shown_y;
                look.caret = tp_focus;
                s.add(teleport_dialog(look));
                break;
            }
            case Shown::Kind::overlay:
                switch (e.overlay) {
                    case Overlay::war_warning: s.add(war_warning()); break;
                    case Overlay::exam: s.add(exam_dialog()); break;
                    case Overlay::alliance_test: s.add(alliance_test()); break;
                    case Overlay::chat: s.add(chat_panel()); break;
                    case Overlay::popup_card:
                        // A position of (0, 0) stands for no position given and takes the card's
                        // default place.
                        s.add(e.at == cv::Point() ? popup_card() : popup_card({e.at, box_size(ObjectKind::unknown)}));
                        break;
                    case Overlay::unknown: s.add(unknown_screen()); break;
                }
                break;
        }
    }
    for (const auto& [area, until] : notes)
        if (until > now)
            s.add([area](Canvas& c) {
                c.fill(area, cv::Scalar(58, 52, 48));
                c.border(area, cv::Scalar(120, 110, 100), 2.0);
                c.text(c.say("Ittifak bildirimi", "Alliance notice"), {area.x + 16.0, area.y + 14.0, 300, 22},
                       {cv::FONT_HERSHEY_SIMPLEX, cv::Scalar(200, 205, 210), 1.3, 12, false});
            });
    if (network_down) s.add(network_lost());
    // Added last, after the layers that place the things it moves by name.
    if (!moved.empty())
        s.add([moved = moved](Canvas& c) {
            for (const auto& [name, by] : moved) c.move_placed(name, by, cv::Scalar(222, 234, 240));
        });
    return s;
}

void WorldState::draw(DrawnFrame& out, int noise_key) {
    out.hits.clear();
    Scene s = scene(&out.hits, false);
    s.noise_seed = static_cast<unsigned>(noise_key + 7);
    Rendered r = render(s, layout);
    // Rendering runs the layers, so the gem hits are already in out.hits when the placements are
    // appended. The frame is replaced, not painted over, so a cv::Mat handed out earlier keeps its
    // picture.
    out.frame = std::move(r.frame);
    for (auto& p : r.placements) out.hits.push_back({std::move(p.name), p.rect});
    out.version = version;
    out.camera = camera_at(now);
    out.noise_key = noise_key;
}

const DrawnFrame& WorldState::current() {
    // Without noise the key stays 0 and an unchanged world is not drawn again. With noise each
    // grab has its own key, so its grain differs from the last.
    const int key = noise > 0 ? grabs : 0;
    // The camera is compared as well because it depends on the time and can move without a new
    // version.
    if (drawn.version != version || drawn.camera != camera_at(now) || drawn.noise_key != key) draw(drawn, key);
    return drawn;
}

cv::Mat WorldState::grab() {
    advance();
    // Counted before show_typed(), which compares against this number: a text due from grab 13
    // appears in the 13th frame.
    ++grabs;
    show_typed();
    if (pop_in >= 0) {
        // Two more objects may show per grab. With 5 objects and a start of 0 it goes 2, 4, then
        // -1, which ends the limit.
        pop_in = pop_in + 2 > static_cast<int>(objects.size()) ? -1 : pop_in + 2;
        change();
    }
    fire_triggers();
    // Rendered apart from the kept picture, so neither the wrong text nor its frame gets into
    // drawn or its hits.
    if (coords_once || troops_once) {
        // One frame with the coordinate line or the counter wrong, then the truth again.
        Scene s = scene(nullptr, true);
        s.noise_seed = static_cast<unsigned>(grabs + 7);
        // Cleared once scene() has read them, so the next grab shows the true values.
        coords_once.reset();
        troops_once.reset();
        change();
        return render(s, layout).frame;
    }
    return current().frame;
}

cv::Mat GameWorld::frame() {
    const auto guard = impl_->hold_lock();
    cv::Mat out = impl_->grab();
    // The actions run after the capture and may change the world, so the picture is taken again
    // from the new state. This does not count as another grab.
    if (!impl_->pending_actions.empty()) {
        impl_->run_actions(*this);
        out = impl_->current().frame;
    }
    return out;
}

}  // namespace zelto::testing
