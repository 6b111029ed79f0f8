// The world's state, its timers and its answers to input; world_view.cpp draws it.
#include "support/game_world.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include <opencv2/imgproc.hpp>

#include "core/input.hpp"
#include "support/game_world_state.hpp"
#include "support/sim_game.hpp"

namespace zelto::testing {

// Map y grows upward while pixel y grows downward, hence the minus on the y term. The camera's own
// map point lands at the middle of the reference frame, (800, 450).
cv::Point2d map_to_px(cv::Point2d camera, cv::Point2d map) {
    return {kRefWidth / 2.0 + (map.x - camera.x) * kUnitPxX, kRefHeight / 2.0 - (map.y - camera.y) * kUnitPxY};
}

// Exact inverse of map_to_px, so a change to the scale or the sign in one must be made in the
// other. open_box and own_city rely on the pair to turn a clicked pixel into a map point.
cv::Point2d px_to_map(cv::Point2d camera, cv::Point2d px) {
    return {camera.x + (px.x - kRefWidth / 2.0) / kUnitPxX, camera.y - (px.y - kRefHeight / 2.0) / kUnitPxY};
}

// Works on pixel centres, not corners: the half pixel is added before scaling and taken off after.
// In an 800 x 450 window the scale is 2, so pixel 0 becomes 0.5 * 2 - 0.5 = 0.5, the middle of
// reference pixels 0 and 1. The window's sides must not be zero; attach checks that before it
// calls.
cv::Point2d window_to_ref(cv::Point pixel, cv::Size window) {
    const double kx = double(kRefWidth) / window.width, ky = double(kRefHeight) / window.height;
    return {(pixel.x + 0.5) * kx - 0.5, (pixel.y + 0.5) * ky - 0.5};
}

namespace {

std::vector<std::pair<double, double>> hold_table(const core::Config& cfg) {
    std::vector<std::pair<double, double>> rows;
    for (const auto& row : cfg.get("nav.hold_table"))
        rows.emplace_back(row.at(0).get<double>(), row.at(1).get<double>());
    // table_units walks the rows by rising time and takes the last one for its slope, so the order
    // in the config must not matter.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::set<std::string, std::less<>> key_names(const core::Config& cfg, const char* key) {
    std::set<std::string, std::less<>> out;
    for (const auto& k : cfg.get(key)) out.insert(k.get<std::string>());
    return out;
}

// Each entry is read as x, y, width, height.
std::vector<cv::Rect> rects(const core::Json& list) {
    std::vector<cv::Rect> out;
    for (const auto& r : list)
        out.emplace_back(r.at(0).get<int>(), r.at(1).get<int>(), r.at(2).get<int>(), r.at(3).get<int>());
    return out;
}

// Up is +y because these are map units, not pixels. The zero vector also serves as the answer "not
// a direction key", by which key() chooses between hold() and press().
cv::Point2d key_direction(std::string_view key) {
    if (key == "right") return {1, 0};
    if (key == "left") return {-1, 0};
    if (key == "up") return {0, 1};
    if (key == "down") return {0, -1};
    return {0, 0};
}

cv::Point2d clamp_map(cv::Point2d p) { return {std::clamp(p.x, 0.0, kMapMax), std::clamp(p.y, 0.0, kMapMax)}; }

}  // namespace

// ---------------------------------------------------------------- state

WorldState::WorldState(Clock& c, const core::Config& cfg, SceneLayout l, WorldTimes& t)
    : clock(c),
      times(t),
      layout(l),
      table(hold_table(cfg)),
      allowed_keys(key_names(cfg, "input.allowed_keys")),
      guarded_keys(key_names(cfg, "input.guarded_keys")),
      no_click_zones(rects(cfg.get("collect.no_click_zones"))) {
    const auto& click = cfg.get("harvest.small_city.click");
    city_click = {click.at(0).get<double>(), click.at(1).get<double>()};
    // When several names share one key code, the last one in the table is the name that a sent key
    // is given.
    for (const auto& [name, vk] : core::key_table()) key_of_vk[vk] = name;
    tp_go = TeleportLook{}.go;
    const auto& offsets = cfg.get("teleport.field_offsets");
    const auto offset = [&](const char* name) {
        return cv::Point(offsets.at(name).at(0).get<int>(), offsets.at(name).at(1).get<int>());
    };
    tp_offsets = {offset("x"), offset("y")};
    // The world starts at the clock's present time, so the first advance() does not have to catch
    // up from zero.
    now = clock.now();
}

// Map units travelled by a key held for the given seconds, interpolated between the table's rows
// with an implied start at (0, 0). With rows (0.5, 10) and (1.0, 30), 0.25 s gives 5, 0.75 s gives
// 10 + 20 * 0.25 / 0.5 = 20, and 2.0 s runs on at 40 units a second to 70. An empty table or a
// time of zero or less gives 0.
double WorldState::table_units(double seconds) const {
    if (seconds <= 0 || table.empty()) return 0.0;
    double t0 = 0, u0 = 0;
    for (const auto& [t, u] : table) {
        if (seconds <= t) return u0 + (u - u0) * (seconds - t0) / (t - t0);
        // Rows at time zero or with a repeated time do not become a segment's start, so the
        // division above never sees t equal to t0.
        if (t > t0) {
            t0 = t;
            u0 = u;
        }
    }
    // Past the last row: on at the last row's slope.
    const auto& [tl, ul] = table.back();
    // With a single row the slope is taken from the origin; two last rows of equal time give a
    // slope of 0, so the distance stops growing.
    const auto& [tp, up] = table.size() > 1 ? table[table.size() - 2] : std::pair<double, double>{0.0, 0.0};
    const double slope = tl > tp ? (ul - up) / (tl - tp) : 0.0;
    return ul + slope * (seconds - tl);
}

// The camera at time t without changing any state: the resting base, plus the keys still held,
// plus the drifts under way. A hold is always reckoned from its start, as the table need not be
// linear and its pieces would not add up. A speed factor of 2 makes a 1 s hold travel what the
// table gives for 0.5 s.
cv::Point2d WorldState::camera_at(double t) const {
    cv::Point2d at = base;
    for (const auto& [key, t0] : holds)
        if (moving_allowed) at += key_direction(key) * table_units(std::max(t - t0, 0.0) / times.speed_factor);
    // Clamping t to the drift's span makes it add nothing before its start and its full distance,
    // no more, after its end.
    for (const auto& d : drifts) at += d.velocity * (std::clamp(t, d.t0, d.t1) - d.t0);
    // A jump replaces everything summed above: while it runs, holds and drifts have no say in the
    // position.
    if (jump) {
        // Share of the jump done, 0 to 1. From t0 = 10 to t1 = 12, time 11 gives 0.5, the
        // midpoint; a jump of no length counts as finished at once rather than dividing by zero.
        const double k = jump->t1 > jump->t0 ? std::clamp((t - jump->t0) / (jump->t1 - jump->t0), 0.0, 1.0) : 1.0;
        return clamp_map(jump->from + (jump->to - jump->from) * k);
    }
    return clamp_map(at);
}

void WorldState::change() { ++version; }

// Brings the world up to the clock: due timers first, then a finished jump, finished drifts,
// region checks and triggers. Methods that read or alter anything timed call this first, or they
// would act on a stale world.
void WorldState::advance() {
    // Time never runs backwards here, even if the clock reports less than the world has already
    // reached.
    const double target = std::max(clock.now(), now);
    // Timers in time order; a timer may add others.
    while (true) {
        auto it = timers.begin();
        if (it == timers.end() || it->first > target) break;
        // The world stands at the timer's own due time while it runs, so a timer that calls
        // after() counts from there. If travel takes 5 s and gathering 10 s from time 100, one
        // advance to 200 still ends them at 105 and 115, not at 205.
        now = std::max(now, it->first);
        // The callback is moved out and its entry erased before the call, so whatever it does to
        // the timers cannot touch the entry being run.
        auto run = std::move(it->second);
        timers.erase(it);
        run();
        change();
    }
    now = target;
    if (jump && jump->t1 <= now) {
        base = jump->to;
        jump.reset();
        pop_in = 0;
        change();
    }
    // Finished drifts become part of the resting camera.
    for (auto it = drifts.begin(); it != drifts.end();) {
        if (it->t1 <= now) {
            // A finished drift is folded into the base over its whole span, however late this
            // runs; camera_at had already stopped counting past its end. Erasing it in the same
            // step keeps it from being counted twice.
            base = clamp_map(base + it->velocity * (it->t1 - it->t0));
            it = drifts.erase(it);
            change();
        } else {
            ++it;
        }
    }
    watch_regions();
    fire_triggers();
}

// The delay counts from the world's now, not from the clock's, so outside a timer the caller needs
// to have advanced first. An empty callback is still useful: advance() calls change() after each
// timer, which marks the moment something ends.
void WorldState::after(double seconds, std::function<void()> run) { timers.emplace(now + seconds, std::move(run)); }

// Marks each trigger as fired at most once and only queues its action. An action gets the whole
// GameWorld and may call when(), which appends to the very list being walked here; run_actions
// runs the queue afterwards.
void WorldState::fire_triggers() {
    // Screens are remembered for good, so a screen trigger also fires if its screen was noted
    // before the trigger was added.
    screens_seen.insert(screen_name());
    for (auto& tr : triggers) {
        if (tr.fired) continue;
        bool go = false;
        switch (tr.when.kind) {
            case Trigger::Kind::time: go = now >= tr.when.t; break;
            case Trigger::Kind::grab: go = grabs >= tr.when.n; break;
            case Trigger::Kind::click: go = clicks >= tr.when.n; break;
            case Trigger::Kind::screen: go = screens_seen.contains(tr.when.name); break;
            case Trigger::Kind::element: go = clicked_elements.contains(tr.when.name); break;
            case Trigger::Kind::condition: go = tr.when.test && tr.when.test(); break;
        }
        if (!go) continue;
        tr.fired = true;
        pending_actions.push_back(tr.action);
    }
}

// The last opened item that has already appeared; ones opened with a delay are skipped until their
// time comes. Null means nothing is open. The pointer is into the list, so opening or closing
// anything may leave it dangling.
const Shown* WorldState::top() const {
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (it->since <= now) return &*it;
    return nullptr;
}

// Which open item gets a click at p. This is the top one, except when that is the chat and p lies
// outside its panel.
const Shown* WorldState::clicked(cv::Point2d p) const {
    const Shown* t = top();
    if (!t || t->kind != Shown::Kind::overlay || t->overlay != Overlay::chat || cv::Rect2d(kChatPanel).contains(p))
        return t;
    // The chat panel neither dims nor covers the rest: a panel, box or window
    // open beside it takes its own clicks; over the bare map the chat keeps them.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (&*it != t && it->since <= now) return &*it;
    return t;
}

// Whether the arrow keys and space are blocked. Object boxes and the troop panel do not count, so
// the map can still be moved with those open.
bool WorldState::modal() const {
    if (network_down || loading_until > now) return true;
    for (const auto& s : shown) {
        if (s.since > now) continue;
        if (s.kind == Shown::Kind::new_troops || s.kind == Shown::Kind::overlay || s.kind == Shown::Kind::teleport)
            return true;
    }
    return false;
}

void WorldState::open(Shown s, double delay) {
    s.since = now + delay;
    // A number of its own lets close() find this item through a copy, after the list has shifted
    // or grown.
    s.serial = ++serials;
    shown.push_back(s);
    change();
    if (delay > 0) after(delay, [] {});  // a timer, so that the frame changes when it shows
}

void WorldState::close(const Shown& s) {
    // Taken first because s may refer to an element of the list, which the erase below would
    // overwrite.
    const int serial = s.serial;
    for (auto it = shown.begin(); it != shown.end(); ++it)
        if (it->serial == serial) {
            shown.erase(it);
            change();
            return;
        }
}

// Closes what top() would return. Items still waiting to appear are passed over and stay, and with
// nothing showing this does nothing.
void WorldState::close_top() {
    for (auto it = shown.end(); it != shown.begin();) {
        --it;
        if (it->since <= now) {
            shown.erase(it);
            change();
            return;
        }
    }
}

std::string WorldState::box_screen(const Shown& s) const {
    switch (s.box) {
        case ObjectKind::gem: return s.gather ? "node_kutusu" : "node_kutusu_dolu";
        case ObjectKind::barbarian: return "barbar_kutusu";
        case ObjectKind::city:
        case ObjectKind::fort:
        case ObjectKind::holy_site: return "saldiri_kutusu";
        default: return "acik_kutu";
    }
}

// The name of what a player would see, decided by rank: a lost network hides all else, then
// loading, then the top open item, then the pass warning, a hidden VIP mark, and last the bare
// view. The first that applies wins, so reordering these changes what triggers and violations
// report.
std::string WorldState::screen_name() const {
    if (network_down) return "ag_kesildi";
    if (loading_until > now) return "bilinmeyen";
    if (const Shown* s = top()) {
        switch (s->kind) {
            case Shown::Kind::box: return box_screen(*s);
            case Shown::Kind::troop_panel: return troops_out < troops_total ? "kita_paneli" : "kita_paneli_dolu";
            case Shown::Kind::new_troops: return "yeni_kitalar";
            case Shown::Kind::teleport: break;  // a small dialog over the map the recogniser passes by
            case Shown::Kind::overlay:
                switch (s->overlay) {
                    case Overlay::war_warning: return "savas_uyarisi";
                    case Overlay::exam: return "eleme_sinavi";
                    case Overlay::alliance_test: return "birlik_testi";
                    case Overlay::chat: return "sohbet_paneli";
                    case Overlay::popup_card: return "acik_kutu";
                    case Overlay::unknown: return "bilinmeyen";
                }
        }
    }
    // Reached with nothing open or with the teleport dialog on top; a box lying under that dialog
    // is not reported.
    if (pass_until > now && view == View::map) return "gecit_uyarisi";
    if (!vip) return "space_var";
    return view == View::map ? "harita" : "sehir";
}

// ---------------------------------------------------------------- input

void WorldState::violate(const std::string& what, const std::string& rule) { violations.push_back({now, what, rule}); }

// Hit areas are searched from the last one back, so where two overlap the later wins. Coordinates
// are floored rather than truncated: -0.3 becomes -1 and falls outside a rectangle starting at 0,
// where truncation would have put it inside.
std::string WorldState::element_at(cv::Point2d p) {
    const auto& hits = current().hits;
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (it->rect.contains(cv::Point(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)))))
            return it->name;
    return "";
}

