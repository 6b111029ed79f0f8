// The refresh loop: every refresh_ms the source's snapshot is drawn into the
// widgets and its new events are appended to the feed.
#include <cstdio>

#include <QAbstractAnimation>
#include <QComboBox>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "ui/area/minimap.hpp"
#include "ui/kit/feed_box.hpp"
#include "ui/panel/panel.hpp"
#include "ui/panel/panel_text.hpp"

namespace zelto::ui {

using core::i18n::t;

namespace {

// snprintf cuts at the buffer's size and still ends the text, so a huge value cannot write past
// it. For example 12.34 becomes "12.3".
std::string one_decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The numbered places are filled in order: the colours take %1 and %2 together, then the radius
// takes %3 and the padding %4. Moving an arg call would put its value in another's place.
void set_fill(QLabel& label, std::string_view fill, std::string_view color, const Design& d) {
    label.setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 0 %4px; }")
                            .arg(qs(color), qs(fill))
                            .arg(d.px(14))
                            .arg(d.px(12)));
}

// The style animates a busy bar through an animation it hangs on the bar and
// stops only when it paints a bar with progress shown: an empty bar would
// keep repainting for nothing, 30 times a second, after every run.
void stop_busy_animation(QProgressBar& bar) {
    // findChildren returns a list of its own, so deleting the children while walking it does not
    // disturb the loop.
    for (QAbstractAnimation* a : bar.findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly)) delete a;
}

}  // namespace

// Seconds per cell: 90 seconds over 36 cells give "2.5". Before the first cell the text is empty,
// which also avoids dividing by zero.
std::string pace_text(double uptime_s, std::int64_t cells) {
    if (cells == 0) return {};
    return t("sub.pace", {{"s", one_decimal(uptime_s / static_cast<double>(cells))}});
}

// Builds the second log line of a failed tick. The stages "counters" and "minimap" without a map
// on a canvas of 300 give "Arayuz hatasi (tick) adimi: counters, minimap (harita yok, tuval
// 300x300)".
std::string tick_stages_line(const std::vector<std::string>& stages, const std::optional<MapData>& map, int canvas_px) {
    std::string line = "Arayuz hatasi (tick) adimi:";
    for (std::size_t k = 0; k < stages.size(); ++k) {
        line += (k == 0 ? " " : ", ") + stages[k];
        if (stages[k] != "minimap") continue;
        if (!map) {
            line += " (harita yok, tuval " + std::to_string(canvas_px) + "x" + std::to_string(canvas_px) + ")";
            continue;
        }
        // A missing route is written as "yok", which keeps it apart from a route that exists but
        // has 0 cells.
        line += " (hucre " + std::to_string(map->scanned.size()) + ", rota " +
                (map->route ? std::to_string(map->route->size()) : std::string("yok")) + ", siradaki " +
                std::to_string(map->upcoming.size()) + ", alan " + std::to_string(map->area.size()) + ", isaret " +
                std::to_string(map->sent.size()) + "+" + std::to_string(map->watch.size()) + ", halka " +
                std::to_string(map->rings) + "/" + std::to_string(map->rings_max) + ", hucre boyu " +
                std::to_string(map->cell.w) + "x" + std::to_string(map->cell.h) + ", tuval " +
                std::to_string(canvas_px) + "x" + std::to_string(canvas_px) + ")";
    }
    return line;
}

void Panel::tick() {
    // Started before any drawing, so the next refresh is already set whatever happens in this one.
    tick_timer_->start(refresh_ms_);
    // Each stage fails apart: a picture that cannot be drawn holds back
    // neither the counters nor the source's events.
    std::string failed;
    std::vector<std::string> stages;
    // Runs one stage and keeps its exception from the stages after it. The text of the first
    // failure is kept for the log, while the names of all failed stages are collected.
    const auto attempt = [&](const char* stage, const auto& step) {
        try {
            step();
        } catch (const std::exception& e) {
            if (failed.empty()) failed = std::string(kind_of(e)) + ": " + e.what();
            stages.emplace_back(stage);
        }
    };
    // Stays empty when the snapshot itself fails. The counters and the minimap are then skipped,
    // but the feed stage still runs and takes the waiting events.
    std::optional<Snapshot> snap;
    attempt("snapshot", [&] { snap = source_.snapshot(); });
    if (snap) {
        attempt("counters", [&] { render_values(*snap); });
        attempt("minimap", [&] { w_.minimap->draw(snap->map); });
    }
    attempt("feed", [this] { append_events(); });
    // A failure repeated tick after tick is reported once, with the stage that
    // failed and, for the minimap, what it was asked to draw.
    if (!failed.empty() && failed != tick_error_) {
        core::get_logger("panel").error("Arayuz hatasi (tick): " + failed);
        core::get_logger("panel").error(
            tick_stages_line(stages, snap ? snap->map : std::nullopt, w_.minimap != nullptr ? w_.minimap->px() : 0));
    }
    // A tick without a failure empties this, so an error that goes away and comes back is logged
    // again.
    tick_error_ = failed;
}

