// On a desktop, a message for a user without a terminal is shown in a modal
// window that waits for its button.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/keys.hpp"
#include "platform/x11/input.hpp"
#include "platform/x11/process.hpp"
#include "platform/x11/windows.hpp"
#include "support/captured_stream.hpp"
#include "support/eventually.hpp"
#include "x11_harness.hpp"

namespace zelto::platform::x11 {
namespace {

TEST(X11ProcessDialog, ShowsTheMessageUntilItsButtonIsPressed) {
    if (!zelto::testing::have_display()) GTEST_SKIP();
    X11Windows windows(shared_connection());
    X11Input input(shared_connection());
    zelto::testing::CapturedStream err;  // a file, not a terminal
    LinuxProcess process([](const char* n) { return std::getenv(n); }, err.get());

    std::atomic<bool> done{false};
    // A text that opens with a dash must not be read as an option.
    std::thread shown([&] {
        process.message_box("-geometry 1x1 kapatilmali", "Zelto Pro dialog", MessageIcon::error);
        done = true;
    });
    WindowId dialog = 0;
    zelto::testing::eventually([&] {
        for (WindowId w : windows.top_level())
            if (windows.title(w) == "Zelto Pro dialog") dialog = w;
        return dialog != 0;
    });
    ASSERT_NE(dialog, 0u) << "no dialog window";
    Box client = windows.client_rect(dialog);
    EXPECT_GT(client.width(), 100) << "the text was taken for an option";
    EXPECT_FALSE(done) << "the dialog did not wait";

    ASSERT_TRUE(windows.set_foreground(dialog));
    const Key key = *find_key("enter");
    InputEvent enter[] = {InputEvent::key(key.vk, key.scan, false, false),
                          InputEvent::key(key.vk, key.scan, false, true)};
    EXPECT_EQ(input.send(enter).sent, 2u);
    EXPECT_TRUE(zelto::testing::eventually([&] { return done.load(); })) << "the button did not close the dialog";
    if (!done) {
        // Do not leave the thread waiting on a window nobody closes.
        shared_connection()->send_client_message(dialog, "_NET_CLOSE_WINDOW", 0, 2);
    }
    shown.join();
    EXPECT_EQ(err.text(), "[!] Zelto Pro dialog: -geometry 1x1 kapatilmali\n");
}

}  // namespace
}  // namespace zelto::platform::x11