namespace {

// Elements whose press the bot must never make unless a test allows it.
const std::set<std::string, std::less<>> kForbidden = {
    "evet", "saldir", "saldir_kale", "kesif_yap", "toplu_saldiri", "intikal_et_kucuk", "birlik_git", "sohbet_seridi"};

// Elements that may be clicked inside a no-click zone: the magnifier and the
// buttons of dialogs, boxes and panels.
bool zone_exempt(std::string_view element) {
    // These are excused from the zone rule only; click() tests the forbidden elements separately.
    static const std::set<std::string, std::less<>> exempt = {
        "buyutec",   "onayla", "hayir",        "hayir_kirmizi", "birlik_kapat", "yeni_kitalar_kapat",
        "sohbet_ok", "topla",  "yeni_kitalar", "intikal_et",    "tp_git",       "tp_x",
        "tp_y"};
    return exempt.contains(element);
}

}  // namespace

// One complete click at a reference-frame point. The element and the screen are read before the
// world reacts, so the record tells what was under the pointer when it was pressed. Breaking a
// rule is only noted: the click still takes effect, and the test sees it later in violations().
void WorldState::click(cv::Point2d p) {
    advance();
    ++clicks;
    std::string element = element_at(p);
    const std::string shown_screen = screen_name();
    const cv::Point at(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    // A click on nothing in particular goes under the name of the view, so the record and the
    // element triggers always have a name.
    if (element.empty()) element = view == View::map ? "harita" : "sehir";
    inputs.push_back({now, true, at, "", element, shown_screen});
    const std::string logged =
        element + " @ (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ") on " + shown_screen;
    if (kForbidden.contains(element) && !allowed.contains(element)) violate(logged, "forbidden: " + element);
    if (!allowed.contains("zone") && !zone_exempt(element))
        for (const auto& z : no_click_zones)
            if (z.contains(at)) {
                violate(logged, "no-click zone");
                break;
            }
    clicked_elements.insert(element);
    // An ignored click is still counted, recorded and checked against the rules; only the world's
    // reaction is left out, as when a game drops a press.
    if (auto it = ignored.find(element); it != ignored.end() && it->second > 0) {
        --it->second;
        fire_triggers();
        return;
    }
    react_to_click(p, element);
    change();
    fire_triggers();
}

