/*
 * Answers cursor queries and moves, and turns injected events into records that hold the desktop's
 * state at that moment. Failures are reported in the return value, except for scan_code(), which
 * throws. Hooks run outside the lock: before the answer in cursor() and scan_code(), after the
 * change in set_cursor() and send(). release() builds on send() and adds a direct delivery when
 * the focus was elsewhere.
 */
#include "platform/sim/input.hpp"

#include <algorithm>

#include "platform/keys.hpp"

namespace zelto::platform::sim {

namespace {

// Keeps each held item once: a repeated press adds nothing, and releasing something that is not
// held is ignored.
template <typename T>
void track(std::vector<T>& held, const T& item, bool up) {
    auto it = std::find(held.begin(), held.end(), item);
    if (up && it != held.end()) held.erase(it);
    if (!up && it == held.end()) held.push_back(item);
}

}  // namespace

std::optional<Point> SimInput::cursor() {
    auto failure = s_.record(Call::cursor);
    // The position is read after the hooks, so a hook that moves the cursor changes this answer.
    s_.run_hooks(Call::cursor);
    if (failure) return std::nullopt;
    std::lock_guard guard(s_.lock);
    return s_.cursor;
}

bool SimInput::set_cursor(Point p) {
    auto failure = s_.record(Call::set_cursor, std::to_string(p.x) + " " + std::to_string(p.y));
    if (!failure) {
        std::lock_guard guard(s_.lock);
        s_.cursor = p;
        s_.cursor_path.push_back(p);
    }
    s_.run_hooks(Call::set_cursor);
    return !failure;
}

SendResult SimInput::send(std::span<const InputEvent> events) {
    auto failure = s_.record(Call::send, std::to_string(events.size()));
    SendResult result;
    {
        std::lock_guard guard(s_.lock);
        std::size_t limit = events.size();
        if (failure) {
            limit = 0;
            result.error = 5;
        } else if (s_.short_send) {
            limit = std::min(limit, s_.short_send->first);
            result.error = s_.short_send->second;
            // A short send serves one call only. With 3 events and a script of count 1 and error
            // 5, one event is kept and the result is sent 1, error 5.
            s_.short_send.reset();
        }
        for (std::size_t i = 0; i < limit; ++i) {
            const InputEvent& e = events[i];
            // window_at() may find a child window, so root_of() turns it into the top-level one.
            s_.sent.push_back(SentInput{e, s_.cursor, s_.foreground, s_.root_of(s_.window_at(s_.cursor))});
            if (e.type == InputEvent::Type::key)
                track(s_.held_keys, e.vk, e.up);
            else
                track(s_.held_buttons, e.button, e.up);
        }
        result.sent = limit;
        // A short send that covers the whole batch is a full success, so its error is dropped. An
        // empty batch also ends with error 0, even under a scripted failure.
        if (limit == events.size()) result.error = 0;
    }
    s_.run_hooks(Call::send);
    return result;
}

SendResult SimInput::release(WindowId window, const InputEvent& up) {
    // The lock is taken for each look and not held across send(), whose hooks may change the
    // active window. That is why the focus is checked on both sides.
    const auto in_front = [&] {
        std::lock_guard guard(s_.lock);
        return s_.foreground == window;
    };
    const bool before = in_front();
    const SendResult result = send(std::span(&up, 1));
    // The result of send() plays no part here: a release that failed to send is still delivered
    // directly when the window was not active.
    if (!before || !in_front()) {
        std::lock_guard guard(s_.lock);
        // A window that is gone gets nothing.
        if (s_.find(window)) delivered_.push_back(DeliveredRelease{window, up, s_.foreground});
    }
    return result;
}

std::vector<DeliveredRelease> SimInput::delivered() const {
    std::lock_guard guard(s_.lock);
    return delivered_;
}

void SimInput::clear_delivered() {
    std::lock_guard guard(s_.lock);
    delivered_.clear();
}

std::uint16_t SimInput::scan_code(std::uint16_t vk) {
    s_.enter(Call::scan_code, std::to_string(vk));
    std::lock_guard guard(s_.lock);
    auto it = s_.scan_codes.find(vk);
    if (it != s_.scan_codes.end()) return it->second;
    const auto key = key_of_vk(vk);
    // A key that is neither scripted nor in the table gives 0.
    return key ? key->scan : 0;
}

}  // namespace zelto::platform::sim
