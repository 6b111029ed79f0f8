/*
 * Reads the logging settings and rebuilds the root logger's outputs from them. The level is
 * checked first, then the old handlers are removed and closed, and a rotating file and an optional
 * stream take their place with one formatter and one filter between them. Loggers that pass their
 * records up to the root need no setup of their own.
 */
#include "core/log_setup.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "core/config.hpp"

namespace zelto::core {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char is required, since toupper has no defined result for other negative
// values.
std::string upper_ascii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A whole number in number or text form ("5242880", 5242880, 5242880.0).
long long whole_number(const Json& value, std::string_view key) {
    // Builds the error without throwing it, so each refusal below is a visible throw.
    auto fail = [&] { return InvalidValueError(fmt::format("{} tam sayi olmali: {}", key, value.dump())); };
    if (value.is_number_integer()) {
        // An unsigned value above LLONG_MAX would turn negative in the conversion below.
        if (value.is_number_unsigned() &&
            value.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX)) {
            throw fail();
        }
        return value.get<long long>();
    }
    if (value.is_number_float()) {
        const double real = value.get<double>();
        // Refuses 1.5, infinity and NaN. The limit of 9e18 lies below LLONG_MAX, about 9.22e18, so
        // the cast stays in range.
        if (!std::isfinite(real) || real != std::trunc(real) || std::fabs(real) > 9e18) throw fail();
        return static_cast<long long>(real);
    }
    if (value.is_string()) {
        std::string_view text = value.get_ref<const std::string&>();
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
        // from_chars accepts a leading minus but not a plus.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        long long number = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The number must use up the whole text: "5MB" stops at the 'M' and is refused.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) throw fail();
        return number;
    }
    throw fail();
}

}  // namespace

Logger& setup_logging(const Config& cfg, std::FILE* error_stream) {
    const Json& raw_level = cfg.get("logging.level");
    // A level that is not a string is taken as its JSON text, so the number 20 becomes "20", which
    // is no level name, and is refused below.
    const std::string level_text = upper_ascii(raw_level.is_string() ? raw_level.get<std::string>() : raw_level.dump());
    const std::optional<Level> level = level_from_name(level_text);
    if (!level) {
        throw ConfigError(fmt::format(
            "logging.level gecersiz: '{}'. DEBUG, INFO, WARNING, ERROR ya da CRITICAL olmali.", level_text));
    }

    const fs::path file = cfg.path("logging.file");
    // Opening the log file does not create missing directories, so they are made first.
    if (file.has_parent_path()) fs::create_directories(file.parent_path());

    Logger& root = root_logger();
    root.set_level(*level);
    root.set_propagate(false);
    // handlers() returns a copy, so removing entries does not disturb the loop.
    for (const auto& handler : root.handlers()) {
        root.remove_handler(handler);
        // Closed before the new handler opens the log file. A record still on its way to the old
        // file handler is then dropped, not written.
        handler->close();
    }

    auto formatter = std::make_shared<const Formatter>(LINE_FORMAT, std::string(DATE_FORMAT));
    auto filter = std::make_shared<ShortNameFilter>();
    const long long max_bytes = whole_number(cfg.get("logging.max_bytes"), "logging.max_bytes");
    const long long backups = whole_number(cfg.get("logging.backup_count"), "logging.backup_count");

    std::vector<std::shared_ptr<Handler>> outputs;
    // A negative backup count becomes 0, which keeps no backups, and a huge one is cut to the int
    // range.
    outputs.push_back(std::make_shared<RotatingFileHandler>(
        file, max_bytes, static_cast<int>(std::clamp<long long>(backups, 0, INT_MAX))));
    if (error_stream != nullptr) outputs.push_back(std::make_shared<StreamHandler>(error_stream));
    for (auto& output : outputs) {
        // Formatter and filter are set before the handler joins the root, so its first record
        // already has the right layout.
        output->set_formatter(formatter);
        output->add_filter(filter);
        root.add_handler(output);
    }
    return root;
}

}  // namespace zelto::core
