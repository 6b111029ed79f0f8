/*
 * Saves the frame of a failed step as a PNG and logs the outcome. The reason is reduced to a slug,
 * joined to the local time as the file stem, and the stem gets a number if that name is taken.
 * File-system and invalid-value errors inside the write end in a log line and an empty result, so
 * the caller's own error stays the one that counts.
 */
#include "bot/runtime/snapshot.hpp"

#include <ctime>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/errors.hpp"
#include "bot/runtime/loggers.hpp"
#include "core/logger.hpp"
#include "core/values.hpp"
#include "vision/imageio.hpp"

namespace zelto::bot {

using namespace core;

namespace fs = std::filesystem;

namespace {

bool slug_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// The first name in the folder that no file holds yet.
fs::path free_name(const fs::path& folder, const std::string& stem) {
    fs::path path = folder / (stem + ".png");
    std::error_code ec;
    // Numbering starts at 2, since the plain name counts as the first. A failed existence test
    // ends the loop too, leaving the write to report the problem.
    for (int n = 2; fs::exists(path, ec); ++n) path = folder / fmt::format("{}_{}.png", stem, n);
    return path;
}

}  // namespace

std::string screenshot_slug(std::string_view reason) {
    std::string out;
    // A gap is only remembered here and written before the next kept character, so a run of any
    // length gives one underscore: "Ekran: yok!" becomes "ekran_yok_" and, once trimmed,
    // "ekran_yok".
    bool gap = false;
    for (char raw : reason) {
        const char c = (raw >= 'A' && raw <= 'Z') ? static_cast<char>(raw - 'A' + 'a') : raw;
        if (slug_char(c)) {
            if (gap) out += '_';
            gap = false;
            out += c;
        } else {
            gap = true;
        }
    }
    if (gap) out += '_';
    const auto first = out.find_first_not_of('_');
    // Reached by an empty reason and by one with nothing but dropped characters or underscores.
    if (first == std::string::npos) return "hata";
    const auto last = out.find_last_not_of('_');
    return out.substr(first, last - first + 1);
}

std::optional<fs::path> save_error_screenshot(const Config& cfg, const cv::Mat& frame, std::string_view reason,
                                              std::optional<std::chrono::system_clock::time_point> when) {
    if (frame.empty()) return std::nullopt;
    if (!truthy(cfg.get("logging.save_error_screenshots"))) return std::nullopt;
    const std::time_t t = std::chrono::system_clock::to_time_t(when.value_or(std::chrono::system_clock::now()));
    const std::string stem = fmt::format("{:%Y%m%d_%H%M%S}_{}", fmt::localtime(t), screenshot_slug(reason));
    try {
        const fs::path folder = cfg.path("logging.error_dir");
        fs::create_directories(folder);
        const fs::path path = free_name(folder, stem);
        vision::write_image(path, frame);
        snapshot_log().info("Hata goruntusu kaydedildi: " + path.filename().string());
        return path;
    } catch (const fs::filesystem_error& e) {
        snapshot_log().error(std::string("Hata goruntusu kaydedilemedi: ") + e.what());
    } catch (const InvalidValueError& e) {
        snapshot_log().error(std::string("Hata goruntusu kaydedilemedi: ") + e.what());
    }
    return std::nullopt;
}

}  // namespace zelto::bot
