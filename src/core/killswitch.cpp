/*
 * Trips once, from a key press, the mouse corner or a caller's request, and makes the waiting or
 * checking code throw. All three sources end in trigger(), which stores the reason and the flag
 * under lock_ and wakes the sleepers through changed_. start() and stop() arm and disarm the key
 * handler and the corner thread, but do not clear a trip.
 */
#include "core/killswitch.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include "base/errors.hpp"
#include "core/logger.hpp"
#include "core/loggers.hpp"
#include "core/values.hpp"

namespace zelto::core {

namespace {

// The longest single wait handed to the condition variable: a longer one
// would overflow its nanosecond clock.
constexpr double kLongestWait = 86400.0;

// Changes ASCII letters only, so the bytes of multi-byte characters stay intact.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

KillSwitch::KillSwitch(platform::Platform& os, std::string key, bool corner_brake, int corner_px, double corner_poll_s,
                       Clock& clock)
    : os_(os),
      clock_(clock),
      key_(std::move(key)),
      corner_brake_(corner_brake),
      corner_px_(corner_px),
      corner_poll_s_(corner_poll_s),
      key_target_(std::make_shared<KeyTarget>()) {
    key_target_->owner = this;
    try {
        // Called for its check alone: an unknown key name throws here, and the result is not used.
        os_.keys().scan_codes(key_);
    } catch (const InvalidValueError&) {
        throw ConfigError("safety.kill_key gecersiz tus: '" + key_ + "'", std::current_exception());
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (corner_brake_ && !(corner_poll_s_ > 0)) throw ConfigError("safety.corner_poll_s sifirdan buyuk olmali.");
}

std::unique_ptr<KillSwitch> KillSwitch::from_config(platform::Platform& os, const Config& cfg, Clock& clock) {
    const bool corner = truthy(cfg.get("safety.corner_brake"));
    const std::string key = text_value(cfg.get("safety.kill_key"));
    int px = 0;
    double poll = 0.0;
    // With the brake off the two corner settings are not read, so they may be missing or wrong;
    // the zeros pass the constructor because it checks the interval only with the brake on.
    if (corner) {
        px = static_cast<int>(int_value(cfg.get("safety.corner_brake_px")));
        poll = real_value(cfg.get("safety.corner_poll_s"));
    }
    return std::make_unique<KillSwitch>(os, key, corner, px, poll, clock);
}

KillSwitch::~KillSwitch() {
    try {
        stop();
    } catch (...) {
        // Removing the key handler failed; it is cut off from this switch below.
    }
    // Taking this lock waits for a key handler that is already inside trigger(). Later calls find
    // no owner and do nothing.
    std::lock_guard guard(key_target_->lock);
    key_target_->owner = nullptr;
}

void KillSwitch::start() {
    if (!hook_) {
        // The handler holds the shared KeyTarget instead of this, so it can still run after the
        // switch is gone.
        hook_ = os_.keys().add(key_, [target = key_target_, reason = upper(key_) + " basildi"] {
            std::lock_guard guard(target->lock);
            if (target->owner) target->owner->trigger(reason);
        });
        killswitch_log().info("Acil durdurma hazir: " + upper(key_));
    }
    // A watcher that ended after a trip is still joinable, so a new one starts only after stop()
    // has joined it.
    if (corner_brake_ && !corner_thread_.joinable()) {
        {
            std::lock_guard guard(lock_);
            stopping_ = false;
        }
        corner_thread_ = std::thread([this] {
            platform::name_current_thread("corner-brake");
            watch_corner();
        });
        killswitch_log().info("Kose freni hazir: fareyi ana monitorun sol ust kosesine cek");
    }
}

void KillSwitch::stop() {
    std::exception_ptr refused;
    if (hook_) {
        try {
            os_.keys().remove(*hook_);
            hook_.reset();
        } catch (...) {
            // The corner thread must still end: a joinable thread left behind
            // would end the process when the switch is destroyed.
            refused = std::current_exception();
        }
    }
    if (corner_thread_.joinable()) {
        {
            std::lock_guard guard(lock_);
            // Set under lock_ so that the watcher cannot check the flag, miss the notification and
            // then sleep through a whole poll interval.
            stopping_ = true;
        }
        changed_.notify_all();
        corner_thread_.join();
    }
    if (refused) std::rethrow_exception(refused);
}

void KillSwitch::request_stop(const std::string& reason) { trigger(reason); }

void KillSwitch::trigger(const std::string& reason) {
    {
        std::lock_guard guard(lock_);
        // Later trips return before the log call, so the first reason stays and a single warning
        // is written.
        if (triggered_) return;
        reason_ = reason;
        triggered_ = true;
    }
    // Notifying and logging happen after lock_ is released, so check() and the woken sleepers do
    // not wait for log output.
    changed_.notify_all();
    killswitch_log().warning("ACIL DURDURMA: " + reason);
}

bool KillSwitch::triggered() const {
    std::lock_guard guard(lock_);
    return triggered_;
}

std::optional<std::string> KillSwitch::reason() const {
    std::lock_guard guard(lock_);
    if (!triggered_) return std::nullopt;
    return reason_;
}

// Reads reason_ without locking: the callers already hold lock_, and a std::mutex must not be
// locked twice by one thread.
void KillSwitch::raise() const { throw KillSwitchTriggered(reason_); }

void KillSwitch::check() const {
    std::lock_guard guard(lock_);
    if (triggered_) raise();
}

void KillSwitch::sleep(double seconds) {
    std::unique_lock guard(lock_);
    // Comes before the test for zero, so even sleep(0) raises once the switch has tripped.
    if (triggered_) raise();
    if (seconds <= 0) return;
    if (dynamic_cast<SteadyClock*>(&clock_)) {
        // Real time: the trip itself wakes the wait.
        for (double left = seconds; left > 0 && !triggered_; left -= kLongestWait) {
            // Long sleeps are cut into pieces: 100000 seconds become waits of 86400 and 13600. The
            // predicate ignores spurious wakeups.
            changed_.wait_for(guard, std::chrono::duration<double>(std::min(left, kLongestWait)),
                              [this] { return triggered_; });
        }
    } else {
        // A test clock passes the time at once; a trip made meanwhile still counts.
        guard.unlock();
        // lock_ is free during this call, otherwise a trip made meanwhile would block in
        // trigger().
        clock_.sleep(seconds);
        guard.lock();
    }
    if (triggered_) raise();
}

bool KillSwitch::corner_step() {
    const auto pos = os_.input().cursor();
    if (!pos) return false;
    // Both edges count: with corner_px_ 5 the coordinates 0 to 5 are inside. Negative ones are
    // refused, so a monitor left of or above the primary one does not trip the switch.
    if (pos->x < 0 || pos->x > corner_px_ || pos->y < 0 || pos->y > corner_px_) return false;
    trigger("fare sol ust kosede (" + std::to_string(pos->x) + "," + std::to_string(pos->y) + ")");
    return true;
}

void KillSwitch::watch_corner() {
    const auto poll = std::chrono::duration<double>(std::min(corner_poll_s_, kLongestWait));
    for (;;) {
        {
            std::unique_lock guard(lock_);
            // This wait is also the poll interval. The block ends before corner_step() runs,
            // because trigger() takes lock_ itself.
            if (changed_.wait_for(guard, poll, [this] { return stopping_; })) return;
        }
        try {
            if (corner_step()) return;
        } catch (...) {
            // A failed read is dropped like a missing cursor; the watcher goes on.
        }
    }
}

}  // namespace zelto::core
