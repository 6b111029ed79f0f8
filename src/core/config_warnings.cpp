#include "core/config_warnings.hpp"

#include <mutex>
#include <utility>

#include "core/logger.hpp"

namespace zelto::core {

namespace {

struct Pending {
    std::mutex lock;
    std::vector<std::string> messages;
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

std::vector<std::string> take_pending_warnings() {
    std::lock_guard guard(pending().lock);
    return std::exchange(pending().messages, {});
}

void log_pending_warnings() {
    for (const auto& message : take_pending_warnings()) get_logger("config").warning(message);
}

}  // namespace zelto::core
