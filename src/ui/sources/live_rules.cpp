/*
 * Turns the bot's log lines and failure messages into what the panel shows. Two ordered tables
 * pair a message pattern with a handler, and the first row that matches decides the result. A log
 * line goes through read_record, which asks match_log_line first and falls back on the record's
 * level; a hit becomes a RuleOut that may carry an event, a phase, a camera position or a screen
 * name. A failure message goes through error_text, which uses the second table and falls back on
 * the message itself. Both tables are built on first use and shared from then on, while their
 * handlers look up translated texts at each hit.
 */
#include "ui/sources/live_rules.hpp"

#include <charconv>
#include <initializer_list>

#include "bot/record/history.hpp"
#include "core/i18n.hpp"

namespace zelto::ui {

namespace {

using core::i18n::Fields;
using core::i18n::t;

// The named groups of a hit as fields of the same names.
Fields groups(const Match& m, std::initializer_list<const char*> names) {
    // Each name serves twice, as the pattern's group and as the field the text refers to. Where
    // the two differ, a handler builds its fields by hand, as the target rows do when they pass tx
    // as x.
    Fields fields;
    for (const char* name : names) fields.emplace_back(name, m.group(name));
    return fields;
}

// For patterns that hold {XY}: the two coordinates go in as one ready-made field, "xy", so a text
// can place "(412, 87)" without knowing the separate numbers. Further groups follow under their
// own names.
Fields with_xy(const Match& m, std::initializer_list<const char*> names = {}) {
    Fields fields{{"xy", xy(m)}};
    for (const char* name : names) fields.emplace_back(name, m.group(name));
    return fields;
}

std::pair<std::string, std::string> event(std::string_view level, const std::string& text) {
    return {std::string(level), text};
}

// Builds a result with an event alone; phase, camera and screen keep their defaults. The key is
// translated here, so the event holds finished text in the language of the moment of the hit.
RuleOut say(std::string_view level, const std::string& key, const Fields& fields = {}) {
    RuleOut out;
    out.event = event(level, t(key, fields));
    return out;
}

// Builds a result with a phase alone: a title and a detail line, both looked up as keys. Rows
// whose detail is empty or is plain data, such as a coordinate, set the phase by hand instead.
RuleOut show(const std::string& phase, const std::string& detail_key, const Fields& fields = {}) {
    RuleOut out;
    out.phase = {t(phase), t(detail_key, fields)};
    return out;
}

// Takes only the phase from the second result and keeps all else from the first. A camera set on
// the second one would be lost, so at() has to wrap the first result or the whole of both().
RuleOut both(RuleOut said, const RuleOut& shown_phase) {
    said.phase = shown_phase.phase;
    return said;
}

// Adds the camera position to a finished result. The pattern must capture x and y as numbers:
// std::stoi throws when a group holds no number or one too large for int.
RuleOut at(RuleOut out, const Match& m) {
    out.camera = MapPos{std::stoi(m.group("x")), std::stoi(m.group("y"))};
    return out;
}

// Expands each {XY} mark in a pattern into the shared coordinate expression, so the rows stay
// readable and all read coordinates alike. It runs before the pattern is compiled, since the mark
// itself is not the expression meant.
std::string xy_of(std::string_view pattern) {
    std::string text(pattern);
    const std::string_view mark = "{XY}";
    // The next search starts behind the inserted text, not at its start, so the loop never looks
    // inside what it has just put in and must end.
    for (auto pos = text.find(mark); pos != std::string::npos; pos = text.find(mark, pos + XY.size()))
        text.replace(pos, mark.size(), XY);
    return text;
}

// A camera factor of 1.5 or more means the game runs slowly; one that does
// not read as a number counts as below.
bool slow_factor(const std::string& k) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(k.data(), k.data() + k.size(), value);
    // Requiring the parse to stop at the very end rejects half-read values. The rule's group
    // accepts digits and dots in any order, so "1.2.3" can arrive here: from_chars stops after
    // "1.2" and the answer is false. "1.5" gives true, "1.49" false.
    return error == std::errc() && end == k.data() + k.size() && value >= 1.5;
}

// Shared by the arrival rows, which differ in wording only. For a teleport that was not read back,
// the coordinates in the line are the target's, so the camera is then placed where the jump was
// aimed.
RuleOut position(const Match& m) { return at(show("ph.scanning", "ph.position", with_xy(m)), m); }

// Row order is part of the behaviour: the first match wins and a row's place gives its number in
// RuleHit, so inserting a row shifts the numbers after it. The patterns are anchored at the start
// of the message but not at its end, so a line may go on after the matched words. They mirror the
// bot's log wording; if that changes, the row stops matching and the line falls back to its level.
std::vector<LogRule> build_log_rules() {
    using H = std::function<RuleOut(const Match&)>;
    const std::vector<std::pair<std::string, H>> rows = {
        // ---- window, start-up and reference view
        {"^Oyun penceresi bulundu", [](const Match&) { return show("ph.preparing", "ph.window_found"); }},
        {R"(^Hedef monitor: (?P<label>.+?) \()",
         [](const Match& m) { return say(INFO, "ev.monitor", groups(m, {"label"})); }},
        {R"(^Kucuk ekran modu: oyun (?P<w>\d+)x(?P<h>\d+))",
         [](const Match& m) {
             return say(WARNING, "ev.small_mode", groups(m, {"w", "h"}));
         }},
        {R"(^Oyun hazir: ic alan (?P<w>\d+)x(?P<h>\d+))",
         [](const Match& m) {
             return both(say(INFO, "ev.window_placed", groups(m, {"w", "h"})), show("ph.preparing", "ph.selfcheck"));
         }},
        {R"(^Oturum devam ediyor: merkez .*, halka (?P<r>\d+)/(?P<rm>\d+), (?P<c>\d+) hucre tarandi, (?P<s>\d+) gonderildi, (?P<w>\d+) izlemede)",
         [](const Match& m) {
             return say(SUCCESS, "ev.session_resumed", groups(m, {"r", "rm", "c", "s", "w"}));
         }},
        {R"(^Acilis tamam\. MOD: (?P<mode>\w+))",
         [](const Match& m) {
             RuleOut out = say(SUCCESS, "ev.started", {{"mode", mode_text(m.group("mode"))}});
             // Set by hand because show() would look up a detail key, and this phase has no
             // detail.
             out.phase = {t("ph.started"), ""};
             return out;
         }},
        {R"(^Referans gorunume donuluyor \((?P<why>[^,]+),)",
         [](const Match& m) {
             RuleOut out = show("ph.ref_view", "ph.ref_space");
             // The group stops at the first comma inside the bracket. When it reads exactly
             // "kurtarma", the recovery note is appended to the same event; with another reason
             // the event stays short.
             out.event = event(INFO, t("ev.ref_view") + (m.group("why") == "kurtarma" ? t("ev.ref_recovery") : ""));
             return out;
         }},
        {"^Sehre varildi",
         [](const Match&) { return both(say(INFO, "ev.city_reached"), show("ph.ref_view", "ph.city_to_map")); }},
        {R"(^TUS 'pgup' \((?P<ms>[\d.]+) ms\))",
         [](const Match& m) { return say(INFO, "ev.zoom", groups(m, {"ms"})); }},
        {R"(^Space'ten sonra (?P<s>\d+) sn icinde sehir gorulmedi \((?P<n>\d+)/(?P<k>\d+)\))",
         [](const Match& m) {
             return say(WARNING, "ev.city_retry", groups(m, {"s", "n", "k"}));
         }},
        {R"(^(?P<n>\d+) Space denemesinde sehre donulemedi)",
         [](const Match& m) { return say(WARNING, "ev.city_fail", groups(m, {"n"})); }},
        {"^Sehirden haritaya gecilemedi", [](const Match&) { return say(WARNING, "ev.map_fail"); }},
        {"^Zoomdan sonra harita ekrani taninmadi", [](const Match&) { return say(WARNING, "ev.zoom_fail"); }},
        {"^Referans gorunumde konum okunamadi", [](const Match&) { return say(WARNING, "ev.pos_fail"); }},
        {"^Referans gorunum hazir",
         [](const Match&) { return both(say(INFO, "ev.map_ready"), show("ph.scan_ready", "ph.spiral_start")); }},
        // ---- region, teleport, network, city, moves, cells and sending
        {R"(^FARKLI BOLGE UYARISI: (?P<r>\d+)\. halkada .* en fazla (?P<m>\d+)\. halka)",
         [](const Match& m) {
             // The event names both rings, the one reached and the highest one, while the phase
             // needs only the latter.
             return both(say(WARNING, "ev.region_warning", groups(m, {"r", "m"})),
                         show("ph.region", "ph.region_detail", groups(m, {"m"})));
         }},
        {R"(^Isinlanma: kutu acilmadi; (?P<s>\d+) sn bekleyip)",
         [](const Match& m) { return say(WARNING, "ev.tp_retry", groups(m, {"s"})); }},
        {R"(^Isinlanma engellendi .*; sehre donuluyor \((?P<n>\d+)/(?P<k>\d+)\))",
         [](const Match& m) {
             return both(say(WARNING, "ev.tp_blocked", groups(m, {"n", "k"})), show("ph.ref_view", "ph.ref_space"));
         }},
        {"^Spiral sehirden bastan", [](const Match&) { return say(INFO, "ev.spiral_restart"); }},
        {"^Ag baglantisi kesildi: ONAYLA",
         [](const Match&) { return both(say(WARNING, "ev.network_lost"), show("ph.network", "ph.network_detail")); }},
        {"^Ag yeniden baglandi", [](const Match&) { return say(SUCCESS, "ev.network_back"); }},
        {"^Birlik Testi penceresi kapandi", [](const Match&) { return say(INFO, "ev.alliance_test_closed"); }},
        {R"(^Sehir dogrulamasi \((?P<src>\w+)\): .* -> TAMAM)",
         [](const Match&) { return say(INFO, "ev.city_verified"); }},
        {"^Sehir yer degistirmis: .* -> {XY}",
         [](const Match& m) { return say(WARNING, "ev.city_moved", with_xy(m)); }},
        {"^Kucuk ekran: sehir kutusundaki koordinat okunamadi",
         [](const Match&) { return say(WARNING, "ev.city_read_fail"); }},
        {R"(^Spiralin merkezi \(sehir\) belirlendi: {XY})",
         [](const Match& m) { return at(say(INFO, "ev.anchor", with_xy(m)), m); }},
        {R"(^Adim \d+: {XY} -> hedef \((?P<tx>\d+), (?P<ty>\d+)\))",
         [](const Match& m) {
             // The line carries two positions. Those from {XY}, before the arrow, go to the
             // camera; tx and ty, the goal, go to the phase under the names x and y. With 100, 200
             // before the arrow and 110, 200 behind it, the phase shows 110, 200 and the camera
             // gets 100, 200.
             return at(show("ph.to_cell", "ph.target", {{"x", m.group("tx")}, {"y", m.group("ty")}}), m);
         }},
        {R"(^Isinlaniyor: hedef \((?P<tx>\d+), (?P<ty>\d+)\))",
         [](const Match& m) {
             // No camera here: this line only announces the jump. The camera moves when one of the
             // arrival rows matches.
             return show("ph.teleport", "ph.target", {{"x", m.group("tx")}, {"y", m.group("ty")}});
         }},
        {"^Isinlandi: {XY}", position},
        {R"(^Isinlandi \(okunmadan\): hedef {XY})", position},
        {"^Isinlanma basarisiz: ", [](const Match&) { return say(WARNING, "ev.teleport_fail"); }},
        {"^Hedefe varildi: {XY}", position},
        {R"(^Konum okunamadi \((?P<n>\d+)/(?P<k>\d+)\))",
         [](const Match& m) {
             return show("ph.reading", "ph.read_retry", groups(m, {"n", "k"}));
         }},
        {R"(^Hucre {XY}: (?P<b>\d+) bos, (?P<d>\d+) dolu/gelen)",
         [](const Match& m) {
             // One set of fields feeds both the event and the phase, so the two show the same
             // counts for the cell.
             const Fields f = with_xy(m, {"b", "d"});
             return at(both(say(INFO, "ev.cell", f), show("ph.scanning", "ph.cell", f)), m);
         }},
        {"^Hucre {XY} atlandi", [](const Match& m) { return say(WARNING, "ev.cell_skipped", with_xy(m)); }},
        {"^Node kutusu: ", [](const Match&) { return show("ph.node_check", "ph.node_box"); }},
        {"^Kita paneli: ", [](const Match&) { return show("ph.sending", "ph.gather_panel"); }},
        {"^Yeni Kitalar penceresi acildi", [](const Match&) { return show("ph.sending", "ph.new_troops"); }},
        {"^GONDERILDI -> node {XY}",
         [](const Match& m) {
             return both(say(SUCCESS, "ev.sent", with_xy(m)), show("ph.sent", "ph.node", with_xy(m)));
         }},
        {R"(^(Kita sayaci 5/5|Kitalar 5/5 \(panelde gorundu\)): node {XY} izlemeye)",
         [](const Match& m) { return say(WARNING, "ev.troops_full", with_xy(m)); }},
        {"^Node {XY} tiklayinca dolu", [](const Match& m) { return say(INFO, "ev.busy_click", with_xy(m)); }},
        {R"(^Node {XY} dolu \()", [](const Match& m) { return say(INFO, "ev.busy", with_xy(m)); }},
        {"^Izlenen node'a donuluyor: {XY}",
         [](const Match& m) {
             RuleOut out = say(INFO, "ev.to_watched", with_xy(m));
             // The detail is the coordinate itself, which needs no translation, so show() does not
             // fit here.
             out.phase = {t("ph.to_watched"), xy(m)};
             return out;
         }},
        {R"(^Kamera hizi ayarlandi: tus basma katsayisi x(?P<k>[\d.]+))",
         [](const Match& m) {
             const std::string k = m.group("k");
             RuleOut out;
             // The factor is shown as logged, and the note about a slow game follows only from 1.5
             // up: "1.6" gets it, "1.2" does not.
             out.event = event(INFO, t("ev.speed", {{"k", k}}) + (slow_factor(k) ? t("ev.speed_low") : ""));
             return out;
         }},
        // ---- misses, watch list, scan plan, dialogs, stops and screens
        {R"(^Kristale tiklama yanlis pencere acti .*?(?P<s>\d+) sn kamera oynatilmadan .*\(deneme (?P<a>\d+)/(?P<n>\d+)\))",
         [](const Match& m) {
             // The event tells the wait and the attempt out of how many; the phase shows only the
             // seconds to wait.
             return both(say(WARNING, "ev.miss", groups(m, {"s", "a", "n"})),
                         show("ph.waiting", "ph.miss_wait", groups(m, {"s"})));
         }},
        {"^Bekleme sonu: kristal ~{XY} yerinde ve bos",
         [](const Match& m) {
             return both(say(SUCCESS, "ev.miss_ok", with_xy(m)), show("ph.node_check", "ph.reclick", with_xy(m)));
         }},
        {R"(^Bekleme sonu: node ~{XY} birakildi \((?P<w>[^)]*)\))",
         [](const Match& m) {
             // The reason in the bracket passes through why(), so a known one appears in the
             // panel's language and an unknown one as the bot wrote it.
             return say(INFO, "ev.miss_drop", {{"xy", xy(m)}, {"why", why(m.group("w"))}});
         }},
        {R"(^Node ~{XY}: (?P<k>\d+) tiklamada da kutusu acilmadi)",
         [](const Match& m) { return say(WARNING, "ev.miss_give_up", with_xy(m, {"k"})); }},
        {R"(^Izlenen node {XY}: toplama akisi durdu \((?P<e>.*)\))",
         [](const Match& m) { return say(WARNING, "ev.watched_fail", with_xy(m, {"e"})); }},
        {"^Izlenen node'a gidilemedi", [](const Match&) { return say(WARNING, "ev.watched_unreach"); }},
        {"^Izlenen node {XY} artik bos degil",
         [](const Match& m) { return say(WARNING, "ev.watched_taken", with_xy(m)); }},
        {"^Kita bosaldi", [](const Match&) { return say(INFO, "ev.troop_free"); }},
        {R"(^Spiral tamamlandi; .* halka sayisi -> (?P<n>\d+))",
         [](const Match& m) { return say(INFO, "ev.spiral_done", groups(m, {"n"})); }},
        {"^Butun spiral tarandi", [](const Match&) { return say(INFO, "ev.spiral_all"); }},
        {R"(^Manuel rota hazir: (?P<n>\d+) hucre, sehirden en uzak (?P<r>\d+)\. halka)",
         [](const Match& m) {
             return say(INFO, "ev.route_ready", groups(m, {"n", "r"}));
         }},
        {"^Manuel alanin bir turu bitti", [](const Match&) { return say(INFO, "ev.route_lap"); }},
        {"^Butun manuel alan tarandi", [](const Match&) { return say(INFO, "ev.route_all"); }},
        {"^Haritada degilim, kurtarma", [](const Match&) { return say(WARNING, "ev.not_map"); }},
        {R"(^Toplama akisi durdu: (?P<e>.*) \(bu nokta)",
         [](const Match& m) { return say(WARNING, "ev.collect_fail", groups(m, {"e"})); }},
        {"^Node ~{XY} bulundu, ekranin ortasina aliniyor",
         [](const Match& m) {
             return both(say(INFO, "ev.node_found", with_xy(m)), show("ph.node_found", "ph.centering", with_xy(m)));
         }},
        {"^Node ~{XY} ortaya alininca bos bulunamadi",
         [](const Match& m) { return say(INFO, "ev.center_busy", with_xy(m)); }},
        {"^Node ~{XY} ortaya alinamadi .* tiklanmadi",
         [](const Match& m) { return say(WARNING, "ev.center_fail", with_xy(m)); }},
        {"^Eleme Sinavi penceresi: HAYIR", [](const Match&) { return say(INFO, "ev.exam_no"); }},
        {"^Savas/taarruz uyari penceresi: HAYIR", [](const Match&) { return say(ERROR, "ev.war_no"); }},
        {"^Tiklanan yer sehir/kale", [](const Match&) { return say(WARNING, "ev.city_click"); }},
        {"^Node ~{XY} kutusu acilamadi .*node degil sayildi",
         [](const Match& m) { return say(INFO, "ev.not_node", with_xy(m)); }},
        {"^Tiklanan yer node degil: bilinmeyen bir kutu acildi",
         [](const Match&) { return say(WARNING, "ev.unknown_box"); }},
        {"^Barbar kutusu acildi", [](const Match&) { return say(INFO, "ev.barbarian"); }},
        {R"(^Ekran taninmadi, tekrar bakiliyor \((?P<n>\d+)/(?P<k>\d+)\))",
         [](const Match& m) {
             return say(WARNING, "ev.screen_retry", groups(m, {"n", "k"}));
         }},
        {"^ACIL DURDURMA: (?P<r>.*)",
         [](const Match& m) {
             // brake() first shortens the logged wording to a short code where it knows one;
             // bot::reason_text then makes the text for the event from that code or from the
             // unchanged reason.
             return say(WARNING, "ev.brake", {{"r", bot::reason_text(brake(m.group("r")))}});
         }},
        {"^(?P<label>.+?): Windows olcegi %100 degil",
         [](const Match& m) { return say(WARNING, "ev.scale", groups(m, {"label"})); }},
        {"^Secili monitor .* bulunamadi", [](const Match&) { return say(WARNING, "ev.monitor_missing"); }},
        // The live source's own line; its failure shows as the alert alone.
        {"^Panel: beklenmeyen hata", [](const Match&) { return RuleOut{}; }},
        {R"(^DURUM: (?P<s>\w+))",
         [](const Match& m) {
             // Reports only the screen's name, the first word after the colon, untranslated. With
             // neither event nor phase set, such a line adds nothing to the feed.
             RuleOut out;
             out.screen = m.group("s");
             return out;
         }},
    };
    std::vector<LogRule> rules;
    rules.reserve(rows.size());
    // Rules are added in row order, which keeps index plus one equal to the row's number. Each
    // handler is copied, since the local rows end with this function.
    for (const auto& [pattern, handler] : rows) rules.push_back({Pattern(xy_of(pattern)), handler});
    return rules;
}

// Puts one space between sentences. The space depends on what has been gathered so far, so the
// first text gets none in front of it.
std::string joined(std::initializer_list<std::string> texts) {
    std::string out;
    for (const std::string& text : texts) out += (out.empty() ? "" : " ") + text;
    return out;
}

// Rows for the messages of failures that end a run. Handlers return one finished text, often the
// cause followed by hints on what the user can change. Order matters here too: error_text and
// alert_row both stop at the first match.
std::vector<AlertRule> build_alert_rules() {
    using H = std::function<std::string(const Match&)>;
    const std::vector<std::pair<std::string, H>> rows = {
        {"^Hicbir karede ekran taninamadi",
         [](const Match&) {
             return joined({t("err.no_screen"), t("err.settings_hint")});
         }},
        {R"(^Haritadayim ama konum okunamiyor \((?P<a>\d+)/(?P<b>\d+)\))",
         [](const Match& m) {
             return joined({t("err.no_position", groups(m, {"a", "b"})), t("err.settings_hint")});
         }},
        {"^Ekran taninamadi ve Space butonu gorunmuyor", [](const Match&) { return t("err.captcha"); }},
        {R"(^Secili monitor \((?P<label>.+?)\) cok kucuk)",
         [](const Match& m) {
             // Three sentences in reading order: the cause with the monitor's label, the taskbar
             // hint, then the screen size needed.
             return joined({t("err.monitor_small", groups(m, {"label"})), t("err.taskbar_hint"), t("err.screen_size")});
         }},
        {R"(^Bu ekranda oyun (?P<w>\d+)x(?P<h>\d+) calismali \(kucuk ekran modu\) ama bu mod henuz)",
         [](const Match& m) {
             return t("err.small_not_ready", groups(m, {"w", "h"}));
         }},
        {"^Hicbir monitore sigmiyor",
         [](const Match&) {
             return joined({t("err.no_monitor_fits"), t("err.taskbar_hint"), t("err.screen_size")});
         }},
        {"^Manuel tarama alani kullanilamiyor", [](const Match&) { return t("err.area_bad"); }},
        {"^Oyun penceresi bulunamadi", [](const Match&) { return t("err.no_window"); }},
        {R"(^(?P<n>\d+) oyun penceresi bulundu, tek olmali)",
         [](const Match& m) { return t("err.many_windows", groups(m, {"n"})); }},
        {"^Pencere tasinamadi", [](const Match&) { return t("err.move_failed"); }},
        {R"(^Oyun istenen boyutu kabul etmedi: istenen (?P<w>\d+)x(?P<h>\d+), olan (?P<aw>\d+)x(?P<ah>\d+))",
         [](const Match& m) {
             return joined({t("err.resize_failed", groups(m, {"w", "h", "aw", "ah"})), t("err.taskbar_hint")});
         }},
        {"^Ic alan .* disina tasiyor",
         [](const Match&) {
             return joined({t("err.off_screen"), t("err.taskbar_hint")});
         }},
    };
    std::vector<AlertRule> rules;
    rules.reserve(rows.size());
    // Unlike the log rows, these patterns do not pass through xy_of, so a {XY} mark in an alert
    // row would not be expanded.
    for (const auto& [pattern, handler] : rows) rules.push_back({Pattern(pattern, true), handler});
    return rules;
}

}  // namespace

