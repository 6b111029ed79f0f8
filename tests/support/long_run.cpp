/*
 * Steps a simulated bot run one period at a time and books where its time goes. PacedClock::sleep
 * parks the bot's thread at each due time; the driver sees this through wait_due, does its work,
 * such as NodeLife::tend, and lets the bot go on with release. Meanwhile the Timed wrappers and
 * the log records set flags in TimeUse, and each slept call turns those flags into one kind of
 * time. TimeUse has no lock, so its events and sleeps must come from one thread. WorldMeter hooks
 * into the desktop separately and sums CPU time, not simulated time.
 */
#include "support/long_run.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/values.hpp"
#include "support/forwarding_camera.hpp"
#include "support/sim_game.hpp"

namespace zelto::testing {

namespace fs = std::filesystem;

// A missing folder gives zero files and zero bytes, not an error, so a run that has written
// nothing yet can be measured too.
FolderUse folder_use(const fs::path& folder, std::string_view extension) {
    FolderUse use;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return use;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        // The extension is compared with its dot and in its exact case: ".png" matches "a.png",
        // while "png" or ".PNG" does not.
        if (!extension.empty() && entry.path().extension() != extension) continue;
        ++use.files;
        use.bytes += entry.file_size(ec);
    }
    return use;
}

namespace {

// The key hold that moves the camera `units` by the configured hold table.
double hold_for(const core::Config& cfg, double units) {
    double t0 = 0, u0 = 0;
    for (const auto& row : cfg.get("nav.hold_table")) {
        const double t = row.at(0).get<double>(), u = row.at(1).get<double>();
        if (units <= u) return t0 + (t - t0) * (units - u0) / (u - u0);
        t0 = t;
        u0 = u;
    }
    // Past the last row nothing is extrapolated: the longest hold in the table is the answer, and
    // an empty table gives 0.
    return t0;
}

}  // namespace

double cell_floor_s(const core::Config& cfg) {
    const core::Section bot(cfg, "bot"), nav(cfg, "nav"), ocr(cfg, "vision.ocr"), spiral(cfg, "spiral");
    // N consensus frames have N - 1 gaps between them: 3 frames at 0.2 s add 0.4 s.
    return bot.real("loop_interval_s") + hold_for(cfg, spiral.real("cell_w")) + nav.real("settle_s") +
           (ocr.integer("consensus_frames") - 1) * ocr.real("consensus_interval_s");
}

// ---------------------------------------------------------------- paced clock

PacedClock::PacedClock(FakeClock& base, double period_s) : base_(base), period_(period_s), origin_(base.now()) {
    // Written as a negation so that NaN is refused too. With a zero period the due time would
    // never pass the target and sleep() would not end.
    if (!(period_s > 0)) throw std::invalid_argument("PacedClock: the period must be positive");
}

namespace {

// Only ever moves forward: a time already passed leaves the clock where it is, which matters when
// a due time lies behind now().
void move_clock(FakeClock& clock, double to) {
    const double by = to - clock.now();
    if (by > 0) clock.advance(by);
}

}  // namespace

// Passes the sleep in pieces that end at due times. With origin 0, period 0.25 and a first sleep
// of 0.6 s begun at 0.1, the target is 0.7: it stops at 0.25 and 0.5, then finds 0.75 beyond the
// target and moves on to 0.7. A due time exactly on the target still stops it.
void PacedClock::sleep(double seconds) {
    if (on_sleep) on_sleep(seconds);
    const double target = base_.now() + std::max(seconds, 0.0);
    std::unique_lock guard(lock_);
    for (;;) {
        // Computed from the tick count afresh each time, so rounding errors do not add up over a
        // long run.
        const double due_at = origin_ + static_cast<double>(ticks_) * period_;
        if (due_at > target) break;
        move_clock(base_, due_at);
        if (on_due) {
            // The mutex is not recursive: a callback that calls due() would lock up if it were
            // still held here.
            guard.unlock();
            on_due();
            guard.lock();
        }
        // Set only after on_due has returned, so the driver cannot start its refresh while the
        // callback still runs.
        waiting_ = true;
        changed_.notify_all();
        // The predicate guards against spurious wake-ups. After the release ticks_ has grown, so
        // the loop tests the next due time.
        changed_.wait(guard, [this] { return !waiting_; });
    }
    guard.unlock();
    move_clock(base_, target);
}

// The flag is tested before any waiting, so a sleeper that stopped before this call is seen at
// once. It stays set until release(), and further calls return true until then.
bool PacedClock::wait_due(double real_s) {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, std::chrono::duration<double>(real_s), [this] { return waiting_; });
    return waiting_;
}

void PacedClock::release() {
    {
        std::lock_guard guard(lock_);
        if (!waiting_) throw std::logic_error("PacedClock: no sleeper to release");
        // Both fields change under one lock, so the woken sleeper never sees the old due time and
        // stops there twice.
        ++ticks_;
        waiting_ = false;
    }
    changed_.notify_all();
}

