#pragma once
// Packs the built-in files of a project folder into the table that is compiled
// into the program: each file compressed as one zlib stream at level 9.
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zelto::tools {

// (path relative to the root with "/" separators, zlib stream), in table order.
using PackedTable = std::vector<std::pair<std::string, std::string>>;

// The built-in areas in table order; "config.json" is a single file.
inline const std::vector<std::string> kAreas = {"config.json", "templates", "locales", "tutorial"};

// Every regular file of the areas under `root` (hidden and empty ones included),
// area by area, each area's files in path order.
PackedTable pack(const std::filesystem::path& root);

// zlib level-9 compression of one file's bytes.
std::string compress(const std::string& bytes);

// The C++ source of the generated table unit.
void write_table_source(const PackedTable& table, std::ostream& out);

}  // namespace zelto::tools
