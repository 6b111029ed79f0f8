/*
 * Runs the gem harvest on the game map: it brings the camera to a known view, scans cells, sends
 * troops to free nodes and recovers from dialogs and lost connections. ensure_map is the way back
 * to the map and rebuilds the reference view whenever view_ready is false. collect centres a node,
 * looks again and leaves the click to collect_here, which files the result in sent, watch or bad;
 * visit_watched feeds remembered nodes into the same path. Steps that change state hold a
 * Publishing guard, so the panel's view is renewed when the outermost one ends. Between pause and
 * resume there is no run context, and whatever needs it throws.
 */
#include "bot/harvest/harvester.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "base/format.hpp"
#include "bot/collect/miss_looks.hpp"
#include "bot/collect/node_geometry.hpp"
#include "bot/harvest/city_cache.hpp"
#include "bot/nav/nav_lines.hpp"
#include "bot/runtime/loggers.hpp"
#include "bot/runtime/snapshot.hpp"
#include "core/logger.hpp"
#include "platform/os_error.hpp"
#include "vision/coord_line.hpp"
#include "vision/shift.hpp"

namespace zelto::bot {

namespace {

std::string pos_text(cv::Point p) { return format_point(p.x, p.y); }

Size size_of(const cv::Mat& frame) { return {frame.cols, frame.rows}; }

// The result points into the given map, so it must not outlive the screen it came from; null means
// the name was not recognised.
const vision::Match* find(const vision::Ordered<vision::Match>& matches, const std::string& name) {
    const auto it = matches.find(name);
    return it == matches.end() ? nullptr : &it->second;
}

constexpr const char* TELEPORT_LEFT_OPEN = "Acik kalan isinlanma kutusu kapatildi";

std::string left_open_failed(const char* why) {
    return std::string("Acik kalan pencere kapatilamadi (") + why + "); referans gorunume donulecek";
}

bool is_no_dialog(std::string_view name) {
    return std::find(vision::NO_DIALOGS.begin(), vision::NO_DIALOGS.end(), name) != vision::NO_DIALOGS.end();
}

}  // namespace

// The button counts only if the dialog's title is on the same screen, the button starts below the
// title's bottom edge and the two are centred alike. For a title at x 400 with width 200 the
// centre is 500: with a limit of 30, a button centred at 520 passes and one at 540 fails.
bool confirm_trusted(const vision::Screen& screen, double max_offcenter) {
    const vision::Match* button = find(screen.buttons, "onayla");
    const vision::Match* title = find(screen.anchors, "ag_kesildi");
    return button && title && button->y > title->y + title->h &&
           std::abs(button->center().x - (title->x + title->w / 2.0)) <= max_offcenter;
}

// Turns the pixel shift into map units per axis and judges the larger one, provided the match
// itself is strong enough. A shift of 30,-8 px at 20 and 10 px per unit is 1.5 and -0.8 units,
// which passes a limit of 2 and fails a limit of 1.
bool city_verified(const vision::Shift& shift, std::pair<double, double> px_per_unit, double min_response,
                   double max_units) {
    const double ux = shift.delta.x / px_per_unit.first;
    const double uy = shift.delta.y / px_per_unit.second;
    return shift.response >= min_response && std::max(std::abs(ux), std::abs(uy)) <= max_units;
}

// ---------------------------------------------------------------- lifecycle

Harvester::Harvester(BotContext& ctx, HarvestTools tools, std::optional<MapPos> city)
    : s(HarvestSettings::from_config(ctx.cfg)),
      clock_(ctx.kill_switch.clock()),
      plan(s),
      manual_city(city),
      memory(s.cell, s.memory_ttl_s, clock_),
      sent(s.sent_ttl_s, clock_),
      watch(s.watch_ttl_s, clock_),
      bad(s.bad_ttl_s, clock_),
      stats(clock_.now()),
      tools_(std::move(tools)),
      ctx_(&ctx) {
    Publishing publishing(*this);
    camera_ = tools_.camera(ctx);
    hands_ = tools_.hands(ctx);
    if (s.polygon)
        harvest_log().info(
            fmt::format("Tarama modu: MANUEL alan, {} kose {} (bolge uyarisi ve halka siniri bu oturumda kapali)",
                        s.points.size(), format_positions(s.points)));
    // Has to follow the creation of camera_, because it reaches the camera through camera().
    watch_regions();
}

void Harvester::pause() {
    Publishing publishing(*this);
    // A second pause keeps the first time, so that resume discounts the whole break.
    if (!paused_at) paused_at = now();
    // The camera is destroyed below; its learned speed is saved here for the one that resume
    // creates.
    if (camera_) kept_speed_ = camera_->speed();
    // Nothing of the ended run stays reachable from a kept harvester.
    hands_.reset();
    camera_.reset();
    ctx_ = nullptr;
}

void Harvester::resume(BotContext& ctx) {
    Publishing publishing(*this);
    // The clock must follow the new run's kill switch before the code below measures time with it.
    clock_.lend(ctx.kill_switch.clock());
    // A harvester resumed without a pause still has its camera, and that camera's speed is newer
    // than the kept one.
    const double speed = camera_ ? camera_->speed() : kept_speed_;
    ctx_ = &ctx;
    hands_.reset();
    camera_ = tools_.camera(ctx);
    camera_->keep_speed(speed);
    watch_regions();
    hands_ = tools_.hands(ctx);
    // The screen may have changed during the break. The next ensure_map therefore rebuilds the
    // reference view, and recheck_anchor makes that rebuild compare the city's place with the
    // spiral's centre.
    view_ready = false;
    recheck_anchor = true;
    // These three lifetimes are read again from the new run's configuration; s and the lifetime of
    // bad stay as they were constructed.
    memory.set_ttl_s(memory_ttl_s(ctx.cfg));
    sent.set_ttl_s(sent_ttl_s(ctx.cfg));
    watch.set_ttl_s(watch_ttl_s(ctx.cfg));
    if (paused_at) {
        // Moves the start forward by the length of the break, so run time leaves it out: paused at
        // 500 and resumed at 800, the start grows by 300.
        stats.started += now() - *paused_at;
        paused_at.reset();
    }
    harvest_log().info(
        fmt::format("Oturum devam ediyor: merkez {}, halka {}/{}, {} hucre tarandi, {} gonderildi, {} izlemede",
                    pos_text(plan.anchor), plan.rings, plan.rings_max, stats.cells, stats.sent, watch.size()));
}

BotContext& Harvester::ctx() const {
    if (!ctx_) throw RuntimeError("Hasat duraklatildi; once devam ettirilmeli");
    return *ctx_;
}
HarvestCamera& Harvester::camera() const {
    // Called for its throw: while paused camera_ is null, and the dereference below would be
    // undefined behaviour.
    ctx();
    return *camera_;
}
HarvestHands& Harvester::hands() const {
    ctx();
    return *hands_;
}

void Harvester::publish() { board_.publish(make_view({plan, memory, sent, watch, stats, last_troops_full}, now())); }

// Guards nest, as when teleport_blocked calls reset_view: the inner one brings the depth from 2 to
// 1 and publishes nothing, the outer one brings it to 0 and publishes the finished state.
Harvester::Publishing::~Publishing() {
    if (--h_.depth_ != 0) return;
    // This may run while another exception unwinds the stack, and an exception leaving a
    // destructor ends the program. A failed publish is therefore logged and the panel keeps its
    // previous view.
    try {
        h_.publish();
    } catch (const std::exception& e) {
        harvest_log().error(std::string("Panel gorunumu guncellenemedi: ") + e.what());
    }
}

void Harvester::sleep(double seconds) { ctx().kill_switch.sleep(seconds); }

vision::Screen Harvester::screen() {
    const cv::Mat frame = ctx().grab();
    return ctx().screens->recognize(frame);
}

// A manual area has no use for the region warning, so watching is off there. The reset drops an
// earlier sighting, which would otherwise be taken for a new one.
void Harvester::watch_regions() {
    camera().set_region_watch(!s.polygon);
    camera().reset_region();
}

// ---------------------------------------------------------------- the reference view

bool Harvester::wait_screen(std::string_view name, double timeout_s) {
    const double deadline = now() + timeout_s;
    for (;;) {
        if (screen().name == name) return true;
        // Tested after the look, so even a timeout of zero examines one screen.
        if (now() >= deadline) return false;
        sleep(s.view_poll);
    }
}

// Starts from the screen the caller already has and grabs new ones only while the button is
// missing. City is a separate answer because the game can arrive there during the wait, and
// pressing Space then would leave it again.
Harvester::Space Harvester::space_visible(const vision::Screen& first) {
    const double deadline = now() + s.no_space_grace;
    bool shown = first.space_visible();
    while (!shown) {
        if (now() >= deadline) return Space::absent;
        sleep(s.view_poll);
        const auto next = screen();
        if (next.name == "sehir") return Space::city;
        shown = next.space_visible();
    }
    return Space::shown;
}

// Deals with one obstacle per call and returns a newly read screen, which can show another one;
// callers have to check its name. A screen with nothing to clear comes back unchanged and costs no
// new grab.
vision::Screen Harvester::clear_warning(const vision::Screen& shown) {
    if (shown.name == vision::NETWORK_LOST) {
        recover_network();
        return screen();
    }
    if (shown.name == vision::CHAT_PANEL) {
        harvest_log().warning("Sohbet paneli acik: Esc ile kapatiliyor");
        hands().close_chat();
        return screen();
    }
    if (shown.name == vision::POPUP_UNKNOWN) {
        // A card nobody here opened keeps Space from reaching the game. It is
        // closed with Esc (never one of its buttons), and only while it shows.
        harvest_log().warning("Haritada bilinmeyen bir kart acik: Esc ile kapatiliyor");
        ctx().input->press_guarded("esc", "bilinmeyen kart", [this] { return screen().name == vision::POPUP_UNKNOWN; });
        sleep(s.view_poll);
        return screen();
    }
    if (!is_no_dialog(shown.name)) return shown;
    try {
        hands().dismiss_warning(shown);
    } catch (const CollectError& e) {
        throw HarvestStopped(std::string("Uyari penceresi kapatilamadi: ") + e.what() + ". Oyunu kontrol et.",
                             std::current_exception());
    }
    return screen();
}

vision::Screen Harvester::close_left_open(const vision::Screen& shown) {
    // A stopped run can leave its own dialogs open, and Space does not pass a
    // modal one. The teleport dialog sits over the map where the recogniser
    // passes it by: looked for before the reference view is set. Until then
    // the mouse may be the user's (a start is pressed with it).
    vision::Screen now = shown;
    if (!view_ready && camera().close_teleport_dialog()) {
        harvest_log().info(TELEPORT_LEFT_OPEN);
        now = screen();
    }
    // A dialog that will not close is not fatal here: the screen is read again, and ensure_map
    // falls back to the reference view if it is not the map.
    try {
        if (hands().close_left_open(now, view_ready)) now = screen();
    } catch (const CollectError& e) {
        harvest_log().warning(left_open_failed(e.what()));
        now = screen();
    }
    return now;
}

// Clears a warning before each press, since a modal dialog would swallow Space. False means
// max_space presses did not reach the city and the caller may try again; a Space button that stays
// missing throws instead, because pressing on would not help.
bool Harvester::go_to_city() {
    for (int press = 1; press <= s.max_space; ++press) {
        const auto shown = clear_warning(screen());
        if (shown.name == "sehir") return true;
        const Space space = space_visible(shown);
        if (space == Space::absent)
            throw CityUnreachable("Bot sehre ulasamiyor: Space butonu gorunmuyor (ekran: " + shown.name +
                                  "). Lutfen oyunu elle SEHIR ekranina getir, sonra botu yeniden baslat.");
        if (space == Space::city) {
            // The city came up by itself while we looked for the button: a
            // press now would only leave it again.
            harvest_log().info("Sehre varildi");
            return true;
        }
        ctx().input->press("space", "referans gorunum: sehre don (" + shown.name + ")");
        if (wait_screen("sehir", s.city_timeout)) {
            harvest_log().info("Sehre varildi");
            return true;
        }
        harvest_log().warning(fmt::format("Space'ten sonra {:.0f} sn icinde sehir gorulmedi ({}/{})", s.city_timeout,
                                          press, s.max_space));
    }
    return false;
}

// The detour through the city is what places the camera: leaving the city for the map puts it over
// the player's own city. The zoom taps come after that, once the map is recognised. False leaves
// view_ready untouched and costs the caller one attempt.
bool Harvester::reset_view_once() {
    if (!go_to_city()) return false;
    ctx().input->press("space", "referans gorunum: sehirden haritaya");
    if (!wait_screen("harita", s.map_timeout)) {
        harvest_log().warning(fmt::format("Sehirden haritaya gecilemedi ({:.0f} sn)", s.map_timeout));
        return false;
    }
    // The zoom is not measured afterwards; the conversions with px_per_unit rely on these taps
    // ending at the same scale.
    for (int i = 1; i <= s.zoom_taps; ++i)
        ctx().input->press(s.zoom_key, fmt::format("referans gorunum: tarama zoomu ({}/{})", i, s.zoom_taps),
                           s.zoom_tap_s);
    sleep(s.zoom_settle);
    if (screen().name != "harita") {
        harvest_log().warning("Zoomdan sonra harita ekrani taninmadi");
        return false;
    }
    // The small layout does not read its position here; find_anchor takes it from the typed city
    // or through city_anchor.
    if (small()) return true;
    if (!camera().read_or_nudge("referans gorunum")) {
        harvest_log().warning("Referans gorunumde konum okunamadi");
        return false;
    }
    return true;
}

// A false result uses up an attempt, while an exception such as CityUnreachable leaves the loop at
// once.
void Harvester::reset_view_attempts(const std::string& reason) {
    for (int attempt = 1; attempt <= s.recover_tries; ++attempt) {
        harvest_log().info(fmt::format("Referans gorunume donuluyor ({}, deneme {}/{}): sehir -> harita -> {} x{}",
                                       reason, attempt, s.recover_tries, s.zoom_key, s.zoom_taps));
        if (reset_view_once()) {
            // Must come before recheck_city: on the small layout that can call city_anchor, which
            // teleports and clears the flag again so that the next ensure_map resets the view.
            view_ready = true;
            harvest_log().info("Referans gorunum hazir (kamera sehirde, tarama zoomunda)");
            recheck_city();
            return;
        }
    }
    throw HarvestStopped(
        "Referans gorunume donulemedi (sehir/harita gecisi ya da konum okuma tutmadi). Oyunun grafik ayari ORTA mi? "
        "Ekranda beklenmeyen bir pencere (captcha?) var mi?");
}

void Harvester::reset_view(const std::string& reason) {
    Publishing publishing(*this);
    // The band is not watched while the camera travels between city and map,
    // and a sighting from before or during the reset is forgotten.
    camera().set_region_watch(false);
    try {
        reset_view_attempts(reason);
    } catch (...) {
        // Watching is restored on failure too; otherwise a harvester that is kept and used again
        // would miss region warnings.
        watch_regions();
        throw;
    }
    watch_regions();
}

// Returns with the map on screen or throws out of the reset. The first use, a resumed run and a
// reconnect all take the view_ready branch; a ready view on another screen is treated as a
// recovery.
void Harvester::ensure_map() {
    Publishing publishing(*this);
    const auto shown = close_left_open(clear_warning(screen()));
    // Checked before the screen's name, because the map can be showing while the camera's place
    // and zoom are unknown. A reconnect inside clear_warning clears the flag as well and so ends
    // here.
    if (!view_ready) {
        reset_view("bot basliyor");
        return;
    }
    if (shown.name == "harita") return;
    if (shown.name == vision::CHAT_PANEL) {
        harvest_log().warning("Sohbet paneli acik: Esc ile kapatiliyor");
        if (hands().close_chat() && screen().name == "harita") return;
    }
    harvest_log().warning("Haritada degilim, kurtarma: referans gorunume donulecek");
    reset_view("kurtarma");
}

void Harvester::recheck_city() {
    if (!recheck_anchor || !plan.anchor) return;
    // Cleared before the look, so a failed reading is not repeated at each later reset; the old
    // centre then stays in force until another resume asks again.
    recheck_anchor = false;
    const MapPos anchor = *plan.anchor;
    std::optional<MapPos> found;
    if (small() && manual_city)
        found = anchor;  // a typed city is trusted
    else if (small())
        found = city_anchor();
    else
        found = camera().read_or_nudge("sehir kontrolu (devam)");
    if (!found) {
        harvest_log().warning("Devam: sehrin yeri kontrol edilemedi; merkez " + pos_text(anchor) + " ile devam");
        return;
    }
    // The larger axis decides. With a tolerance of 5, a city read at 104,197 against a centre of
    // 100,200 is 4 away and the spiral goes on; at 106,200 it restarts from the new centre.
    if (std::max(std::abs(found->x - anchor.x), std::abs(found->y - anchor.y)) <= s.city_moved_units) return;
    harvest_log().info("Sehir yer degistirmis: " + pos_text(anchor) + " -> " + pos_text(*found) +
                       "; spiral yeni merkezden basliyor");
    plan.city_moved(*found);
}

void Harvester::teleport_blocked(const TeleportBlocked& e) {
    Publishing publishing(*this);
    ++blocked_in_row;
    // With blocked_max at 3, the first three blocks in a row each go back through the city and the
    // fourth stops the harvest. An arrival in visit_watched sets the count back to zero.
    if (blocked_in_row > s.blocked_max)
        throw HarvestStopped(fmt::format("Isinlanma kutusu {} kez ust uste acilmadi (sehre donmek de cozmedi). Ekranda "
                                         "beklenmeyen bir pencere olabilir; oyunu kontrol et. Ekran goruntusu: "
                                         "logs/hatalar",
                                         blocked_in_row),
                             std::make_exception_ptr(e));
    harvest_log().warning(fmt::format("{}; sehre donuluyor ({}/{})", e.what(), blocked_in_row, s.blocked_max));
    reset_view("isinlanma engeli");
}

// ---------------------------------------------------------------- the network

void Harvester::on_network_lost() {
    Publishing publishing(*this);
    harvest_log().warning("Ag baglantisi bir islemin ortasinda koptu; islem birakildi, yeniden baglaniliyor");
    recover_network();
}

// net_guard is off while reconnect handles the connection dialog itself. The earlier value, not
// simply true, is put back on both ways out, so a caller that had it off keeps it off.
void Harvester::recover_network() {
    BotContext& c = ctx();
    const bool kept = c.net_guard;
    c.net_guard = false;
    try {
        ++stats.reconnects;
        reconnect();
    } catch (...) {
        c.net_guard = kept;
        throw;
    }
    c.net_guard = kept;
}

// Each cycle presses ONAYLA until the dialog is gone and then waits for the Space button as the
// sign that the game has loaded. A normal return does not promise a loaded game; it leaves
// view_ready false, so the next ensure_map has to prove the screen usable.
void Harvester::reconnect() {
    const auto& net = s.net_cfg;
    const double poll = net.real("poll_s");
    const int max_confirms = net.integer("max_confirms");
    const double max_offcenter = net.real("max_offcenter_px");
    const double after_confirm = net.real("after_confirm_s");
    const double retry_after = net.real("retry_after_s");
    const double load_timeout = net.real("load_timeout_s");
    // A link that drops again while the game loads starts a new cycle with its
    // own press count and window; the cycles are bounded so that a flapping
    // link cannot keep the bot pressing for ever.
    int presses = 0;
    for (int cycle = 0;; ++cycle) {
        int confirms = 0;
        // The window for an untrusted button is set once per cycle, and a press does not extend
        // it.
        const double unsure_until = now() + load_timeout;
        vision::Screen shown;
        for (;;) {
            shown = screen();
            if (shown.name != vision::NETWORK_LOST) break;
            // Tested before pressing: with max_confirms at 3 there are three presses, and the
            // dialog showing at the next look stops the harvest.
            if (confirms >= max_confirms)
                throw HarvestStopped(
                    fmt::format("Ag baglantisi {} denemede geri gelmedi. Internet baglantini kontrol et.", presses));
            if (!confirm_trusted(shown, max_offcenter)) {
                if (now() >= unsure_until) {
                    save_error_screenshot(ctx().cfg, ctx().grab(), "ag_kesildi_onayla_yok");
                    throw HarvestStopped(
                        "Ag baglantisi kesildi penceresinde ONAYLA guvenle bulunamadi. Oyunu kontrol et.");
                }
                harvest_log().warning("Ag baglantisi kesildi ama ONAYLA guvenle bulunamadi; bekleniyor");
                sleep(poll);
                // Waiting for a trusted button does not count as a press.
                continue;
            }
            ++confirms;
            ++presses;
            harvest_log().warning(fmt::format(
                "Ag baglantisi kesildi: ONAYLA'ya basiliyor ({}. deneme); oyun yeniden baglanip yuklenecek", confirms));
            const auto c = shown.buttons.at("onayla").center();
            ctx().input->click(c.x, c.y, fmt::format("ag baglantisi kesildi: ONAYLA ({})", confirms), false);
            sleep(after_confirm);
            // Ends early once the dialog disappears. The loop then looks again and either leaves
            // this phase or presses once more.
            const double deadline = now() + retry_after;
            while (now() < deadline && screen().name == vision::NETWORK_LOST) sleep(poll);
        }
        bool loaded = false;
        bool dropped = false;
        const double deadline = now() + load_timeout;
        while (now() < deadline) {
            shown = screen();
            // Tested before the Space button, so a new drop during loading is not mistaken for
            // success.
            if (shown.name == vision::NETWORK_LOST) {
                dropped = true;
                break;
            }
            if (shown.space_visible()) {
                loaded = true;
                break;
            }
            sleep(poll);
        }
        if (dropped) {
            // The same limit bounds the cycles: at 3, there are at most three cycles of three
            // presses, nine in total.
            if (cycle + 1 >= max_confirms)
                throw HarvestStopped(
                    fmt::format("Ag baglantisi {} denemede geri gelmedi. Internet baglantini kontrol et.", presses));
            continue;
        }
        if (!loaded) harvest_log().warning("Oyun yeniden yuklenirken Space gorunmedi; referans gorunum denenecek");
        if (loaded) harvest_log().info("Ag geri geldi; son ekran: " + shown.name);
        if (camera().close_teleport_dialog()) harvest_log().info(TELEPORT_LEFT_OPEN);
        // Reloading the game invalidates both the zoom and the camera's remembered position, so
        // they are dropped together, even if Space was not seen.
        view_ready = false;
        camera().forget_position();
        // Without Space the game may not be back: no success line for the panel then.
        if (loaded)
            harvest_log().info(
                "Ag yeniden baglandi; sehre donulup referans gorunum kuruluyor, spiral kaldigi hucreden devam "
                "edecek");
        return;
    }
}

// ---------------------------------------------------------------- scanning

std::optional<MapPos> Harvester::next_cell() {
    // The city lookup is handed over as a callback because it can click and teleport; the plan
    // decides whether it runs at all.
    Publishing publishing(*this);
    return plan.next_cell(
        memory, [this] { return find_anchor(); }, [this](MapPos xy) { remember_city(xy); });
}

// True tells the caller to drop its current target: the plan has taken the sighting as a change,
// and the view has to be set up again.
bool Harvester::region_changed(MapPos target) {
    Publishing publishing(*this);
    if (!camera().region_seen()) return false;
    // Consumed before the plan judges it, so one sighting cannot be counted for the next target
    // too.
    camera().reset_region();
    if (!plan.region_sighting(target, stats)) return false;
    view_ready = false;
    return true;
}

std::pair<cv::Mat, std::vector<vision::GemNode>> Harvester::settled_scan() {
    cv::Mat frame = ctx().grab();
    auto nodes = ctx().gems->detect(frame);
    // Without a teleport the first frame is accepted as it is; the repeated looks below are for a
    // map that is still drawing.
    if (!camera().last_teleported()) return {frame, nodes};
    auto key = scan_key(nodes);
    const double start = now();
    while (now() - start < s.scan_max_s) {
        sleep(s.scan_gap_s);
        frame = ctx().grab();
        nodes = ctx().gems->detect(frame);
        auto next = scan_key(nodes);
        // Two scans in a row must give the same key. For keys A, B, B the third frame is returned,
        // together with the nodes detected in that very frame, so positions and picture belong
        // together.
        if (next == key) return {frame, nodes};
        key = std::move(next);
    }
    harvest_log().info(fmt::format("Tarama {:.1f} sn icinde yerlesmedi; son kare kullaniliyor", s.scan_max_s));
    return {frame, nodes};
}

MapPos Harvester::node_xy(MapPos camera_at, cv::Point center, const cv::Mat& frame) const {
    return bot::node_xy(camera_at, center, size_of(frame), s.px_per_unit);
}

bool Harvester::near_edge(const vision::Blob& blob, const cv::Mat& frame) const {
    return bot::near_edge(blob, size_of(frame), s.edge_margin, s.exclude);
}

namespace {

// Wider than free_node: a crystal that is there but taken also matches, so wait_for_crystal can
// record it instead of reporting an empty spot.
bool gem_node(const vision::GemNode& n) { return n.status != vision::NodeStatus::KRISTAL_DEGIL; }

}  // namespace

// An ordinary node passes through here twice: first to be brought to the centre, then with
// recentered set and the fresh frame, which leads to collect_here. The sent and bad checks run
// both times because the position worked out from the centred frame can differ from the first
// estimate.
void Harvester::collect(const vision::GemNode& node, MapPos camera_at, const cv::Mat& frame, bool recentered) {
    Publishing publishing(*this);
    MapPos xy = node_xy(camera_at, node.center(), frame);
    if (sent.has(xy)) {
        ++stats.already_sent;
        harvest_log().info("Node ~" + pos_text(xy) + ": yakin zamanda gonderilmisti, atlandi");
        return;
    }
    if (bad.has(xy)) {
        harvest_log().info("Node ~" + pos_text(xy) + ": daha once kutusu acilmamisti (yanlis alarm), atlandi");
        return;
    }
    if (recentered) {
        collect_here(node, frame, xy);
        return;
    }
    const auto watched = watch.find(xy);
    if (!watched) {
        harvest_log().info("Node ~" + pos_text(xy) + " bulundu, ekranin ortasina aliniyor");
    } else {
        harvest_log().info("Node ~" + pos_text(xy) + " izlenen node " + pos_text(*watched) +
                           "; tam konumuna isinlaniliyor");
        // The remembered position replaces the estimate from pixels, since it was normally read
        // from the node's own box.
        xy = *watched;
    }
    MapPos centred;
    try {
        centred = camera().go(xy.x, xy.y, watched.has_value());
    } catch (const NavigationError& e) {
        // A node inside the margin is given up without a mark in bad, so a later cell can still
        // offer it. One further in is worth a click from where it stands.
        if (near_edge(node.blob, frame)) {
            harvest_log().warning("Node ~" + pos_text(xy) + " ortaya alinamadi (" + e.what() +
                                  "); kenarda oldugu icin tiklanmadi (baska hucreden tekrar gorulur)");
            return;
        }
        harvest_log().warning("Node ~" + pos_text(xy) + " ortaya alinamadi (" + e.what() +
                              "), oldugu yerden denenecek");
        // The failed move may have shifted the camera: look again, and click
        // only a free node that is still where the old frame showed it.
        ensure_map();
        const cv::Mat fresh = ctx().grab();
        const auto found = ctx().gems->detect(fresh);
        const auto* same = nearest_node(found, node.center(), free_node, s.miss_near_px);
        if (!same) {
            harvest_log().info("Node ~" + pos_text(xy) + " ortaya alininca bos bulunamadi (kapilmis olabilir)");
            return;
        }
        // Skips a second centring, which has just failed, and uses the newly found blob rather
        // than the one from the old frame.
        collect_here(*same, fresh, xy);
        return;
    }
    if (region_changed(xy)) return;
    ensure_map();
    const cv::Mat fresh = ctx().grab();
    const auto found = ctx().gems->detect(fresh);
    const double cx = fresh.cols / 2.0;
    const double cy = fresh.rows / 2.0;
    // No distance limit is given, so this can be a free node far from the middle; the check below
    // rejects it.
    const auto* middle = nearest_node(found, {cx, cy}, free_node);
    if (!middle) {
        harvest_log().info("Node ~" + pos_text(xy) + " ortaya alininca bos bulunamadi (kapilmis olabilir)");
        return;
    }
    // Each axis has its own limit. In a 1600x900 frame the middle is 800,450: with limits of 60
    // and 40, a node at 850,480 is accepted, while one at 850,495 is 45 too low and is left alone.
    if (std::abs(middle->center().x - cx) > s.center_max_px.first ||
        std::abs(middle->center().y - cy) > s.center_max_px.second) {
        harvest_log().info("Node ~" + pos_text(xy) + " ortaya alininca ortada bos node yok (en yakini " +
                           pos_text(middle->center()) + " ortadan uzak); tiklanmadi");
        return;
    }
    const vision::GemNode target = *middle;
    collect(target, centred, fresh, true);
}

void Harvester::collect_here(const vision::GemNode& node, const cv::Mat& frame, MapPos xy) {
    last_troops_full = ctx().reader->troops_full(frame);
    // Compared with true because the counter may be unreadable. No value takes the collecting
    // path, where the panel can still report that the troops are out.
    if (last_troops_full == true) {
        std::optional<NodeOutcome> probed;
        try {
            probed = click_with_retry(Op::probe, node, xy);
        } catch (const CollectError& e) {
            // A probe that fails is filed here and the scan goes on. In the collecting path below,
            // a CollectError passes to the caller instead.
            bad.add(xy);
            harvest_log().warning("Node ~" + pos_text(xy) + " kutusu acilamadi (" + e.what() +
                                  "); node degil sayildi, izlemeye alinmadi");
            return;
        }
        // Empty means click_with_retry gave up and has already put the node in bad.
        if (!probed) return;
        if (probed->name != outcome::node_box) {
            ++stats.busy_after_click;
            harvest_log().info("Node " + pos_text(probed->box.value_or(xy)) + " dolu (" + probed->name +
                               "), izlemeye alinmadi");
            return;
        }
        // The position from the box is preferred as the key for later lookups; the estimate serves
        // only when the box gave none.
        xy = probed->box.value_or(xy);
        watch.add(xy);
        ++stats.watched;
        harvest_log().info(fmt::format("Kita sayaci 5/5: node {} izlemeye alindi ({} node, konum kutudan okundu)",
                                       pos_text(xy), watch.size()));
        return;
    }
    const auto done = click_with_retry(Op::collect, node, xy);
    if (!done) return;
    xy = done->box.value_or(xy);
    if (done->name == outcome::sent) {
        ++stats.sent;
        sent.add(xy);
        // Taken off the watch list so that visit_watched does not travel back to a node that
        // already has troops.
        watch.remove(xy);
        harvest_log().info("GONDERILDI -> node " + pos_text(xy) + " | " + stats.summary(now()));
    } else if (done->name == outcome::troops_out) {
        // The counter did not read as full, yet the panel showed no troops left. The node itself
        // is free, so it is kept for a later visit.
        ++stats.watched;
        watch.add(xy);
        harvest_log().info(fmt::format("Kitalar 5/5 (panelde gorundu): node {} izlemeye alindi ({} node)", pos_text(xy),
                                       watch.size()));
    } else {
        ++stats.busy_after_click;
        harvest_log().info("Node " + pos_text(xy) + " tiklayinca dolu cikti (" + done->name + "), atlandi");
    }
}

void Harvester::visit_watched() {
    Publishing publishing(*this);
    const auto target = watch.newest();
    if (!target) return;
    harvest_log().info(
        fmt::format("Izlenen node'a donuluyor: {} ({} node izleniyor)", pos_text(*target), watch.size()));
    // Removed before the trip, so a failure below cannot make the bot return to the same node for
    // ever. If the troops turn out to be full again, collect_here puts it back.
    watch.remove(*target);
    MapPos arrived;
    try {
        arrived = camera().go(target->x, target->y, true);
    } catch (const TeleportBlocked& e) {
        teleport_blocked(e);
        return;
    } catch (const NavigationError& e) {
        harvest_log().warning(std::string("Izlenen node'a gidilemedi (") + e.what() + "); izlemeden cikarildi");
        return;
    }
    // The teleport worked, which ends the row of blocked ones.
    blocked_in_row = 0;
    if (region_changed(*target)) return;
    ensure_map();
    auto [frame, found] = settled_scan();
    const vision::GemNode* best = nullptr;
    int best_gap = 0;
    for (const auto& n : found) {
        if (n.status != vision::NodeStatus::BOS) continue;
        const MapPos at = node_xy(arrived, n.center(), frame);
        // Distance is the larger of the two axis gaps, in map units.
        const int gap = std::max(std::abs(at.x - target->x), std::abs(at.y - target->y));
        if (!best || gap < best_gap) {
            best = &n;
            best_gap = gap;
        }
    }
    if (!best) {
        harvest_log().info("Izlenen node " + pos_text(*target) + " artik bos degil (kapilmis ya da gorunmuyor)");
        return;
    }
    // The nearest free node may be a neighbour of the one that was watched. With a limit of 3 and
    // a target at 300,300, a node at 302,299 is 2 away and is collected; one at 305,300 is 5 away
    // and is not.
    if (best_gap > s.watch_near_units) {
        harvest_log().info("Izlenen node " + pos_text(*target) + " artik bos degil (yakinda bos node yok)");
        return;
    }
    try {
        collect(*best, arrived, frame);
    } catch (const CollectError& e) {
        ++stats.errors;
        bad.add(*target);
        harvest_log().warning("Izlenen node " + pos_text(*target) + ": toplama akisi durdu (" + e.what() +
                              "); bir sure tekrar denenmez");
        // A collection that broke off can leave a window open, so the map is restored before the
        // caller goes on.
        ensure_map();
    }
}

// ---------------------------------------------------------------- missed clicks

std::optional<NodeOutcome> Harvester::click_with_retry(Op op, const vision::GemNode& node, MapPos xy) {
    // Retries only ClickMissed; other errors go to the caller. Between clicks wait_for_crystal
    // decides whether the crystal is still worth one. With miss_attempts at 3 there are at most
    // three clicks and two waits, as the last miss files the node in bad without waiting.
    vision::GemNode current = node;
    for (int attempt = 1; attempt <= s.miss_attempts; ++attempt) {
        try {
            return op == Op::probe ? hands().probe_node(current.blob) : hands().collect_node(current.blob);
        } catch (const ClickMissed& e) {
            if (attempt >= s.miss_attempts) {
                bad.add(xy);
                harvest_log().warning(fmt::format(
                    "Node ~{}: {} tiklamada da kutusu acilmadi ({}); bir sure kenara konuldu, taramaya devam",
                    pos_text(xy), attempt, e.what()));
                return std::nullopt;
            }
            auto next = wait_for_crystal(current, xy, e.what(), attempt);
            if (!next) {
                bad.add(xy);
                return std::nullopt;
            }
            // The next click aims at the crystal as it was last seen, not at the old blob.
            current = *next;
        }
    }
    return std::nullopt;
}

// Watches the spot for miss_wait_s with the camera still and collects one look per grab;
// miss_verdict then judges the whole series. The camera must not move, because the crystal is
// matched by its pixel position in the earlier frame.
std::optional<vision::GemNode> Harvester::wait_for_crystal(const vision::GemNode& node, MapPos xy,
                                                           const std::string& error, int attempt) {
    ++stats.miss_waits;
    harvest_log().warning(
        fmt::format("Kristale tiklama yanlis pencere acti ({}); pencere kapatildi. {:.0f} sn kamera "
                    "oynatilmadan beklenip ~{} yerinde kristal var mi bakilacak (deneme {}/{})",
                    error, s.miss_wait_s, pos_text(xy), attempt + 1, s.miss_attempts));
    const auto c = node.center();
    const double deadline = now() + s.miss_wait_s;
    std::vector<CrystalLook> looks;
    for (;;) {
        const cv::Mat frame = ctx().grab();
        CrystalLook look;
        // A frame that is not the map is still recorded, without a node, so the verdict can tell a
        // covered map from a crystal that has gone.
        if (ctx().screens->recognize(frame).name == "harita") {
            look.on_map = true;
            const auto found = ctx().gems->detect(frame);
            if (const auto* spot = nearest_node(found, c, gem_node, s.miss_near_px)) look.node = *spot;
        }
        looks.push_back(std::move(look));
        // Checked after the look, so there is at least one. The sleep is cut to the time left:
        // polling every 5 s with 3 s to go sleeps 3, and a last look follows at the deadline.
        const double left = deadline - now();
        if (left <= 0) break;
        sleep(std::min(s.miss_poll_s, left));
    }
    const auto reason = miss_verdict(looks, s.miss_confirm);
    // An empty reason is the good case: nothing speaks against another click.
    if (!reason) {
        ++stats.miss_recovered;
        harvest_log().info("Bekleme sonu: kristal ~" + pos_text(xy) + " yerinde ve bos, tekrar tiklaniyor");
        return looks.back().node;
    }
    harvest_log().info("Bekleme sonu: node ~" + pos_text(xy) + " birakildi (" + *reason + "); taramaya devam");
    return std::nullopt;
}

// ---------------------------------------------------------------- the city

bool Harvester::small() const { return ctx().game.layout.name == "small"; }

// The normal layout reads the camera's position, which is the city's only while the reference view
// holds. The small layout uses a typed city without checking it, or else verifies a candidate
// through city_anchor.
std::optional<MapPos> Harvester::find_anchor() {
    if (!small()) return camera().read_or_nudge("spiral merkezi");
    if (manual_city) {
        harvest_log().info("Kucuk ekran: sehir konumu oyuncunun girdigi " + pos_text(*manual_city) +
                           " (sehir kutusu okunmuyor)");
        // Saved as well, so a later run without a typed city finds it as the remembered candidate.
        remember_city(*manual_city);
        return manual_city;
    }
    return city_anchor();
}

// Expects the camera over the city. It tests the position read from the city box and then the
// remembered one by teleporting there and comparing the picture with the one taken at the start:
// if the map has hardly shifted, the coordinates are the city's. Empty means neither candidate
// passed.
std::optional<MapPos> Harvester::city_anchor() {
    // Cleared up front, since the teleports below move the camera and the method has several ways
    // out.
    view_ready = false;
    // Grabbed before the city box is opened, so the box does not disturb the comparison. It stays
    // the reference for both candidates.
    const cv::Mat before = ctx().grab();
    const auto read = read_city_box();
    const auto cached = cached_city();
    const auto& city = s.city_cfg;
    for (const auto& [xy, source] : {std::pair{read, "kutu"}, std::pair{cached, "hatirlanan"}}) {
        // Getting to the remembered city means the box reading was missing or failed; an identical
        // position would only repeat that failure.
        if (!xy || (std::string_view(source) == "hatirlanan" && xy == read)) continue;
        harvest_log().info(fmt::format("Sehir ({}): {}; dogrulama icin oraya isinlaniliyor", source, pos_text(*xy)));
        try {
            camera().go(xy->x, xy->y, false);
        } catch (const NavigationError& e) {
            harvest_log().warning(std::string("Kucuk ekran: sehre isinlanilamadi (") + e.what() + ")");
            continue;
        }
        // The map needs time to finish drawing, or the shift would be measured on a half-drawn
        // picture.
        sleep(city.real("verify_settle_s"));
        const auto shift = vision::image_shift(before, ctx().grab(), city.get("verify_roi"));
        const double ux = shift.delta.x / s.px_per_unit.first;
        const double uy = shift.delta.y / s.px_per_unit.second;
        const bool ok = city_verified(shift, s.px_per_unit, city.real("verify_min_response"), city.real("max_units"));
        harvest_log().info(
            fmt::format("Sehir dogrulamasi ({}): kayma {:.0f},{:.0f} px (~{:.1f},{:.1f} birim), eslesme {:.2f} "
                        "-> {}",
                        source, shift.delta.x, shift.delta.y, ux, uy, shift.response, ok ? "TAMAM" : "TUTMADI"));
        if (ok) {
            remember_city(*xy);
            return xy;
        }
    }
    return std::nullopt;
}

std::optional<MapPos> Harvester::read_city_box() {
    const auto& city = s.city_cfg;
    const auto click = city.integers("click", 2);
    // The pixel that was really clicked is kept, because closing the box below depends on hitting
    // it again.
    const auto hit = ctx().input->click(click[0], click[1], "kucuk ekran: kendi sehrine tikla (koordinat)", false);
    std::optional<MapPos> xy;
    cv::Mat last;
    const double deadline = now() + city.real("box_timeout_s");
    const int n = core::Section(ctx().cfg, "vision.ocr").integer("consensus_frames");
    while (now() < deadline) {
        std::vector<cv::Mat> frames;
        // The frames are grabbed in one go, before the slower reading, so they lie close together
        // in time.
        for (int i = 0; i < n; ++i) frames.push_back(ctx().grab());
        std::vector<vision::MapReading> readings;
        for (const auto& frame : frames) {
            const auto shown = ctx().screens->recognize(frame);
            const vision::Match* label = find(shown.anchors, "sehir_etiket");
            // A frame without the label still adds an empty reading, so agree() sees one entry per
            // frame.
            readings.push_back(label ? ctx().reader->read_box_coords(frame, *label) : std::nullopt);
        }
        if (!frames.empty()) last = frames.back();
        xy = vision::agree(readings);
        if (xy) break;
        sleep(s.view_poll);
    }
    if (!xy) {
        harvest_log().warning("Kucuk ekran: sehir kutusundaki koordinat okunamadi");
        // last is empty if the time ran out before a first round, and then there is no picture to
        // save.
        if (!last.empty()) save_error_screenshot(ctx().cfg, last, "sehir_kutusu_okunamadi");
    }
    // Closed by a second click on the very pixel the first one hit, never by a button.
    try {
        hands().close_by_reclick(hit, "sehir kutusu");
    } catch (const CollectError& e) {
        // A box that stays open does not discard the reading; the position is still returned
        // below.
        harvest_log().warning(std::string("Sehir kutusu kapatilamadi (") + e.what() + ")");
        save_error_screenshot(ctx().cfg, ctx().grab(), "sehir_kutusu_kapanmadi");
    }
    return xy;
}

std::optional<MapPos> Harvester::cached_city() const {
    return read_city_cache(ctx().cfg.path("harvest.small_city.cache"));
}

// The file only speeds up or backs up a later search for the city, so a failed write is logged and
// the harvest goes on.
void Harvester::remember_city(MapPos xy) {
    const auto file = ctx().cfg.path("harvest.small_city.cache");
    try {
        write_city_cache(file, xy);
    } catch (const platform::OsError& e) {
        harvest_log().warning(std::string("Sehir konumu kaydedilemedi: ") + e.what());
    } catch (const std::filesystem::filesystem_error& e) {
        harvest_log().warning(std::string("Sehir konumu kaydedilemedi: ") + e.what());
    }
}

}  // namespace zelto::bot
