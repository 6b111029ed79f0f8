#pragma once
// The core layer's loggers, by the names their lines carry in the log.
#include "core/logger.hpp"

namespace zelto::core {

inline Logger& capture_log() { return get_logger("capture"); }
inline Logger& input_log() { return get_logger("input"); }
inline Logger& killswitch_log() { return get_logger("killswitch"); }
inline Logger& window_log() { return get_logger("window"); }

}  // namespace zelto::core
