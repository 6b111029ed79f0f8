// The X11 desktop as one platform bundle: what native() gives on Linux.
//
// The process facts (DPI mode, administrator, language, machine facts) need no
// X server, so the bundle is made without one; the display connection is opened
// when a capability that needs it is first asked for, and a missing display
// fails that request only (OsError "X ekranina baglanilamadi ...").
#include <mutex>

#include "platform/platform.hpp"
#include "platform/x11/capture.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/input.hpp"
#include "platform/x11/key_listener.hpp"
#include "platform/x11/monitors.hpp"
#include "platform/x11/process.hpp"
#include "platform/x11/windows.hpp"

namespace zelto::platform::x11 {

namespace {

// What needs the shared display connection.
struct Desktop {
    explicit Desktop(std::shared_ptr<Connection> c)
        : connection(std::move(c)), windows(connection), monitors(connection), input(connection) {}
    std::shared_ptr<Connection> connection;
    X11Windows windows;
    X11Monitors monitors;
    X11Input input;
};

class X11Platform : public Platform {
public:
    std::string_view name() const override { return "x11"; }
    Windows& windows() override { return desktop().windows; }
    Monitors& monitors() override { return desktop().monitors; }
    // Each capture opens a connection of its own and fails on its own without one.
    Capture& capture() override { return capture_; }
    Input& input() override { return desktop().input; }
    // The listener runs on a connection of its own, but a listener without a
    // display would only pretend to watch the stop key.
    KeyListener& keys() override {
        desktop();
        return keys_;
    }
    Process& process() override { return process_; }

private:
    Desktop& desktop() {
        std::lock_guard guard(mutex_);
        if (!desktop_) desktop_ = std::make_unique<Desktop>(shared_connection());
        return *desktop_;
    }

    std::mutex mutex_;
    std::unique_ptr<Desktop> desktop_;
    X11Capture capture_;
    X11KeyListener keys_;
    LinuxProcess process_;
};

}  // namespace

std::unique_ptr<Platform> make_platform() { return std::make_unique<X11Platform>(); }

}  // namespace zelto::platform::x11
