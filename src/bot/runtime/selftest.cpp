#include "bot/runtime/selftest.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "base/errors.hpp"
#include "bot/runtime/loggers.hpp"
#include "core/capture.hpp"
#include "core/config.hpp"
#include "core/display.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"
#include "vision/imageio.hpp"

namespace zelto::bot {

using namespace core;

namespace {

// Workers started and not yet ended; trivially destructible, so a late worker
// may still count down while the process ends.
std::atomic<int> workers_alive{0};

constexpr const char* kPassed = "TAMAM  ";
constexpr const char* kFailed = "HATA   ";

// The check's key name is fixed; it does not follow the configured stop key.
constexpr const char* kBrakeKey = "f12";
constexpr int kCaptureWidth = 320;
constexpr int kCaptureHeight = 180;

std::string join(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
    return out;
}

// Scan codes as a tuple: "(88,)" for one, "(42, 54)" for more.
std::string tuple_text(const std::vector<int>& codes) {
    std::vector<std::string> items;
    for (int c : codes) items.push_back(std::to_string(c));
    return "(" + join(items, ", ") + (codes.size() == 1 ? ",)" : ")");
}

std::string monitors_check(platform::Platform& os) {
    std::vector<std::string> labels;
    for (const Monitor& m : list_monitors(os)) labels.push_back(m.label());
    return join(labels, ", ");
}

std::string keyboard_check(platform::Platform& os) {
    return "F12 tus kodu " + tuple_text(os.keys().scan_codes(kBrakeKey));
}

std::string template_check(const Config& cfg) {
    const cv::Mat image =
        vision::read_image(cfg.path("vision.templates_dir") / "screens" / "hud_vip.png", cv::IMREAD_COLOR);
    return fmt::format("{}x{}", image.cols, image.rows);
}

struct Check {
    std::string label;
    std::function<std::string()> run;
};

}  // namespace

bool wait_real(std::future<std::string>& result, double limit_s) {
    return result.wait_for(std::chrono::duration<double>(limit_s)) == std::future_status::ready;
}

int selftest_workers_running() { return workers_alive.load(); }

int end_after_selftest(int code) {
    if (workers_alive.load() == 0) return code;
    std::fflush(nullptr);
    std::_Exit(code);
}

std::string in_worker_thread(std::shared_ptr<platform::Platform> os, std::function<std::string(platform::Platform&)> fn,
                             double limit_s, const WorkerWait& wait) {
    // Everything the worker touches is its own: the desktop reference, the
    // job and the result's shared state. The caller may give up on it and the
    // process may end while it runs.
    struct Job {
        std::shared_ptr<platform::Platform> os;
        std::function<std::string(platform::Platform&)> fn;
        std::promise<std::string> result;
    };
    auto job = std::make_unique<Job>(Job{std::move(os), std::move(fn), {}});
    std::future<std::string> result = job->result.get_future();
    workers_alive.fetch_add(1);
    std::thread worker;
    try {
        worker = std::thread([job = std::move(job)]() mutable {
            std::unique_ptr<Job> own = std::move(job);
            std::optional<std::string> value;
            std::exception_ptr error;
            try {
                const auto scope = com_for_thread(*own->os);
                value = own->fn(*own->os);
            } catch (...) {
                error = std::current_exception();
            }
            // The thread's set-up, the job and the count end before the result
            // is handed over, so a caller that has it finds the worker done.
            std::promise<std::string> handover = std::move(own->result);
            own.reset();
            workers_alive.fetch_sub(1);
            if (error)
                handover.set_exception(error);
            else
                handover.set_value(std::move(*value));
        });
    } catch (...) {
        workers_alive.fetch_sub(1);
        throw;
    }
    // The worker is let go only once it has been given up on, never right
    // after it was made: the Windows build's thread library under Wine loses
    // now and then a thread let go before it first ran, and its result never
    // comes. One given up on has had its limit to start.
    bool ready = false;
    try {
        ready = wait(result, limit_s);
    } catch (...) {
        worker.detach();
        throw;
    }
    if (!ready) {
        worker.detach();
        throw TimeoutError(WORKER_TIMEOUT_TEXT);
    }
    worker.join();
    return result.get();
}

std::string capture_check(platform::Platform& os, const Config& cfg, const std::string& backend) {
    std::optional<Monitor> primary;
    for (const Monitor& m : list_monitors(os)) {
        if (m.primary) {
            primary = m;
            break;
        }
    }
    if (!primary) throw NotFoundError("");
    // The same path twice: a failing path is never replaced by the other one.
    ScreenCapture capture(os, *primary, backend, backend, real_value(cfg.get("capture.grab_timeout_s")),
                          real_value(cfg.get("capture.grab_retry_s")));
    cv::Mat frame;
    try {
        frame = capture.grab(Rect{primary->rect.left, primary->rect.top, kCaptureWidth, kCaptureHeight});
    } catch (...) {
        capture.close();
        throw;
    }
    capture.close();
    return fmt::format("{}x{} kare alindi", frame.cols, frame.rows);
}

SelftestReport run_selftest(const PlatformSource& os, const Config& cfg, const SelftestOptions& options) {
    auto capture_row = [&](const std::string& backend) {
        return [&, backend] {
            // The worker owns a copy of the settings it reads.
            return in_worker_thread(
                os(), [cfg_copy = cfg, backend](platform::Platform& p) { return capture_check(p, cfg_copy, backend); },
                options.worker_limit_s, options.wait);
        };
    };
    const std::vector<Check> checks = {
        {"Monitorler", [&] { return monitors_check(*os()); }},
        {"Klavye (F12 freni)", [&] { return keyboard_check(*os()); }},
        {"Sablon okuma", [&] { return template_check(cfg); }},
        {"Ekran yakalama: " + std::string(BACKENDS[0]), capture_row(std::string(BACKENDS[0]))},
        {"Ekran yakalama: " + std::string(BACKENDS[1]) + " (yedek)", capture_row(std::string(BACKENDS[1]))},
    };

    bool ok = true;
    std::vector<std::string> lines;
    for (const Check& check : checks) {
        try {
            lines.push_back(kPassed + check.label + ": " + check.run());
        } catch (const std::exception& e) {
            ok = false;
            lines.push_back(kFailed + check.label + ": " + std::string(kind_of(e)) + ": " + e.what());
        } catch (...) {
            ok = false;
            lines.push_back(kFailed + check.label + ": Error: bilinmeyen hata");
        }
    }
    for (const auto& line : lines) {
        if (line.starts_with("TAMAM"))
            selftest_log().info("Oz-test " + line);
        else
            selftest_log().error("Oz-test " + line);
    }
    return {ok, join(lines, "\n")};
}

SelftestReport run_selftest(platform::Platform& os, const Config& cfg) {
    // The no-op deleter lets workers hold the lasting desktop like any other.
    const PlatformSource lasting = [&os] {
        return std::shared_ptr<platform::Platform>(&os, [](platform::Platform*) {});
    };
    return run_selftest(lasting, cfg);
}

}  // namespace zelto::bot
