#include "ui/sources/live.hpp"

#include <chrono>
#include <exception>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "base/format.hpp"
#include "core/config_warnings.hpp"
#include "core/frame_pool.hpp"
#include "core/i18n.hpp"
#include "core/input.hpp"
#include "core/local_time.hpp"
#include "core/paths.hpp"
#include "ui/kit/loggers.hpp"
#include "ui/sources/live_rules.hpp"

namespace zelto::ui {

namespace {

using core::i18n::lazy_t;
using core::i18n::t;

std::atomic<int> abandoned_workers{0};

// Administrator rights are required and this process's input would not reach the game.
class NotAdmin final : public Error {
public:
    NotAdmin() : Error("") {}
    std::string_view kind() const noexcept override { return "NotAdmin"; }
};

Counters counters_of(const bot::Stats& stats) {
    Counters out;
    for (const auto& [name, value] : stats.counters()) out[std::string(name)] = value;
    return out;
}

std::int64_t entry(const Counters& counters, const char* name) {
    const auto it = counters.find(name);
    return it == counters.end() ? 0 : it->second;
}

double rounded(double value, double scale) { return static_cast<double>(round_half_even(value * scale)) / scale; }

std::vector<MapPos> positions(const std::vector<bot::Remembered::Item>& items) {
    std::vector<MapPos> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back({item.x, item.y});
    return out;
}

std::vector<MapPos> cells_as_pos(const std::vector<bot::Cell>& cells) {
    std::vector<MapPos> out;
    out.reserve(cells.size());
    for (const bot::Cell& c : cells) out.push_back({c.i, c.j});
    return out;
}

bool caused_by_city(const BotStopped& e) {
    if (!e.cause()) return false;
    try {
        std::rethrow_exception(e.cause());
    } catch (const CityUnreachable&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------- log bridge

void LogBridge::emit(const core::LogRecord& record) {
    std::lock_guard guard(lock_);
    records_.push_back(record);
}

std::optional<core::LogRecord> LogBridge::take() {
    std::lock_guard guard(lock_);
    if (records_.empty()) return std::nullopt;
    core::LogRecord record = std::move(records_.front());
    records_.pop_front();
    return record;
}

std::size_t LogBridge::queued() const {
    std::lock_guard guard(lock_);
    return records_.size();
}

// ---------------------------------------------------------------- shared state

// The end of one worker: set last, read by busy() and close().
struct WorkerEnd {
    std::atomic<bool> done{false};
    std::mutex lock;
    std::condition_variable changed;

    void finish() {
        {
            std::lock_guard guard(lock);
            done.store(true, std::memory_order_release);
        }
        changed.notify_all();
    }
    bool wait(double seconds) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::duration<double>(seconds),
                                [this] { return done.load(std::memory_order_acquire); });
    }
};

struct BotSource::State {
    State(platform::Platform& platform, LiveOptions opts)
        : os(platform),
          options(with_defaults(std::move(opts))),
          clock(options.clock ? *options.clock : steady_clock()) {}

    static LiveOptions with_defaults(LiveOptions opts) {
        if (opts.root.empty()) opts.root = core::project_root();
        return opts;
    }

    platform::Platform& os;
    const LiveOptions options;
    Clock& clock;
    const std::shared_ptr<LogBridge> bridge = std::make_shared<LogBridge>();

    // Requests and the run's switch, shared with the worker without the main
    // lock. The panel sets a flag, then reads the switch; the worker stores the
    // switch, then reads the flags: through the switch's own mutex one of the
    // two always sees the other's write, so no stop asked during start-up is lost.
    std::atomic<bool> pause_req{false};
    std::atomic<bool> end_req{false};
    std::mutex ks_lock;
    std::shared_ptr<core::KillSwitch> ks_;

    std::shared_ptr<core::KillSwitch> ks() {
        std::lock_guard guard(ks_lock);
        return ks_;
    }
    void set_ks(std::shared_ptr<core::KillSwitch> ks) {
        std::lock_guard guard(ks_lock);
        ks_ = std::move(ks);
    }
    std::shared_ptr<WorkerEnd> worker;  // panel thread only

