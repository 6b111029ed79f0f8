#pragma once
// The one monotonic clock every time limit reads. Tests inject a fake clock that
// advances without real waiting.
namespace zelto {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds since an arbitrary origin.
    virtual double now() const = 0;
    // A plain wait of fractional seconds (a fake clock only advances).
    virtual void sleep(double seconds) = 0;
};

// The real monotonic clock.
class SteadyClock final : public Clock {
public:
    double now() const override;
    void sleep(double seconds) override;
};

// The process-wide real clock.
Clock& steady_clock();

}  // namespace zelto
