#pragma once
// A night of gathering as the user leaves it running: the live source runs the
// bot's sessions on the game world with the default settings, and every
// refresh period of simulated time the run stands still while the panel
// (offscreen, shown) refreshes from the same log. Meanwhile nodes come and go
// round the city, the network drops every hour, a stray dialog shows now and
// then, and half-way the user pauses and resumes. Needs a QApplication.
//
//   NightPlan plan;
//   plan.hours = 1;
//   const NightReport night = NightRun(plan).run();
//   EXPECT_EQ(night.errors, 0);
//
// CPU is counted per thread: the bot's worker (less what the world spends on
// it drawing frames and answering input), the world, and the panel's thread
// (refreshes, the log pump and the run's own driving). OpenCV runs on the
// calling thread meanwhile.
#include <malloc.h>

#include <array>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <QApplication>

#include <opencv2/core/utility.hpp>

#include "bot/harvest/harvest_standard_tools.hpp"
#include "bot/harvest/session.hpp"
#include "bot/nav/nav_lines.hpp"
#include "core/frame_pool.hpp"
#include "core/input.hpp"
#include "core/log_setup.hpp"
#include "core/logger.hpp"
#include "support/long_run.hpp"
#include "support/scene.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "support/world_run.hpp"
#include "ui/kit/guard.hpp"
#include "ui/panel/idle_measure.hpp"
#include "ui/panel/panel.hpp"
#include "ui/sources/harvester_hold.hpp"
#include "ui/sources/live.hpp"

namespace zelto::testing {

// CPU seconds of the calling thread and of the whole process.
using idle_detail::thread_cpu_s;
inline double process_cpu_s() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
// Resident memory, and the heap's bytes in use, in MB.
using idle_detail::resident_mb;
inline double heap_mb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

struct NightPlan {
    double hours = 8.0;       // simulated hours of the bot running
    double refresh_s = 0.25;  // the panel's refresh period
    double pause_at_h = 4.0;  // the user pauses then ...
    double pause_s = 600.0;   // ... and resumes this much later
    double stray_every_s = 1500.0;
    unsigned seed = 7;
    // The idle panel's minute before START and after the last session: by
    // default a real one, in which the window's own timers and animations run.
    IdlePlan idle;
    // When set, the run's log folder is copied here at the end, to be read after.
    std::filesystem::path keep_logs;
    // More faults for the night, scheduled on the world from the start time on.
    std::function<void(WorldRun& run, double start)> faults;
    // Called on the panel's thread after each simulated hour of the bot running.
    std::function<void(const struct NightHour&)> on_hour;
};

struct NightHour {
    int hour = 0;
    double rss_mb = 0;
    double heap_mb = 0;
    double bot_cpu_s = 0;  // totals since the start
    double world_cpu_s = 0;
    double panel_cpu_s = 0;
    int cells = 0;
    int sent = 0;
};

struct NightReport {
    double sim_s = 0;                     // simulated seconds from the start to the end request
    double active_s = 0;                  // of which the bot ran (the pause left out)
    double bot_s = 0;                     // of which a run of the bot was going (not after it stopped by itself)
    int stops = 0;                        // runs that ended without the user asking
    std::vector<std::string> stop_lines;  // the panel's alert of each
    // The idle panel: resident MB after its first refreshes and before START,
    // and a simulated minute after the last run ended; its thread's CPU
    // seconds per second over that minute of refreshes.
    double idle_rss_fresh_mb = 0;
    double idle_rss_after_mb = 0;
    double idle_cpu_after = 0;
    int errors = 0;        // records at error level or above
    int panel_errors = 0;  // of which the panel's guard and refresh reported
    std::vector<std::string> error_lines;
    int teleports = 0;         // teleport attempts, each ended by its "Isinlandi" or failure line
    int teleports_failed = 0;  // of which "Isinlanma basarisiz: "
    double bot_cpu_s = 0;
    double world_cpu_s = 0;
    double panel_cpu_s = 0;
    double process_cpu_s = 0;
    std::vector<NightHour> hours;
    ui::Counters stats;  // the session's counters at its end
    std::array<double, TimeUse::kinds> use_s{};
    double floor_s_per_cell = 0;
    FolderUse logs;                           // the log folder: log files, history, city cache, error screenshots
    FolderUse shots;                          // the error screenshots
    std::map<std::string, int> shot_reasons;  // the screenshots by the reason in their names
    std::size_t feed_lines = 0;
    std::size_t memory_cells = 0;  // the scan memory, sent and watched nodes at the end
    std::size_t sent_nodes = 0;
    std::size_t watched_nodes = 0;
    std::vector<Violation> violations;
    int nodes_appeared = 0;
    int nodes_taken = 0;
    int nodes_gathered = 0;
    int drops = 0;
    int strays = 0;
    bool resumed = false;
};

// The live source's run as the bot's own session with the given parts; a
// paused run's harvester goes on in the next.
class NightSession final : public ui::LiveSession {
public:
    NightSession(platform::Platform& os, const ui::SessionArgs& args, bot::SessionParts parts,
                 std::function<void()> closed)
        : kill_switch_(args.kill_switch),
          resume_(std::dynamic_pointer_cast<ui::HarvesterHold>(args.resume)),
          session_(os, args.cfg, *kill_switch_, resume_ ? resume_->harvester() : nullptr, args.city, std::move(parts)),
          closed_(std::move(closed)) {}

