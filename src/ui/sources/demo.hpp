#pragma once
// The demo source: a scripted gathering session behind the panel, without the
// game. No thread and no lock: the panel's polling drives it, one script step
// per snapshot() at most every STEP_S seconds (never catching up), and after
// ALERT_AFTER_S seconds of running it stops once per session on the
// cannot-reach-the-city alert. A seeded source replays the same session.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/map.hpp"
#include "bot/plan/spiral.hpp"
#include "core/json_text.hpp"
#include "ui/sources/source.hpp"

namespace zelto::ui {

// The script's constants, in a namespace of their own: the minimap and the
// area radar name colours CITY and CELL.
namespace demo {
inline constexpr double STEP_S = 1.1;
inline constexpr double ALERT_AFTER_S = 60.0;
inline constexpr MapPos CITY{905, 1050};
inline constexpr bot::CellSize CELL{10, 9};
inline constexpr double DEMO_TTL_S = 120.0;
}  // namespace demo

// The script's only source of chance.
class DemoRandom {
public:
    explicit DemoRandom(std::uint64_t seed) : engine_(seed) {}
    // Uniform in [0, 1).
    double real();
    // Uniform in [lo, hi], both included.
    int integer(int lo, int hi);

private:
    std::mt19937_64 engine_;
};

class DemoSource;

// The scripted session as an explicit state machine: advance() runs exactly
// one step and stops where the next one begins.
class DemoScript {
public:
    DemoScript(DemoSource& source, Settings settings) : source_(&source), settings_(std::move(settings)) {}
    void advance();

private:
    enum class At { begin, opened1, opened2, opened3, moving, scanned, sending };

    void start_pass();
    // Moves to cell k of the pass (ends the step), or ends the pass and starts the next.
    void move_to(std::size_t k);
    void next_cell() { move_to(k_ + 1); }
    void scan();
    void after_scan();
    void send();
    std::int64_t& count(const char* name);

    DemoSource* source_;
    Settings settings_;
    At at_ = At::begin;
    int ring_ = 0;
    std::vector<bot::RouteItem> cells_;
    std::size_t k_ = 0;
    MapPos target_;
    MapPos camera_;
    int free_ = 0;
    int busy_ = 0;
    MapPos node_;
};

class DemoSource final : public Source {
public:
    // Without a seed, one from the system's randomness. `manual` is the
    // configuration's "manual" group (area route settings), or none.
    explicit DemoSource(std::optional<std::uint64_t> seed = std::nullopt, bool alert = true,
                        std::optional<core::Json> manual = std::nullopt, Clock& clock = steady_clock());

    void start(const Settings& settings, std::optional<MapPos> city = std::nullopt) override;
    void pause() override;
    void resume() override;
    void end() override;
    Snapshot snapshot() override;
    void dismiss_alert() override;
    std::vector<Event> drain_events() override;
    void close() override { end(); }

    int troops_out() const { return used_; }
    const std::vector<bot::RouteItem>& route() const { return route_; }
    int route_pos() const { return route_pos_; }

private:
    friend class DemoScript;

    void emit(std::string_view level, std::string text);
    void set(std::string phase, std::string detail);
    // Banks the run's time up to `now` and shows the session stopped.
    void stop_run(std::string phase, std::string detail, double now);
    void troops();

    Clock& clock_;
    DemoRandom rng;
    bool alert_;
    std::optional<core::Json> manual_;
    std::vector<bot::RouteItem> route_;
    int route_pos_ = -1;
    std::vector<MapPos> points_;
    Snapshot snap_;
    std::deque<Event> events_;
    std::unique_ptr<DemoScript> script_;
    double next_at_ = 0.0;
    double active_s_ = 0.0;
    double run_started_ = 0.0;
    bool alerted_ = false;
    int used_ = 3;
    struct Mark {
        int x;
        int y;
        double t;
    };
    std::vector<Mark> scanned_;
    std::vector<MapPos> sent_;
    std::vector<MapPos> watch_;
    int rings_max_ = 6;
};

}  // namespace zelto::ui
