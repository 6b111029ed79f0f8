#pragma once
// The command-line self-test: checks, without the panel and without the game,
// the monitor list, the key listener for the stop key, reading of a built-in
// template and both capture paths, one report line per check:
//   "TAMAM  " + label + ": " + what it found
//   "HATA   " + label + ": " + error kind + ": " + message
// Each capture check runs on a worker thread of its own and counts as failed
// ("15 sn icinde bitmedi") when it has not finished within its limit.
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace zelto::core {
class Config;
}

namespace zelto::bot {

struct SelftestReport {
    bool ok = false;     // every check passed
    std::string report;  // the lines joined by line breaks, no break after the last
};

inline constexpr double WORKER_LIMIT_S = 15.0;
inline constexpr const char* WORKER_TIMEOUT_TEXT = "15 sn icinde bitmedi";

// Waits for a worker's result at most `limit_s` seconds; true when it came.
using WorkerWait = std::function<bool(std::future<std::string>& result, double limit_s)>;
// The real wait: blocks on the result for up to the limit.
bool wait_real(std::future<std::string>& result, double limit_s);

// Gives the desktop the checks run on; may throw (no desktop), which fails the
// checks that need it. The worker threads keep their own reference.
using PlatformSource = std::function<std::shared_ptr<platform::Platform>()>;

struct SelftestOptions {
    double worker_limit_s = WORKER_LIMIT_S;
    WorkerWait wait = wait_real;
};

// Never raises for a failing check. Logs every line as "Oz-test " + line on
// the logger "selftest" (INFO for a "TAMAM" line, else ERROR).
SelftestReport run_selftest(const PlatformSource& os, const core::Config& cfg, const SelftestOptions& options = {});
// On a desktop that lives as long as the process (the entry's); the workers
// hold it without owning it.
SelftestReport run_selftest(platform::Platform& os, const core::Config& cfg);

// One capture check with the configuration's path name ("dxgi" or "gdi") as
// both the first and the fallback path: a 320x180 box at the primary monitor's
// top-left corner; "320x180 kare alindi".
std::string capture_check(platform::Platform& os, const core::Config& cfg, const std::string& backend);

// Runs fn on a fresh thread set up for capturing, and waits for it at most
// limit_s; fn gets the desktop the worker holds. The worker's error comes back unchanged, a worker still
// running gives TimeoutError WORKER_TIMEOUT_TEXT. A late worker runs on alone
// with what it holds (fn's captures and its own result state) and is never
// waited for again.
std::string in_worker_thread(std::shared_ptr<platform::Platform> os, std::function<std::string(platform::Platform&)> fn,
                             double limit_s = WORKER_LIMIT_S, const WorkerWait& wait = wait_real);

// Workers started and not yet ended (after a run: those that outlived their limit).
int selftest_workers_running();

// The program's way out: returns code when no worker runs; otherwise flushes
// the C streams and ends the process at once with code, without the static
// destructors, which would tear the desktop down under a worker that may
// still be inside its capture code. The log writes each line through.
int end_after_selftest(int code);

}  // namespace zelto::bot
