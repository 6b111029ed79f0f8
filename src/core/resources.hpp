#pragma once
// The one door to the built-in files. "config.json" and everything under
// "templates/", "locales/" and "tutorial/" of the program folder come from the
// table compiled into the program (the disk copy is never consulted); every
// other path comes from the disk. A build without the table reads the disk.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelto::core::resources {

using Bytes = std::vector<std::uint8_t>;

// The built-in areas, in table order. A relative path lies in an area when it
// equals the name or begins with the name and "/".
inline constexpr std::array<std::string_view, 4> EMBEDDED = {"config.json", "templates", "locales", "tutorial"};

// One built-in file: its path relative to the program folder ("/" between
// components) and its content as one zlib stream.
struct EmbeddedFile {
    std::string_view path;
    std::string_view data;
};

// A lookup over a table of built-in files; the files stay owned by the caller.
class Table {
public:
    explicit Table(std::span<const EmbeddedFile> files);

    const EmbeddedFile* find(std::string_view rel) const;
    std::span<const EmbeddedFile> files() const { return files_; }

private:
    std::span<const EmbeddedFile> files_;
    std::unordered_map<std::string_view, const EmbeddedFile*> index_;
};

// The table compiled into this program, or nothing in a build without it.
const Table* builtin_table();

// The store over one program folder. `table` null means no built-in areas;
// `area_disk_root` is where a build without the table finds the built-in files
// on disk (the program folder itself when packaged, data/ in the source tree).
class Store {
public:
    Store(std::filesystem::path root, const Table* table, std::filesystem::path area_disk_root);
    Store(std::filesystem::path root, const Table* table);

    bool exists(const std::filesystem::path& path) const;
    Bytes read_bytes(const std::filesystem::path& path) const;
    std::vector<std::filesystem::path> glob(const std::filesystem::path& folder, std::string_view pattern = "*") const;
    std::optional<Bytes> embedded(const std::filesystem::path& path) const;

    // The path below the program folder with "/" separators, or nothing.
    std::optional<std::string> rel(const std::filesystem::path& path) const;

    const std::filesystem::path& root() const { return root_; }

private:
    // Where a path of a built-in area lives on disk when there is no table.
    std::optional<std::filesystem::path> area_disk_path(const std::filesystem::path& path) const;

    std::filesystem::path root_;
    const Table* table_;
    std::filesystem::path area_disk_root_;
};

// The program's own store: project_root() with the built-in table.
const Store& store();

bool exists(const std::filesystem::path& path);
// The whole file. A built-in file that the table lacks raises NotFoundError
// "Program verisi bulunamadi: " + relative path; a missing disk file raises
// NotFoundError too, other disk failures RuntimeError.
Bytes read_bytes(const std::filesystem::path& path);
// Files directly in `folder` whose names match a shell-style pattern, sorted.
std::vector<std::filesystem::path> glob(const std::filesystem::path& folder, std::string_view pattern = "*");
// The built-in copy, or nothing; never reads the disk.
std::optional<Bytes> embedded(const std::filesystem::path& path);

// Whether a relative path lies in one of the built-in areas (exact, case included).
bool in_embedded_area(const std::optional<std::string>& rel);

// Shell-style wildcard match of one name (*, ?, [set], [!set]).
bool wildcard_match(std::string_view pattern, std::string_view name, bool ignore_case);

// The platform's path order: component by component, letter case ignored
// (ties broken by the exact text so the order is total).
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b);

// Inflates one zlib stream; InvalidValueError when it is not one.
Bytes inflate(std::string_view stream);

}  // namespace zelto::core::resources