    void run() override { session_.run(); }
    void close() override {
        struct Closed {
            std::function<void()>& f;
            ~Closed() { f(); }
        } closed{closed_};
        session_.close();
    }
    std::string mode() const override { return session_.mode(); }
    std::shared_ptr<ui::HarvestHold> harvester() const override {
        const std::shared_ptr<bot::Harvester> current = session_.harvester();
        if (!current) return nullptr;
        std::lock_guard lock(mutex_);
        if (!hold_ || hold_->harvester() != current)
            hold_ = resume_ && resume_->harvester() == current ? resume_ : std::make_shared<ui::HarvesterHold>(current);
        return hold_;
    }

private:
    std::shared_ptr<core::KillSwitch> kill_switch_;
    std::shared_ptr<ui::HarvesterHold> resume_;
    bot::Session session_;
    std::function<void()> closed_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<ui::HarvesterHold> hold_;
};

// Counts the records at error level and keeps the first few.
class ErrorCount final : public core::Handler {
public:
    ErrorCount() { set_level(core::Level::Error); }
    int count() const {
        std::lock_guard guard(lock_);
        return count_;
    }
    int panel() const {
        std::lock_guard guard(lock_);
        return panel_;
    }
    std::vector<std::string> lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }

protected:
    void emit(const core::LogRecord& record) override {
        std::lock_guard guard(lock_);
        ++count_;
        if (record.message.rfind("Arayuz hatasi", 0) == 0) ++panel_;
        if (lines_.size() < 20) lines_.push_back(record.short_name + ": " + record.message + "\n" + record.trace);
    }

private:
    mutable std::mutex lock_;
    int count_ = 0;
    int panel_ = 0;
    std::vector<std::string> lines_;
};

// Counts the teleport attempts by the line each ends with.
class TeleportCount final : public core::Handler {
public:
    TeleportCount() { set_level(core::Level::Info); }
    std::pair<int, int> made_and_failed() const {
        std::lock_guard guard(lock_);
        return {made_, failed_};
    }

protected:
    void emit(const core::LogRecord& record) override {
        const auto starts = [&](std::string_view prefix) { return record.message.starts_with(prefix); };
        const bool failed = starts(bot::TELEPORT_FAILED_PREFIX);
        if (!failed && !starts(bot::TELEPORTED_PREFIX) && !starts(bot::TELEPORTED_UNREAD_PREFIX)) return;
        std::lock_guard guard(lock_);
        ++made_;
        if (failed) ++failed_;
    }

private:
    mutable std::mutex lock_;
    int made_ = 0;
    int failed_ = 0;
};

