/*
 * Finds, lists and reads the program's built-in files, from a zlib-packed table linked into the
 * program or from disk. A Store turns a path into a slash-separated one relative to its root, and
 * in_embedded_area decides whether that lies in a built-in area. Such a path is answered by the
 * table or, without one, by the disk folder that holds the areas. Other paths are read from disk
 * as given. The free functions work on one shared Store, built on first use.
 */
#include "core/resources.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <zlib.h>

#include "base/errors.hpp"
#include "core/paths.hpp"
#include "platform/files.hpp"

#ifdef ZELTO_HAS_EMBEDDED
namespace zelto::core::resources {
// Defined by the generated _embedded unit.
extern const std::span<const EmbeddedFile> FILES;
}  // namespace zelto::core::resources
#endif

namespace zelto::core::resources {

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters only and ignores the locale, so UTF-8 bytes pass unchanged and a string
// keeps its length.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_component(const fs::path& a, const fs::path& b) {
    if (!platform::paths_ignore_case()) return a == b;
    const std::string sa = a.generic_string();
    const std::string sb = b.generic_string();
    // The size test comes first because this form of std::equal reads as many characters from sb
    // as sa has.
    return sa.size() == sb.size() &&
           std::equal(sa.begin(), sa.end(), sb.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Absolute, with "." and ".." folded and links followed as far as the path exists.
fs::path canonical_form(const fs::path& path) {
    // Errors never leave this function: a failed absolute() keeps the path as given, and a failed
    // weakly_canonical() falls back to folding the text without following links.
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) abs = path;
    fs::path canon = fs::weakly_canonical(abs, ec);
    return ec ? abs.lexically_normal() : canon;
}

// "a/b/c.txt" gives "a/b"; a key without a slash gives the empty string, which is also how rel()
// names the root.
std::string parent_of(std::string_view key) {
    const auto slash = key.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(key.substr(0, slash));
}

std::string_view name_of(std::string_view key) {
    const auto slash = key.rfind('/');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Any failure to get the status counts as not found, so callers can tell NotFoundError from the
// RuntimeError of a file that is there but cannot be read.
Bytes read_disk(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        throw NotFoundError(std::string(std::strerror(ENOENT)) + ": '" + path.string() + "'");
    }
    // Checked before opening, since some platforms let a folder be opened as a stream and fail
    // only at the read.
    if (fs::is_directory(status)) {
        throw RuntimeError(std::string(std::strerror(EISDIR)) + ": '" + path.string() + "'");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RuntimeError(std::string(std::strerror(errno)) + ": '" + path.string() + "'");
    Bytes out;
    char buffer[1 << 16];
    // The last, short read sets the fail state but still delivers bytes, so gcount() has to be
    // tested too. A file of 70000 bytes arrives as 65536 and then 4464; without the second test
    // the tail would be lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        out.insert(out.end(), buffer, buffer + in.gcount());
    }
    if (in.bad()) throw RuntimeError(std::string(std::strerror(EIO)) + ": '" + path.string() + "'");
    return out;
}

bool has_wildcard(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

// Empty components are dropped, so "a//b/" gives "a" and "b". An empty pattern gives no parts, and
// glob_disk then finds nothing.
std::vector<std::string> split_pattern(std::string_view pattern) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= pattern.size()) {
        const size_t slash = pattern.find('/', start);
        const auto part =
            pattern.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty()) parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// The disk's own globbing: components may hold wildcards, "**" spans any depth;
// hidden names match only a component that itself starts with ".".
void glob_disk(const fs::path& dir, const fs::path& prefix, const std::vector<std::string>& parts, size_t idx,
               std::vector<fs::path>& out) {
    if (idx == parts.size()) return;
    const std::string& part = parts[idx];
    const bool last = idx + 1 == parts.size();
    std::error_code ec;
    if (part == "**") {
        // "**" may stand for no folder at all, so the rest of the pattern is tried here first. The
        // loop then enters each visible subfolder with the same idx, which keeps "**" active at
        // every depth. Only a last component collects files, so a pattern that ends in "**" yields
        // none.
        glob_disk(dir, prefix, parts, idx + 1, out);
        // A folder that cannot be opened sets ec and ends the loop at once; it counts as having no
        // matches.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.starts_with('.') || !it->is_directory(ec)) continue;
            glob_disk(it->path(), prefix / name, parts, idx, out);
        }
        return;
    }
    // A plain component is looked up directly instead of listing the folder. Upper and lower case
    // are then up to the file system, and the result carries the pattern's spelling.
    if (!has_wildcard(part)) {
        const fs::path next = dir / part;
        if (last) {
            if (is_file(next)) out.push_back(prefix / part);
        } else if (fs::is_directory(next, ec)) {
            glob_disk(next, prefix / part, parts, idx + 1, out);
        }
        return;
    }
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') && !part.starts_with('.')) continue;
        if (!wildcard_match(part, name, platform::paths_ignore_case())) continue;
        if (last) {
            if (is_file(it->path())) out.push_back(prefix / name);
        } else if (fs::is_directory(it->path(), ec)) {
            glob_disk(it->path(), prefix / name, parts, idx + 1, out);
        }
    }
}

