// Bringing a window forward on an X server without a window manager (a bare
// Xvfb of the test's own) and with one (the test desktop's openbox): nobody
// answers _NET_ACTIVE_WINDOW on a bare server, so the backend raises the window
// and gives it the keyboard itself; the game input then gets the game in front.
#include <gtest/gtest.h>

#include <memory>

#include "core/input.hpp"
#include "core/killswitch.hpp"
#include "platform/platform.hpp"
#include "platform/x11/capture.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/input.hpp"
#include "platform/x11/key_listener.hpp"
#include "platform/x11/monitors.hpp"
#include "platform/x11/process.hpp"
#include "platform/x11/windows.hpp"
#include "x11_harness.hpp"

namespace zelto::platform::x11 {
namespace {

using zelto::testing::BareXServer;
using zelto::testing::TestWindow;

// The X11 desktop over one connection, as the program's own bundle has it.
class DesktopOn final : public Platform {
public:
    explicit DesktopOn(const std::shared_ptr<Connection>& c) : windows_(c), monitors_(c), input_(c) {}
    std::string_view name() const override { return "x11"; }
    Windows& windows() override { return windows_; }
    Monitors& monitors() override { return monitors_; }
    Capture& capture() override { return capture_; }
    Input& input() override { return input_; }
    KeyListener& keys() override { return keys_; }
    Process& process() override { return process_; }
    X11Windows& x11_windows() { return windows_; }

private:
    X11Windows windows_;
    X11Monitors monitors_;
    X11Input input_;
    X11Capture capture_;
    X11KeyListener keys_;
    LinuxProcess process_;
};

enum class Server { bare, managed };

const char* server_name(Server s) { return s == Server::bare ? "bare" : "with_openbox"; }
void PrintTo(Server s, std::ostream* out) { *out << server_name(s); }

class NoWindowManager : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override {
        if (!zelto::testing::have_display()) GTEST_SKIP();
        if (GetParam() == Server::bare) {
            bare = std::make_unique<BareXServer>();
            desktop = std::make_unique<DesktopOn>(std::make_shared<Connection>(bare->display().c_str()));
        } else {
            desktop = std::make_unique<DesktopOn>(shared_connection());
        }
    }
    TestWindow::Options window(const char* title, const char* wm_class) const {
        TestWindow::Options o(title, wm_class, 640, 400);
        if (bare) o.display = bare->display();
        return o;
    }
    Windows& windows() { return desktop->windows(); }

    std::unique_ptr<BareXServer> bare;
    std::unique_ptr<DesktopOn> desktop;
};

INSTANTIATE_TEST_SUITE_P(Servers, NoWindowManager, ::testing::Values(Server::bare, Server::managed),
                         [](const auto& p) { return std::string(server_name(p.param)); });

TEST_P(NoWindowManager, AWindowBehindAnotherComesToTheFront) {
    TestWindow back(window("Rise of Kingdoms", "UnityWndClass"));
    TestWindow front(window("Notes", "Editor"));
    // The one behind lies under the other where both are.
    const Box client = windows().client_rect(front.id());
    windows().set_frame_rect(back.id(), client.left, client.top, 640, 400);
    ASSERT_TRUE(windows().set_foreground(front.id()));
    ASSERT_EQ(windows().foreground(), front.id());

    EXPECT_TRUE(windows().set_foreground(back.id()));
    EXPECT_EQ(windows().foreground(), back.id());
    const Box now = windows().client_rect(back.id());
    EXPECT_EQ(windows().window_at({now.left + 20, now.top + 20}), back.id()) << "raised over the other";
    auto listed = windows().top_level();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), back.id()) << "front window first";
}

TEST_P(NoWindowManager, TheGameInputBringsTheGameForwardAndClicksIt) {
    TestWindow game(window("Rise of Kingdoms", "UnityWndClass"));
    TestWindow other(window("Notes", "Editor"));
    const Box client = windows().client_rect(game.id());
    windows().set_frame_rect(other.id(), client.left, client.top, 640, 400);
    ASSERT_TRUE(windows().set_foreground(other.id()));
    core::KillSwitch ks(*desktop, "f12");
    core::GameInput input(*desktop, game.id(), ks, zelto::testing::fast_input());
    EXPECT_EQ(input.click(100.0, 80.0, "test", false), std::make_pair(100, 80));
    EXPECT_EQ(windows().foreground(), game.id());
    EXPECT_EQ(game.wait_for("press").value_or("none"), "press 1 100 80");
}

}  // namespace
}  // namespace zelto::platform::x11
