// The stop requests on Windows: a windowed program gets no signals; the end of
// the user's session reaches it as WM_QUERYENDSESSION, then WM_ENDSESSION on
// each of its top-level windows, and the process ends soon after the latter
// returns.
#include "platform/stop_signals.hpp"

#include <windows.h>

namespace zelto::platform {

struct StopSignals::Pipe {};

StopSignals::StopSignals() : pipe_(std::make_unique<Pipe>()) {}

StopSignals::~StopSignals() = default;

std::optional<int> StopSignals::wake_fd() const { return std::nullopt; }

std::vector<std::string> StopSignals::take() { return {}; }

bool session_ending(const void* message) {
    const auto* msg = static_cast<const MSG*>(message);
    // WM_QUERYENDSESSION only asks, and the session may still go on.
    return msg != nullptr && msg->message == WM_ENDSESSION && msg->wParam != FALSE;
}

}  // namespace zelto::platform
