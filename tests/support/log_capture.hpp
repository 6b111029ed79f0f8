#pragma once
// Captures the records of the logger tree for one test:
//
//   zelto::testing::LogCapture log;            // root level DEBUG while it lives
//   run_the_code();
//   EXPECT_TRUE(log.contains("TIK ("));
//   EXPECT_EQ(log.messages(core::Level::Warning), (std::vector<std::string>{"..."}));
//
// The handler hangs on the root logger like the panel's live source does, so it
// sees exactly what the file output would see. The root's previous level is
// restored when the capture ends.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/logger.hpp"

namespace zelto::testing {

struct CapturedRecord {
    core::Level level;
    std::string short_name;  // "capture", "panel"; "vormix" for the root
    std::string message;
    std::string trace;  // the error's trace for exception(), else empty
};

class LogCapture {
public:
    explicit LogCapture(core::Level level = core::Level::Debug);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedRecord> records() const;
    // Every message in order; with a level, only the records of exactly that level.
    std::vector<std::string> messages() const;
    std::vector<std::string> messages(core::Level level) const;
    // Messages of one logger by short name ("input").
    std::vector<std::string> messages_of(std::string_view short_name) const;
    // Whether any message contains the text; count of such messages.
    bool contains(std::string_view text) const;
    size_t count(std::string_view text) const;
    // The first record whose message contains the text.
    std::optional<CapturedRecord> find(std::string_view text) const;
    // "LEVEL short_name: message" per record, for failure output.
    std::string dump() const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
    core::Level previous_level_;
};

}  // namespace zelto::testing
