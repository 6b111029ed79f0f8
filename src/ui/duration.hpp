#pragma once
// Durations as people read them.
#include <string>

namespace zelto::ui {

// Whole minutes (halves to even): "{m} min" below an hour, "{h} h {m} min"
// from 60 minutes on, in the current UI language.
std::string fmt_minutes(double minutes);

}  // namespace zelto::ui
