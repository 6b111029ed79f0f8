#pragma once
// What an idle panel costs: a minute of it standing idle (no run going on),
// the CPU its thread spends meanwhile and what the process holds resident at
// the end. Needs a QApplication; call it on the panel's thread.
//
//   const IdleUse fresh = measure_idle(panel, [&] { clock.advance(0.25); });
//   ... a session runs and ends ...
//   const IdleUse after = measure_idle(panel, [&] { clock.advance(0.25); });
//   after.cpu_share;              // CPU seconds of this thread per second of the minute
//   after.rss_mb - fresh.rss_mb;  // what the run left resident
//
// By default the minute is a real one: the panel's own refresh timer ticks,
// and whatever else the window runs (style animations, other timers) costs
// what it costs in the program, which a minute played faster would hide.
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>

#include <QApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "ui/kit/guard.hpp"
#include "ui/panel/panel.hpp"

namespace zelto::testing {

struct IdleUse {
    double cpu_share = 0;  // the calling thread's CPU seconds per second of the minute
    double cpu_s = 0;      // the calling thread's CPU seconds in all
    double rss_mb = 0;     // the process's resident memory at the end, in MB
    int refreshes = 0;     // refresh periods played (real time: the clock's steps)
};

struct IdlePlan {
    double seconds = 60.0;    // simulated time measured
    double refresh_s = 0.25;  // the panel's refresh period
    // true: the minute takes a real minute, the panel's own refresh timer
    // drives the refreshes and every other timer and animation of the window
    // runs as in the program; false: the refreshes are called one after the
    // other, as fast as they go, and only their own work is measured.
    bool real_time = true;
};

namespace idle_detail {

inline double thread_cpu_s() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace idle_detail

// An idle minute of `panel`: per plan.refresh_s of it, `advance` (when given)
// moves the simulated clock on by one period and the panel refreshes. See
// IdlePlan for the two paces.
inline IdleUse measure_idle(ui::Panel& panel, const std::function<void()>& advance = {}, IdlePlan plan = {}) {
    IdleUse out;
    const int refreshes = static_cast<int>(plan.seconds / plan.refresh_s + 0.5);
    QApplication::processEvents();  // what was pending before the minute is not its work
    const double cpu0 = idle_detail::thread_cpu_s();
    if (plan.real_time) {
        // The clock moves with the panel's own timer; the event loop runs the rest.
        QEventLoop loop;
        QTimer clock;
        clock.setInterval(static_cast<int>(plan.refresh_s * 1000.0));
        QObject::connect(&clock, &QTimer::timeout, [&] {
            if (advance) advance();
            if (++out.refreshes >= refreshes) loop.quit();
        });
        clock.start();
        loop.exec();
    } else {
        for (int k = 0; k < refreshes; ++k) {
            if (advance) advance();
            ui::run_guarded("tick", [&] { panel.tick(); });
            QApplication::processEvents();
        }
        out.refreshes = refreshes;
    }
    out.cpu_s = idle_detail::thread_cpu_s() - cpu0;
    out.cpu_share = plan.seconds > 0 ? out.cpu_s / plan.seconds : 0.0;
    out.rss_mb = idle_detail::resident_mb();
    return out;
}

}  // namespace zelto::testing
