#pragma once
// The panel's logger: every line the panel itself writes carries "panel".
#include "core/logger.hpp"

namespace zelto::ui {

inline core::Logger& panel_log() { return core::get_logger("panel"); }

}  // namespace zelto::ui