    // Everything below is guarded by `lock`.
    std::mutex lock;
    Snapshot snap;
    std::vector<Event> events;
    std::optional<MapPos> city;
    std::shared_ptr<LiveSession> session;
    std::shared_ptr<HarvestHold> saved;
    double active_s = 0.0;
    double run_started = 0.0;
    Counters last_stats;
    std::optional<double> began_at;
    std::pair<std::string, bot::RunSettings> run_config{"topla", {}};
    // The last run's own configuration: the session's record is written with
    // what its run loaded, not with a later load.
    std::optional<core::Config> run_cfg;

    core::Config config() const {
        return options.load_config ? options.load_config() : core::load_config(os.process());
    }

    // ---- under the lock
    void emit(std::string_view level, std::string text) {
        events.emplace_back(core::format_local_time(std::chrono::system_clock::now(), "%H:%M:%S"), std::string(level),
                            std::move(text));
    }

    void apply(const RuleOut& out) {
        if (out.event) emit(out.event->first, out.event->second);
        if (out.phase && snap.running) {
            snap.phase = out.phase->first;
            snap.detail = out.phase->second;
        }
        if (out.camera) snap.camera = out.camera;
        if (out.screen && session && session->mode() == "izle" && snap.running) {
            snap.phase = t("ph.watching");
            snap.detail = t("ph.screen", {{"s", *out.screen}});
        }
    }

    void pump() {
        while (auto record = bridge->take()) {
            std::string failure;
            {
                std::lock_guard guard(lock);
                // A rule that fails costs its record only.
                try {
                    apply(read_record(record->level, record->message));
                } catch (const std::exception& e) {
                    failure = std::string(kind_of(e)) + ": " + e.what();
                }
            }
            if (!failure.empty()) panel_log().warning("Panel: gunluk satiri islenemedi (" + failure + ")");
        }
    }

    void end_session(const std::string& reason, bool keep_phase) {
        Counters s = last_stats;
        if (saved) {
            s = counters_of(saved->view()->stats);
            last_stats = Counters(s);
        }
        saved.reset();
        snap.paused = false;
        if (!keep_phase) {
            snap.phase = lazy_t("ph.session_closed");
            snap.detail = core::i18n::Lazy([reason] { return bot::reason_text(reason); });
        }
        emit(WARNING, t("ev.session_closed", {{"reason", bot::reason_text(reason)}}));
        const double minutes = active_s / 60;
        if (!s.empty()) {
            emit(INFO, t("ev.summary", {{"cells", entry(s, "cells")},
                                        {"sent", entry(s, "sent")},
                                        {"free", entry(s, "seen_bos")},
                                        {"min", round_half_even(minutes)}}));
        }
        panel_log().info(fmt::format("Oturum kapandi ({}): aktif {:.1f} dk", reason, rounded(minutes, 10)));
        if (!began_at) return;
        const double started = *began_at;
        began_at.reset();
        try {
            const auto& [mode, settings] = run_config;
            bot::history::record(
                options.root, run_cfg ? *run_cfg : config(),
                bot::Record(started, bot::history::now(), rounded(minutes, 100), reason, mode, s, settings));
        } catch (const std::exception& e) {
            // The session still closes; only its history line is missing.
            panel_log().warning("Oturum gecmisi yazilamadi: " + std::string(e.what()));
        }
    }

    void finish(std::shared_ptr<const Alert> alert, const std::string& reason, const std::optional<core::Config>& cfg) {
        pump();
        std::shared_ptr<HarvestHold> h;
        {
            std::lock_guard guard(lock);
            if (session) h = session->harvester();
            if (!h) h = saved;
        }
        const bool pause_asked = pause_req.load();
        const bool end_asked = end_req.load();
        const bool braked = !reason.empty() && !pause_asked && !end_asked;
        const bool keep = !end_asked && !braked && (pause_asked || h != nullptr);
        {
            std::lock_guard guard(lock);
            active_s += clock.now() - run_started;
            snap.running = false;
            snap.uptime_s = active_s;
            session.reset();
            if (alert) {
                if (keep && alert->kind != "city")
                    alert = std::make_shared<const Alert>(alert->title, alert->message + " " + t("alert.resume_hint"),
                                                          alert->kind);
                snap.alert = alert;
                snap.phase = lazy_t("ph.stopped");
                snap.detail = alert->title;
                emit(ERROR, t("ev.bot_stopped", {{"title", alert->title}}));
                panel_log().warning("Panel uyari karti: " + alert->title);
            }
            if (keep) {
                if (h) h->pause();
                saved = h;
                snap.paused = true;
                if (!alert) {
                    snap.phase = lazy_t("ph.paused");
                    snap.detail = lazy_t("ph.paused_detail");
                    emit(WARNING, t("ev.paused"));
                }
            } else {
                saved = h;
                const std::string code = end_asked ? "end" : !reason.empty() ? reason : "stopped";
                end_session(code, alert != nullptr);
            }
        }
        if (alert && cfg) {
            try {
                if (cfg->get("safety.alert_sound").get<bool>()) os.process().error_beep();
            } catch (...) {
                // The beep is a courtesy; its setting or the sound failing changes nothing.
            }
        }
    }

