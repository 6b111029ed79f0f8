#include "platform/platform.hpp"

#include <cstring>
#include <mutex>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace zelto::platform {

std::optional<Frame> CaptureSession::grab(const Box& region) {
    Frame frame;
    frame.width = region.width() > 0 ? region.width() : 0;
    frame.height = region.height() > 0 ? region.height() : 0;
    const std::size_t stride = static_cast<std::size_t>(frame.width) * 3;
    frame.bgr.resize(stride * static_cast<std::size_t>(frame.height));
    if (!grab_into(region, frame.bgr.data(), stride)) return std::nullopt;
    return frame;
}

void name_current_thread(std::string_view name) {
#if defined(__linux__)
    // Linux keeps 15 bytes and the terminator.
    const std::string cut(name.substr(0, 15));
    pthread_setname_np(pthread_self(), cut.c_str());
#else
    (void)name;
#endif
}

Platform& native() {
    static std::mutex lock;
    static std::unique_ptr<Platform> instance;
    std::lock_guard guard(lock);
    if (!instance) {
#if defined(ZELTO_NATIVE_WIN32)
        instance = win32::make_platform();
#elif defined(ZELTO_NATIVE_X11)
        instance = x11::make_platform();
#else
        throw OsError("Bu derlemede masaustu arka ucu yok (x11/win32).");
#endif
    }
    return *instance;
}

}  // namespace zelto::platform

namespace zelto::platform {

namespace {

struct NamedKey {
    std::string_view name;
    std::uint16_t vk;
};

constexpr NamedKey kNamedKeys[] = {
    {"space", 0x20}, {"enter", 0x0D}, {"esc", 0x1B},    {"tab", 0x09},     {"backspace", 0x08},
    {"shift", 0x10}, {"ctrl", 0x11},  {"alt", 0x12},    {"left", 0x25},    {"up", 0x26},
    {"right", 0x27}, {"down", 0x28},  {"delete", 0x2E}, {"pgup", 0x21},    {"pgdn", 0x22},
    {"home", 0x24},  {"end", 0x23},   {"insert", 0x2D},
};

}  // namespace

std::optional<std::uint16_t> key_vk(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& k : kNamedKeys)
        if (k.name == lower) return k.vk;
    if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z')
        return static_cast<std::uint16_t>(lower[0] - 'a' + 'A');
    if (lower.size() == 1 && lower[0] >= '0' && lower[0] <= '9')
        return static_cast<std::uint16_t>(lower[0]);
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
        int n = 0;
        for (std::size_t i = 1; i < lower.size(); ++i) {
            if (lower[i] < '0' || lower[i] > '9') return std::nullopt;
            n = n * 10 + (lower[i] - '0');
        }
        if (lower[1] != '0' && n >= 1 && n <= 12) return static_cast<std::uint16_t>(0x6F + n);
    }
    return std::nullopt;
}

std::uint16_t pc_scan_code(std::uint16_t vk) {
    // Letters by their row on the keyboard.
    static constexpr std::uint8_t letters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (vk >= 'A' && vk <= 'Z') return letters[vk - 'A'];
    if (vk >= '1' && vk <= '9') return static_cast<std::uint16_t>(0x02 + (vk - '1'));
    if (vk == '0') return 0x0B;
    if (vk >= 0x70 && vk <= 0x79) return static_cast<std::uint16_t>(0x3B + (vk - 0x70));  // F1-F10
    switch (vk) {
        case 0x7A: return 0x57;  // F11
        case 0x7B: return 0x58;  // F12
        case 0x1B: return 0x01;  // esc
        case 0x08: return 0x0E;  // backspace
        case 0x09: return 0x0F;  // tab
        case 0x0D: return 0x1C;  // enter
        case 0x11: return 0x1D;  // ctrl
        case 0x10: return 0x2A;  // shift
        case 0x12: return 0x38;  // alt
        case 0x20: return 0x39;  // space
        case 0x24: return 0x47;  // home
        case 0x26: return 0x48;  // up
        case 0x21: return 0x49;  // page up
        case 0x25: return 0x4B;  // left
        case 0x27: return 0x4D;  // right
        case 0x23: return 0x4F;  // end
        case 0x28: return 0x50;  // down
        case 0x22: return 0x51;  // page down
        case 0x2D: return 0x52;  // insert
        case 0x2E: return 0x53;  // delete
        default: return 0;
    }
}

bool is_extended_key(std::uint16_t vk) {
    switch (vk) {
        case 0x21: case 0x22: case 0x23: case 0x24: case 0x25:
        case 0x26: case 0x27: case 0x28: case 0x2D: case 0x2E:
            return true;
        default:
            return false;
    }
}

}  // namespace zelto::platform