const std::vector<LogRule>& log_rules() {
    // A function-local static is built on the first call, once even if several threads arrive
    // together, and lasts until the program ends. References to the rules therefore stay valid for
    // callers.
    static const std::vector<LogRule> rules = build_log_rules();
    return rules;
}

// Gives the first matching row's number and its handler's result, or nothing when no row fits.
// Only the winning handler runs, so texts are looked up for that row alone.
std::optional<RuleHit> match_log_line(std::string_view message) {
    const auto& rules = log_rules();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        // Row numbers count from 1: a line starting with "Oyun penceresi bulundu" matches index 0
        // and is reported as row 1.
        if (auto m = rules[i].pattern.search(message)) return RuleHit{static_cast<int>(i) + 1, rules[i].handler(*m)};
    }
    return std::nullopt;
}

RuleOut read_record(core::Level level, std::string_view message) {
    // A hit is final even when its result is empty. This is how the panel's own "Panel:
    // beklenmeyen hata" line stays out of the feed: its row returns an empty RuleOut, and the
    // level check below is not reached.
    if (auto hit = match_log_line(message)) return std::move(hit->out);
    RuleOut out;
    // Without a rule, warnings and errors still reach the user in the bot's own words. The higher
    // level has to be tested first, because an error also passes the warning test.
    if (level >= core::Level::Error)
        out.event = event(ERROR, std::string(message));
    else if (level >= core::Level::Warning)
        out.event = event(WARNING, std::string(message));
    // An unmatched record below warning level leaves here with nothing set, so new info lines stay
    // invisible in the panel until a row is written for them.
    return out;
}

