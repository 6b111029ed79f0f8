#pragma once
// The command-line self-test: checks monitors, the stop key, template reading
// and both capture paths, one report line per check.
#include <string>

namespace zelto::core {

class Config;

struct SelftestReport {
    bool ok = false;     // every check passed
    std::string report;  // the lines joined by line breaks
};

// Never raises for a failing check.
SelftestReport run_selftest(const Config& cfg);

}  // namespace zelto::core
