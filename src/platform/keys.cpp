/*
 * Keeps the key table and answers lookups in it, by name or by virtual-key code. Both lookups scan
 * the rows from the top and hand back a copy of the first match, or none. The throwing variant is
 * built on the lookup by name, so the two accept exactly the same names. The table is constant and
 * built at compile time, so calls need no lock and no set-up, and can come from different threads
 * at once.
 */
#include "platform/keys.hpp"

#include <algorithm>
#include <string>

#include "base/errors.hpp"

namespace zelto::platform {

namespace {

// clang-format off
constexpr Key kKeys[] = {
    // name       scan  vk    extended
    {"space",     0x39, 0x20, false},
    {"enter",     0x1C, 0x0D, false},
    {"esc",       0x01, 0x1B, false},
    {"tab",       0x0F, 0x09, false},
    {"backspace", 0x0E, 0x08, false},
    {"shift",     0x2A, 0x10, false},
    {"ctrl",      0x1D, 0x11, false},
    {"alt",       0x38, 0x12, false},
    // Navigation keys: their scan codes are the keypad's, told apart by the extended flag.
    {"left",      0x4B, 0x25, true},  // shares keypad 4
    {"up",        0x48, 0x26, true},  // shares keypad 8
    {"right",     0x4D, 0x27, true},  // shares keypad 6
    {"down",      0x50, 0x28, true},  // shares keypad 2
    {"delete",    0x53, 0x2E, true},  // shares keypad .
    {"pgup",      0x49, 0x21, true},  // shares keypad 9
    {"pgdn",      0x51, 0x22, true},  // shares keypad 3
    {"home",      0x47, 0x24, true},  // shares keypad 7
    {"end",       0x4F, 0x23, true},  // shares keypad 1
    {"insert",    0x52, 0x2D, true},  // shares keypad 0
    // Letters by their place on the keyboard, then the digit row and the function keys.
    {"a",         0x1E, 'A',  false},
    {"b",         0x30, 'B',  false},
    {"c",         0x2E, 'C',  false},
    {"d",         0x20, 'D',  false},
    {"e",         0x12, 'E',  false},
    {"f",         0x21, 'F',  false},
    {"g",         0x22, 'G',  false},
    {"h",         0x23, 'H',  false},
    {"i",         0x17, 'I',  false},
    {"j",         0x24, 'J',  false},
    {"k",         0x25, 'K',  false},
    {"l",         0x26, 'L',  false},
    {"m",         0x32, 'M',  false},
    {"n",         0x31, 'N',  false},
    {"o",         0x18, 'O',  false},
    {"p",         0x19, 'P',  false},
    {"q",         0x10, 'Q',  false},
    {"r",         0x13, 'R',  false},
    {"s",         0x1F, 'S',  false},
    {"t",         0x14, 'T',  false},
    {"u",         0x16, 'U',  false},
    {"v",         0x2F, 'V',  false},
    {"w",         0x11, 'W',  false},
    {"x",         0x2D, 'X',  false},
    {"y",         0x15, 'Y',  false},
    {"z",         0x2C, 'Z',  false},
    {"1",         0x02, '1',  false},
    {"2",         0x03, '2',  false},
    {"3",         0x04, '3',  false},
    {"4",         0x05, '4',  false},
    {"5",         0x06, '5',  false},
    {"6",         0x07, '6',  false},
    {"7",         0x08, '7',  false},
    {"8",         0x09, '8',  false},
    {"9",         0x0A, '9',  false},
    {"0",         0x0B, '0',  false},
    {"f1",        0x3B, 0x70, false},
    {"f2",        0x3C, 0x71, false},
    {"f3",        0x3D, 0x72, false},
    {"f4",        0x3E, 0x73, false},
    {"f5",        0x3F, 0x74, false},
    {"f6",        0x40, 0x75, false},
    {"f7",        0x41, 0x76, false},
    {"f8",        0x42, 0x77, false},
    {"f9",        0x43, 0x78, false},
    {"f10",       0x44, 0x79, false},
    {"f11",       0x57, 0x7A, false},
    {"f12",       0x58, 0x7B, false},
};
// clang-format on

}  // namespace

// The span views the static table itself, so it stays valid for the whole run and keeps the row
// order.
std::span<const Key> all_keys() { return kKeys; }

// Compares whole names after folding case: "PgUp" becomes "pgup" and finds scan 0x49, while "" or
// " esc" finds nothing, since blanks are not trimmed. The returned row's name views the table's
// literal, not the argument, so it outlives the caller's string.
std::optional<Key> find_key(std::string_view name) {
    std::string lower(name);
    // Folds ASCII letters only, whatever the locale: 'F' (0x46) - 'A' (0x41) + 'a' (0x61) gives
    // 'f' (0x66). Other bytes pass unchanged.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto it = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const Key& k) { return k.name == lower; });
    if (it == std::end(kKeys)) return std::nullopt;
    return *it;
}

Key known_key(std::string_view name) {
    const auto key = find_key(name);
    // The message quotes the name as the caller wrote it, before case folding.
    if (!key) throw InvalidValueError("Bilinmeyen tus adi: '" + std::string(name) + "'");
    return *key;
}

// Letter rows hold the capital's code: 0x41 finds "a", but 0x61, the character 'a', finds nothing.
// Shift, ctrl and alt have only their general codes here, so a side-specific one such as 0xA0
// (left shift) gives none.
std::optional<Key> key_of_vk(std::uint16_t vk) {
    const auto it = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const Key& k) { return k.vk == vk; });
    if (it == std::end(kKeys)) return std::nullopt;
    return *it;
}

}  // namespace zelto::platform
