#include "x11_harness.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/x11/connection.hpp"

extern char** environ;

namespace zelto::testing {

namespace {
// How long the desktop may take to settle before the harness goes on anyway
// (the test then fails on what it checks) or ends a program the hard way: the
// shared bound, as how soon the window manager answers is the machine's speed.
constexpr std::chrono::milliseconds kDesktopPatience = kPatience;
}  // namespace

core::InputSettings fast_input() {
    core::InputSettings fast;
    fast.jitter_px = 0;
    fast.delay_s = {0.0, 0.0};
    fast.move_s = {0.01, 0.02};
    fast.move_step_s = 0.004;
    fast.hold_s = {0.01, 0.02};
    fast.foreground_poll_s = 0.02;
    return fast;
}

bool have_display() {
    const char* d = std::getenv("DISPLAY");
    if (d && *d) return true;
    ADD_FAILURE() << "no DISPLAY: x11 tests run under the x11_desktop fixture (scripts/test x11)";
    return false;
}

TestWindow::TestWindow() : TestWindow(Options{}) {}

TestWindow::TestWindow(const Options& o) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    const std::string program = o.program.empty() ? ZELTO_TEST_WINDOW : o.program;
    std::vector<std::string> args = {program, "--title", o.title, "--class", o.wm_class, "--size", size};
    args.insert(args.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    own_desktop_ = o.display.empty();
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (own_desktop_ || std::string_view(*e).substr(0, 8) != "DISPLAY=") env_text.emplace_back(*e);
    if (!own_desktop_) env_text.push_back("DISPLAY=" + o.display);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start the test window");
    }
    auto ready = wait_for("ready ");
    if (!ready) throw std::runtime_error("the test window did not show up");
    id_ = std::stoul(ready->substr(6));
    if (!own_desktop_) return;
    // The window manager gives a new window the focus a moment after it
    // shows; a test that moves the focus must not race that.
    auto c = platform::x11::shared_connection();
    eventually(
        [&] {
            auto active = c->windows(c->root(), "_NET_ACTIVE_WINDOW");
            return active && !active->empty() && (*active)[0] == id_;
        },
        kDesktopPatience);
}

TestWindow::~TestWindow() {
    if (to_child_ >= 0) {
        (void)!write(to_child_, "quit\n", 5);
        close(to_child_);
    }
    if (pid_ > 0) {
        int status = 0;
        if (eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, kDesktopPatience)) pid_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (from_child_ >= 0) close(from_child_);
    // The window manager drops the window from its client list a moment
    // later; the next test must not find it there.
    if (id_ != 0 && own_desktop_) {
        auto c = platform::x11::shared_connection();
        eventually(
            [&] {
                auto list = c->windows(c->root(), "_NET_CLIENT_LIST").value_or(std::vector<unsigned long>{});
                return std::find(list.begin(), list.end(), id_) == list.end();
            },
            kDesktopPatience);
    }
}

bool TestWindow::read_more(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    pollfd fd{from_child_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = read(from_child_, buf, sizeof buf);
    if (n <= 0) return false;
    partial_.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = partial_.find('\n')) != std::string::npos) {
        lines_.push_back(partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
    }
    return true;
}

std::optional<std::string> TestWindow::wait_for(std::string_view prefix, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (size_t i = next_; i < lines_.size(); ++i) {
            if (std::string_view(lines_[i]).substr(0, prefix.size()) == prefix) {
                next_ = i + 1;
                return lines_[i];
            }
        }
        if (!read_more(deadline)) return std::nullopt;
    }
}

std::vector<std::string> TestWindow::drain(std::chrono::milliseconds quiet) {
    while (read_more(std::chrono::steady_clock::now() + quiet)) {
    }
    std::vector<std::string> out(lines_.begin() + static_cast<long>(next_), lines_.end());
    next_ = lines_.size();
    return out;
}

void TestWindow::command(const std::string& cmd) {
    std::string line = cmd + "\n";
    if (write(to_child_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("the test window is gone");
    if (!wait_for("done " + cmd)) throw std::runtime_error("the test window did not do " + cmd);
}

}  // namespace zelto::testing

namespace zelto::testing {

BareXServer::BareXServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);  // Xvfb writes the display number there
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb",        "-displayfd", "3",   "-screen",    "0",
                                     "1280x800x24", "-nolisten",  "tcp", "+extension", "RANDR"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start Xvfb");
    }
    std::string number;
    pollfd fd{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&fd, 1, 60000) > 0) {
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    number.erase(std::remove_if(number.begin(), number.end(), [](char c) { return c < '0' || c > '9'; }), number.end());
    if (number.empty()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("Xvfb gave no display number");
    }
    display_ = ":" + number;
}

BareXServer::~BareXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (eventually([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, kDesktopPatience)) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

SplitScreen::SplitScreen(const std::vector<Part>& parts) {
    auto c = platform::x11::shared_connection();
    auto guard = c->lock();
    Display* d = c->display();
    int n = 0;
    XRRMonitorInfo* now = XRRGetMonitors(d, c->root(), True, &n);
    // The first part takes the screen's output, which retires its automatic
    // monitor; the others are outputless.
    RROutput output = n > 0 && now[0].noutput > 0 ? now[0].outputs[0] : None;
    if (now) XRRFreeMonitors(now);
    bool first = true;
    for (const auto& p : parts) {
        XRRMonitorInfo* m = XRRAllocateMonitor(d, first && output != None ? 1 : 0);
        if (first && output != None) m->outputs[0] = output;
        m->name = XInternAtom(d, p.name.c_str(), False);
        m->x = p.x;
        m->y = p.y;
        m->width = p.width;
        m->height = p.height;
        m->mwidth = p.width / 4;
        m->mheight = p.height / 4;
        m->primary = p.primary;
        XRRSetMonitor(d, c->root(), m);
        names_.push_back(m->name);
        XFree(m);
        first = false;
    }
    XSync(d, False);
}

SplitScreen::~SplitScreen() {
    auto c = platform::x11::shared_connection();
    auto guard = c->lock();
    for (auto name : names_) XRRDeleteMonitor(c->display(), c->root(), name);
    XSync(c->display(), False);
}

}  // namespace zelto::testing