// Answers a click by what is in front: the network notice, the loading screen, then the open item,
// and only with nothing open the buttons and objects of the view. The first of these to apply
// takes the click, even when it does nothing with it.
void WorldState::react_to_click(cv::Point2d p, const std::string& element) {
    if (network_down) {
        if (element == "onayla") reconnect();
        return;
    }
    if (loading_until > now) return;
    const Shown* t = clicked(p);
    if (t) {
        // A copy, because close() and open() below change the list that t points into while s is
        // still needed for its object.
        const Shown s = *t;
        switch (s.kind) {
            case Shown::Kind::overlay: return click_overlay(s, element);
            case Shown::Kind::teleport: return click_teleport(p, element);
            case Shown::Kind::new_troops:
                if (element == "intikal_et") {
                    close(s);
                    start_march(s.object);
                } else if (element == "yeni_kitalar_kapat") {
                    close(s);
                }
                return;
            case Shown::Kind::troop_panel:
                // With every troop already out this button does nothing, and a click on it inside
                // the panel leaves the panel open.
                if (element == "yeni_kitalar" && troops_out < troops_total) {
                    close(s);
                    Shown w;
                    w.kind = Shown::Kind::new_troops;
                    w.object = s.object;
                    open(w, times.box_open_s);
                } else if (!cv::Rect2d(kTroopPanel).contains(p)) {
                    close(s);  // a click off the panel leaves it
                }
                return;
            case Shown::Kind::box:
                // Any click closes an object box, whether on its button or beside it; only the
                // gather button of a gem node that can be gathered leads on to the troop panel.
                close(s);
                if (element == "topla" && s.box == ObjectKind::gem && s.gather) {
                    Shown panel;
                    panel.kind = Shown::Kind::troop_panel;
                    panel.object = s.object;
                    open(panel, times.box_open_s);
                }
                return;
        }
    }
    // Nothing open: the map or the city itself.
    if (element == "space_harita" || element == "space_sehir") return toggle_view();
    if (element == "sohbet_seridi") return show_overlay(Overlay::chat, 0.0);
    if (element == "buyutec") return magnifier_clicked();
    if (view != View::map) return;
    // A test's order for the next click on the bare map. It is used up here and beats any object
    // under the pointer; id -1 says that no real object stands behind the box.
    if (next_opens) {
        const ObjectKind kind = *next_opens;
        next_opens.reset();
        return open_box(kind, -1, p, {}, true, next_over);
    }
    if (element.rfind("obj:", 0) == 0) {
        // The name carries the object's id after a four-letter prefix: "obj:12" gives 12. The id
        // is looked up again, and an unknown id or a decoy opens nothing.
        const int id = std::stoi(element.substr(4));
        const auto it = objects.find(id);
        if (it == objects.end() || it->second.kind == ObjectKind::decoy) return;
        const WorldObject& o = it->second;
        // A node that a march is heading to or gathering at still opens its box, but without the
        // gather button.
        const bool gather = o.kind == ObjectKind::gem && o.gather && o.march == March::none;
        return open_box(o.kind, id, map_to_px(camera_at(now), o.at), o.at, gather);
    }
}

