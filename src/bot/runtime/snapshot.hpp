#pragma once
// Error screenshots: the frame the bot was looking at when a step failed, saved
// as a PNG named by local time and a short reason, for a person to look at (and
// for the problem report, which packs the newest ones).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

#include "core/config.hpp"

namespace zelto::bot {

// The reason as a file-name part: lower case, every run of characters other
// than a-z, 0-9 and "_" made one "_", outer "_" dropped; "hata" when empty.
std::string screenshot_slug(std::string_view reason);

// Writes the frame into logging.error_dir as "YYYYmmdd_HHMMSS_<slug>.png" and
// returns its path. Nothing is written (and nothing returned) for an empty
// frame or with logging.save_error_screenshots off; a failed write is logged
// and swallowed. A second screenshot with the same name gets "_2", "_3", ...
// instead of replacing the first. `when` is the local time to name the file by
// (now when not given).
std::optional<std::filesystem::path> save_error_screenshot(
    const core::Config& cfg, const cv::Mat& frame, std::string_view reason,
    std::optional<std::chrono::system_clock::time_point> when = std::nullopt);

}  // namespace zelto::bot
