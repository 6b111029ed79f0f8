#include "core/config.hpp"

#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/paths.hpp"

namespace zelto::core {

Config::Config(Json data, std::filesystem::path source) : data_(std::move(data)), source_(std::move(source)) {}

const Json& Config::get(std::string_view key) const {
    const Json* node = &data_;
    size_t start = 0;
    while (true) {
        const size_t dot = key.find('.', start);
        const std::string part(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (!node->is_object() || !node->contains(part)) {
            throw ConfigError(fmt::format("{}: '{}' anahtari eksik.", source_.filename().string(), key));
        }
        node = &(*node)[part];
        if (dot == std::string_view::npos) return *node;
        start = dot + 1;
    }
}

std::filesystem::path Config::path(std::string_view key) const {
    const Json& value = get(key);
    return project_root() / value.get<std::string>();
}

}  // namespace zelto::core