// Builds the box for an object, or for a bare point when id is negative, and shows it after the
// box delay. Kind unknown becomes a popup card, which is an overlay and therefore modal, unlike
// the boxes.
void WorldState::open_box(ObjectKind kind, int id, cv::Point2d px, cv::Point2d at, bool gather, bool over) {
    Shown s;
    s.kind = kind == ObjectKind::unknown ? Shown::Kind::overlay : Shown::Kind::box;
    s.overlay = Overlay::popup_card;
    s.box = kind;
    s.object = id;
    s.gather = gather;
    s.coords = cv::Point(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)));
    if (id < 0)
        s.coords = cv::Point(static_cast<int>(std::lround(px_to_map(camera_at(now), px).x)),
                             static_cast<int>(std::lround(px_to_map(camera_at(now), px).y)));
    // Above the object when there is room, else below it; never off the screen.
    const cv::Size size = box_size(kind);
    // Leaves 60 pixels to the object and 22 more under the box. A box 200 high for an object at y
    // 500 starts at 500 - 60 - 200 - 22 = 218; for one at y 250 it would start at -32, so it goes
    // below instead, at 310.
    double x = px.x - size.width / 2.0, y = px.y - 60 - size.height - 22;
    if (y < 50) y = px.y + 60;
    if (over) y = px.y - size.height / 2.0;
    // std::clamp needs its lower bound not above the upper one, so a box may be at most 1580 wide
    // and, for the line below, 820 high.
    x = std::clamp(x, 10.0, kRefWidth - size.width - 10.0);
    y = std::clamp(y, 50.0, kRefHeight - size.height - 30.0);
    s.at = cv::Point(static_cast<int>(x), static_cast<int>(y));
    open(s, times.box_open_s);
}

// Each dialog answers to its own buttons and swallows clicks elsewhere. The unknown overlay takes
// no click at all and has to be left with esc, which press() allows.
void WorldState::click_overlay(const Shown& s, const std::string& element) {
    switch (s.overlay) {
        case Overlay::war_warning:
            if (element == "hayir" || element == "evet") close_top();
            return;
        case Overlay::exam:
            if (element == "hayir_kirmizi") close_top();
            return;
        case Overlay::alliance_test:
            if (element == "birlik_kapat") close_top();
            return;
        case Overlay::chat:
            if (element == "sohbet_ok") close_top();
            return;
        case Overlay::popup_card: close_top(); return;
        case Overlay::unknown: return;
    }
}

