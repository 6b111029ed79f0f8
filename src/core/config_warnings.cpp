/*
 * Sends configuration warnings to the log, or queues them under a mutex while the root logger has
 * no handler.
 */
#include "core/config_warnings.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include "core/logger.hpp"

namespace zelto::core {

namespace {

struct Pending {
    std::mutex lock;
    std::vector<std::string> messages;
    std::optional<std::string> given;  // the last warning given once, until renewed
};

Pending& pending() {
    static Pending p;
    return p;
}

}  // namespace

void config_warning(const std::string& message) {
    if (!root_logger().handlers().empty()) {
        get_logger("config").warning(message);
        return;
    }
    std::lock_guard guard(pending().lock);
    pending().messages.push_back(message);
}

// The inner block releases the mutex before config_warning() runs, since that may lock the same
// non-recursive mutex and would deadlock.
void config_warning_once(const std::string& message) {
    {
        std::lock_guard guard(pending().lock);
        if (pending().given == message) return;
        pending().given = message;
    }
    config_warning(message);
}

void renew_config_warnings() {
    std::lock_guard guard(pending().lock);
    pending().given.reset();
}

std::vector<std::string> take_pending_warnings() {
    std::lock_guard guard(pending().lock);
    return std::exchange(pending().messages, {});
}

void log_pending_warnings() {
    // The queue is emptied before the loop, so the mutex is not held while logging.
    for (const auto& message : take_pending_warnings()) get_logger("config").warning(message);
}

}  // namespace zelto::core
