#pragma once
// The city's last known map position, kept between runs in a small JSON file
// that the panel reads too: {"x": 512, "y": 618, "time": "2026-12-16 23:51"},
// one line without a line end. Writes replace the file in one step, so a
// reader never meets half a file.
#include <filesystem>
#include <optional>
#include <string>

#include "base/map.hpp"

namespace zelto::bot {

// The file's exact text for a position and a local time "%Y-%m-%d %H:%M".
std::string city_cache_text(MapPos xy, const std::string& time);

// The position in the file; nothing for a missing, unreadable or malformed
// file, and for a position off the map. Never raises.
std::optional<MapPos> read_city_cache(const std::filesystem::path& file);

// Writes the position with the current local time, creating missing folders.
// OsError or std::filesystem::filesystem_error when the system refuses.
void write_city_cache(const std::filesystem::path& file, MapPos xy);

}  // namespace zelto::bot
