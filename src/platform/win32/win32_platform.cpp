// The Windows desktop: every capability of the platform layer on user32, gdi32,
// DXGI, shell32 and friends.
#include "platform/win32/capture.hpp"
#include "platform/win32/input.hpp"
#include "platform/win32/key_listener.hpp"
#include "platform/win32/monitors.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/windows.hpp"

namespace zelto::platform::win32 {

namespace {

// Owns the capability objects by value, so the accessors hand out references to the same objects
// on each call, valid only while this platform object lives. C++ builds the members in declaration
// order and destroys them in reverse.
class Win32Platform final : public Platform {
public:
    std::string_view name() const override { return "win32"; }
    Windows& windows() override { return windows_; }
    Monitors& monitors() override { return monitors_; }
    Capture& capture() override { return capture_; }
    Input& input() override { return input_; }
    KeyListener& keys() override { return keys_; }
    Process& process() override { return process_; }

private:
    Win32Windows windows_;
    Win32Monitors monitors_;
    Win32Capture capture_;
    Win32Input input_;
    Win32KeyListener keys_;
    Win32Process process_;
};

}  // namespace

// The caller owns the result; references taken from its accessors must not outlive it.
std::unique_ptr<Platform> make_platform() { return std::make_unique<Win32Platform>(); }

}  // namespace zelto::platform::win32
