#pragma once
// The built-in configuration as tests see it, with chosen settings laid over:
//
//   auto cfg = zelto::testing::test_config({{"window.monitor", "\\\\.\\DISPLAY2"}});
//
// Read straight from the source tree's data/config.json (no user settings),
// with every file the program writes (log, error screenshots, the
// city's cache) moved into the test process's own temporary folder: the
// defaults point into the program folder, which tests leave alone.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/errors.hpp"
#include "core/config.hpp"
#include "support/temp_dir.hpp"

namespace zelto::testing {

// data/config.json as it ships.
inline core::Json builtin_config_json() {
    std::ifstream in(std::string(ZELTO_SOURCE_DIR) + "/data/config.json");
    if (!in) throw RuntimeError("data/config.json okunamadi");
    return core::Json::parse(in);
}

// The folder the program's own files go to in this test process (removed when
// it ends): "logs/bot.log" of the built-in settings becomes <folder>/logs/bot.log.
inline const std::filesystem::path& program_output_dir() {
    static const TempDir dir;
    return dir.path();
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

// The built-in settings with the files the program writes in the test
// process's folder: the settings that name a file or folder it writes.
inline core::Json default_config_json() {
    core::Json data = builtin_config_json();
    for (const std::string key : {"logging.file", "logging.error_dir", "harvest.small_city.cache"}) {
        std::string pointer = "/" + key;
        for (char& c : pointer) c = c == '.' ? '/' : c;
        const core::Json::json_pointer at(pointer);
        if (data.contains(at) && data.at(at).is_string()) {
            set_dotted(data, key, (program_output_dir() / data.at(at).get<std::string>()).string());
        }
    }
    return data;
}

inline core::Config test_config(std::initializer_list<std::pair<std::string, core::Json>> overrides = {}) {
    core::Json data = default_config_json();
    for (const auto& [key, value] : overrides) set_dotted(data, key, value);
    return core::Config(std::move(data), "config.json");
}

}  // namespace zelto::testing