// Draws one snapshot without the guards of tick: an exception from either part goes on to the
// caller.
void Panel::render_snapshot(const Snapshot& snap) {
    render_values(snap);
    // Last: a draw that fails leaves the rest of the refresh done.
    w_.minimap->draw(snap.map);
}

// The buttons, the menus and the activity bar are touched only when the running or paused state
// changes. The counters, the texts and the map line are written on each call.
void Panel::render_values(const Snapshot& snap) {
    const Design& d = design_;
    const bool running = snap.running;
    // Running goes before paused: a snapshot with both flags set is drawn as running.
    const bool paused = !running && snap.paused;
    const std::pair<bool, bool> now{snap.running, snap.paused};
    // state_ is empty before the first call and so differs from any pair, which makes that call
    // set up every button. Later calls with the same state skip the costly style sheets.
    if (state_ != now) {
        state_ = now;
        const int border = std::max(1, d.px(1));
        if (running) {
            w_.btn_start->setEnabled(false);
            w_.btn_start->setText(qs(t("btn.start")));
            w_.btn_start->setStyleSheet(button_style(SURFACE_2, SURFACE_2, "#06140b", d.px(12)));
        } else if (paused) {
            w_.btn_start->setEnabled(true);
            w_.btn_start->setText(qs(t("btn.resume")));
            w_.btn_start->setStyleSheet(button_style(AMBER, AMBER_HOVER, AMBER_INK, d.px(12)));
        } else {
            w_.btn_start->setEnabled(true);
            w_.btn_start->setText(qs(t("btn.start")));
            w_.btn_start->setStyleSheet(button_style(GREEN, GREEN_HOVER, "#06140b", d.px(12)));
        }
        w_.btn_stop->setEnabled(running);
        // The border follows the enabled state: the button's own colour while it can be pressed,
        // the plain border colour otherwise. The end button below works the same way, but also
        // while paused.
        w_.btn_stop->setStyleSheet(button_style({}, AMBER_BG, AMBER, d.px(12), running ? AMBER : BORDER, border));
        w_.btn_end->setEnabled(running || paused);
        w_.btn_end->setStyleSheet(
            button_style({}, RED_BG, RED_TEXT, d.px(12), running || paused ? RED : BORDER, border));
        const bool stopped = !running && !paused;
        // The choices of the run are locked until it has ended. The monitor menu and the identify
        // button are locked only while it runs, so they can be used in a pause.
        const std::array<QWidget*, 6> choices{w_.mode, w_.scan, w_.rings, w_.rings_max, w_.btn_area, w_.game_lang};
        for (QWidget* control : choices) control->setEnabled(stopped);
        w_.monitor_menu->setEnabled(!running);
        w_.btn_identify->setEnabled(!running);
        if (w_.settings_view != nullptr && set_running) set_running(running);
        if (running) {
            // A range of 0 to 0 is Qt's sign for a busy bar without a known length.
            w_.activity->setRange(0, 0);
            w_.activity->setStyleSheet(activity_style(RUBY));
        } else {
            // A range of 0 to 1 with the value 0 shows an empty bar. The busy animation is removed
            // only after the bar has left its busy range.
            w_.activity->setRange(0, 1);
            w_.activity->setValue(0);
            stop_busy_animation(*w_.activity);
            w_.activity->setStyleSheet(activity_style(SURFACE_2));
        }
    }

    // The source may report the same alert in snapshot after snapshot. Comparing it with the last
    // one shown opens the card once per alert, and dismiss_alert_card clears that memory.
    if (snap.alert && snap.alert != alert_shown_) {
        alert_shown_ = snap.alert;
        w_.alert_title->setText(qs(snap.alert->title));
        w_.alert_msg->setText(qs(snap.alert->message));
        w_.alert->show();
        // The scroll runs a moment later, when the event loop has had its turn after the card was
        // shown. The feed is the timer's context, so the call is dropped if the feed is gone by
        // then.
        QTimer::singleShot(100, w_.feed, [feed = w_.feed] { feed->to_end(); });
    }

    // The order of the cases decides what the pill says: running comes first, and an alert goes
    // before a pause. A paused run with an alert is therefore marked as an alert, and so is a
    // stopped one.
    const char* pill_key = "pill.stopped";
    std::string_view fill = SURFACE_2;
    std::string_view color = MUTED;
    if (running || (snap.running && snap.paused)) {
        pill_key = "pill.running";
        fill = GREEN_BG;
        color = GREEN_TEXT;
    } else if (paused && !snap.alert) {
        pill_key = "pill.paused";
        fill = AMBER_BG;
        color = AMBER;
    } else if (snap.alert) {
        pill_key = "pill.alert";
        fill = RED_BG;
        color = RED_TEXT;
    }
    const QString pill_text = qs(t(pill_key));
    // Setting a style sheet makes Qt work out the label's style again, so this is left out while
    // both the text and the fill are unchanged.
    if (w_.pill->text() != pill_text || pill_fill_ != fill) {
        w_.pill->setText(pill_text);
        set_fill(*w_.pill, fill, color, d);
        pill_fill_ = fill;
    }
    w_.uptime->setText(qs(fmt_duration(snap.uptime_s)));

    const std::int64_t cells = counter(snap, "cells");
    w_.c_sent->set(counter(snap, "sent"), t("sub.sent"));
    w_.c_cells->set(cells,
                    t("sub.cells", {{"n", counter(snap, "cells_skipped")}, {"pace", pace_text(snap.uptime_s, cells)}}));
    w_.c_nodes->set(counter(snap, "seen_bos"), t("sub.nodes", {{"n", counter(snap, "seen_busy")}}));
    w_.c_watch->set(snap.watching, t("sub.watch", {{"n", counter(snap, "busy_after_click")}}));

    w_.phase->setText(qs(shown(snap.phase)));
    w_.detail->setText(qs(shown(snap.detail)));

    if (snap.camera)
        w_.r_camera->set("X:" + std::to_string(snap.camera->x) + "  Y:" + std::to_string(snap.camera->y));
    else
        w_.r_camera->set("\u2014");
    // troops_full has three states: true, false and unknown. Comparing the optional with each
    // value keeps unknown out of both cases, and it ends as a dash.
    if (snap.troops_full == true)
        w_.r_troops->set(t("troops.full"), AMBER);
    else if (snap.troops_full == false)
        w_.r_troops->set(t("troops.free"), GREEN_TEXT);
    else
        w_.r_troops->set("\u2014", MUTED);

    std::optional<Tour> tour = snap.tour;
    // A polygon scan that has neither a tour nor a ring to report gets an empty tour, so the row
    // is labelled as a tour with a dash and not as a ring.
    if (!tour && snap.ring == 0 && settings_.scan == "polygon") tour = Tour{0, 0};
    w_.r_ring->set_label(t(tour ? "row.tour" : "row.ring"));
    if (tour) {
        // The percentage is worked out only when both numbers are there, so nothing is divided by
        // zero. The 100.0 comes first and makes the division a floating one: position 1 of 3 gives
        // 33.
        if (tour->position != 0 && tour->length != 0) {
            const std::int64_t p = round_half_even(100.0 * tour->position / tour->length);
            w_.r_ring->set(t("row.tour_value", {{"n", tour->position}, {"total", tour->length}, {"p", p}}));
        } else {
            w_.r_ring->set("\u2014");
        }
    } else if (snap.region_limit) {
        w_.r_ring->set(
            std::to_string(snap.ring) + " / " + std::to_string(snap.rings_max) + " \u00b7 " + t("row.region_limit"),
            RED_TEXT);
    } else if (snap.ring != 0) {
        w_.r_ring->set(std::to_string(snap.ring) + " / " + std::to_string(snap.rings_max));
    } else {
        w_.r_ring->set("\u2014");
    }
    const std::int64_t errors = counter(snap, "errors");
    // The colour follows the errors alone; skipped cells by themselves leave it plain.
    w_.r_errors->set(std::to_string(counter(snap, "cells_skipped")) + " / " + std::to_string(errors),
                     errors != 0 ? AMBER : TEXT);

    // Only a map with a route has a next cell to explain, so the legend row is hidden without a
    // map as well.
    show_next_legend(snap.map && snap.map->route.has_value());
    if (!snap.map) {
        w_.map_info->setText({});
    } else if (snap.map->route) {
        w_.map_info->setText(qs(t("map.info_manual", {{"k", static_cast<int>(snap.map->route->size())},
                                                      {"q", static_cast<int>(snap.map->upcoming.size())},
                                                      {"cw", snap.map->cell.w},
                                                      {"ch", snap.map->cell.h}})));
    } else {
        // n is the width in cells of a middle cell with all its rings around it: a rings_max of 3
        // gives 7.
        w_.map_info->setText(qs(t("map.info", {{"r", snap.map->rings},
                                               {"rm", snap.map->rings_max},
                                               {"n", 2 * snap.map->rings_max + 1},
                                               {"cw", snap.map->cell.w},
                                               {"ch", snap.map->cell.h}})));
    }
}

// isVisibleTo asks whether the row would be seen if the map row were, so the test holds even while
// the panel itself is hidden. Setting only a real change spares the layout needless work.
void Panel::show_next_legend(bool show) {
    for (auto& [key, row] : w_.legend_rows)
        if (key == "legend.next" && row->isVisibleTo(w_.maprow) != show) row->setVisible(show);
}

// The drained events go two ways: into feed_log_, which keeps at most feed_max_ of them and drops
// the oldest first, and to write_feed, which gets the whole new batch even if part of it has
// already left the log.
void Panel::append_events() {
    std::vector<Event> events = source_.drain_events();
    if (events.empty()) return;
    for (const Event& e : events) {
        feed_log_.push_back(e);
        while (static_cast<int>(feed_log_.size()) > feed_max_) feed_log_.pop_front();
    }
    write_feed(events);
}

}  // namespace zelto::ui