class NightRun {
public:
    explicit NightRun(NightPlan plan) : plan_(std::move(plan)) {}

    NightReport run() {
        // OpenCV's own worker threads would take part of the bot's and the
        // world's work out of their threads' clocks: one thread each, as the
        // CPU seconds are the same.
        struct OneThread {
            int before = cv::getNumThreads();
            OneThread() { cv::setNumThreads(1); }
            ~OneThread() { cv::setNumThreads(before); }
        } one_thread;
        NightReport report;
        TempDir dir;
        const std::filesystem::path logs = dir / "logs";
        const core::Config cfg = config(logs);
        core::setup_logging(cfg, nullptr);
        core::Logger& root = core::root_logger();
        const auto errors = std::make_shared<ErrorCount>();
        root.add_handler(errors);
        const auto teleports = std::make_shared<TeleportCount>();
        root.add_handler(teleports);

        WorldRun run(SceneLayout::normal, cfg);
        run.world.set_home(cv::Point2d{600, 600});
        run.world.set_troops(0, 5);
        WorldMeter world_cpu(run.desktop, run.world, thread_cpu_s);
        PacedClock paced(run.clock, plan_.refresh_s);
        // The session of the run going on: the bot's thread makes and reads it.
        std::shared_ptr<NightSession> session;
        TimeUse use([&os = run.os] { return !os.held_keys().empty() || !os.held_buttons().empty(); },
                    [&session]() -> std::shared_ptr<const void> {
                        const auto hold = session ? session->harvester() : nullptr;
                        return hold ? hold->view() : nullptr;
                    },
                    core::Section(cfg, "bot").real("loop_interval_s"));
        const auto use_log = std::make_shared<TimeUseLog>(use, std::this_thread::get_id());
        root.add_handler(use_log);

        // The bot's CPU: ended workers, and the running one as it stood at its last due time.
        std::atomic<double> ended_cpu{0.0}, running_cpu{0.0};
        paced.on_sleep = [&use](double s) { use.slept(s); };
        paced.on_due = [&running_cpu] { running_cpu = thread_cpu_s(); };
        const auto bot_cpu = [&] { return ended_cpu.load() + running_cpu.load(); };

        ui::LiveOptions options;
        unsigned sessions = 0;
        options.make_session = [&](const ui::SessionArgs& args) -> std::shared_ptr<ui::LiveSession> {
            bot::ServiceMakers services = timed_services(run.makers(), use);
            // The input's randomness repeats from the plan's seed, one stream per session.
            services.input = [seed = plan_.seed * 1000u + sessions++](platform::Platform& os, const core::Config& c,
                                                                      platform::WindowId hwnd, core::KillSwitch& ks,
                                                                      Clock& clock) {
                return core::GameInput::from_config(os, c, hwnd, ks, clock, seed);
            };
            bot::SessionParts parts{std::move(services), timed_tools(bot::standard_tools(), use)};
            session = std::make_shared<NightSession>(run.os, args, std::move(parts), [&] {
                ended_cpu = ended_cpu.load() + thread_cpu_s();
                running_cpu = 0.0;
            });
            return session;
        };
        options.load_config = [cfg] { return cfg; };
        options.root = dir.path();
        options.clock = &paced;
        ui::BotSource source(run.os, options);
        NightReport out = [&] {
            ui::Panel panel(cfg, source, run.os, ui::Panel::Options{false, std::nullopt, true, dir.path()});
            panel.show();
            const auto refresh = [&] {
                ui::run_guarded("tick", [&] { panel.tick(); });
                QApplication::processEvents();
            };
            // The idle panel, with nothing of the game's drawing kept: on a
            // user's machine the game is a process of its own.
            const auto idle_minute = [&] {
                forget_map_textures();
                core::release_frames();
                return measure_idle(
                    panel, [&] { paced.advance_idle(); }, plan_.idle);
            };
            report.idle_rss_fresh_mb = idle_minute().rss_mb;
            const double start = run.clock.now();
            const double pause_at = start + plan_.pause_at_h * 3600.0;
            const double end_at = start + plan_.hours * 3600.0 + plan_.pause_s;
            schedule_faults(run.world, start, end_at, report);
            if (plan_.faults) plan_.faults(run, start);
            NodeLife life(plan_.seed, {});
            double next_tend = start;
            double next_hour = start + 3600.0;
            double paused_s = 0.0;
            double paused_since = -1.0;
            bool pause_asked = false;
            const double panel_cpu0 = thread_cpu_s();
            const double process_cpu0 = process_cpu_s();

            source.start(ui::Settings::from_config(cfg));
            bool was_busy = true;
            bool asked = false;  // the user asked this run to pause or end
            double last_now = run.clock.now();
            for (;;) {
                const bool bot_waits = paced.wait_due(0.005);
                if (!bot_waits) {
                    if (source.busy()) continue;
                    paced.advance_idle();  // no run: the pause
                }
                const double now = run.clock.now();
                if (was_busy) report.bot_s += now - last_now;
                last_now = now;
                const bool busy = bot_waits || source.busy();
                if (was_busy && !busy && !asked) stopped(source.snapshot(), report);
                was_busy = busy;
                refresh();
                if (now >= next_tend) {
                    life.tend(run.world, now);
                    trim_records(run.os);
                    next_tend = now + 1.0;
                }
                if (!pause_asked && now >= pause_at) {
                    source.pause();
                    pause_asked = asked = true;
                }
                if (!bot_waits && paused_since < 0) paused_since = now;
                if (pause_asked && !report.resumed && !source.busy() && now >= pause_at + plan_.pause_s) {
                    paused_s = now - paused_since;
                    source.resume();
                    report.resumed = true;
                    asked = false;
                    was_busy = source.busy();
                }
                if (now - paused_s >= next_hour && source.busy()) {
                    NightHour h;
                    h.hour = static_cast<int>(report.hours.size()) + 1;
                    h.rss_mb = resident_mb();
                    h.heap_mb = heap_mb();
                    h.bot_cpu_s = bot_cpu() - world_cpu.cpu_s();
                    h.world_cpu_s = world_cpu.cpu_s();
                    h.panel_cpu_s = thread_cpu_s() - panel_cpu0;
                    const auto snap = source.snapshot();
                    h.cells = static_cast<int>(ui::counter(snap, "cells"));
                    h.sent = static_cast<int>(ui::counter(snap, "sent"));
                    report.hours.push_back(h);
                    if (plan_.on_hour) plan_.on_hour(h);
                    next_hour += 3600.0;
                }
                if (now >= end_at) {
                    const ui::Snapshot last = source.snapshot();
                    if (last.map) {
                        report.memory_cells = last.map->scanned.size();
                        report.sent_nodes = last.map->sent.size();
                        report.watched_nodes = last.map->watch.size();
                    }
                    report.sim_s = now - start;
                    report.active_s = report.sim_s - paused_s;
                    asked = true;
                    source.end();
                    if (bot_waits) paced.release();
                    break;
                }
                if (bot_waits) paced.release();
            }
            // The run winds down on the same clock.
            while (source.busy())
                if (paced.wait_due(0.005)) {
                    refresh();
                    paced.release();
                }
            refresh();
            report.stats = source.snapshot().stats;
            report.panel_cpu_s = thread_cpu_s() - panel_cpu0;
            report.process_cpu_s = process_cpu_s() - process_cpu0;
            // The run's own hold on the last session goes, as the source's has.
            session.reset();
            const IdleUse after = idle_minute();
            report.idle_cpu_after = after.cpu_share;
            report.idle_rss_after_mb = after.rss_mb;
            report.feed_lines = panel.feed_log().size();
            report.nodes_appeared = life.appeared();
            report.nodes_taken = life.taken_by_others();
            report.nodes_gathered = life.gathered();
            return report;
        }();
        source.close();
        out.bot_cpu_s = bot_cpu() - world_cpu.cpu_s();
        out.world_cpu_s = world_cpu.cpu_s();
        out.errors = errors->count();
        out.panel_errors = errors->panel();
        out.error_lines = errors->lines();
        std::tie(out.teleports, out.teleports_failed) = teleports->made_and_failed();
        for (int k = 0; k < TimeUse::kinds; ++k) out.use_s[k] = use.seconds(static_cast<TimeUse::Kind>(k));
        out.floor_s_per_cell = cell_floor_s(cfg);
        out.violations = run.world.violations();
        root.remove_handler(use_log);
        root.remove_handler(errors);
        root.remove_handler(teleports);
        for (const auto& h : root.handlers()) {
            root.remove_handler(h);
            h->close();
        }
        out.logs = folder_use(logs);
        if (!plan_.keep_logs.empty())
            std::filesystem::copy(
                logs, plan_.keep_logs,
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        out.shots = folder_use(logs / "hatalar", ".png");
        out.shot_reasons = shot_reasons(logs / "hatalar");
        return out;
    }

private:
    core::Config config(const std::filesystem::path& logs) const {
        core::Json data = default_config_json();
        set_dotted(data, "bot.game_language", "tr");
        set_dotted(data, "logging.file", (logs / "bot.log").string());
        set_dotted(data, "logging.error_dir", (logs / "hatalar").string());
        set_dotted(data, "harvest.small_city.cache", (logs / "sehir_konumu.json").string());
        return core::Config(std::move(data), "config.json");
    }

    // A network drop half-way through every hour (every other one comes back
    // once more after ONAYLA) and a stray dialog or box every stray_every_s.
    void schedule_faults(GameWorld& world, double start, double end, NightReport& report) const {
        for (double t = start + 1800.0; t < end; t += 3600.0) {
            const int returns = report.drops++ % 2;
            world.when(Trigger::at(t), [returns](GameWorld& w) { w.drop_network(returns); });
        }
        const std::array<std::function<void(GameWorld&)>, 7> strays = {
            [](GameWorld& w) { w.show(Overlay::war_warning); },
            [](GameWorld& w) { w.show(Overlay::chat); },
            [](GameWorld& w) {
                w.notify({560, 220, 480, 140}, 4.0);
            },
            [](GameWorld& w) { w.show(Overlay::exam); },
            [](GameWorld& w) { w.show(Overlay::popup_card); },
            [](GameWorld& w) { w.show(Overlay::alliance_test); },
            [](GameWorld& w) {
                // A box the user opened and left open, there at once.
                const double open_s = w.times().box_open_s;
                w.times().box_open_s = 0.0;
                w.next_click_opens(ObjectKind::barbarian, true);
                w.click({700, 500});
                w.times().box_open_s = open_s;
            },
        };
        for (double t = start + plan_.stray_every_s; t < end; t += plan_.stray_every_s)
            world.when(Trigger::at(t), strays[static_cast<std::size_t>(report.strays++) % strays.size()]);
    }

    // A run that ended without the user: the panel's alert tells why.
    static void stopped(const ui::Snapshot& snap, NightReport& report) {
        ++report.stops;
        report.stop_lines.push_back(snap.alert ? snap.alert->title + ": " + snap.alert->message
                                               : ui::shown(snap.phase) + ": " + ui::shown(snap.detail));
    }

    // "20261217_181502_tiklama_savas_uyarisi_2.png" -> "tiklama_savas_uyarisi".
    static std::map<std::string, int> shot_reasons(const std::filesystem::path& folder) {
        std::map<std::string, int> out;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            std::string stem = entry.path().stem().string();
            if (stem.size() > 16) stem = stem.substr(16);
            const auto last = stem.find_last_not_of("0123456789");
            if (last != std::string::npos && last + 1 < stem.size() && stem[last] == '_') stem.resize(last);
            ++out[stem];
        }
        return out;
    }

    // The simulated desktop records every call; a night of them is the
    // test's memory, not the program's.
    static void trim_records(platform::sim::SimPlatform& os) {
        if (os.sent().size() >= 64) os.clear_calls();
    }

    NightPlan plan_;
};

}  // namespace zelto::testing
