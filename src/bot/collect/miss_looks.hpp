#pragma once
// The looks at a node's spot while the harvester waits after a missed click,
// and what the last of them decide.
#include <optional>
#include <string>
#include <vector>

#include "vision/gems.hpp"

namespace zelto::bot {

// One look: whether the map was shown, and the gem node nearest the spot, if any.
struct CrystalLook {
    bool on_map = false;
    std::optional<vision::GemNode> node;
};

// Nothing when the last `confirm` looks (all of them when fewer were taken or
// confirm is 0 or less) each show a free node; otherwise the reason to give
// the node up, ranked: off the map, a pickaxe, a march on its way, nothing there.
std::optional<std::string> miss_verdict(const std::vector<CrystalLook>& looks, int confirm);

}  // namespace zelto::bot