// Patterns with more than one "**" can reach a file by several routes. Sorting puts equal paths
// side by side, which std::unique needs to remove them.
void sort_paths(std::vector<fs::path>& paths) {
    std::sort(paths.begin(), paths.end(), path_less);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

}  // namespace

// The index holds addresses of the entries and find() hands them out, so the entries must stay in
// place as long as the table is used.
Table::Table(std::span<const EmbeddedFile> files) : files_(files) {
    index_.reserve(files.size());
    for (const auto& file : files_) index_.emplace(file.path, &file);
}

const EmbeddedFile* Table::find(std::string_view rel) const {
    const auto it = index_.find(rel);
    return it == index_.end() ? nullptr : it->second;
}

// Null tells the Store that there is no table and that the built-in areas are on disk.
const Table* builtin_table() {
#ifdef ZELTO_HAS_EMBEDDED
    static const Table table(FILES);
    return &table;
#else
    return nullptr;
#endif
}

// Both roots are stored in canonical form because rel() brings its argument to the same form
// before comparing.
Store::Store(fs::path root, const Table* table, fs::path area_disk_root)
    : root_(canonical_form(root)), table_(table), area_disk_root_(canonical_form(area_disk_root)) {}

// With the same folder for both roots, area_disk_path never redirects.
Store::Store(fs::path root, const Table* table) : Store(root, table, root) {}

// Compares whole components, not text, so "/app2/x" is not inside "/app". With root "/app",
// "/app/./a/b.txt" gives "a/b.txt", the root itself gives an empty string, and a path outside
// gives nothing.
std::optional<std::string> Store::rel(const fs::path& path) const {
    const fs::path canon = canonical_form(path);
    auto it = canon.begin();
    for (const auto& part : root_) {
        if (part.empty()) continue;
        while (it != canon.end() && it->empty()) ++it;
        if (it == canon.end() || !same_component(*it, part)) return std::nullopt;
        ++it;
    }
    std::string out;
    for (; it != canon.end(); ++it) {
        if (it->empty()) continue;
        if (!out.empty()) out += '/';
        out += it->generic_string();
    }
    return out;
}

// Moves a built-in path from the root to the area folder: with root "/app" and area folder
// "/app/data", "/app/a/b.txt" becomes "/app/data/a/b.txt" if "a" is an area. Nothing means that
// the caller uses its own path.
std::optional<fs::path> Store::area_disk_path(const fs::path& path) const {
    if (table_ || area_disk_root_ == root_) return std::nullopt;
    const auto r = rel(path);
    if (!in_embedded_area(r)) return std::nullopt;
    return area_disk_root_ / fs::path(*r);
}

bool Store::exists(const fs::path& path) const {
    if (table_) {
        // Inside an area the table alone decides; a file of that name on disk is not looked at.
        const auto r = rel(path);
        if (in_embedded_area(r)) return table_->find(*r) != nullptr;
    }
    return is_file(area_disk_path(path).value_or(path));
}

