#pragma once
// The one switch every stop of a run goes through: the stop key anywhere on
// the desktop, the mouse pushed into the primary monitor's top-left corner, or
// a caller's request (the panel's pause and end). Once tripped it stays
// tripped; every check() and sleep() then raises KillSwitchTriggered.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/clock.hpp"
#include "core/config.hpp"
#include "platform/platform.hpp"

namespace zelto::core {

class KillSwitch {
public:
    // Checks the key name with the platform's key listener (ConfigError
    // "safety.kill_key gecersiz tus: '...'" when unknown) and the corner poll
    // interval; registers and starts nothing.
    KillSwitch(platform::Platform& os, std::string key, bool corner_brake = false, int corner_px = 0,
               double corner_poll_s = 0.0, Clock& clock = steady_clock());
    // safety.corner_brake, safety.kill_key, and with the brake on
    // safety.corner_brake_px and safety.corner_poll_s.
    static std::unique_ptr<KillSwitch> from_config(platform::Platform& os, const Config& cfg,
                                                   Clock& clock = steady_clock());
    ~KillSwitch();
    KillSwitch(const KillSwitch&) = delete;
    KillSwitch& operator=(const KillSwitch&) = delete;

    // Arms the key handler and, with the brake on, the "corner-brake" thread.
    // A second start without a stop does nothing.
    void start();
    // Disarms both; waits for the corner thread. The trip, if any, stays.
    // A key handler the listener refused to remove is kept for a later stop()
    // (the corner thread is still ended) and the listener's error is raised.
    void stop();
    // Trips the switch with the caller's reason (the first reason wins).
    void request_stop(const std::string& reason);

    bool triggered() const;
    // The first stop reason, none before the trip.
    std::optional<std::string> reason() const;
    // Raises KillSwitchTriggered once tripped.
    void check() const;
    // Waits up to `seconds`; a trip before or during the wait raises at once.
    void sleep(double seconds);

    const std::string& key() const { return key_; }
    bool corner_brake() const { return corner_brake_; }
    int corner_px() const { return corner_px_; }
    double corner_poll_s() const { return corner_poll_s_; }
    // The clock the sleeps pass on; the bot's time limits read the same one.
    Clock& clock() const { return clock_; }

    // One read of the corner watcher: trips the switch and returns true when the
    // cursor is inside the corner; false otherwise or when it cannot be read.
    bool corner_step();

private:
    void trigger(const std::string& reason);
    void watch_corner();
    [[noreturn]] void raise() const;

    platform::Platform& os_;
    Clock& clock_;
    std::string key_;
    bool corner_brake_;
    int corner_px_;
    double corner_poll_s_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool triggered_ = false;
    std::string reason_;
    bool stopping_ = false;

    // What the key handler reaches; cut off when the switch goes, so a handler
    // the listener failed to remove never calls into a destroyed switch.
    struct KeyTarget {
        std::mutex lock;
        KillSwitch* owner = nullptr;
    };
    std::shared_ptr<KeyTarget> key_target_;
    std::optional<platform::KeyListener::Handle> hook_;
    std::thread corner_thread_;
};

}  // namespace zelto::core
