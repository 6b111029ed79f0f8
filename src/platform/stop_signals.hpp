#pragma once
// The system's requests to end the program: on Linux the signals SIGTERM,
// SIGINT and SIGHUP, on Windows the end of the user's session. The signal
// handler does nothing but write the signal's number into a pipe, which the
// caller's event loop watches; all the work is done there.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelto::platform {

class StopSignals {
public:
    // Catches the stop signals for the object's lifetime; the handling they
    // had comes back when it goes. Where there are signals, one owner at a
    // time: OsError for a second one, or when the pipe or a handler cannot be
    // set up.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The descriptor that turns readable once a stop signal has come; none
    // where the system has no such signals.
    std::optional<int> wake_fd() const;
    // The names of the signals that came since the last call ("SIGTERM"),
    // oldest first; never waits.
    std::vector<std::string> take();

    struct Pipe;

private:
    std::unique_ptr<Pipe> pipe_;
};

// Whether a window message of the system says that the user's session ends
// now: on Windows `message` is a MSG, and the answer is true for
// WM_ENDSESSION with its ending flag set. False elsewhere.
bool session_ending(const void* message);

}  // namespace zelto::platform