// Throws while a sleeper waits, because the tick would then be counted here and again by
// release().
void PacedClock::advance_idle() {
    std::lock_guard guard(lock_);
    if (waiting_) throw std::logic_error("PacedClock: a sleeper waits at the due time");
    move_clock(base_, origin_ + static_cast<double>(ticks_) * period_);
    ++ticks_;
}

double PacedClock::due() const {
    std::lock_guard guard(lock_);
    return origin_ + static_cast<double>(ticks_) * period_;
}

// ---------------------------------------------------------------- time use

namespace {

// substr cuts off at the end of the text, so a text shorter than the prefix simply compares
// unequal.
bool starts(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The first lines of the harvester's and the machine's recoveries.
bool recovery_line(std::string_view m) {
    // These must match the openings of the logged messages letter for letter. A reworded message
    // would no longer set recovering_, and its sleeps would be booked as another kind.
    static constexpr std::array<std::string_view, 6> prefixes = {
        "Referans gorunume donuluyor",  "Haritada degilim", "Ag baglantisi", "Sohbet paneli acik",
        "Haritada bilinmeyen bir kart", "Ekran taninmadi"};
    if (std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return starts(m, p); })) return true;
    // The machine met a screen other than the map: its state recovers the map.
    return starts(m, "DURUM: ") && !starts(m, "DURUM: harita ");
}

}  // namespace

// Both functions may be empty: without `held` no sleep is recognised by a key being down, and
// without `view` none is booked as loop.
TimeUse::TimeUse(std::function<bool()> held, std::function<std::shared_ptr<const void>()> view, double loop_s)
    : held_(std::move(held)), view_(std::move(view)), loop_s_(loop_s) {}

// Ends the "just read" state and remembers the current view, so that kind_of can tell whether a
// new one was published since the last event.
void TimeUse::event() {
    after_read_ = false;
    if (view_) view_at_event_ = view_();
}

void TimeUse::enter(Scope scope) {
    scopes_.push_back(scope);
    event();
    // A hold from an earlier camera call must not make this call's first pause count as settle.
    if (scope == Scope::camera) after_hold_ = false;
}

void TimeUse::leave(Scope scope) {
    const auto it = std::find(scopes_.rbegin(), scopes_.rend(), scope);
    // Removes the innermost matching scope. The base of a reverse iterator lies one element
    // further on, hence the std::next before it.
    if (it != scopes_.rend()) scopes_.erase(std::next(it).base());
    event();
    // Only when no scope is left open does the end of a camera call start the scan; a camera call
    // nested in other work does not.
    if (scope == Scope::camera && scopes_.empty()) after_move_ = true;
}

void TimeUse::read_event() {
    // Must come first: event() clears after_read_, which is set just below.
    event();
    after_read_ = true;
    after_hold_ = false;
}

void TimeUse::log_event(const core::LogRecord& record) {
    const std::string_view m = record.message;
    event();
    if (starts(m, "Hucre (")) {
        // From here until the loop pause, sleeps outside recoveries count as collect, even those
        // in a camera scope.
        after_cell_ = true;
        after_move_ = false;
    }
    if (recovery_line(m)) recovering_ = true;
}

// The order of the tests is the precedence: loop pause, recovery, node work, camera, then read and
// scan. In a camera scope, a sleep with the key down is move, the next one with the key up is
// settle, and one straight after a read is read. The call also changes flags, so it must run once
// per sleep.
TimeUse::Kind TimeUse::kind_of(double seconds) {
    if (scopes_.empty() && seconds == loop_s_ && view_ && view_() != view_at_event_) {
        // The machine's pause: the step is over.
        after_read_ = after_hold_ = after_move_ = after_cell_ = recovering_ = false;
        // Without this, a second sleep of the same length would count as loop again although no
        // new view came.
        view_at_event_ = view_();
        return loop;
    }
    const auto inside = [this](Scope s) { return std::find(scopes_.begin(), scopes_.end(), s) != scopes_.end(); };
    if (recovering_ || inside(Scope::dialog)) return recover;
    if (after_cell_ || inside(Scope::hands)) return collect;
    if (inside(Scope::camera)) {
        if (held_ && held_()) {
            after_hold_ = true;
            return move;
        }
        if (after_read_) return read;
        return after_hold_ ? settle : move;
    }
    if (after_read_) return read;
    return after_move_ ? scan : other;
}

void TimeUse::slept(double seconds) {
    // Returns before kind_of, so an empty sleep cannot change the flags either.
    if (seconds <= 0) return;
    seconds_[kind_of(seconds)] += seconds;
}

// ---------------------------------------------------------------- timed tools

