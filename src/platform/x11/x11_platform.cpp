// The X11 desktop as one platform bundle: what native() gives on Linux.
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

class X11Platform : public Platform {
public:
    X11Platform()
        : connection_(shared_connection()),
          windows_(connection_),
          monitors_(connection_),
          input_(connection_) {}

    std::string_view name() const override { return "x11"; }
    Windows& windows() override { return windows_; }
    Monitors& monitors() override { return monitors_; }
    Capture& capture() override { return capture_; }
    Input& input() override { return input_; }
    KeyListener& keys() override { return keys_; }
    Process& process() override { return process_; }

private:
    std::shared_ptr<Connection> connection_;
    X11Windows windows_;
    X11Monitors monitors_;
    X11Capture capture_;
    X11Input input_;
    X11KeyListener keys_;
    LinuxProcess process_;
};

}  // namespace

std::unique_ptr<Platform> make_platform() { return std::make_unique<X11Platform>(); }

}  // namespace zelto::platform::x11
