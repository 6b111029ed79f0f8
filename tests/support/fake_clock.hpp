#pragma once
// A clock for tests: time moves only when something sleeps on it or the test
// advances it, so waits and time limits run instantly and repeatably.
#include <atomic>

#include "base/clock.hpp"

namespace zelto::testing {

class FakeClock final : public Clock {
public:
    explicit FakeClock(double start = 1000.0) : now_(start) {}
    double now() const override { return now_.load(); }
    void sleep(double seconds) override {
        if (seconds > 0) advance(seconds);
        sleeps_.fetch_add(1);
    }
    void advance(double seconds) {
        double cur = now_.load();
        while (!now_.compare_exchange_weak(cur, cur + seconds)) {
        }
    }
    int sleeps() const { return sleeps_.load(); }

private:
    std::atomic<double> now_;
    std::atomic<int> sleeps_{0};
};

}  // namespace zelto::testing
