/*
 * Runs one bot session from the checked mode to the recorded stop. It builds the context, checks
 * it and drives a state machine; once the kill switch has tripped, that reason replaces whatever
 * else was raised. The harvester is shared under a lock and may outlive the session, so the
 * destructor pauses it. Closing logs the summary and releases the capture, and copes with a run
 * that never got as far as either.
 */
#include "bot/harvest/session.hpp"

#include <algorithm>
#include <utility>

#include "base/errors.hpp"
#include "bot/harvest/harvest_standard_tools.hpp"
#include "bot/harvest/harvest_state.hpp"
#include "bot/runtime/loggers.hpp"
#include "bot/runtime/snapshot.hpp"
#include "core/input.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"

namespace zelto::bot {

namespace {

std::string checked_mode(const core::Config& cfg) {
    std::string mode = core::lower_text(core::text_value(cfg.get("bot.mode")));
    if (std::find(MODES.begin(), MODES.end(), mode) == MODES.end()) {
        std::string known;
        for (const auto m : MODES) known += (known.empty() ? "" : " ya da ") + std::string(m);
        throw ConfigError("bot.mode gecersiz: '" + mode + "'. " + known + " olmali.");
    }
    return mode;
}

// The screenshot name of a stop.
std::string stop_shot(const std::exception& cause) {
    if (dynamic_cast<const CityUnreachable*>(&cause)) return "durdu_sehre_ulasamiyor";
    return "durdu_" + std::string(kind_of(cause));
}

}  // namespace

Session::Session(platform::Platform& os, core::Config cfg, core::KillSwitch& kill_switch,
                 std::shared_ptr<Harvester> resume, std::optional<MapPos> city, SessionParts parts)
    : os_(os),
      cfg_(std::move(cfg)),
      kill_switch_(kill_switch),
      parts_(std::move(parts)),
      mode_(checked_mode(cfg_)),
      resume_(std::move(resume)),
      city_(city) {
    // The tools are replaced as a whole: if only the camera or only the hands are given, that one
    // is dropped too.
    if (!parts_.tools.camera || !parts_.tools.hands) parts_.tools = standard_tools();
}

Session::~Session() {
    // The harvester may outlive the session: it must keep nothing of this
    // run's services, which go with the session.
    const auto h = harvester();
    if (h && !h->paused()) {
        // An exception leaving a destructor would end the program, so a failed pause is only
        // logged.
        try {
            h->pause();
        } catch (const std::exception& e) {
            session_log().error(std::string("Hasat durdurulamadi: ") + e.what());
        }
    }
}

std::shared_ptr<Harvester> Session::harvester() const {
    // The lock covers just the copy of the pointer; the caller's copy then keeps the harvester
    // alive even if another is set meanwhile.
    std::lock_guard hold(harvester_lock_);
    return harvester_;
}

void Session::set_harvester(std::shared_ptr<Harvester> h) {
    std::lock_guard hold(harvester_lock_);
    harvester_ = std::move(h);
}

void Session::run() {
    session_log().info("Oyun dili: " + core::text_value(cfg_.get("bot.game_language")));
    bool looping = false;
    try {
        ctx_ = build_context(os_, cfg_, kill_switch_, kill_switch_.clock(), parts_.services);
        self_check(*ctx_);
        // Set only after the context and the self check succeed, so a failure while starting isn't
        // recorded as a stop, and record_stop can rely on ctx_ to grab a frame.
        looping = true;
        loop();
    } catch (const KillSwitchTriggered&) {
        throw;
    } catch (const std::exception& e) {
        // Once the switch has tripped the run ends by it, whatever the step it
        // cut short raised on the way out (the focus gone to the panel the
        // user pressed PAUSE on, say): the user's stop is no error.
        if (const auto reason = kill_switch_.reason()) throw KillSwitchTriggered(*reason, std::current_exception());
        if (looping) record_stop(e);
        throw;
    }
}

void Session::loop() {
    StateMachine::States states;
    if (mode_ == "topla") {
        if (resume_) {
            // Stored before resume runs, so if that throws, the destructor can still find the
            // harvester and pause it.
            set_harvester(resume_);
            resume_->resume(*ctx_);
        } else {
            set_harvester(std::make_shared<Harvester>(*ctx_, parts_.tools, city_));
        }
        const auto h = harvester();
        states.emplace("harita", std::make_shared<HarvestState>(h));
        for (const auto name : RECOVER_SCREENS)
            states.emplace(std::string(name), std::make_shared<RecoverState>(std::string(name), h));
        session_log().info(GATHER_READY);
    } else {
        session_log().info(WATCH_READY);
    }
    // In watch mode the machine gets an empty set of states.
    machine_ = std::make_unique<StateMachine>(*ctx_, std::move(states));
    machine_->run();
}

void Session::record_stop(const std::exception& e) {
    // The cause is what stopped the harvest when the machine's stop carries one.
    std::exception_ptr cause_ptr;
    if (const auto* err = dynamic_cast<const Error*>(&e)) cause_ptr = err->cause();
    auto record = [&](const std::exception& cause) {
        // A stop by the user is logged as a warning and takes no screenshot.
        if (core::user_stop(cause)) {
            session_log().warning(std::string("Bot durdu, kullanici mudahalesi: ") + cause.what());
            return;
        }
        // The kind and the screenshot name come from the cause, but the text is that of the outer
        // exception.
        session_log().error("BOT DURDU (" + std::string(kind_of(cause)) + "): " + e.what());
        const std::string name = stop_shot(cause);
        cv::Mat frame;
        // A failed grab ends in a warning here, so that run can still rethrow the original
        // exception.
        try {
            frame = ctx_->grab();
        } catch (const std::exception& grab_error) {
            session_log().warning(std::string("Durma ani goruntusu alinamadi: ") + grab_error.what());
            return;
        }
        save_error_screenshot(cfg_, frame, name);
    };
    if (!cause_ptr) return record(e);
    try {
        std::rethrow_exception(cause_ptr);
    } catch (const std::exception& cause) {
        record(cause);
    } catch (...) {
        // A cause that isn't a std::exception has no text to read, so the outer exception is
        // recorded instead.
        record(e);
    }
}

void Session::close() {
    if (const auto h = harvester()) {
        // A paused harvester is summed up as of its pause, leaving out the time since.
        const double now = h->paused_at.value_or(kill_switch_.clock().now());
        session_log().info("OZET: " + h->stats.summary(now));
    }
    // The context is null when building it failed or run was never called.
    if (ctx_) ctx_->capture->close();
}

}  // namespace zelto::bot
