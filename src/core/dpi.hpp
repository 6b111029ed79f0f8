#pragma once
// The process's DPI awareness. Screen positions, window rectangles and captured
// pixels are physical pixels of a per-monitor-v2 aware process; the entry
// switches to that mode before any window exists.
#include <string>

namespace zelto::platform {
class Process;
}

namespace zelto::core {

inline constexpr const char* PER_MONITOR_V2 = "per-monitor-v2";

// The calling thread's awareness: "per-monitor-v2", "per-monitor", "system",
// "unaware", or "bilinmiyor" for anything else. Never fails.
std::string current_awareness(platform::Process& process);

// Switches the process to per-monitor-v2 and returns "per-monitor-v2";
// RuntimeError naming the mode that stayed when it did not take.
std::string enable_dpi_awareness(platform::Process& process);

}  // namespace zelto::core
