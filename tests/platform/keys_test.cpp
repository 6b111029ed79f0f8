// The one key table every backend and the game input read: its rows must agree
// with how Windows numbers the keys, or a key reaches the game as another one.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "base/errors.hpp"
#include "platform/keys.hpp"

namespace zelto::platform {
namespace {

TEST(KeyTable, RowsAreUniqueByNameCodeAndScanCode) {
    std::set<std::string_view> names;
    std::set<std::uint16_t> vks;
    std::set<std::pair<std::uint16_t, bool>> scans;
    for (const Key& k : all_keys()) {
        SCOPED_TRACE(std::string(k.name));
        EXPECT_TRUE(names.insert(k.name).second);
        EXPECT_TRUE(vks.insert(k.vk).second);
        EXPECT_TRUE(scans.insert({k.scan, k.extended}).second);
        EXPECT_NE(k.scan, 0);
        for (const char c : k.name) EXPECT_FALSE(c >= 'A' && c <= 'Z');
    }
    EXPECT_EQ(all_keys().size(), 66u);
}

// The keypad keys own the scan codes 0x47-0x53; a key with one of them is a
// navigation key only with the extended flag, and without it Windows takes it
// for the keypad key (home for keypad 7, up for keypad 8...). No key of the
// table outside that block needs the flag.
TEST(KeyTable, ExactlyTheKeysSharingAKeypadScanCodeAreExtended) {
    for (const Key& k : all_keys()) {
        const bool keypad_code = k.scan >= 0x47 && k.scan <= 0x53;
        EXPECT_EQ(k.extended, keypad_code) << k.name;
    }
}

TEST(KeyTable, RowsFollowTheWindowsCodes) {
    // Virtual-key and set-1 scan codes of a US keyboard.
    const Key cases[] = {
        {"pgup", 0x49, 0x21, true},   {"pgdn", 0x51, 0x22, true},   {"end", 0x4F, 0x23, true},
        {"home", 0x47, 0x24, true},   {"left", 0x4B, 0x25, true},   {"up", 0x48, 0x26, true},
        {"right", 0x4D, 0x27, true},  {"down", 0x50, 0x28, true},   {"insert", 0x52, 0x2D, true},
        {"delete", 0x53, 0x2E, true}, {"f12", 0x58, 0x7B, false},   {"f1", 0x3B, 0x70, false},
        {"f", 0x21, 0x46, false},     {"esc", 0x01, 0x1B, false},   {"0", 0x0B, 0x30, false},
        {"9", 0x0A, 0x39, false},     {"a", 0x1E, 0x41, false},     {"z", 0x2C, 0x5A, false},
        {"space", 0x39, 0x20, false}, {"alt", 0x38, 0x12, false},   {"enter", 0x1C, 0x0D, false},
        {"ctrl", 0x1D, 0x11, false},  {"shift", 0x2A, 0x10, false}, {"backspace", 0x0E, 0x08, false},
    };
    for (const Key& c : cases) {
        EXPECT_EQ(find_key(c.name), c) << c.name;
        EXPECT_EQ(key_of_vk(c.vk), c) << c.name;
    }
}

TEST(KeyTable, NamesIgnoreLetterCaseAndUnknownOnesAreNone) {
    EXPECT_EQ(find_key("F12"), find_key("f12"));
    EXPECT_EQ(find_key("PgUp"), find_key("pgup"));
    for (const char* bad : {"f13", "f0", "f01", "home2", "", "ff", "numpad7"})
        EXPECT_EQ(find_key(bad), std::nullopt) << bad;
    EXPECT_EQ(known_key("F12"), *find_key("f12"));
    EXPECT_THROW(known_key("f13"), InvalidValueError);
    EXPECT_EQ(key_of_vk(0x67), std::nullopt);  // keypad 7
    EXPECT_EQ(key_of_vk(0), std::nullopt);
}

}  // namespace
}  // namespace zelto::platform
