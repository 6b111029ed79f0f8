#pragma once
// The bot layer's loggers, by the names their lines carry in the log.
#include "core/logger.hpp"

namespace zelto::bot {

inline core::Logger& harvest_log() { return core::get_logger("harvest"); }
inline core::Logger& history_log() { return core::get_logger("history"); }
inline core::Logger& machine_log() { return core::get_logger("machine"); }
inline core::Logger& nav_log() { return core::get_logger("nav"); }
inline core::Logger& report_log() { return core::get_logger("report"); }
inline core::Logger& selftest_log() { return core::get_logger("selftest"); }
inline core::Logger& session_log() { return core::get_logger("session"); }
inline core::Logger& snapshot_log() { return core::get_logger("snapshot"); }
inline core::Logger& startup_log() { return core::get_logger("startup"); }
inline core::Logger& state_log() { return core::get_logger("state"); }
inline core::Logger& teleport_log() { return core::get_logger("teleport"); }

}  // namespace zelto::bot
