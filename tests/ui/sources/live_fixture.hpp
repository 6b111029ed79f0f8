#pragma once
// A live source over scripted sessions on the simulated desktop. Each run's
// session waits at a latch until the test releases it, then runs its script;
// nothing sleeps and every wait ends on an event of the run.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "bot/harvest/harvest_view.hpp"
#include "core/i18n.hpp"
#include "core/settings_check.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/eventually.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"
#include "support/test_config.hpp"
#include "ui/sources/live.hpp"

namespace zelto::ui::testing {

// The shared bound of a wait for the bot's thread, in the seconds the source's own waits take.
inline const double kPatienceS = std::chrono::duration<double>(zelto::testing::kPatience).count();

// A harvester the panel reads through its view.
class FakeHold final : public HarvestHold {
public:
    explicit FakeHold(bot::HarvestView view = {}) : view_(std::make_shared<const bot::HarvestView>(std::move(view))) {}
    std::shared_ptr<const bot::HarvestView> view() const override {
        std::lock_guard guard(lock_);
        return view_;
    }
    void publish(bot::HarvestView view) {
        std::lock_guard guard(lock_);
        view_ = std::make_shared<const bot::HarvestView>(std::move(view));
    }
    void pause() override {
        std::lock_guard guard(lock_);
        ++pauses_;
    }
    int pauses() const {
        std::lock_guard guard(lock_);
        return pauses_;
    }

private:
    mutable std::mutex lock_;
    std::shared_ptr<const bot::HarvestView> view_;
    int pauses_ = 0;
};

class ScriptedSession;

// What one run does once released: by default it meets its stop switch.
struct Script {
    std::function<void(ScriptedSession&)> body;
    std::shared_ptr<FakeHold> harvester;  // made by the run (none: watch mode or before the loop)
    std::string mode = "topla";
    bool hold = true;  // wait for release() before the body
    std::function<void()> on_close;
};

struct Runs;

class ScriptedSession final : public LiveSession {
public:
    ScriptedSession(Runs& runs, Script script, const SessionArgs& args)
        : runs_(&runs), script_(std::move(script)), ks(args.kill_switch), resume(args.resume), city(args.city) {}

    void run() override;
    void close() override {
        ++closes;
        if (script_.on_close) script_.on_close();
    }
    std::string mode() const override { return script_.mode; }
    std::shared_ptr<HarvestHold> harvester() const override {
        std::lock_guard guard(lock_);
        return harvester_;
    }

    Runs* runs_;
    Script script_;
    std::shared_ptr<core::KillSwitch> ks;
    std::shared_ptr<HarvestHold> resume;
    std::optional<MapPos> city;
    std::atomic<int> closes{0};

private:
    mutable std::mutex lock_;
    std::shared_ptr<HarvestHold> harvester_;
};

// The factory's side: the scripts of the next runs and the sessions made.
struct Runs {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Script> next;
    std::vector<std::shared_ptr<ScriptedSession>> made;
    std::vector<int> entered;  // per session: 1 once run() began
    std::vector<int> released;
    bool all_released = false;                            // every run now and later goes on at once
    std::function<void(const SessionArgs&)> before_make;  // may throw

    SessionFactory factory() {
        return [this](const SessionArgs& args) {
            if (before_make) before_make(args);
            std::lock_guard guard(lock);
            Script script = next.empty() ? Script{} : std::move(next.front());
            if (!next.empty()) next.pop_front();
            auto session = std::make_shared<ScriptedSession>(*this, std::move(script), args);
            made.push_back(session);
            entered.push_back(0);
            released.push_back(0);
            return session;
        };
    }
    // Waits (bounded, real time) until run `i` has entered run().
    bool wait_entered(std::size_t i) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, zelto::testing::kPatience, [&] { return made.size() > i && entered[i] == 1; });
    }
    void release(std::size_t i) {
        {
            std::lock_guard guard(lock);
            released.at(i) = 1;
        }
        changed.notify_all();
    }
    std::shared_ptr<ScriptedSession> session(std::size_t i) {
        std::lock_guard guard(lock);
        return made.at(i);
    }
};

inline void ScriptedSession::run() {
    std::size_t index = 0;
    {
        std::unique_lock guard(runs_->lock);
        while (runs_->made[index].get() != this) ++index;
        {
            std::lock_guard mine(lock_);
            harvester_ = resume ? resume : script_.harvester;
        }
        runs_->entered[index] = 1;
        runs_->changed.notify_all();
        if (script_.hold)
            runs_->changed.wait(guard, [&] { return runs_->released[index] == 1 || runs_->all_released; });
    }
    if (script_.body)
        script_.body(*this);
    else
        ks->check();
}

// A view of a harvester that has found its city.
inline bot::HarvestView city_view(int cells = 4, int sent = 2) {
    bot::HarvestView v;
    v.stats.cells = cells;
    v.stats.sent = sent;
    v.stats.seen_bos = 3;
    v.anchor = MapPos{600, 600};
    v.rings = 2;
    v.rings_max = 6;
    v.cell = {10, 9};
    v.memory_ttl_s = 1800;
    return v;
}

class LiveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        core::i18n::set_language("en");
        make_source();
    }
    void TearDown() override {
        if (source_) {
            runs_.release_all();
            source_->close();
        }
        core::i18n::set_language("tr");
    }

    core::Config config() const {
        auto cfg = zelto::testing::test_config({{"safety.corner_brake", false},
                                                {"safety.require_admin", require_admin_},
                                                {"safety.alert_sound", true},
                                                {"history.min_minutes", 0}});
        if (broken_config_) throw ConfigError("config.json: bozuk");
        // What a load does with the user's file: its check warns of every key it drops.
        if (!user_settings_.empty())
            (void)core::sanitize_user_settings(zelto::testing::builtin_config_json(), user_settings_);
        return cfg;
    }

    void make_source(double close_wait_s = 5.0) {
        LiveOptions options;
        options.make_session = runs_.factory();
        options.load_config = [this] { return config(); };
        options.root = dir_.path();
        options.clock = &clock_;
        options.close_wait_s = close_wait_s;
        source_ = std::make_unique<BotSource>(os_, std::move(options));
    }

    // Releases run i and waits for its worker to end.
    void finish_run(std::size_t i) {
        runs_.release(i);
        ASSERT_TRUE(source_->wait_worker(kPatienceS));
    }

    std::vector<std::string> texts(const std::vector<Event>& events) {
        std::vector<std::string> out;
        for (const Event& e : events) out.push_back(e.level + " " + e.text);
        return out;
    }

    std::vector<bot::Record> history() const { return bot::history::load(dir_.path(), config()); }

    platform::sim::SimPlatform os_;
    zelto::testing::FakeClock clock_;
    zelto::testing::TempDir dir_;
    struct AllRuns : Runs {
        void release_all() {
            {
                std::lock_guard guard(lock);
                all_released = true;
            }
            changed.notify_all();
        }
    } runs_;
    bool require_admin_ = false;
    bool broken_config_ = false;
    core::Json user_settings_ = core::Json::object();  // the user's file as each load reads it
    std::unique_ptr<BotSource> source_;
};

}  // namespace zelto::ui::testing
