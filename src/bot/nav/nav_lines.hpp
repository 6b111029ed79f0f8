#pragma once
// The texts of the camera moves: the log lines of the navigator ("nav") and of
// the teleporter ("teleport"), and the messages of their errors. The panel turns
// several of these lines into phases and events by their beginnings, so each
// wording lives here once; the *_PREFIX constants are what the panel matches.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/map.hpp"

namespace zelto::bot {

// ---------------------------------------------------------------- panel-matched beginnings

inline constexpr std::string_view STEP_PREFIX = "Adim ";
inline constexpr std::string_view ARRIVED_PREFIX = "Hedefe varildi: ";
inline constexpr std::string_view UNREADABLE_PREFIX = "Konum okunamadi (";
inline constexpr std::string_view SPEED_PREFIX = "Kamera hizi ayarlandi: ";
inline constexpr std::string_view TELEPORTING_PREFIX = "Isinlaniyor: hedef ";
inline constexpr std::string_view TELEPORTED_PREFIX = "Isinlandi: ";
inline constexpr std::string_view TELEPORTED_UNREAD_PREFIX = "Isinlandi (okunmadan): hedef ";
inline constexpr std::string_view DIALOG_REOPEN_PREFIX = "Isinlanma: kutu acilmadi; ";
inline constexpr std::string_view TELEPORT_FAILED_PREFIX = "Isinlanma basarisiz: ";

// "(x, y)"; "None" for no position.
std::string pos_text(MapPos p);
std::string pos_text(const std::optional<MapPos>& p);

// ---------------------------------------------------------------- navigator

std::string line_read_after_nudges(int nudges, MapPos xy, std::string_view reason);
std::string line_read_failed_nudging(std::string_view reason, int i, int k, std::string_view key);
std::string line_step(int step, MapPos cur, MapPos target, std::string_view key, int distance, double seconds);
std::string line_arrived(MapPos cur, MapPos target, int holds);
std::string line_unreadable(int fails, int max_fails, std::string_view key);
std::string line_speed(double speed);
std::string line_band_seen(int hits, double full, double textless, double sides, double white,
                           const std::optional<MapPos>& last);
std::string line_teleporting(MapPos target, std::optional<int> distance);
inline constexpr std::string_view LINE_TELEPORT_THEN_KEYS = "Isinlanma olmadi; yon tuslariyla gidiliyor";
std::string line_keys_then_teleport(std::string_view key_error);

// Messages of NavigationError and TeleportBlocked.
std::string msg_unreadable(int fails, MapPos target);
std::string msg_steps_used(int max_steps, MapPos target);
std::string msg_teleport_blocked(MapPos target);
std::string msg_teleport_failed_small(MapPos target);

// ---------------------------------------------------------------- teleporter

inline constexpr std::string_view LINE_NO_FIELD_TEMPLATES =
    "Isinlanma: kutu rakam sablonlari yok (tools/build_field_digits); yazilan sayi okunarak dogrulanamayacak";
std::string line_teleported(MapPos xy, MapPos target, double took_s);
std::string line_teleported_unread(MapPos target, double took_s, double still_s);
std::string line_teleport_failed(std::string_view why);
std::string line_not_still(double timeout_s);

// Why an attempt failed.
inline constexpr std::string_view WHY_FIELDS_HIDDEN = "X/Y alanlari gorunmedi (kutu acik, bir sey ortuyor)";
std::string why_not_typed(std::string_view field);
std::string why_last_check(std::string_view check);
std::string why_dialog_stayed(MapPos target);
std::string why_arrival_unreadable(MapPos target, double took_s);
std::string why_wrong_place(MapPos target, MapPos xy, double took_s);
inline constexpr std::string_view WHY_NO_MAGNIFIER = "sol ustte buyutec bulunamadi (kaydirmalar da denendi)";
inline constexpr std::string_view WHY_TWO_CLICKS = "buyutece iki kez tiklandi, isinlanma kutusu acilmadi";

// The dialog.
using Scores = std::vector<std::pair<std::string, double>>;
// "{'git': 0.95, 'x': 0.9}"; "{}" when empty.
std::string scores_text(const Scores& scores);
std::string line_magnifier_faint(double score);
std::string line_magnifier_found_after(int nudges);
std::string line_magnifier_nudging(int i, int n, std::string_view key);
std::string line_dialog_shown(double waited_s);
std::string line_wait_timeout(std::string_view reason, double limit_s, const Scores& scores);
std::string line_fields_hidden_notice(const Scores& scores);
std::string line_dialog_reopen(double wait_s);
inline constexpr std::string_view WAIT_FIELDS = "X/Y alanlari gorunmedi";
inline constexpr std::string_view WAIT_OPEN = "buyutece tiklandi, kutu acilmadi";

// The fields; `field` is the name in capitals ("X", "Y").
std::string line_typed_on_attempt(std::string_view field, int attempt);
std::string line_field_wrong(std::string_view field, std::string_view why, int attempt, int attempts);
std::string wait_field_hidden(std::string_view field);
std::string wait_box_gone(std::string_view field);
std::string why_brightness(double before, double after);
std::string why_brightness_changed(double before, double after, double changed);
std::string why_read_back(const std::optional<std::string>& got, std::string_view want);
std::string why_fields_read(const std::optional<std::string>& x, const std::optional<std::string>& y, int tx, int ty);
inline constexpr std::string_view WHY_NO_DIGIT_TEMPLATES = "sablon yok";

// Reasons given to the input, which prints them in its own lines.
inline constexpr std::string_view REASON_MAGNIFIER = "isinlanma: buyutec";
inline constexpr std::string_view REASON_MAGNIFIER_NUDGE = "isinlanma: buyutec gorunmuyor, kaydir";
inline constexpr std::string_view REASON_CLOSE = "isinlanma: kutuyu kapat";
std::string reason_git(MapPos target);
std::string reason_field(std::string_view field);
std::string reason_typing(std::string_view field, int value);

}  // namespace zelto::bot
