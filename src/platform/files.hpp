#pragma once
// File services that differ between operating systems: durable replacement of
// a file, exclusive creation, a locked file kept by appending, local time, path
// letter case, and whether the process has a standard error stream. Files the user cares about that are written whole
// (settings, caches, archives) go through durable_replace, so a crash leaves
// the old file or the new one, never half; a file that grows line by line (the
// session history) is appended to through AppendFile, which needs no new file
// in its folder.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace zelto::platform {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept;
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// A new file opened for binary writing. Null when a file or link of that name
// already exists; OsError naming the file for any other failure.
FileHandle create_exclusive(const std::filesystem::path& path);

// Flushes a written file's data to the disk; false when the system refused.
bool sync_file(std::FILE* file);

// Makes a rename or creation inside the folder itself durable (no-op where the
// system journals folders for us).
void sync_folder(const std::filesystem::path& folder);

// Renames a file over another one in the same folder, replacing it in one step;
// OsError "<system text>: '<to>'" when refused.
void rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces `target` with `bytes`: a temporary file beside it (`temp`, by default
// the target's name + ".tmp") is created exclusively after a stale one (or a
// link in its place) is removed, written, synced, renamed over the target, and
// the folder synced. On failure the temporary file is removed, the target is
// untouched, and OsError says "<system text>: '<file>'".
void durable_replace(const std::filesystem::path& target, std::string_view bytes,
                     const std::filesystem::path& temp = {});

// The whole content of a file; OsError "<system text>: '<file>'" when it
// cannot be opened or read.
std::string read_file(const std::filesystem::path& path);

// The last `count` bytes of a file (all of it when it is shorter), read through
// one open handle without reading the part before them, with the file's size
// when it was opened. OsError as read_file.
struct FileTail {
    std::string bytes;
    std::uint64_t size = 0;
};
FileTail read_file_tail(const std::filesystem::path& path, std::uint64_t count);

// A file that grows by appending (a history, say), held through one handle
// that reads it, appends to it and rewrites it in place. It is opened for
// reading and appending, made when missing (an existing file needs no right to
// make files in its folder), and locked through that same handle for the
// holder's lifetime, so that holders in other threads and processes take turns;
// nothing is ever made beside it. A system that cannot lock the file leaves it
// unlocked (locked() false): the lock orders writers, it never stops one. The
// lock is advisory and never keeps readers out. OsError "<system text>:
// '<file>'" when the file cannot be opened, read or written.
class AppendFile {
public:
    explicit AppendFile(const std::filesystem::path& path);  // waits while another holder has it
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool locked() const noexcept { return locked_; }
    // The whole content.
    std::string read();
    // Adds the bytes at the end.
    void append(std::string_view bytes);
    // Replaces the content with the bytes in place and flushes it to the disk:
    // the file keeps its identity, so other holders' handles stay on it. Refused
    // (OsError) where the file may only be appended to.
    void rewrite(std::string_view bytes);

private:
    std::filesystem::path path_;
    std::intptr_t handle_;
    bool locked_ = false;
    bool rewritable_ = true;  // false where the system lets this handle only append
};

// The moment in the local time zone.
std::tm local_time(std::chrono::system_clock::time_point time);

// Whether this system's file names ignore letter case (Windows) or not.
bool paths_ignore_case();

// The line end of this system's text files: CR LF on Windows, LF elsewhere.
std::string_view text_line_end();

// Whether the process has a standard error stream to write to (a windowed
// Windows program has none).
bool has_standard_error();

// The OsError text of a failed file operation: "<system text>: '<file>'".
std::string file_error_text(int err, const std::filesystem::path& path);

}  // namespace zelto::platform
