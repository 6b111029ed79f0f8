/*
 * Registers key handlers under increasing handles and calls them when a key is pressed by the
 * test. Registration and removal are recorded calls that can be scripted to fail, while press() is
 * not recorded.
 */
#include "platform/sim/key_listener.hpp"

#include "platform/keys.hpp"

namespace zelto::platform::sim {

std::vector<int> SimKeyListener::scan_codes(std::string_view key_name) {
    s_.enter(Call::keys_scan_codes, std::string(key_name));
    return {known_key(key_name).scan};
}

KeyListener::Handle SimKeyListener::add(std::string_view key_name, std::function<void()> on_press) {
    s_.enter(Call::keys_add, std::string(key_name));
    // The result is not needed. Placed before the handle is taken, the call leaves nothing
    // registered if it throws.
    known_key(key_name);
    std::lock_guard guard(s_.lock);
    const Handle h = s_.next_handle++;
    s_.key_handlers[h] = {std::string(key_name), std::move(on_press)};
    return h;
}

void SimKeyListener::remove(Handle handle) {
    s_.enter(Call::keys_remove, std::to_string(handle));
    std::lock_guard guard(s_.lock);
    s_.key_handlers.erase(handle);
}

void SimKeyListener::press(std::string_view key_name) {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard guard(s_.lock);
        const auto key = find_key(key_name);
        // Names are compared by the key they resolve to, so different names of one key match. A
        // name that resolves to no key calls nothing.
        for (const auto& [handle, entry] : s_.key_handlers)
            if (key && find_key(entry.first) == key) handlers.push_back(entry.second);
    }
    // Handlers run from copies without the lock, so they may add or remove handlers. One removed
    // during this press still runs.
    for (auto& h : handlers) h();
}

}  // namespace zelto::platform::sim
