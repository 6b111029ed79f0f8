// Synthetic input of the Windows backend: the test window under Wine records
// what reaches it, with scan codes and extended flags.
#include <gtest/gtest.h>

#include <memory>

#include "platform/keys.hpp"
#include "platform/win32/input.hpp"
#include "platform/win32/windows.hpp"
#include "test_window.hpp"

namespace zelto::platform::win32 {
namespace {

using testing::ReceivedMessage;
using testing::TestWindow;

// Each test sends events through Win32Input to a fresh window in front and then checks what that
// window recorded. Messages arrive some time after send returns, so a test waits with wait_for or
// wait_keys before it reads them. Cursor targets are screen pixels built from `client`, while
// recorded positions count from the client area's corner.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = std::make_unique<TestWindow>();
        testing::place_in_front(windows, *game);
        // Injected keys go to the window in front. Stopping here keeps a focus problem from
        // showing up later as a wait that times out.
        ASSERT_EQ(windows.foreground(), game->id());
        client = windows.client_rect(game->id());
        ASSERT_EQ(client.width(), 1600);
        // Drops what was recorded while the window came to the front, so that ms[0] and the exact
        // counts start at the test's own input.
        game->clear();
    }

    // The key messages among the received ones, without the mouse ones.
    static std::vector<ReceivedMessage> keys_of(const std::vector<ReceivedMessage>& ms) {
        std::vector<ReceivedMessage> out;
        // The range takes in the WM_SYSKEY messages as well as WM_KEYDOWN and WM_KEYUP; the Alt
        // test depends on that. Arrival order is kept.
        for (const auto& m : ms)
            if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) out.push_back(m);
        return out;
    }
    std::vector<ReceivedMessage> keys() const { return keys_of(game->messages()); }
    // Satisfied by n or more key messages, so a test that needs exactly n checks the size itself
    // afterwards.
    bool wait_keys(std::size_t n) const {
        return game->wait_for([&](const auto& ms) { return keys_of(ms).size() >= n; });
    }
    // Under Wine the position read back can lag behind the one set (Wine
    // asks the X server again after 100 ms), so the cursor is set until the
    // two agree.
    void put_cursor(Point target) {
        // Every attempt sets the cursor anew, and the position is read back only if setting it
        // succeeded.
        ASSERT_TRUE(testing::eventually([&] { return input.set_cursor(target) && input.cursor() == target; }));
    }

    Win32Windows windows;
    Win32Input input;
    std::unique_ptr<TestWindow> game;
    Box client;
};

TEST_F(InputTest, PutsTheCursorOnAScreenPixelAndReadsItBack) {
    put_cursor({client.left + 812, client.top + 400});
    put_cursor({client.left + 3, client.top + 899});
    put_cursor({0, 0});
}

