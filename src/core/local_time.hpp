#pragma once
// Moments written in the user's local time (log lines, file names).
#include <chrono>
#include <string>
#include <string_view>

#include "base/format.hpp"
#include "platform/files.hpp"

namespace zelto::core {

// Through strftime ("%Y%m%d_%H%M%S" -> "20260314_150926").
inline std::string format_local_time(std::chrono::system_clock::time_point time, std::string_view strftime_format) {
    return format_time(platform::local_time(time), strftime_format);
}

}  // namespace zelto::core
