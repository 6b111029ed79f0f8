#pragma once
// Waits for another thread, process or the desktop to do its part:
//
//   ASSERT_TRUE(zelto::testing::eventually([&] { return worker_done.load(); }));
//
// The bound is there to end a test that would hang, not to judge speed: it is
// generous enough for a starved core. Header-only, as the Windows platform
// tests' build links no support library.
#include <chrono>
#include <thread>

namespace zelto::testing {

inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

// Polls `done` until it holds or `limit` of real time has passed; whether it holds.
template <class Done>
bool eventually(Done&& done, std::chrono::milliseconds limit = kPatience,
                std::chrono::milliseconds every = std::chrono::milliseconds(1)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(every);
    }
    return true;
}

}  // namespace zelto::testing