Bytes Store::read_bytes(const fs::path& path) const {
    if (table_) {
        const auto r = rel(path);
        if (in_embedded_area(r)) {
            const EmbeddedFile* file = table_->find(*r);
            if (!file) throw NotFoundError("Program verisi bulunamadi: " + *r);
            return inflate(file->data);
        }
    }
    return read_disk(area_disk_path(path).value_or(path));
}

std::vector<fs::path> Store::glob(const fs::path& folder, std::string_view pattern) const {
    std::vector<fs::path> out;
    if (table_) {
        const auto r = rel(folder);
        if (in_embedded_area(r)) {
            // Only files directly in the folder are listed, and case is ignored here on every
            // platform.
            for (const auto& file : table_->files()) {
                if (parent_of(file.path) == *r && wildcard_match(pattern, name_of(file.path), true)) {
                    out.push_back(root_ / fs::path(std::string(file.path)));
                }
            }
            sort_paths(out);
            return out;
        }
    }
    const fs::path dir = area_disk_path(folder).value_or(folder);
    std::vector<fs::path> found;
    glob_disk(dir.empty() ? fs::path(".") : dir, fs::path(), split_pattern(pattern), 0, found);
    // Results are put back under the caller's folder, so the redirected disk location does not
    // show and the paths can be passed to read_bytes again.
    for (const auto& relative : found) out.push_back(folder / relative);
    sort_paths(out);
    return out;
}

// Unlike read_bytes, this skips the area test and returns nothing for a path the table lacks.
// Damaged data still throws from inflate.
std::optional<Bytes> Store::embedded(const fs::path& path) const {
    if (!table_) return std::nullopt;
    const auto r = rel(path);
    if (!r) return std::nullopt;
    const EmbeddedFile* file = table_->find(*r);
    if (!file) return std::nullopt;
    return inflate(file->data);
}

const Store& store() {
    // In the source tree the built-in files live under data/; packaged, beside the program.
    static const Store instance(project_root(), builtin_table(), is_exe() ? project_root() : project_root() / "data");
    return instance;
}

bool exists(const fs::path& path) { return store().exists(path); }
Bytes read_bytes(const fs::path& path) { return store().read_bytes(path); }
std::vector<fs::path> glob(const fs::path& folder, std::string_view pattern) { return store().glob(folder, pattern); }
std::optional<Bytes> embedded(const fs::path& path) { return store().embedded(path); }

bool in_embedded_area(const std::optional<std::string>& rel) {
    if (!rel) return false;
    return std::any_of(EMBEDDED.begin(), EMBEDDED.end(), [&](std::string_view area) {
        // The character after the area name must be a slash: for an area "a/b", "a/b/c" is inside
        // and "a/bc" is not. The size test keeps that index in range.
        return *rel == area || (rel->size() > area.size() && rel->starts_with(area) && (*rel)[area.size()] == '/');
    });
}