namespace {

// Ties a scope to a C++ block, so that it is also left when the wrapped call throws.
class Within {
public:
    Within(TimeUse& use, TimeUse::Scope scope) : use_(use), scope_(scope) { use_.enter(scope_); }
    ~Within() { use_.leave(scope_); }
    Within(const Within&) = delete;
    Within& operator=(const Within&) = delete;

private:
    TimeUse& use_;
    TimeUse::Scope scope_;
};

class TimedCamera final : public ForwardingCamera {
public:
    TimedCamera(std::unique_ptr<bot::HarvestCamera> inner, TimeUse& use)
        : ForwardingCamera(std::move(inner)), use_(use) {}
    MapPos go(int x, int y, bool teleport) override {
        Within in(use_, TimeUse::Scope::camera);
        return inner().go(x, y, teleport);
    }
    std::optional<MapPos> read_or_nudge(const std::string& reason) override {
        Within in(use_, TimeUse::Scope::camera);
        return inner().read_or_nudge(reason);
    }

private:
    TimeUse& use_;
};

// Node work enters the hands scope and is booked as collect; dismissing a warning and closing the
// chat enter the dialog scope and are booked as recover.
class TimedHands final : public bot::HarvestHands {
public:
    TimedHands(std::unique_ptr<bot::HarvestHands> inner, TimeUse& use) : inner_(std::move(inner)), use_(use) {}
    bot::NodeOutcome probe_node(const vision::Blob& node) override {
        Within in(use_, TimeUse::Scope::hands);
        return inner_->probe_node(node);
    }
    bot::NodeOutcome collect_node(const vision::Blob& node) override {
        Within in(use_, TimeUse::Scope::hands);
        return inner_->collect_node(node);
    }
    void close_by_reclick(std::pair<int, int> point, const std::string& reason) override {
        Within in(use_, TimeUse::Scope::hands);
        inner_->close_by_reclick(point, reason);
    }
    void dismiss_warning(const vision::Screen& screen) override {
        Within in(use_, TimeUse::Scope::dialog);
        inner_->dismiss_warning(screen);
    }
    bool close_chat() override {
        Within in(use_, TimeUse::Scope::dialog);
        return inner_->close_chat();
    }
    bool close_left_open(const vision::Screen& shown, bool own_mouse) override {
        Within in(use_, TimeUse::Scope::hands);
        return inner_->close_left_open(shown, own_mouse);
    }

private:
    std::unique_ptr<bot::HarvestHands> inner_;
    TimeUse& use_;
};

// Reports the read after the inner call returns, so the sleep that follows it, the gap before the
// next read, counts as read. A read that finds nothing is reported as well.
class TimedReader final : public bot::CoordReader {
public:
    TimedReader(std::unique_ptr<bot::CoordReader> inner, TimeUse& use) : inner_(std::move(inner)), use_(use) {}
    std::optional<MapPos> read_map_coords(const cv::Mat& frame) override {
        auto out = inner_->read_map_coords(frame);
        use_.read_event();
        return out;
    }
    std::optional<MapPos> read_box_coords(const cv::Mat& frame, const vision::Match& anchor) override {
        auto out = inner_->read_box_coords(frame, anchor);
        use_.read_event();
        return out;
    }
    std::optional<bool> troops_full(const cv::Mat& frame) override {
        auto out = inner_->troops_full(frame);
        use_.read_event();
        return out;
    }
    bot::CoordReader& inner() { return *inner_; }

private:
    std::unique_ptr<bot::CoordReader> inner_;
    TimeUse& use_;
};

}  // namespace

// The makers keep a reference to `use`, which must outlive them and the tools they make.
bot::HarvestTools timed_tools(bot::HarvestTools tools, TimeUse& use) {
    bot::HarvestTools out;
    out.camera = [inner = tools.camera, &use](bot::BotContext& ctx) -> std::unique_ptr<bot::HarvestCamera> {
        return std::make_unique<TimedCamera>(inner(ctx), use);
    };
    out.hands = [inner = tools.hands, &use](bot::BotContext& ctx) -> std::unique_ptr<bot::HarvestHands> {
        return std::make_unique<TimedHands>(inner(ctx), use);
    };
    return out;
}

bot::ServiceMakers timed_services(bot::ServiceMakers services, TimeUse& use) {
    auto reader = services.reader;
    services.reader = [reader, &use](const core::Config& cfg,
                                     const std::string& profile) -> std::unique_ptr<bot::CoordReader> {
        return std::make_unique<TimedReader>(reader(cfg, profile), use);
    };
    // The box maker is handed the reader inside the wrapper, the same object it would get without
    // timing. Reads it makes through that reader raise no read event.
    if (auto box = services.box_reader) {
        services.box_reader = [box](bot::CoordReader& r, const core::Config& cfg) {
            auto* timed = dynamic_cast<TimedReader*>(&r);
            return box(timed ? timed->inner() : r, cfg);
        };
    }
    return services;
}

