#pragma once
// The built-in configuration as tests see it, with chosen settings laid over:
//
//   auto cfg = zelto::testing::test_config({{"window.monitor", "\\\\.\\DISPLAY2"}});
//
// Read straight from the source tree's data/config.json (no user settings).
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/errors.hpp"
#include "core/config.hpp"

namespace zelto::testing {

inline core::Json default_config_json() {
    std::ifstream in(std::string(ZELTO_SOURCE_DIR) + "/data/config.json");
    if (!in) throw RuntimeError("data/config.json okunamadi");
    return core::Json::parse(in);
}

// Sets a dotted key, making the objects on the way.
inline void set_dotted(core::Json& root, const std::string& key, core::Json value) {
    core::Json* node = &root;
    std::size_t start = 0;
    for (;;) {
        const auto dot = key.find('.', start);
        const std::string part = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (dot == std::string::npos) {
            (*node)[part] = std::move(value);
            return;
        }
        node = &(*node)[part];
        start = dot + 1;
    }
}

inline core::Config test_config(std::initializer_list<std::pair<std::string, core::Json>> overrides = {}) {
    core::Json data = default_config_json();
    for (const auto& [key, value] : overrides) set_dotted(data, key, value);
    return core::Config(std::move(data), "config.json");
}

}  // namespace zelto::testing
