#include "bot/nav/nav_lines.hpp"

#include <fmt/format.h>

#include "base/format.hpp"

namespace zelto::bot {

namespace {

std::string read_or_none(const std::optional<std::string>& text, bool quoted) {
    if (!text) return std::string(kNone);
    return quoted ? quote(*text) : *text;
}

}  // namespace

std::string pos_text(MapPos p) { return format_point_int(p.x, p.y); }
std::string pos_text(const std::optional<MapPos>& p) { return p ? pos_text(*p) : std::string(kNone); }

// ---------------------------------------------------------------- navigator

std::string line_read_after_nudges(int nudges, MapPos xy, std::string_view reason) {
    return fmt::format("Konum {}. kaydirmadan sonra okundu: {} ({})", nudges, pos_text(xy), reason);
}

std::string line_read_failed_nudging(std::string_view reason, int i, int k, std::string_view key) {
    return fmt::format("{}{}); kaydirma {}/{} ({})", UNREADABLE_PREFIX, reason, i, k, key);
}

std::string line_step(int step, MapPos cur, MapPos target, std::string_view key, int distance, double seconds) {
    return fmt::format("{}{}: {} -> hedef {}, {} {} birim ({:.2f} sn)", STEP_PREFIX, step, pos_text(cur),
                       pos_text(target), key, distance, seconds);
}

std::string line_arrived(MapPos cur, MapPos target, int holds) {
    return fmt::format("{}{} (hedef {}, {} adim)", ARRIVED_PREFIX, pos_text(cur), pos_text(target), holds);
}

std::string line_unreadable(int fails, int max_fails, std::string_view key) {
    return fmt::format("{}{}/{}), kaydirilip tekrar denenecek ({})", UNREADABLE_PREFIX, fails, max_fails, key);
}

std::string line_speed(double speed) {
    return fmt::format("{}tus basma katsayisi x{:.2f} (1 = 120 FPS; buyukse oyun FPS'i dusuk olabilir)", SPEED_PREFIX,
                       speed);
}

std::string line_band_seen(int hits, double full, double textless, double sides, double white,
                           const std::optional<MapPos>& last) {
    return fmt::format(
        "Bolge seridi goruldu: kamera baska bir bolgeye gecti ({} kare; oran {:.2f}, yazisiz {:.2f}, yanlar {:.2f}, "
        "yazi {:.2f}; son bilinen konum {})",
        hits, full, textless, sides, white, pos_text(last));
}

std::string line_teleporting(MapPos target, std::optional<int> distance) {
    std::string out = std::string(TELEPORTING_PREFIX) + pos_text(target);
    if (distance) out += fmt::format(" ({} birim)", *distance);
    return out;
}

std::string line_keys_then_teleport(std::string_view key_error) {
    return fmt::format("Yon tuslariyla olmadi ({}); isinlanma deneniyor", key_error);
}

std::string msg_unreadable(int fails, MapPos target) {
    return fmt::format("Konum {} denemede okunamadi; hedef {} birakildi", fails, pos_text(target));
}

std::string msg_steps_used(int max_steps, MapPos target) {
    return fmt::format("{} adimda hedefe {} ulasilamadi", max_steps, pos_text(target));
}

std::string msg_teleport_blocked(MapPos target) {
    return fmt::format("Isinlanma engellendi (hedef {}): buyutec ya da isinlanma kutusu acilmiyor", pos_text(target));
}

std::string msg_teleport_failed_small(MapPos target) {
    return fmt::format("Isinlanma basarisiz; hedef {} birakildi", pos_text(target));
}

// ---------------------------------------------------------------- teleporter

std::string line_teleported(MapPos xy, MapPos target, double took_s) {
    return fmt::format("{}{} (hedef {}, {:.1f} sn)", TELEPORTED_PREFIX, pos_text(xy), pos_text(target), took_s);
}

std::string line_teleported_unread(MapPos target, double took_s, double still_s) {
    return fmt::format("{}{}, {:.1f} sn (kamera {:.1f} sn'de durdu)", TELEPORTED_UNREAD_PREFIX, pos_text(target),
                       took_s, still_s);
}

std::string line_teleport_failed(std::string_view why) {
    return std::string(TELEPORT_FAILED_PREFIX) + std::string(why);
}

std::string line_not_still(double timeout_s) {
    return fmt::format("Isinlanma: kamera {:.0f} sn icinde durmadi gibi; devam", timeout_s);
}

std::string why_not_typed(std::string_view field) { return fmt::format("{} yazilamadi; Git'e basilmadi", field); }

std::string why_last_check(std::string_view check) {
    return fmt::format("Git'ten once son kontrol tutmadi ({}); Git'e basilmadi", check);
}

std::string why_dialog_stayed(MapPos target) {
    return fmt::format("Git'e basildi ama kutu kapanmadi (hedef {})", pos_text(target));
}

std::string why_arrival_unreadable(MapPos target, double took_s) {
    return fmt::format("varista konum okunamadi (hedef {}, {:.1f} sn)", pos_text(target), took_s);
}

std::string why_wrong_place(MapPos target, MapPos xy, double took_s) {
    return fmt::format("yanlis yer: hedef {}, okunan {} ({:.1f} sn)", pos_text(target), pos_text(xy), took_s);
}

std::string scores_text(const Scores& scores) {
    std::string out = "{";
    for (std::size_t i = 0; i < scores.size(); ++i) {
        if (i) out += ", ";
        out += quote(scores[i].first) + ": " + format_real(scores[i].second);
    }
    return out + "}";
}

std::string line_magnifier_faint(double score) {
    return fmt::format("Buyutec soluk ({:.2f}) ama konum yazisi okundu -> kabul", score);
}

std::string line_magnifier_found_after(int nudges) {
    return fmt::format("Buyutec {}. kaydirmadan sonra bulundu", nudges);
}

std::string line_magnifier_nudging(int i, int n, std::string_view key) {
    return fmt::format("Buyutec bulunamadi; kaydirma {}/{} ({})", i, n, key);
}

std::string line_dialog_shown(double waited_s) {
    return fmt::format("Isinlanma: kutu gorundu ({:.1f} sn beklendi)", waited_s);
}

std::string line_wait_timeout(std::string_view reason, double limit_s, const Scores& scores) {
    return fmt::format("Isinlanma: {} ({:.0f} sn) | puanlar {}", reason, limit_s, scores_text(scores));
}

std::string line_fields_hidden_notice(const Scores& scores) {
    return "Isinlanma: X/Y alanlari gorunmuyor (bildirim ortuyor olabilir), bekleniyor | puanlar " +
           scores_text(scores);
}

std::string line_dialog_reopen(double wait_s) {
    return fmt::format("{}{:.0f} sn bekleyip buyutece tekrar tiklaniyor", DIALOG_REOPEN_PREFIX, wait_s);
}

std::string line_typed_on_attempt(std::string_view field, int attempt) {
    return fmt::format("Isinlanma: {} {}. denemede yazildi", field, attempt);
}

std::string line_field_wrong(std::string_view field, std::string_view why, int attempt, int attempts) {
    return fmt::format("Isinlanma: {} alani dogru degil ({}); deneme {}/{}", field, why, attempt, attempts);
}

std::string wait_field_hidden(std::string_view field) { return std::string(field) + " alani gorunmedi"; }
std::string wait_box_gone(std::string_view field) { return std::string(field) + " yazildiktan sonra kutu yok"; }

std::string why_brightness(double before, double after) {
    return fmt::format("parlaklik {:.3f} -> {:.3f}", before, after);
}

std::string why_brightness_changed(double before, double after, double changed) {
    return fmt::format("parlaklik {:.3f} -> {:.3f}, degisen {:.3f}", before, after, changed);
}

std::string why_read_back(const std::optional<std::string>& got, std::string_view want) {
    return fmt::format("alanda okunan {}, istenen {}", read_or_none(got, false), want);
}

std::string why_fields_read(const std::optional<std::string>& x, const std::optional<std::string>& y, int tx, int ty) {
    return fmt::format("alanlarda ({}, {}), istenen ({}, {})", read_or_none(x, true), read_or_none(y, true), tx, ty);
}

std::string reason_git(MapPos target) { return fmt::format("isinlanma: Git ({}, {})", target.x, target.y); }
std::string reason_field(std::string_view field) { return fmt::format("isinlanma: {} alani", field); }
std::string reason_typing(std::string_view field, int value) { return fmt::format("isinlanma: {}={}", field, value); }

}  // namespace zelto::bot