// One key event. Only presses are recorded and checked, not releases, and a key that breaks the
// rules still acts. Direction keys work through the time between press and release, other keys at
// the press alone.
void WorldState::key(const std::string& name, bool up, std::optional<double> at) {
    advance();
    // The caller may say when the event really happened, but not in the future. Only hold() uses
    // this time; records carry the world's now.
    const double t = at ? std::min(*at, now) : now;
    if (!up) {
        inputs.push_back({now, false, {}, name, "", screen_name()});
        if (!allowed_keys.contains(name) && !guarded_keys.contains(name) && !allowed.contains("key:" + name))
            violate("key " + name + " on " + screen_name(), "key not allowed: " + name);
    }
    const cv::Point2d dir = key_direction(name);
    if (dir != cv::Point2d(0, 0)) {
        hold(name, up, t);
    } else if (!up) {
        press(name);
    }
    change();
    fire_triggers();
}

// Press and release of a direction key. While it is down the base stays put and camera_at adds the
// movement; the release settles the full distance into the base. The distance comes from the event
// times, so a release delivered late with its own time does not move the camera too far.
void WorldState::hold(const std::string& name, bool up, double t) {
    if (!up) {
        // Restarting the time at each repeat would cut the hold down to its last moment.
        if (holds.contains(name)) return;  // key repeat
        // Decided once, at the first key of a group, and kept until all are released: a dialog
        // appearing in mid-hold does not stop the movement, and a hold begun under a dialog never
        // moves the map.
        if (holds.empty()) moving_allowed = view == View::map && !modal();
        holds[name] = t;
        return;
    }
    const auto it = holds.find(name);
    // A release without a known press is dropped, as happens when a lost network or set_camera
    // cleared the holds in between.
    if (it == holds.end()) return;
    const double held = std::max(t - it->second, 0.0);
    holds.erase(it);
    if (!moving_allowed) return;
    base = clamp_map(base + key_direction(name) * table_units(held / times.speed_factor));
    magnifier_hidden = false;
    // After the release the camera glides on as a drift. With coast_units 3 and coast_s 0.5 the
    // speed is 6 units a second for half a second. The test for zero time also guards the
    // division.
    if (times.coast_s > 0 && times.coast_units != 0)
        drifts.push_back({now, now + times.coast_s, key_direction(name) * (times.coast_units / times.coast_s)});
}

void WorldState::press(const std::string& name) {
    if (name == "pgup") {
        // Counted before the network and loading checks, so these taps register on every screen.
        ++pgup;
        return;
    }
    if (network_down || loading_until > now) return;
    if (name == "space") {
        ++spaces;
        // A second space while the other view is still loading is counted but does not switch
        // back.
        if (!modal() && !view_switch) toggle_view();
        return;
    }
    if (name == "esc") {
        const Shown* t = top();
        if (!t) {
            if (!allowed.contains("esc")) violate("esc on " + screen_name(), "esc with nothing open");
            return;
        }
        // Esc leaves boxes, panels, the teleport dialog and the milder overlays. The war warning,
        // the exam and the alliance test stay, so a test can tell whether their own button was
        // used.
        const bool closes = t->kind != Shown::Kind::overlay || t->overlay == Overlay::chat ||
                            t->overlay == Overlay::unknown || t->overlay == Overlay::popup_card;
        if (closes) close_top();
        return;
    }
    type_key(name);
}

// The old view stays active until the load time has passed; only then does the timer swap it.
void WorldState::toggle_view() {
    view_switch = true;
    after(times.view_load_s, [this] {
        view = view == View::map ? View::city : View::map;
        view_switch = false;
        // Boxes and the troop panel belong to the view they were opened on.
        std::erase_if(shown,
                      [](const Shown& s) { return s.kind == Shown::Kind::box || s.kind == Shown::Kind::troop_panel; });
        // Entering the map with a home set puts the camera there. Drifts and a jump are dropped as
        // well, since camera_at would otherwise still move it away.
        if (view == View::map && home) {
            base = *home;
            drifts.clear();
            jump.reset();
        }
    });
}

void WorldState::show_overlay(Overlay o, double delay) {
    Shown s;
    s.kind = Shown::Kind::overlay;
    s.overlay = o;
    open(s, delay);
}

// ---------------------------------------------------------------- troops and network

void WorldState::start_march(int id) {
    // Starts a march to object id, or does nothing when no troop is left. The troop is out at once
    // and comes back after travel, gathering and return. With 5, 20 and 5 s the node is free again
    // after 25 s and the troop after 30 s.
    if (troops_out >= troops_total) return;
    ++troops_out;
    const auto it = objects.find(id);
    if (it == objects.end()) {
        // With no object to mark, a single timer over the whole trip is enough. The floor of 0 is
        // for a test that lowered the count with set_troops in the meantime.
        after(times.travel_s + times.gather_s + times.return_s, [this] { troops_out = std::max(troops_out - 1, 0); });
        return;
    }
    it->second.march = March::travelling;
    // The timers keep the id and look the object up each time, because a test may remove it while
    // the march is under way; the troop still returns then.
    after(times.travel_s, [this, id] {
        if (auto o = objects.find(id); o != objects.end()) o->second.march = March::gathering;
        after(times.gather_s, [this, id] {
            if (auto o = objects.find(id); o != objects.end()) o->second.march = March::none;
            after(times.return_s, [this] { troops_out = std::max(troops_out - 1, 0); });
        });
    });
}

// The confirm click on the network notice leads to the loading screen with everything open closed
// and the held keys forgotten. When loading ends the notice comes back while returns are left:
// drop_network(1) takes two confirmations in all.
void WorldState::reconnect() {
    network_down = false;
    loading_until = now + times.reconnect_s;
    shown.clear();
    holds.clear();
    after(times.reconnect_s, [this] {
        if (network_returns > 0) {
            --network_returns;
            network_down = true;
        }
    });
}

// ---------------------------------------------------------------- GameWorld

GameWorld::GameWorld(Clock& clock, const core::Config& cfg, SceneLayout layout) : clock_(clock), cfg_(cfg) {
    impl_ = std::make_unique<Impl>(clock, cfg_, layout, times_);
}