TEST_F(InputTest, ClicksWhereTheCursorStands) {
    put_cursor({client.left + 812, client.top + 400});
    const InputEvent down = InputEvent::mouse(MouseButton::left, false);
    const InputEvent up = InputEvent::mouse(MouseButton::left, true);
    EXPECT_EQ(input.send({&down, 1}).sent, 1u);
    EXPECT_EQ(input.send({&up, 1}).sent, 1u);

    // The indexes below expect the press first, so the cursor move made by put_cursor must not be
    // among the recorded messages.
    ASSERT_TRUE(game->wait_for([](const auto& ms) { return ms.size() >= 2; }));
    const auto ms = game->messages();
    EXPECT_EQ(ms[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
    // With client.left at 100, for example, the cursor stands at screen x 912 and the message must
    // say 912 - 100 = 812.
    EXPECT_EQ(ms[0].x, 812);
    EXPECT_EQ(ms[0].y, 400);
    EXPECT_EQ(ms[1].message, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(ms[1].x, 812);
    EXPECT_EQ(ms[1].y, 400);
}

// The name becomes the end of the test's name, so it must be unique in the list and made of
// letters, digits or underscores.
struct KeyCase {
    const char* name;
    std::uint16_t vk;
};

class KeyTypingTest : public InputTest, public ::testing::WithParamInterface<KeyCase> {};

// Each key goes out by scan code with its virtual-key code beside it; the
// navigation keys carry the extended flag, so the game sees the dedicated key
// and not its keypad twin.
TEST_P(KeyTypingTest, ReachesTheWindowByScanCodeWithTheRightExtendedFlag) {
    const std::uint16_t vk = GetParam().vk;
    // The scan code comes from the backend and is compared with the key table's; the extended flag
    // is taken from the table alone. Home and keypad 7, for instance, share scan code 0x47 and
    // differ only in that flag.
    const std::uint16_t scan = input.scan_code(vk);
    const auto key = key_of_vk(vk);
    ASSERT_TRUE(key);
    EXPECT_EQ(scan, key->scan) << "US layout under Wine";
    const bool extended = key->extended;
    const InputEvent press[] = {InputEvent::key(vk, scan, extended, false), InputEvent::key(vk, scan, extended, true)};
    const SendResult result = input.send(press);
    EXPECT_EQ(result.sent, 2u);
    EXPECT_EQ(result.error, 0);

    ASSERT_TRUE(wait_keys(2));
    const auto ks = keys();
    ASSERT_EQ(ks.size(), 2u);
    EXPECT_EQ(ks[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(ks[1].message, static_cast<UINT>(WM_KEYUP));
    for (const auto& k : ks) {
        EXPECT_EQ(k.vk, vk);
        EXPECT_EQ(k.scan, scan);
        EXPECT_EQ(k.extended, extended);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTypingTest,
                         ::testing::Values(KeyCase{"a", 0x41}, KeyCase{"digit7", 0x37}, KeyCase{"space", 0x20},
                                           KeyCase{"backspace", 0x08}, KeyCase{"f12", 0x7B}, KeyCase{"up", 0x26},
                                           KeyCase{"left", 0x25}, KeyCase{"pgup", 0x21}, KeyCase{"pgdn", 0x22},
                                           KeyCase{"delete", 0x2E}, KeyCase{"home", 0x24}, KeyCase{"end", 0x23},
                                           KeyCase{"insert", 0x2D}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(InputTest, TypesDigitsInOrder) {
    std::vector<InputEvent> events;
    // A digit's virtual-key code equals its character code ('6' is 0x36), which is why characters
    // can serve as key codes here and be cast back below.
    for (std::uint16_t vk : {std::uint16_t('6'), std::uint16_t('0'), std::uint16_t('7')}) {
        events.push_back(InputEvent::key(vk, input.scan_code(vk), false, false));
        events.push_back(InputEvent::key(vk, input.scan_code(vk), false, true));
    }
    // Three digits, each a press and a release, make six events in one call.
    EXPECT_EQ(input.send(events).sent, 6u);
    ASSERT_TRUE(wait_keys(6));
    const auto ks = keys();
    std::string typed;
    for (const auto& k : ks)
        if (k.message == WM_KEYDOWN) typed += static_cast<char>(k.vk);
    EXPECT_EQ(typed, "607");
}

TEST_F(InputTest, AnAltTapInOneCallReachesTheWindowAsASystemKey) {
    const std::uint16_t scan = input.scan_code(VK_MENU);
    const InputEvent tap[] = {InputEvent::key(VK_MENU, scan, false, false),
                              InputEvent::key(VK_MENU, scan, false, true)};
    EXPECT_EQ(input.send(tap).sent, 2u);
    ASSERT_TRUE(wait_keys(2));
    const auto ks = keys();
    // Alt pressed alone arrives as WM_SYSKEYDOWN, not WM_KEYDOWN.
    EXPECT_EQ(ks[0].message, static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_EQ(ks[0].vk, static_cast<unsigned>(VK_MENU));
    EXPECT_EQ(ks[0].scan, 0x38u);
}

TEST_F(InputTest, AnEmptySendSendsNothing) {
    const SendResult result = input.send({});
    // Zero sent with error 0 is a success here, so a caller has to compare `sent` with the number
    // it asked for.
    EXPECT_EQ(result.sent, 0u);
    EXPECT_EQ(result.error, 0);
}

}  // namespace
}  // namespace zelto::platform::win32
