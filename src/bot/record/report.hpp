#pragma once
// The problem report: one ZIP archive that a user sends by hand when something
// went wrong, holding the machine facts, the newest part of the log, the
// session history, the user settings and the newest error screenshots as JPEG
// (the chat strip blanked), kept under report.max_mb by dropping the oldest
// screenshots. It goes to the desktop, or into the log folder when the desktop
// cannot be written. Building shares nothing with the panel, so it may run on
// a worker thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bot/record/system_facts.hpp"
#include "core/config.hpp"
#include "platform/platform.hpp"

namespace zelto::bot::report {

struct Result {
    std::filesystem::path path;
    std::uint64_t size = 0;  // bytes on disk
    int shots = 0;           // screenshots left in the archive
};

// The user's desktop folder, as the platform finds it.
std::filesystem::path desktop_dir(platform::Process& process);

// The last `limit` bytes of a log file and, in front of them, of its ".1"
// rotation, begun after the first line end when they fill the limit; never
// more than `limit` bytes are read. Raw bytes, nothing decoded. Empty for a
// limit of 0 or less or without either file.
std::string log_tail(const std::filesystem::path& path, std::int64_t limit);

// The `count` newest "*.png" files directly in a folder by modification time,
// oldest first; empty without the folder or for a count of 0 or less.
std::vector<std::filesystem::path> recent_shots(const std::filesystem::path& folder, int count);

// A screenshot's name in the archive: "hata_" + its stem + ".jpg", the stem
// kept to ASCII letters, digits, "_", "-" and "." (anything else becomes "_"),
// so no extractor reads a folder into it.
std::string shot_name(const std::filesystem::path& png);

// Packs the archive into `out_dir`, or, without one, onto the desktop with the
// log folder as the fallback after a file-system error there (one warning).
// The name is report.file_prefix + local "%Y%m%d_%H%M%S" (from facts.now) +
// ".zip", with "_2", "_3", ... when that name is taken; it is written under a
// temporary name and renamed when whole. ConfigError for a missing or
// unreadable setting; the last attempt's errors pass.
Result build(platform::Platform& os, const FactsSources& facts, const std::filesystem::path& root,
             const core::Config& cfg, const std::optional<std::filesystem::path>& out_dir = std::nullopt);

}  // namespace zelto::bot::report