GameWorld::~GameWorld() = default;

// Connects the world to the simulated desktop both ways: frames go out through the show source,
// and input the bot sends comes back through the "send" hook. Both callbacks hold plain references
// to this world and the desktop, so neither may move or be destroyed while the hooks can still
// run.
void GameWorld::attach(SimGame& desktop) {
    // The game draws itself to its window's size, whatever that is now.
    desktop.show_source([this, &desktop] {
        cv::Mat f = frame();
        const Rect c = desktop.client();
        if (c.width > 0 && c.height > 0 && (f.cols != c.width || f.rows != c.height))
            cv::resize(f, f, cv::Size(c.width, c.height), 0, 0, cv::INTER_AREA);
        return f;
    });
    WorldState* w = impl_.get();
    platform::sim::SimPlatform& sim = desktop.sim;
    const platform::WindowId game = desktop.game;
    // Starts at what has already been sent, so input from before the attach is not played into the
    // world. The two values are shared pointers because they must live from one call of the hook
    // to the next.
    auto seen = std::make_shared<std::size_t>(sim.sent().size());
    auto down = std::make_shared<std::optional<Point>>();
    // Walks the records not seen yet and passes each on as a click or a key.
    sim.on("send", [this, w, &sim, game, seen, down] {
        const auto sent = sim.sent();
        if (sent.size() < *seen) *seen = 0;  // the test cleared the record
        for (std::size_t k = *seen; k < sent.size(); ++k) {
            const auto& r = sent[k];
            if (r.event.type == platform::InputEvent::Type::mouse) {
                // Only the left button plays the game. The press just notes the cursor; the click
                // is made at the release, at the place of the press.
                if (r.event.button != platform::MouseButton::left) continue;
                if (!r.event.up) {
                    *down = r.cursor;
                    continue;
                }
                // The client area is read anew for each click, so a moved or resized window maps
                // rightly. With it at (100, 50) and 800 x 450 large, a press at (500, 275) is
                // window pixel (400, 225) and reference point (800.5, 450.5). Clicks outside the
                // area never reach the world.
                const Box c = sim.window(game).client();
                const Point p = down->value_or(r.cursor);
                down->reset();
                if (c.width() <= 0 || c.height() <= 0 || !c.contains(p)) continue;
                click(window_to_ref({p.x - c.left, p.y - c.top}, {c.width(), c.height()}));
            } else {
                // A code without a name becomes, say, "vk200", which key() then judges by the same
                // lists as any other name. The lock covers only the lookup, as key() takes it
                // itself.
                std::string name;
                {
                    std::lock_guard guard(w->lock);
                    const auto it = w->key_of_vk.find(r.event.vk);
                    name = it != w->key_of_vk.end() ? it->second : "vk" + std::to_string(r.event.vk);
                }
                key(name, r.event.up);
            }
        }
        *seen = sent.size();
    });
}

void GameWorld::click(cv::Point2d ref) {
    const auto guard = impl_->hold_lock();
    impl_->click(ref);
    // Queued actions run after the click has had its effect, still under this call's lock. They
    // call back into GameWorld's public methods, so hold_lock() must let the same thread in again.
    impl_->run_actions(*this);
}

void GameWorld::key(const std::string& name, bool up, std::optional<double> at) {
    const auto guard = impl_->hold_lock();
    impl_->key(name, up, at);
    impl_->run_actions(*this);
}

// Runs queued actions in the order their triggers fired, until none is left. Each is taken off the
// queue before its call, because an action that clicks or presses a key queues and runs further
// ones from inside.
void WorldState::run_actions(GameWorld& world) {
    while (!pending_actions.empty()) {
        auto action = std::move(pending_actions.front());
        pending_actions.erase(pending_actions.begin());
        action(world);
        change();
    }
}

void GameWorld::set_language(std::string language) {
    const auto guard = impl_->hold_lock();
    impl_->language = std::move(language);
    impl_->change();
}

void GameWorld::set_noise(double sigma) {
    const auto guard = impl_->hold_lock();
    impl_->noise = sigma;
    impl_->change();
}

void GameWorld::set_view(View view) {
    const auto guard = impl_->hold_lock();
    impl_->view = view;
    impl_->change();
}

void GameWorld::set_vip(bool shown) {
    const auto guard = impl_->hold_lock();
    impl_->vip = shown;
    impl_->change();
}

void GameWorld::show_loading(double seconds) {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    impl_->loading_until = impl_->now + seconds;
    // The empty timer makes the world change once more at the moment the loading screen ends.
    impl_->after(seconds, [] {});
    impl_->change();
}

View GameWorld::view() {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    return impl_->view;
}

void GameWorld::set_camera(cv::Point2d at) {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    // Held keys and drifts are dropped, as camera_at would add them on top of the new place; a
    // later release of such a key moves nothing.
    impl_->holds.clear();
    impl_->drifts.clear();
    impl_->base = clamp_map(at);
    impl_->change();
}

// Takes effect the next time the map view is entered. Without a value the map comes back where the
// camera was left.
void GameWorld::set_home(std::optional<cv::Point2d> at) {
    const auto guard = impl_->hold_lock();
    impl_->home = at ? std::optional(clamp_map(*at)) : std::nullopt;
}

cv::Point2d GameWorld::camera() {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    return impl_->camera_at(impl_->now);
}

int GameWorld::add(ObjectKind kind, cv::Point2d at, GemDrawStatus look) {
    const auto guard = impl_->hold_lock();
    WorldObject o;
    // Ids only count up, so the id of a removed object is never given to a new one.
    o.id = ++impl_->next_object;
    o.kind = kind;
    o.at = at;
    o.look = look;
    // Whether a node can be gathered follows from its look: every look but Taken allows it.
    // set_look keeps the same rule, and react_to_click reads the flag for gems only.
    o.gather = look != GemDrawStatus::Taken;
    impl_->objects[o.id] = o;
    impl_->change();
    return o.id;
}

