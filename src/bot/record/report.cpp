#include "bot/record/report.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <zip.h>
#include <opencv2/imgcodecs.hpp>

#include "base/errors.hpp"
#include "bot/runtime/loggers.hpp"
#include "core/display.hpp"
#include "core/local_time.hpp"
#include "core/logger.hpp"
#include "core/resources.hpp"
#include "core/values.hpp"
#include "platform/files.hpp"
#include "vision/imageio.hpp"

namespace zelto::bot::report {

namespace fs = std::filesystem;

namespace {

constexpr double kMiB = 1048576.0;

struct Entry {
    std::string name;
    std::string data;
};

struct ReportSettings {
    std::string file_prefix;
    std::int64_t tail_bytes;
    int max_shots;
    int jpeg_quality;
    double limit_bytes;
    fs::path log_file;
    fs::path error_dir;
    fs::path history_file;
    cv::Rect chat_strip;  // in reference-frame pixels
    cv::Size reference;

    static ReportSettings from_config(const core::Config& cfg) {
        const core::Section s(cfg, "report");
        const Rect strip = core::Section(cfg, "vision").rect("map_exclude.sol_alt_sohbet");
        const Size eye = core::layouts(cfg).first.eye;
        return {s.text("file_prefix"),
                static_cast<std::int64_t>(s.integer("log_tail_kb")) * 1024,
                s.integer("max_shots"),
                s.integer("shot_jpeg_quality"),
                s.real("max_mb") * kMiB,
                cfg.path("logging.file"),
                cfg.path("logging.error_dir"),
                cfg.path("history.file"),
                cv::Rect(strip.left, strip.top, strip.width, strip.height),
                cv::Size(eye.width, eye.height)};
    }
};

// A path as UTF-8 text, on every system.
std::string path_text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// ---------------------------------------------------------------- screenshots

// The chat strip of a reference frame, scaled to an image of another size and
// widened to whole pixels, so no line of chat survives the rounding.
cv::Rect scaled_strip(const cv::Rect& strip, const cv::Size& reference, const cv::Size& image) {
    const double sx = static_cast<double>(image.width) / reference.width;
    const double sy = static_cast<double>(image.height) / reference.height;
    const int left = static_cast<int>(std::floor(strip.x * sx));
    const int top = static_cast<int>(std::floor(strip.y * sy));
    const int right = static_cast<int>(std::ceil((strip.x + strip.width) * sx));
    const int bottom = static_cast<int>(std::ceil((strip.y + strip.height) * sy));
    return cv::Rect(left, top, right - left, bottom - top) & cv::Rect(0, 0, image.width, image.height);
}

// One screenshot as JPEG with its chat strip blanked, or nothing.
std::optional<std::string> jpeg(const fs::path& path, const ReportSettings& s) {
    try {
        cv::Mat image = vision::read_image(path);
        const cv::Rect strip = scaled_strip(s.chat_strip, s.reference, image.size());
        if (!strip.empty()) image(strip).setTo(cv::Scalar::all(0));
        std::vector<uchar> bytes;
        if (!cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, s.jpeg_quality})) return std::nullopt;
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::exception& e) {
        report_log().warning("Rapor: goruntu okunamadi " + path_text(path.filename()) + ": " + e.what());
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- ZIP in memory

[[noreturn]] void zip_fail(zip_error_t* error) {
    throw RuntimeError(std::string("ZIP arsivi olusturulamadi: ") + zip_error_strerror(error));
}

struct SourceFree {
    void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};

// An archive in memory: a new one, written by close(), or one read from bytes
// that must live as long as it does. Members added are compressed when the
// archive is closed; members copied from another archive keep their
// compressed data as it is, and that archive must stay open until close().
class MemoryArchive {
public:
    MemoryArchive() {
        zip_error_t error;
        zip_error_init(&error);
        source_.reset(zip_source_buffer_create(nullptr, 0, 0, &error));
        if (!source_) zip_fail(&error);
        zip_ = zip_open_from_source(source_.get(), ZIP_TRUNCATE, &error);
        if (!zip_) zip_fail(&error);
        // The archive took our reference; keep one so the written bytes outlive it.
        zip_source_keep(source_.get());
    }
    explicit MemoryArchive(const std::string& bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (!source) zip_fail(&error);
        zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!zip_) {
            zip_source_free(source);
            zip_fail(&error);
        }
    }
    ~MemoryArchive() {
        if (zip_) zip_discard(zip_);
    }
    MemoryArchive(const MemoryArchive&) = delete;
    MemoryArchive& operator=(const MemoryArchive&) = delete;

    std::size_t size() const { return static_cast<std::size_t>(zip_get_num_entries(zip_, 0)); }

    void add(const Entry& entry) {
        zip_source_t* data = zip_source_buffer(zip_, entry.data.data(), entry.data.size(), 0);
        if (!data) zip_fail(zip_get_error(zip_));
        const zip_uint64_t index = add_member(entry.name.c_str(), data);
        if (zip_set_file_compression(zip_, index, ZIP_CM_DEFLATE, 9) < 0) zip_fail(zip_get_error(zip_));
    }

    void copy(MemoryArchive& from, std::size_t index) {
        const char* name = zip_get_name(from.zip_, index, ZIP_FL_ENC_RAW);
        if (!name) zip_fail(zip_get_error(from.zip_));
        // The whole member without ZIP_FL_RECOMPRESS: its deflated bytes as they are.
        zip_source_t* data = zip_source_zip(zip_, from.zip_, index, 0, 0, -1);
        if (!data) zip_fail(zip_get_error(zip_));
        add_member(name, data);
    }

    // Writes the archive and returns its bytes.
    std::string close() {
        if (zip_close(zip_) < 0) zip_fail(zip_get_error(zip_));
        zip_ = nullptr;
        zip_source_t* source = source_.get();
        if (zip_source_open(source) < 0) zip_fail(zip_source_error(source));
        std::string bytes;
        char buffer[1 << 16];
        zip_int64_t n = 0;
        while ((n = zip_source_read(source, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
        const bool failed = n < 0;
        zip_source_close(source);
        if (failed) zip_fail(zip_source_error(source));
        return bytes;
    }

private:
    zip_uint64_t add_member(const char* name, zip_source_t* data) {
        const zip_int64_t index = zip_file_add(zip_, name, data, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(data);
            zip_fail(zip_get_error(zip_));
        }
        return static_cast<zip_uint64_t>(index);
    }

    std::unique_ptr<zip_source_t, SourceFree> source_;
    zip_t* zip_ = nullptr;
};

// Every member compressed once, in order.
std::string pack(const std::vector<Entry>& fixed, const std::vector<Entry>& shots) {
    MemoryArchive archive;
    for (const Entry& entry : fixed) archive.add(entry);
    for (const Entry& entry : shots) archive.add(entry);
    return archive.close();
}

// The archive without one member; the others are not compressed again.
std::string without_member(const std::string& bytes, std::size_t skip) {
    MemoryArchive from(bytes);
    MemoryArchive to;
    for (std::size_t i = 0; i < from.size(); ++i)
        if (i != skip) to.copy(from, i);
    return to.close();
}

// ---------------------------------------------------------------- one attempt

// The first free name of stem + ".zip", stem + "_2.zip", ..., taken by an
// empty file so that no other report gets it.
fs::path reserve_name(const fs::path& folder, const std::string& stem) {
    for (int n = 1; n < 1000; ++n) {
        const fs::path path = folder / (n == 1 ? stem + ".zip" : fmt::format("{}_{}.zip", stem, n));
        if (platform::create_exclusive(path)) return path;
    }
    throw platform::OsError(platform::file_error_text(EEXIST, folder / (stem + ".zip")), EEXIST);
}

// A name not given yet: "_2", "_3", ... before ".jpg" when two stems fold alike.
std::string unused_name(const std::string& name, const std::vector<Entry>& taken) {
    const auto used = [&](const std::string& candidate) {
        return std::any_of(taken.begin(), taken.end(), [&](const Entry& e) { return e.name == candidate; });
    };
    std::string candidate = name;
    const std::string stem = name.substr(0, name.size() - 4);
    for (int n = 2; used(candidate); ++n) candidate = fmt::format("{}_{}.jpg", stem, n);
    return candidate;
}

Result build_in(platform::Platform& os, const FactsSources& facts, const fs::path& root, const core::Config& cfg,
                const ReportSettings& s, const fs::path& out_dir) {
    fs::create_directories(out_dir);
    const std::string stamp = core::format_local_time(facts.now(), "%Y%m%d_%H%M%S");

    std::vector<Entry> fixed{{"sistem.txt", system_info(os, cfg, facts)}};
    if (std::string tail = log_tail(s.log_file, s.tail_bytes); !tail.empty())
        fixed.push_back({"bot.log", std::move(tail)});
    if (is_file(s.history_file)) fixed.push_back({"oturum_gecmisi.jsonl", platform::read_file(s.history_file)});
    if (const fs::path settings = root / "user_settings.json"; is_file(settings))
        fixed.push_back({"user_settings.json", platform::read_file(settings)});

    std::vector<Entry> shots;
    for (const fs::path& path : recent_shots(s.error_dir, s.max_shots))
        if (auto bytes = jpeg(path, s)) shots.push_back({unused_name(shot_name(path), shots), std::move(*bytes)});

    std::string archive = pack(fixed, shots);
    std::size_t dropped = 0;
    while (static_cast<double>(archive.size()) > s.limit_bytes && dropped < shots.size()) {
        const std::size_t size = archive.size();
        archive = without_member(archive, fixed.size());
        report_log().info(fmt::format("Rapor {:.1f} MB > {:.0f} MB: {} cikarildi", static_cast<double>(size) / kMiB,
                                      s.limit_bytes / kMiB, shots[dropped].name));
        ++dropped;
    }

    const fs::path target = reserve_name(out_dir, s.file_prefix + stamp);
    std::uint64_t size = 0;
    try {
        // Whole or not at all: a half-written archive is never left to be sent.
        platform::durable_replace(target, archive);
        size = fs::file_size(target);
    } catch (...) {
        std::error_code ec;
        fs::remove(target, ec);
        throw;
    }
    const int left = static_cast<int>(shots.size() - dropped);
    report_log().info(fmt::format("Sorun raporu olusturuldu: {} ({:.2f} MB, {} goruntu)", path_text(target),
                                  static_cast<double>(size) / kMiB, left));
    return {target, size, left};
}

}  // namespace

fs::path desktop_dir(platform::Process& process) { return process.desktop_folder(); }

std::string log_tail(const fs::path& path, std::int64_t limit) {
    if (limit <= 0) return {};
    const auto max = static_cast<std::uint64_t>(limit);
    fs::path rotated = path;
    rotated += ".1";
    std::string data;
    for (const fs::path& file : {path, rotated}) {
        if (data.size() >= max) break;
        if (!is_file(file)) continue;
        const std::uint64_t want = max - data.size();
        platform::FileTail tail = platform::read_file_tail(file, want);
        data.insert(0, tail.bytes);  // the older file's lines go in front
        if (tail.size > want) break;
    }
    if (data.size() == max) {
        // Cut inside a line (or exactly full): begin at the next line.
        if (const auto newline = data.find('\n'); newline != std::string::npos) data.erase(0, newline + 1);
    }
    return data;
}

std::vector<fs::path> recent_shots(const fs::path& folder, int count) {
    std::error_code ec;
    if (count <= 0 || !fs::is_directory(folder, ec)) return {};
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = path_text(entry.path().filename());
        if (name.starts_with('.') || !core::resources::wildcard_match("*.png", name, platform::paths_ignore_case()))
            continue;
        if (!entry.is_regular_file(ec)) continue;
        const auto time = entry.last_write_time(ec);
        if (ec) continue;  // gone since the listing
        found.emplace_back(time, entry.path());
    }
    // Oldest first; equal times by name, so the order is always the same.
    std::sort(found.begin(), found.end());
    const std::size_t first = found.size() > static_cast<std::size_t>(count) ? found.size() - count : 0;
    std::vector<fs::path> shots;
    for (std::size_t i = first; i < found.size(); ++i) shots.push_back(std::move(found[i].second));
    return shots;
}

std::string shot_name(const fs::path& png) {
    const std::string file = path_text(png.filename());
    const std::string stem = file.size() >= 4 ? file.substr(0, file.size() - 4) : file;
    std::string safe;
    for (const char c : stem) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        if (plain)
            safe += c;
        else if (byte < 0x80 || byte >= 0xC0)  // one "_" per character, not per byte
            safe += '_';
    }
    return "hata_" + safe + ".jpg";
}

Result build(platform::Platform& os, const FactsSources& facts, const fs::path& root, const core::Config& cfg,
             const std::optional<fs::path>& out_dir) {
    const ReportSettings s = ReportSettings::from_config(cfg);
    if (out_dir) return build_in(os, facts, root, cfg, s, *out_dir);
    std::string failure;
    try {
        return build_in(os, facts, root, cfg, s, desktop_dir(os.process()));
    } catch (const fs::filesystem_error& e) {
        failure = e.what();
    } catch (const platform::OsError& e) {
        failure = e.what();
    }
    const fs::path fallback = s.log_file.parent_path();
    report_log().warning("Rapor masaustune yazilamadi (" + failure + "); " + path_text(fallback) +
                         " klasorune yaziliyor");
    return build_in(os, facts, root, cfg, s, fallback);
}

}  // namespace zelto::bot::report
