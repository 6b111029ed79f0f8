#pragma once
// The merged, read-only configuration: built-in defaults with the user's checked
// settings laid over them.
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelto::core {

using Json = nlohmann::ordered_json;

class Config {
public:
    Config(Json data, std::filesystem::path source);

    // The stored value under a dotted key ("nav.settle_s"); ConfigError when missing.
    const Json& get(std::string_view key) const;
    // project_root() joined with the value of a path setting.
    std::filesystem::path path(std::string_view key) const;
    // The defaults file that was read.
    const std::filesystem::path& source() const { return source_; }

private:
    Json data_;
    std::filesystem::path source_;
};

}  // namespace zelto::core
