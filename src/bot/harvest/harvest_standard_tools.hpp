#pragma once
// The harvester's tools in a real run: the navigator and the collector, each
// made from the run's context and its settings.
#include "bot/harvest/harvest_tools.hpp"

namespace zelto::bot {

HarvestTools standard_tools();

}  // namespace zelto::bot