// Matches the whole name without recursion. On a mismatch it returns to the latest "*" and lets it
// take one more character; earlier stars need no second try. For "*.txt" and "a.b.txt", the star
// first takes "a", fails at "b" against "t", then grows to "a.b" and the rest fits.
bool wildcard_match(std::string_view pattern, std::string_view name, bool ignore_case) {
    const auto eq = [&](char a, char b) { return ignore_case ? lower(a) == lower(b) : a == b; };
    // Matches one character against the set that opens at pattern[p] ("["); gives
    // the index after the set, or npos when the bracket does not close (then it is
    // a plain "[").
    const auto match_set = [&](size_t p, char c, bool& hit) -> size_t {
        size_t i = p + 1;
        const bool negate = i < pattern.size() && pattern[i] == '!';
        if (negate) ++i;
        // A "]" in first place, also after "!", is an ordinary member: "[]a]" matches "]" or "a".
        const size_t first = i;
        bool found = false;
        while (i < pattern.size() && (pattern[i] != ']' || i == first)) {
            char lo = pattern[i];
            char hi = lo;
            // A "-" right before the closing bracket is no range, so "[a-]" matches "a" or "-".
            if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
                hi = pattern[i + 2];
                i += 3;
            } else {
                ++i;
            }
            const char cl = ignore_case ? lower(c) : c;
            const char ll = ignore_case ? lower(lo) : lo;
            const char hl = ignore_case ? lower(hi) : hi;
            // The unfolded range is tested as well, since folding can turn a range around: "[Z-a]"
            // folds to z..a, which is empty, yet "_" lies between "Z" and "a". The scan goes on
            // after a hit because the caller needs the end of the set.
            if ((ll <= cl && cl <= hl) || (lo <= c && c <= hi)) found = true;
        }
        if (i >= pattern.size()) return std::string_view::npos;
        hit = found != negate;
        return i + 1;
    };

    size_t p = 0, n = 0;
    size_t star_p = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size()) {
            const char pc = pattern[p];
            if (pc == '*') {
                star_p = p++;
                star_n = n;
                continue;
            }
            if (pc == '?') {
                ++p;
                ++n;
                continue;
            }
            if (pc == '[') {
                bool hit = false;
                const size_t next = match_set(p, name[n], hit);
                if (next != std::string_view::npos) {
                    if (hit) {
                        p = next;
                        ++n;
                        continue;
                    }
                } else if (eq(pc, name[n])) {
                    ++p;
                    ++n;
                    continue;
                }
            } else if (eq(pc, name[n])) {
                ++p;
                ++n;
                continue;
            }
        }
        // Reached when the current character does not fit or the pattern is used up; without an
        // earlier star nothing can be retried.
        if (star_p == std::string_view::npos) return false;
        p = star_p + 1;
        n = ++star_n;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Orders by component, ignoring ASCII case, so a folder's contents stay together: "a/b" comes
// before "a.txt", although "." sorts before "/" as plain text.
bool path_less(const fs::path& a, const fs::path& b) {
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
        const std::string sa = ia->generic_string();
        const std::string sb = ib->generic_string();
        const auto cmp =
            std::lexicographical_compare_three_way(sa.begin(), sa.end(), sb.begin(), sb.end(), [](char x, char y) {
                // The unsigned cast puts UTF-8 bytes above 127 after ASCII even where char is
                // signed.
                return static_cast<unsigned char>(lower(x)) <=> static_cast<unsigned char>(lower(y));
            });
        if (cmp != 0) return cmp < 0;
    }
    // When one path is the beginning of the other, the shorter comes first.
    if (ia != a.end() || ib != b.end()) return ib != b.end();
    // Paths that differ only in case get a fixed order here and are not treated as equal by the
    // sort.
    return a.generic_string() < b.generic_string();
}

Bytes inflate(std::string_view stream) {
    // The zeroed fields make zlib use its own default allocator.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw RuntimeError("zlib acilamadi");
    // Ends the stream on every way out, a failed allocation of the output included.
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    Bytes out(std::max<size_t>(stream.size() * 2, 256));
    int rc = Z_OK;
    while (rc == Z_OK) {
        // The buffer doubles once it is full: a 1000-byte stream starts with 2000 bytes, then
        // 4000, then 8000. Resizing can move the data, so next_out is worked out again from
        // total_out on every round.
        if (z.total_out == out.size()) out.resize(out.size() * 2);
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        rc = ::inflate(&z, Z_NO_FLUSH);
        if (rc == Z_BUF_ERROR && z.avail_out != 0) break;  // input ended early
        if (rc == Z_BUF_ERROR) rc = Z_OK;
    }
    const size_t size = z.total_out;
    // Only a complete stream ends in Z_STREAM_END; cut-off and damaged input both arrive here, and
    // no partial output is returned.
    if (rc != Z_STREAM_END) throw InvalidValueError("Bozuk gomulu veri (zlib akisi cozulemedi)");
    out.resize(size);
    return out;
}

}  // namespace zelto::core::resources
