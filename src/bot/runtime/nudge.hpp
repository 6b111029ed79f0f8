#pragma once
// A short camera move: an arrow key held for a moment so that the coordinate
// line comes out from behind whatever covers it. The start-up check and the
// navigator both read lists of them from the configuration.
#include <string>
#include <string_view>
#include <vector>

#include "core/values.hpp"

namespace zelto::bot {

// An arrow key held `seconds` at factor 1.0.
struct Nudge {
    std::string key;
    double seconds = 0.0;
    friend bool operator==(const Nudge&, const Nudge&) = default;
};

// A list of [key, seconds] pairs; ConfigError naming the key otherwise.
std::vector<Nudge> nudge_list(const core::Section& section, std::string_view member);

}  // namespace zelto::bot
