#pragma once
// A scripted status source for the panel's tests, and a panel over it on a
// simulated desktop.
//
//   FakeSource source;
//   source.events.push_back(...);        // handed out by the next drain
//   source.snapshots.push_back(snap);    // each snapshot() takes the next; the last one stays
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtWidgets/qtestsupport_widgets.h>
#include <QApplication>
#include <QWidget>

#include "platform/sim/sim_platform.hpp"
#include "support/qt_wait.hpp"
#include "support/test_config.hpp"
#include "ui/panel/panel.hpp"
#include "ui/sources/source.hpp"

namespace zelto::testing {

class FakeSource : public ui::Source {
public:
    std::deque<ui::Snapshot> snapshots;
    std::vector<ui::Event> events;
    std::vector<std::string> calls;  // "start", "pause", "resume", "end", "dismiss", "close"
    std::optional<ui::Settings> started_with;
    std::optional<MapPos> started_city;
    int snapshot_calls = 0;
    bool throw_on_snapshot = false;

    void start(const ui::Settings& settings, std::optional<MapPos> city) override {
        calls.push_back("start");
        started_with = settings;
        started_city = city;
    }
    void pause() override { calls.push_back("pause"); }
    void resume() override { calls.push_back("resume"); }
    void end() override { calls.push_back("end"); }
    ui::Snapshot snapshot() override {
        ++snapshot_calls;
        if (throw_on_snapshot) throw RuntimeError("kaynak bozuk");
        if (snapshots.empty()) return {};
        ui::Snapshot s = snapshots.front();
        if (snapshots.size() > 1) snapshots.pop_front();
        return s;
    }
    void dismiss_alert() override { calls.push_back("dismiss"); }
    std::vector<ui::Event> drain_events() override { return std::exchange(events, {}); }
    void close() override { calls.push_back("close"); }
};

inline platform::MonitorInfo sim_monitor(std::string device, Box area, bool primary, double scale = 1.0) {
    return platform::sim::make_monitor(std::move(device), area, primary, scale);
}

// A simulated desktop with one 1920 x 1080 primary monitor unless told otherwise.
struct PanelWorld {
    platform::sim::SimPlatform os;
    FakeSource source;

    PanelWorld() { os.add_monitor(sim_monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true)); }

    std::unique_ptr<ui::Panel> panel(core::Config cfg = test_config(), ui::Panel::Options options = {true, {}, true}) {
        return std::make_unique<ui::Panel>(std::move(cfg), source, os, options);
    }
};

// Lets queued calls and posted events run.
inline void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Lets the layout settle as well: a change of size climbs one container a round.
inline void settle_layout() {
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

// Shows a window and waits until it is on screen, with what its showing queued
// (the panel's placing) done; whether it got there.
inline bool show_on_screen(QWidget& window) {
    window.show();
    const bool on_screen = exposed(&window);
    settle();
    return on_screen;
}

// Hands the panel one state through the source and refreshes: the panel's own
// refresh timer, firing whenever a loaded machine lets it, draws the same.
inline void hold(PanelWorld& world, ui::Panel& panel, const ui::Snapshot& snap) {
    world.source.snapshots.clear();
    world.source.snapshots.push_back(snap);
    panel.tick();
}

// A snapshot of the run's state alone.
inline ui::Snapshot run_state(bool running, bool paused) {
    ui::Snapshot s;
    s.running = running;
    s.paused = paused;
    return s;
}

}  // namespace zelto::testing
