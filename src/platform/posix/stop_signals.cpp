// The stop signals on POSIX systems: a self-pipe that the handlers write to.
#include "platform/stop_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/os_error.hpp"

namespace zelto::platform {

namespace {

constexpr std::array<int, 3> kStopSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe's write end as the handlers see it; -1 while nobody listens. A
// lock-free atomic is safe to read in a handler, on whichever thread it runs.
std::atomic<int> stop_signal_write_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int signal_number) {
    const int saved = errno;
    const int fd = stop_signal_write_fd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal_number);
        // A full pipe already holds a wake-up; the signal's name is then lost, not its effect.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

const char* stop_signal_name(int signal_number) {
    switch (signal_number) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "SIG?";
    }
}

[[noreturn]] void stop_signals_failed(const char* what, int err) {
    throw OsError(std::string("Durdurma sinyalleri kurulamadi (") + what + "): " + std::strerror(err), err);
}

}  // namespace

struct StopSignals::Pipe {
    int read_fd = -1;
    int write_fd = -1;
    std::array<struct sigaction, kStopSignals.size()> previous{};
    std::size_t installed = 0;
    bool listening = false;  // the handlers write to this pipe

    ~Pipe() {
        // The previous handling first, so no handler runs on a closed descriptor.
        for (std::size_t i = 0; i < installed; ++i) ::sigaction(kStopSignals[i], &previous[i], nullptr);
        if (listening) stop_signal_write_fd.store(-1);
        if (read_fd >= 0) ::close(read_fd);
        if (write_fd >= 0) ::close(write_fd);
    }
};

StopSignals::StopSignals() : pipe_(std::make_unique<Pipe>()) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) stop_signals_failed("pipe", errno);
    pipe_->read_fd = fds[0];
    pipe_->write_fd = fds[1];
    int expected = -1;
    // Another owner listens: its descriptor stays.
    if (!stop_signal_write_fd.compare_exchange_strong(expected, pipe_->write_fd))
        stop_signals_failed("zaten kurulu", EBUSY);
    pipe_->listening = true;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls of the other threads go on.
    action.sa_flags = SA_RESTART;
    for (const int signal_number : kStopSignals) {
        if (::sigaction(signal_number, &action, &pipe_->previous[pipe_->installed]) != 0)
            stop_signals_failed(stop_signal_name(signal_number), errno);
        ++pipe_->installed;
    }
}

StopSignals::~StopSignals() = default;

std::optional<int> StopSignals::wake_fd() const { return pipe_->read_fd; }

std::vector<std::string> StopSignals::take() {
    std::vector<std::string> names;
    std::array<unsigned char, 64> bytes{};
    for (;;) {
        const ssize_t n = ::read(pipe_->read_fd, bytes.data(), bytes.size());
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) names.emplace_back(stop_signal_name(bytes[static_cast<std::size_t>(i)]));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return names;  // empty for now (EAGAIN), or nothing more to read
    }
}

bool session_ending(const void*) { return false; }

}  // namespace zelto::platform