// ---------------------------------------------------------------- world meter

struct WorldMeter::Shared {
    // Held by shared_ptr in every hook, so the hooks stay valid after the WorldMeter itself is
    // gone.
    std::function<double()> cpu;
    std::atomic<double> spent{0.0};
    double input_began = 0.0;  // the bot's thread only: every input reaches the world there
};

WorldMeter::WorldMeter(SimGame& desktop, GameWorld& world, std::function<double()> thread_cpu)
    : shared_(std::make_shared<Shared>()) {
    shared_->cpu = std::move(thread_cpu);
    // The world's answer to the input runs as a hook after each send: bracket it.
    desktop.sim.clear_hooks();
    // Relies on hooks running in the order they were added: this one takes the starting time,
    // those added by attach() do the world's work, and the last one adds the difference.
    desktop.sim.on("send", [s = shared_] { s->input_began = s->cpu(); });
    world.attach(desktop);
    desktop.sim.on("send", [s = shared_] { s->spent += s->cpu() - s->input_began; });
    // Captures the world by reference, so it must outlive the desktop's use of this source.
    desktop.show_source([s = shared_, &world] {
        const double began = s->cpu();
        cv::Mat frame = world.frame();
        s->spent += s->cpu() - began;
        return frame;
    });
}

double WorldMeter::cpu_s() const { return shared_->spent.load(); }

// ---------------------------------------------------------------- node life

NodeLife::NodeLife(unsigned seed, Settings settings) : s_(settings), rng_(seed) {}

// Tries up to 20 random whole-number positions; if all are refused, this appearance is skipped.
// Distance is the larger of the x and y differences: with min_apart 4, a node 3 off in both
// directions is too close, one 4 off in x is not.
void NodeLife::appear(GameWorld& world, double now) {
    std::uniform_real_distribution<double> x(s_.centre.x - s_.half.x, s_.centre.x + s_.half.x);
    std::uniform_real_distribution<double> y(s_.centre.y - s_.half.y, s_.centre.y + s_.half.y);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const cv::Point2d at{std::round(x(rng_)), std::round(y(rng_))};
        const bool crowded = std::any_of(nodes_.begin(), nodes_.end(), [&](const Node& n) {
            return std::max(std::abs(n.at.x - at.x), std::abs(n.at.y - at.y)) < s_.min_apart;
        });
        // The city's own cell stays clear.
        if (crowded || std::max(std::abs(at.x - s_.centre.x), std::abs(at.y - s_.centre.y)) < 6) continue;
        Node n;
        n.id = world.add_gem(at);
        n.at = at;
        n.free_until = now + std::uniform_real_distribution<double>(s_.free_min_s, s_.free_max_s)(rng_);
        nodes_.push_back(n);
        ++appeared_;
        return;
    }
}

void NodeLife::tend(GameWorld& world, double now) {
    std::exponential_distribution<double> gap(1.0 / s_.mean_gap_s);
    // A negative next_ marks the first call, which only then knows the time to start from.
    if (next_ < 0) next_ = now + gap(rng_);
    while (next_ <= now) {
        appear(world, now);
        // Counted from the previous due time, not from now, so rare calls do not thin out the
        // nodes. With next_ 100, now 250 and gaps of 60 and 120, two nodes appear and next_
        // becomes 280.
        next_ += gap(rng_);
    }
    std::vector<Node> kept;
    kept.reserve(nodes_.size());
    for (Node n : nodes_) {
        const WorldObject o = world.node(n.id);
        // An id of 0 counts as gone from the world: the node is dropped and no counter moves.
        if (o.id == 0) continue;
        // Stays set once a march was seen, so a later march of none means the troop has left, and
        // the timed stages below no longer apply.
        if (o.march != March::none) n.ours = true;
        if (n.ours) {
            // Our troop has gathered it and left: the node is spent.
            if (o.march == March::none) {
                world.remove(n.id);
                ++gathered_;
                continue;
            }
        } else if (n.stage == 0 && now >= n.free_until) {
            // Each stage starts from `now`, so one call moves a node by one stage at most. With
            // the default times, a node taken at 1010 gets the pickaxe at 1050 and goes at 1350,
            // or at the first call after each.
            world.set_look(n.id, GemDrawStatus::MarchBlue);
            n.stage = 1;
            n.next = now + s_.march_s;
            ++taken_;
        } else if (n.stage == 1 && now >= n.next) {
            world.set_look(n.id, GemDrawStatus::Taken);
            n.stage = 2;
            n.next = now + s_.taken_s;
        } else if (n.stage == 2 && now >= n.next) {
            world.remove(n.id);
            continue;
        }
        kept.push_back(n);
    }
    nodes_ = std::move(kept);
}

}  // namespace zelto::testing