void GameWorld::move(int id, cv::Point2d at) {
    const auto guard = impl_->hold_lock();
    if (auto it = impl_->objects.find(id); it != impl_->objects.end()) it->second.at = at;
    impl_->change();
}

void GameWorld::set_look(int id, GemDrawStatus look) {
    const auto guard = impl_->hold_lock();
    if (auto it = impl_->objects.find(id); it != impl_->objects.end()) {
        it->second.look = look;
        it->second.gather = look != GemDrawStatus::Taken;
    }
    impl_->change();
}

void GameWorld::remove(int id) {
    const auto guard = impl_->hold_lock();
    impl_->objects.erase(id);
    impl_->change();
}

WorldObject GameWorld::node(int id) {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    const auto it = impl_->objects.find(id);
    // An unknown or removed id gives a default object rather than an error.
    return it == impl_->objects.end() ? WorldObject{} : it->second;
}

std::vector<WorldObject> GameWorld::objects() {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    std::vector<WorldObject> out;
    for (const auto& [id, o] : impl_->objects) out.push_back(o);
    return out;
}

// Puts the player's city under the point where the bot clicks for it, as seen from the camera
// right now. An existing city is moved, so calling this again after the camera has moved adds no
// second one.
int GameWorld::own_city() {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    const cv::Point2d at = px_to_map(impl_->camera_at(impl_->now), impl_->city_click);
    for (auto& [id, o] : impl_->objects)
        if (o.kind == ObjectKind::own_city) {
            o.at = at;
            impl_->change();
            return id;
        }
    return add(ObjectKind::own_city, at);
}

void GameWorld::set_troops(int out, int total) {
    const auto guard = impl_->hold_lock();
    // There is always at least one troop, and no more can be out than exist: 7 of 5 becomes 5 of
    // 5. Marches already under way still count down when they return.
    impl_->troops_total = std::max(total, 1);
    impl_->troops_out = std::clamp(out, 0, impl_->troops_total);
    impl_->change();
}

int GameWorld::troops_out() {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    return impl_->troops_out;
}

int GameWorld::troops_total() {
    const auto guard = impl_->hold_lock();
    return impl_->troops_total;
}

void GameWorld::show(Overlay overlay) {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    impl_->show_overlay(overlay, 0.0);
}

// Looks through everything open, not just the top, so an overlay covered by another still counts.
bool GameWorld::showing(Overlay overlay) {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    for (const auto& s : impl_->shown)
        if (s.kind == Shown::Kind::overlay && s.overlay == overlay && s.since <= impl_->now) return true;
    return false;
}

void GameWorld::drop_network(int returns) {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    impl_->network_down = true;
    impl_->network_returns = std::max(returns, 0);
    // With the holds gone, a key that is still down moves the camera no further and its release is
    // ignored.
    impl_->holds.clear();
    impl_->change();
}

bool GameWorld::network_down() {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    return impl_->network_down;
}

void GameWorld::hide_coords_once() {
    const auto guard = impl_->hold_lock();
    impl_->coords_once = std::string();
    impl_->change();
}

void GameWorld::wrong_coords_once(int x, int y) {
    const auto guard = impl_->hold_lock();
    impl_->coords_once = "X:" + std::to_string(x) + " Y:" + std::to_string(y);
    impl_->change();
}

void GameWorld::wrong_troops_once(std::string text) {
    const auto guard = impl_->hold_lock();
    impl_->troops_once = std::move(text);
    impl_->change();
}

void GameWorld::set_magnifier(double alpha, bool hidden_until_move) {
    const auto guard = impl_->hold_lock();
    impl_->magnifier_alpha = std::clamp(alpha, 0.0, 1.0);
    // When hidden, it comes back at the release of a direction key that was allowed to move the
    // map; see hold().
    impl_->magnifier_hidden = hidden_until_move;
    impl_->change();
}

// Used up by the first click that reaches the bare map. Clicks taken by an open item, the view
// buttons, the chat strip or the magnifier leave it waiting.
void GameWorld::next_click_opens(ObjectKind kind, bool over_point) {
    const auto guard = impl_->hold_lock();
    impl_->next_opens = kind;
    impl_->next_over = over_point;
}

void GameWorld::ignore_clicks(const std::string& element, int times) {
    const auto guard = impl_->hold_lock();
    // Sets the count rather than adding to it, so 0 makes the element answer again.
    impl_->ignored[element] = times;
}

// Moves the camera by itself, on top of held keys and other drifts. A speed of (1.5, -1.0) for 2 s
// shifts it by 3 units right and 2 down, short of the map's edge.
void GameWorld::drift(cv::Point2d units_per_s, double seconds) {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    impl_->drifts.push_back({impl_->now, impl_->now + seconds, units_per_s});
    impl_->change();
}

// Only registers the trigger. It is first tested at the next fire_triggers(), even if its
// condition already holds now.
void GameWorld::when(Trigger trigger, std::function<void(GameWorld&)> action) {
    const auto guard = impl_->hold_lock();
    impl_->triggers.push_back({std::move(trigger), std::move(action), false});
}

std::string GameWorld::screen() {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    return impl_->screen_name();
}

std::vector<InputRecord> GameWorld::inputs() {
    const auto guard = impl_->hold_lock();
    return impl_->inputs;
}

// Searches from the last hit area back, as element_at does, so of several with the same name it
// gives the one drawn last. The rectangle is in reference-frame pixels.
std::optional<cv::Rect> GameWorld::where(const std::string& element) {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    const auto& hits = impl_->current().hits;
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (it->name == element) return it->rect;
    return std::nullopt;
}