    // Closes the session and disarms the switch whatever happened; the run's
    // own failure wins, the others are logged.
    static void wind_down(LiveSession* session, core::KillSwitch& ks) {
        if (session) {
            try {
                session->close();
            } catch (const std::exception& e) {
                panel_log().warning("Oturum kapatilamadi: " + std::string(kind_of(e)) + ": " + e.what());
            }
        }
        try {
            ks.stop();
        } catch (const std::exception& e) {
            panel_log().warning("Acil durdurma kapatilamadi: " + std::string(kind_of(e)) + ": " + e.what());
        }
    }

    void run_one() {
        std::shared_ptr<const Alert> alert;
        std::string reason;
        std::optional<core::Config> cfg;
        // The run's one load of the configuration, which names anew the user
        // settings it drops; the history record's settings come from it too.
        std::exception_ptr load_failure;
        try {
            core::renew_config_warnings();
            cfg.emplace(config());
        } catch (...) {
            load_failure = std::current_exception();
        }
        {
            auto settings = session_settings(cfg);
            std::lock_guard guard(lock);
            run_config = std::move(settings);
            run_cfg = cfg;
        }
        try {
            if (load_failure) std::rethrow_exception(load_failure);
            if (cfg->get("safety.require_admin").get<bool>() && !os.process().input_reaches_game()) throw NotAdmin();
            std::shared_ptr<core::KillSwitch> switch_(core::KillSwitch::from_config(os, *cfg, clock));
            set_ks(switch_);
            std::shared_ptr<HarvestHold> resume;
            std::optional<MapPos> at;
            {
                std::lock_guard guard(lock);
                resume = saved;
                at = city;
            }
            std::shared_ptr<LiveSession> run;
            std::exception_ptr failure;
            try {
                run = options.make_session(SessionArgs{*cfg, switch_, resume, at});
                {
                    std::lock_guard guard(lock);
                    session = run;
                }
                switch_->start();
                if (pause_req.load() || end_req.load())
                    switch_->request_stop(end_req.load() ? "panelden kapatildi" : "panelden duraklatildi");
                run->run();
            } catch (...) {
                failure = std::current_exception();
                // The user's stop is never an error: once the switch has
                // tripped, the run ended by it, whatever the step it cut short raised.
                if (const auto why = switch_->reason())
                    failure = std::make_exception_ptr(KillSwitchTriggered(*why, failure));
            }
            wind_down(run.get(), *switch_);
            if (failure) std::rethrow_exception(failure);
        } catch (const KillSwitchTriggered& e) {
            reason = brake(e.what());
        } catch (const NotAdmin&) {
            alert = std::make_shared<const Alert>(t("alert.admin_title"), t("alert.admin_msg"));
        } catch (const BotStopped& e) {
            alert = caused_by_city(e) ? city_alert()
                                      : std::make_shared<const Alert>(t("alert.self_stopped"), error_text(e.what()));
        } catch (const StartupError& e) {
            alert = std::make_shared<const Alert>(t("alert.startup"), error_text(e.what()));
        } catch (const Error& e) {
            const bool known = dynamic_cast<const WindowError*>(&e) || dynamic_cast<const CaptureError*>(&e) ||
                               dynamic_cast<const InputError*>(&e) || dynamic_cast<const ConfigError*>(&e) ||
                               dynamic_cast<const NotFoundError*>(&e);
            if (known && core::user_stop(e)) {
                pause_req.store(true);
                std::lock_guard guard(lock);
                emit(WARNING, t("ev.user_stop"));
            } else if (known) {
                alert = std::make_shared<const Alert>(t("alert.stopped"), error_text(e.what()));
            } else {
                alert = unexpected(e);
            }
        } catch (const std::exception& e) {
            alert = unexpected(e);
        } catch (...) {
            const std::runtime_error unknown("bilinmeyen hata");
            alert = unexpected(unknown);
        }
        finish(std::move(alert), reason, cfg);
    }

