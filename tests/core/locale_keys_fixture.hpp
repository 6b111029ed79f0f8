/*
 * Spells out as data which dotted names a locale table must hold and in which order they must
 * stand. One function holds the nested list of families with their members, and the other flattens
 * it into single strings, so the nested list is the one place to edit. The nested list is built
 * once and shared by reference, while the flat one is built anew at each call. The locale table
 * test compares the flat list with the member names read from each language file. Adding, removing
 * or moving a key therefore means changing this list and the language files together, along with
 * the counts that test asserts.
 */
#pragma once
// Every key of the locale tables, family by family, in table order; "_not" (a
// note to translators) comes first and is never looked up.
#include <string>
#include <utility>
#include <vector>

namespace zelto::testing {

// Each pair holds a family prefix without its dot and that family's members. A vector of pairs is
// used because the order is part of what is checked; a std::map would sort the families by name
// and lose it. "_not" is not in here, as it belongs to no family, so a caller that compares whole
// tables has to put it in front itself.
inline const std::vector<std::pair<std::string, std::vector<std::string>>>& locale_families() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for any caller that holds on to it. Since the function is inline, the source files
    // that include this header share one list instead of having one each.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> families = {
        {"lang", {"soon"}},
        {"app", {"tagline", "by", "demo_chip"}},
        {"common", {"ok", "back", "copy", "copied", "open"}},
        {"card", {"control", "settings", "now", "feed"}},
        {"btn", {"start", "resume", "pause", "end", "settings", "history", "tutorial", "terms", "report"}},
        {"ctl", {"brake_hint"}},
        {"mode", {"topla", "izle"}},
        {"mode_hint", {"topla", "izle"}},
        {"set", {"rings", "rings_max", "scan", "area_edit", "area_info", "area_none", "area_bad", "scan_note", "area_tour", "area_tour_long", "monitor", "identify", "title", "subtitle", "reset_all", "default", "notice_running", "notice_idle", "game_language"}},
        {"scan", {"spiral", "polygon"}},
        {"poly", {"title", "subtitle", "clear", "corners", "add", "city", "city_hint", "radar_empty", "hint_start", "err_half", "err_too_few", "err_out_of_range", "err_duplicate", "err_self_intersect", "err_cross_typing", "reordered", "err_zero_area", "err_no_cells", "ok", "no_city", "saved", "name_hint", "save", "saved_hint", "saved_empty", "saved_meta", "saved_new", "saved_upd", "saved_full", "loaded", "deleted", "del_confirm", "tour", "joke_1", "joke_2", "joke_3", "too_long"}},
        {"monitor", {"auto", "label", "primary"}},
        {"mon_hint", {"missing", "auto", "small", "scale", "ok", "small_mode", "small_not_ready"}},
        {"stat", {"sent", "cells", "nodes", "watch"}},
        {"sub", {"sent", "cells", "pace", "nodes", "watch"}},
        {"legend", {"city", "camera", "scanned", "next", "unscanned", "sent", "watched"}},
        {"map", {"info", "info_manual", "empty"}},
        {"row", {"camera", "troops", "ring", "errors", "tour", "tour_value", "region_limit"}},
        {"troops", {"full", "free"}},
        {"pill", {"running", "paused", "alert", "stopped"}},
        {"ph", {"ready", "ready_detail", "starting", "startup_checks", "resuming", "stopping", "pausing", "ending", "stopped", "paused", "paused_detail", "session_closed", "preparing", "window_found", "selfcheck", "started", "ref_view", "ref_space", "city_to_map", "scan_ready", "spiral_start", "to_cell", "target", "scanning", "position", "reading", "read_retry", "cell", "node_check", "node_box", "sending", "gather_panel", "new_troops", "sent", "node", "to_watched", "waiting", "miss_wait", "reclick", "node_found", "centering", "watching", "screen", "teleport", "region", "region_detail", "network", "network_detail"}},
        {"ev", {"monitor", "window_placed", "session_resumed", "started", "resume", "ref_view", "ref_recovery", "city_reached", "zoom", "city_retry", "city_fail", "map_fail", "zoom_fail", "pos_fail", "map_ready", "anchor", "cell", "cell_skipped", "sent", "troops_full", "busy_click", "busy", "to_watched", "speed", "speed_low", "miss", "miss_ok", "miss_drop", "miss_give_up", "watched_fail", "watched_unreach", "watched_taken", "troop_free", "spiral_done", "spiral_all", "route_ready", "route_lap", "route_all", "not_map", "collect_fail", "node_found", "center_busy", "center_fail", "war_no", "city_click", "not_node", "unknown_box", "barbarian", "screen_retry", "brake", "scale", "monitor_missing", "bot_stopped", "paused", "session_closed", "summary", "exam_no", "user_stop", "small_mode", "teleport_fail", "city_verified", "city_moved", "city_read_fail", "alliance_test_closed", "region_warning", "spiral_restart", "tp_retry", "tp_blocked", "network_lost", "network_back"}},
        {"demo", {"started"}},
        {"why", {"not_map", "pickaxe", "incoming", "no_crystal"}},
        {"reason", {"end", "f12", "corner", "stopped"}},
        {"alert", {"city_title", "city_msg", "resume_hint", "admin_title", "admin_msg", "self_stopped", "startup", "stopped", "unexpected", "unexpected_msg"}},
        {"tuning", {"group.speed", "group.nav", "group.memory", "zero.unlimited", "bot.loop_interval_s.label", "bot.loop_interval_s.hint", "nav.settle_s.label", "nav.settle_s.hint", "input.delay_min_s.label", "input.delay_min_s.hint", "input.delay_max_s.label", "input.delay_max_s.hint", "nav.tolerance.label", "nav.tolerance.hint", "nav.max_steps.label", "nav.max_steps.hint", "spiral.memory_ttl_min.label", "spiral.memory_ttl_min.hint", "harvest.sent_ttl_min.label", "harvest.sent_ttl_min.hint", "harvest.watch_ttl_min.label", "harvest.watch_ttl_min.hint"}},
        {"unit", {"s", "units", "steps", "min"}},
        {"hist", {"title", "subtitle", "empty", "col_date", "col_time", "col_cells", "col_sent", "col_rate", "col_errors", "col_end", "card_sessions", "card_time", "card_rate", "hours", "minutes", "default_settings", "date_fmt"}},
        {"tut", {"title", "subtitle", "counter", "step", "prev", "next", "finish", "close", "zoom_hint", "placeholder_title", "placeholder_text"}},
        {"err", {"settings_hint", "area_bad", "no_screen", "no_position", "captcha", "monitor_small", "no_monitor_fits", "screen_size", "taskbar_hint", "no_window", "many_windows", "move_failed", "resize_failed", "off_screen", "small_not_ready"}},
        {"start", {"confirm_title", "confirm_msg", "confirm_ok", "confirm_cancel", "area_bad_title", "area_bad_msg", "region_title", "region_msg", "taskbar_title", "taskbar_msg"}},
        {"city", {"title", "msg", "ok", "err_number", "err_range"}},
        {"game_lang", {"soon_title", "soon_msg"}},
        {"cfg", {"recovered_title", "recovered_msg"}},
        {"sec", {"portable"}},
        {"terms", {"title", "subtitle", "h_grant", "grant", "h_not", "not", "h_disclaimer", "disclaimer", "h_trademark", "trademark", "accept", "official"}},
        {"report", {"title", "subtitle", "step1", "make", "making", "step1_hint", "done", "done_other", "failed", "show", "step2", "contents_title", "contents", "privacy", "chat_note"}},
    };
    // Hands out the shared list itself without copying it; it is const because a change made by
    // one test would show up in the others.
    return families;
}

// The keys in table order, "family.member".
inline std::vector<std::string> locale_keys() {
    // A fresh vector for each caller, which may therefore append to it or reorder it without
    // touching the shared list.
    std::vector<std::string> keys;
    // The family "mode" with "topla" and "izle" gives "mode.topla" and then "mode.izle". A member
    // may contain dots of its own: "tuning" with "group.speed" gives "tuning.group.speed", so only
    // the first dot of a key separates family from member. Nothing is sorted or checked for
    // repeats here, so a member listed twice would come out twice.
    for (const auto& [family, members] : locale_families())
        for (const auto& member : members) keys.push_back(family + "." + member);
    // Starts with "lang.soon" and ends with "report.chat_note", following the nested list from top
    // to bottom.
    return keys;
}

}  // namespace zelto::testing