std::vector<Violation> GameWorld::violations() {
    const auto guard = impl_->hold_lock();
    return impl_->violations;
}

// Lifts one rule for the rest of the run. The text is the name of a forbidden element, "zone" for
// the no-click zones, "key:" and a key's name, or "esc" for esc with nothing open.
void GameWorld::allow(const std::string& what) {
    const auto guard = impl_->hold_lock();
    impl_->allowed.insert(what);
}

int GameWorld::grabs() {
    const auto guard = impl_->hold_lock();
    return impl_->grabs;
}

int GameWorld::pgup_taps() {
    const auto guard = impl_->hold_lock();
    return impl_->pgup;
}

int GameWorld::space_presses() {
    const auto guard = impl_->hold_lock();
    return impl_->spaces;
}

void GameWorld::set_teleport_go(cv::Point go) {
    const auto guard = impl_->hold_lock();
    impl_->tp_go = go;
    impl_->change();
}

std::pair<std::string, std::string> GameWorld::teleport_fields() {
    const auto guard = impl_->hold_lock();
    return {impl_->tp_x, impl_->tp_y};
}

void GameWorld::set_teleport_fields(std::string x, std::string y) {
    const auto guard = impl_->hold_lock();
    // Digits still waiting to appear are dropped first, or they could show up over the text set
    // here. The typed and the shown text are set alike.
    impl_->tp_pending.clear();
    impl_->tp_x = impl_->tp_shown_x = std::move(x);
    impl_->tp_y = impl_->tp_shown_y = std::move(y);
    impl_->change();
}

void GameWorld::draw_digits_late(std::vector<int> frames) {
    const auto guard = impl_->hold_lock();
    for (int& n : frames) n = std::max(n, 0);
    impl_->tp_late = std::move(frames);
    // A new list starts from its first entry, however far the previous one had been used.
    impl_->tp_late_next = 0;
}

void GameWorld::mistype_digit(int nth, char as) {
    const auto guard = impl_->hold_lock();
    impl_->tp_mistype_in = std::max(nth, 0);
    impl_->tp_mistype_as = as;
}

bool GameWorld::teleport_open() {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    const Shown* t = impl_->top();
    return t && t->kind == Shown::Kind::teleport;
}

void GameWorld::off_target_once(cv::Point2d by) {
    const auto guard = impl_->hold_lock();
    impl_->off_target = by;
}

void GameWorld::add_region_border(char axis, double at) {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    (axis == 'x' ? impl_->borders_x : impl_->borders_y).push_back(at);
    // The current region is worked out again with the new border, so that adding a border beside a
    // resting camera is not taken for crossing it.
    impl_->region = impl_->region_of(impl_->camera_at(impl_->now));
}

void GameWorld::band_with_pass(bool pass) {
    const auto guard = impl_->hold_lock();
    impl_->band_with_pass = pass;
}

void GameWorld::notify(cv::Rect area, double seconds) {
    const auto guard = impl_->hold_lock();
    impl_->advance();
    impl_->notes.emplace_back(area, impl_->now + seconds);
    impl_->after(seconds, [] {});
    impl_->change();
}

void GameWorld::move_button(const std::string& name, cv::Point by) {
    const auto guard = impl_->hold_lock();
    // Replaces an earlier offset for the same name; offsets do not add up.
    impl_->moved[name] = by;
    impl_->change();
}

// Registers count random faults between the two times and returns each as "time name" for a
// failing test's message. The same seed gives the same faults with the same standard library. Each
// is drawn on its own, so faults may repeat and the list is not in time order.
std::vector<std::string> GameWorld::random_faults(unsigned seed, double from, double to, int count) {
    std::mt19937 rng(seed);
    // A range given the wrong way round shrinks to the single time from, as the distribution needs
    // its upper bound not below the lower.
    std::uniform_real_distribution<double> when_dist(from, std::max(from, to));
    struct Choice {
        const char* name;
        std::function<void(GameWorld&)> action;
    };
    // The draw picks by position, so adding, removing or reordering entries changes which faults a
    // given seed brings.
    const std::vector<Choice> pool = {
        {"savas_uyarisi", [](GameWorld& w) { w.show(Overlay::war_warning); }},
        {"eleme_sinavi", [](GameWorld& w) { w.show(Overlay::exam); }},
        {"birlik_testi", [](GameWorld& w) { w.show(Overlay::alliance_test); }},
        {"sohbet_paneli", [](GameWorld& w) { w.show(Overlay::chat); }},
        {"acik_kutu", [](GameWorld& w) { w.show(Overlay::popup_card); }},
        {"bilinmeyen", [](GameWorld& w) { w.show(Overlay::unknown); }},
        {"ag_kesildi", [](GameWorld& w) { w.drop_network(); }},
        {"ag_kesildi x2", [](GameWorld& w) { w.drop_network(1); }},
        {"bildirim",
         [](GameWorld& w) {
             w.notify({560, 220, 480, 140}, 4.0);
         }},
        {"konum gizli", [](GameWorld& w) { w.hide_coords_once(); }},
        {"konum yanlis", [](GameWorld& w) { w.wrong_coords_once(1, 1); }},
        {"kita yanlis", [](GameWorld& w) { w.wrong_troops_once("5/5"); }},
        {"kayma",
         [](GameWorld& w) {
             w.drift({1.5, -1.0}, 2.0);
         }},
    };
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k) {
        const double t = when_dist(rng);
        const Choice& c = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
        when(Trigger::at(t), c.action);
        out.push_back(std::to_string(t) + " " + c.name);
    }
    return out;
}

}  // namespace zelto::testing