    static std::shared_ptr<const Alert> unexpected(const std::exception& e) {
        panel_log().exception(UNEXPECTED_LINE);
        return std::make_shared<const Alert>(
            t("alert.unexpected"), t("alert.unexpected_msg", {{"name", std::string(kind_of(e))}, {"e", e.what()}}));
    }
};

// ---------------------------------------------------------------- settings

std::pair<std::string, bot::RunSettings> session_settings(const std::optional<core::Config>& run_cfg) {
    if (!run_cfg) return {"topla", {}};
    try {
        const core::Config& cfg = *run_cfg;
        std::vector<std::string> keys;
        for (const core::Json& row : cfg.get("panel.tuning")) keys.push_back(row.at("key").get<std::string>());
        for (const char* key : {"spiral.rings", "spiral.rings_max", "bot.game_language"}) keys.emplace_back(key);
        bot::RunSettings settings;
        for (const std::string& key : keys) settings[key] = cfg.get(key);
        return {cfg.get("bot.mode").get<std::string>(), std::move(settings)};
    } catch (const ConfigError&) {
    } catch (const core::Json::exception&) {
        // A malformed tuning list reads as no settings, like a missing one.
    }
    return {"topla", {}};
}

// ---------------------------------------------------------------- the source

BotSource::BotSource(platform::Platform& os, LiveOptions options)
    : state_(std::make_shared<State>(os, std::move(options))) {
    core::root_logger().add_handler(state_->bridge);
}

BotSource::~BotSource() {
    if (!closed_) {
        if (!wait_worker(0.0)) {
            ++abandoned_workers;
            thread_.detach();
        }
        core::root_logger().remove_handler(state_->bridge);
    }
}

bool BotSource::busy() const { return state_->worker && !state_->worker->done.load(std::memory_order_acquire); }

void BotSource::pump_logs() { state_->pump(); }

void BotSource::start(const Settings& settings, std::optional<MapPos> city) {
    State& s = *state_;
    {
        std::lock_guard guard(s.lock);
        if (busy() || s.snap.paused) return;
        Snapshot fresh;
        fresh.running = true;
        fresh.phase = t("ph.starting");
        fresh.detail = t("ph.startup_checks");
        fresh.rings_max = settings.rings_max;
        s.snap = std::move(fresh);
        s.saved.reset();
        s.session.reset();
        s.city = city;
        s.active_s = 0.0;
        s.last_stats = Counters{};
        s.began_at = bot::history::now();
    }
    launch();
}

void BotSource::resume() {
    State& s = *state_;
    {
        std::lock_guard guard(s.lock);
        if (busy() || !s.snap.paused) return;
        s.snap.running = true;
        s.snap.paused = false;
        s.snap.alert.reset();
        s.snap.phase = t("ph.resuming");
        s.snap.detail = t("ph.startup_checks");
        s.emit(INFO, t("ev.resume"));
    }
    launch();
}

void BotSource::launch() {
    State& s = *state_;
    s.pause_req.store(false);
    s.end_req.store(false);
    {
        std::lock_guard guard(s.lock);
        s.run_started = s.clock.now();
    }
    if (thread_.joinable()) thread_.join();  // the last worker has ended: busy() said so
    auto end = std::make_shared<WorkerEnd>();
    s.worker = end;
    thread_ = std::thread([state = state_, end] {
        platform::name_current_thread("bot");
        try {
            std::unique_ptr<platform::ThreadScope> scope;
            try {
                scope = state->os.capture().enter_thread();
            } catch (const std::exception& e) {
                panel_log().warning("Is parcacigi hazirlanamadi: " + std::string(e.what()));
            }
            state->run_one();
            // The run's frames are gone with its session; what held them goes too.
            core::release_frames();
        } catch (const std::exception& e) {
            panel_log().error("Panel: calisma sonu islenemedi: " + std::string(e.what()));
        } catch (...) {
            panel_log().error("Panel: calisma sonu islenemedi");
        }
        end->finish();
    });
}

void BotSource::pause() {
    if (!busy()) return;
    state_->pause_req.store(true);
    request_stop("panelden duraklatildi", t("ph.pausing"));
}

void BotSource::end() {
    State& s = *state_;
    if (busy()) {
        s.end_req.store(true);
        request_stop("panelden kapatildi", t("ph.ending"));
        return;
    }
    std::lock_guard guard(s.lock);
    if (s.snap.paused) s.end_session("end", false);
}

void BotSource::request_stop(const std::string& reason, const std::string& detail) {
    State& s = *state_;
    if (auto ks = s.ks()) ks->request_stop(reason);
    std::lock_guard guard(s.lock);
    if (s.snap.running) {
        s.snap.phase = lazy_t("ph.stopping");
        s.snap.detail = detail;
    }
}

void BotSource::dismiss_alert() {
    std::lock_guard guard(state_->lock);
    state_->snap.alert.reset();
}

std::vector<Event> BotSource::drain_events() {
    state_->pump();
    std::vector<Event> taken;
    std::lock_guard guard(state_->lock);
    taken.swap(state_->events);
    return taken;
}

Snapshot BotSource::snapshot() {
    State& s = *state_;
    s.pump();
    std::shared_ptr<HarvestHold> h;
    double active_s = 0.0;
    double run_started = 0.0;
    Snapshot copy = [&] {
        std::lock_guard guard(s.lock);
        h = s.session ? s.session->harvester() : s.saved;
        active_s = s.active_s;
        run_started = s.run_started;
        return s.snap;
    }();
    // One reading of the clock: the harvester's lists and the uptime are of the same moment.
    const double now = s.clock.now();
    if (h) {
        // The last published view as of now: a paused harvester publishes nothing,
        // and its scan marks and sent nodes still expire.
        const bot::HarvestView v = h->view()->at(now);
        Counters counters = counters_of(v.stats);
        {
            std::lock_guard guard(s.lock);
            s.last_stats = Counters(counters);
        }
        copy.watching = static_cast<int>(v.watch_count);
        copy.troops_full = v.last_troops_full;
        copy.ring = v.anchor ? v.rings : 0;
        copy.rings_max = v.rings_max;
        copy.region_limit = v.region_limit;
        copy.tour.reset();
        if (v.progress) copy.tour = Tour{v.progress->first, v.progress->second};
        if (v.anchor) {
            MapData map(*v.anchor, v.cell, v.rings, v.rings_max, v.memory_ttl_s);
            map.scanned.reserve(v.memory.size());
            for (const bot::ScanEntry& e : v.memory)
                map.scanned.push_back(
                    {static_cast<int>(round_half_even(e.x)), static_cast<int>(round_half_even(e.y)), e.age});
            map.camera = copy.camera;
            map.sent = positions(v.sent);
            map.watch = positions(v.watch);
            if (v.polygon) {
                map.route = cells_as_pos(v.route.first);
                map.upcoming = cells_as_pos(v.route.second);
                map.area = v.points;
            }
            copy.map = std::move(map);
        }
        copy.stats = std::move(counters);
    } else {
        std::lock_guard guard(s.lock);
        copy.stats = Counters(s.last_stats);
    }
    if (copy.running) copy.uptime_s = active_s + now - run_started;
    return copy;
}

bool BotSource::wait_worker(double seconds) {
    const std::shared_ptr<WorkerEnd> end = state_->worker;
    if (!end) return true;
    if (!end->done.load(std::memory_order_acquire) && !end->wait(seconds)) return false;
    if (thread_.joinable()) thread_.join();
    return true;
}

void BotSource::close() {
    if (closed_) return;
    end();
    if (!wait_worker(state_->options.close_wait_s)) {
        // The worker holds its own share of the state; the program may end under it.
        ++abandoned_workers;
        thread_.detach();
    }
    core::root_logger().remove_handler(state_->bridge);
    closed_ = true;
}

int live_workers_running() { return abandoned_workers.load(); }

}  // namespace zelto::ui
