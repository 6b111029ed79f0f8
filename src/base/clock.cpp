/*
 * Reads std::chrono::steady_clock, so changes to the system's wall time do not move a deadline.
 */
#include "base/clock.hpp"

#include <chrono>
#include <thread>

namespace zelto {

double SteadyClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleep(double seconds) {
    // Zero, negative and NaN waits return at once.
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

Clock& steady_clock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace zelto
