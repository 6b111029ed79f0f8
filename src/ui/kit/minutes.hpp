#pragma once
// A duration in minutes as people read it: "25 min", "1 h 5 min" (from 60
// minutes on, in hours and minutes), in the current UI language.
#include <string>

namespace zelto::ui {

// Rounds to whole minutes, an exact half to the even neighbour (2.5 -> "2 min",
// 59.5 -> "1 h 0 min"). A value that is not finite counts as 0.
std::string fmt_minutes(double minutes);

}  // namespace zelto::ui
