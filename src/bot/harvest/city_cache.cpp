/*
 * Keeps one map position on disk as a line of JSON and reads it back. The writer stamps it with
 * local time, while the reader looks only at x and y. Both keys, the conversion and the map bounds
 * must pass before a position is returned.
 */
#include "bot/harvest/city_cache.hpp"

#include <chrono>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "core/json_text.hpp"
#include "core/local_time.hpp"
#include "core/values.hpp"
#include "platform/files.hpp"

namespace zelto::bot {

std::string city_cache_text(MapPos xy, const std::string& time) {
    // The time is ours ("%Y-%m-%d %H:%M"): digits, dashes, a blank and a colon.
    return fmt::format("{{\"x\": {}, \"y\": {}, \"time\": \"{}\"}}", xy.x, xy.y, time);
}

std::optional<MapPos> read_city_cache(const std::filesystem::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        // With exceptions off, broken text gives a discarded value, which the next test must catch
        // before data is used as an object.
        const auto data = core::Json::parse(text.str(), nullptr, false);
        if (data.is_discarded() || !data.is_object() || !data.contains("x") || !data.contains("y")) return std::nullopt;
        const auto x = core::int_value(data["x"]);
        const auto y = core::int_value(data["y"]);
        // A position off the map would centre the spiral nowhere.
        if (!on_map(x, y)) return std::nullopt;
        return MapPos{static_cast<int>(x), static_cast<int>(y)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void write_city_cache(const std::filesystem::path& file, MapPos xy) {
    // A bare file name has no parent path, so there is no folder to create.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    const auto time = core::format_local_time(std::chrono::system_clock::now(), "%Y-%m-%d %H:%M");
    platform::durable_replace(file, city_cache_text(xy, time));
}

}  // namespace zelto::bot
