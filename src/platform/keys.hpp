#pragma once
// The keys the program can name, one row each: the name as the program writes
// it, the PC scan code, the Windows virtual-key code and the extended flag.
// Every backend and the game input read this one table.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zelto::platform {

struct Key {
    std::string_view name;  // lower case: "f12", "esc", "a", "0", "space", "pgup"...
    std::uint16_t scan;     // PC (set 1) scan code on a US layout
    std::uint16_t vk;       // Windows virtual-key code
    // Sent with the extended flag: a navigation key that shares its scan code
    // with a keypad key, so that the dedicated key is meant and not the keypad one.
    bool extended;
    friend bool operator==(const Key&, const Key&) = default;
};

// Every row: the named keys, the letters, the digits, F1-F12.
std::span<const Key> all_keys();
// The row of a key name, letter case ignored; none when unknown.
std::optional<Key> find_key(std::string_view name);
// The row of a key name for the key listeners, letter case ignored;
// InvalidValueError "Bilinmeyen tus adi: '<name>'" when unknown.
Key known_key(std::string_view name);
// The row of a virtual-key code; none when no row has it.
std::optional<Key> key_of_vk(std::uint16_t vk);

}  // namespace zelto::platform
