/*
 * Collects the records the root logger hands out while a LogCapture lives, so a test can search
 * them. The constructor registers a sink that appends a copy of each record under a mutex. The
 * queries filter a fresh snapshot of that list, in arrival order and outside the lock, so two
 * calls in a row may see different records.
 */
#include "support/log_capture.hpp"

#include <mutex>

namespace zelto::testing {

class LogCapture::Sink final : public core::Handler {
public:
    std::vector<CapturedRecord> records() const {
        std::lock_guard guard(records_lock_);
        return records_;
    }
    void clear() {
        std::lock_guard guard(records_lock_);
        records_.clear();
    }

protected:
    void emit(const core::LogRecord& record) override {
        std::lock_guard guard(records_lock_);
        records_.push_back({record.level, record.short_name, record.message, record.trace});
    }

private:
    mutable std::mutex records_lock_;
    std::vector<CapturedRecord> records_;
};

LogCapture::LogCapture(core::Level level)
    : sink_(std::make_shared<Sink>()), previous_level_(core::root_logger().level()) {
    core::root_logger().set_level(level);
    core::root_logger().add_handler(sink_);
}

LogCapture::~LogCapture() {
    core::root_logger().remove_handler(sink_);
    // Nested captures must end in reverse order: an outer one ending first would leave its own
    // level set once the inner one restores what it saved.
    core::root_logger().set_level(previous_level_);
}

std::vector<CapturedRecord> LogCapture::records() const { return sink_->records(); }

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> out;
    for (const auto& record : records()) out.push_back(record.message);
    return out;
}

std::vector<std::string> LogCapture::messages(core::Level level) const {
    std::vector<std::string> out;
    for (const auto& record : records()) {
        if (record.level == level) out.push_back(record.message);
    }
    return out;
}

std::vector<std::string> LogCapture::messages_of(std::string_view short_name) const {
    std::vector<std::string> out;
    for (const auto& record : records()) {
        if (record.short_name == short_name) out.push_back(record.message);
    }
    return out;
}

bool LogCapture::contains(std::string_view text) const { return find(text).has_value(); }

size_t LogCapture::count(std::string_view text) const {
    size_t n = 0;
    // Counts matching records, not occurrences: "a a" adds 1 for "a". An empty text matches each
    // record.
    for (const auto& record : records()) n += record.message.find(text) != std::string::npos ? 1 : 0;
    return n;
}

std::optional<CapturedRecord> LogCapture::find(std::string_view text) const {
    for (const auto& record : records()) {
        // Returns the earliest match as a copy, since the snapshot dies with the loop.
        if (record.message.find(text) != std::string::npos) return record;
    }
    return std::nullopt;
}

std::string LogCapture::dump() const {
    std::string out;
    for (const auto& record : records()) {
        out += std::string(core::level_name(record.level)) + " " + record.short_name + ": " + record.message + "\n";
    }
    return out;
}

void LogCapture::clear() { sink_->clear(); }

}  // namespace zelto::testing
