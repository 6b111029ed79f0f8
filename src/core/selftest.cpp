#include "core/selftest.hpp"

#include "core/logger.hpp"

namespace zelto::core {

// Stands in until the checks exist: an honest failure, never a pass.
SelftestReport run_selftest(const Config&) {
    const std::string line = "HATA   Oz-test: RuntimeError: oz-test bu surumde henuz yok";
    get_logger("selftest").error("Oz-test " + line);
    return {false, line};
}

}  // namespace zelto::core