// Needs a pattern with groups x and y. The digits are copied as text, not converted, so they
// appear just as logged.
std::string xy(const Match& m) { return "(" + m.group("x") + ", " + m.group("y") + ")"; }

// Looks for a telling word anywhere in the reason. F12 is tested first and wins when both words
// occur; a reason with neither is returned whole.
std::string brake(std::string_view reason) {
    if (reason.find("F12") != std::string_view::npos) return "f12";
    if (reason.find("kose") != std::string_view::npos) return "corner";
    return std::string(reason);
}

std::string mode_text(std::string_view mode) {
    const std::string key = "mode." + std::string(mode);
    // The key is checked before the lookup, so a mode without a translation is shown under its own
    // name: "topla" is looked up as "mode.topla" and stays "topla" if that key is absent.
    return core::i18n::has(key) ? t(key) : std::string(mode);
}

std::string why(std::string_view reason) {
    // The whole reason must equal the table's text; a longer or differently spelled one falls
    // through and is returned unchanged.
    for (const auto& [text, key] : MISS_WHY)
        if (text == reason) return t(std::string(key));
    return std::string(reason);
}

const std::vector<AlertRule>& alert_rules() {
    static const std::vector<AlertRule> rules = build_alert_rules();
    return rules;
}

// Gives the number of the alert row that error_text would use, without building its text. Numbers
// count from 1, so "Oyun penceresi bulunamadi" gives 8; none means the message has no row of its
// own.
std::optional<int> alert_row(std::string_view message) {
    const auto& rules = alert_rules();
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (rules[i].pattern.search(message)) return static_cast<int>(i) + 1;
    return std::nullopt;
}

std::string error_text(std::string_view message) {
    // Tries the rows in the same order as alert_row, so the text and the number describe the same
    // rule for a given message.
    for (const AlertRule& rule : alert_rules())
        if (auto m = rule.pattern.search(message)) return rule.handler(*m);
    // An unknown failure is shown in its original words, so the alert still says what happened.
    return std::string(message);
}

std::shared_ptr<const Alert> city_alert() {
    // Builds a new alert at each call, with title and message in the language set at that moment.
    // The last argument is a fixed word, not a translated text, so it stays the same in every
    // language. The alert is const, so holders can share it without one changing it for another.
    return std::make_shared<const Alert>(t("alert.city_title"), t("alert.city_msg"), "city");
}

}  // namespace zelto::ui
