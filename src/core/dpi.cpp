#include "core/dpi.hpp"

#include <array>
#include <string_view>

#include "base/errors.hpp"
#include "platform/platform.hpp"

namespace zelto::core {

namespace {

constexpr std::array<std::string_view, 4> kKnown = {"per-monitor-v2", "unaware", "system", "per-monitor"};

}  // namespace

std::string current_awareness(platform::Process& process) {
    try {
        std::string mode = process.dpi_awareness();
        for (auto known : kKnown) {
            if (mode == known) return mode;
        }
    } catch (const std::exception&) {
        // Never fails: an unreadable mode is an unknown one.
    }
    return "bilinmiyor";
}

std::string enable_dpi_awareness(platform::Process& process) {
    try {
        process.set_dpi_awareness();
    } catch (const platform::OsError&) {
        // Fails when the mode was fixed earlier; the read-back below decides.
    }
    const std::string mode = current_awareness(process);
    if (mode != PER_MONITOR_V2) {
        throw RuntimeError("DPI modu '" + mode +
                           "' kaldi, per-monitor-v2 acilamadi. Buyuk olasilikla bu adimdan once yuklenen bir "
                           "girdi otomasyonu kutuphanesi baska bir DPI modunu sabitledi.");
    }
    return mode;
}

}  // namespace zelto::core
