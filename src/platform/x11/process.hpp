#pragma once
// Facts about the process and the machine on Linux.
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/platform.hpp"

namespace zelto::platform::x11 {

// The Windows language id (primary language, default sub-language) of a
// POSIX locale name such as "tr_TR.UTF-8"; none for "C", "POSIX" or an
// unknown language.
std::optional<int> language_id(std::string_view locale);

class LinuxProcess : public Process {
public:
    // Environment lookups go through `getenv`, messages go to `err` and the
    // machine facts are read from `proc` (normally /proc), so tests can give
    // their own.
    using GetEnv = std::function<const char*(const char*)>;
    explicit LinuxProcess(
        GetEnv getenv = [](const char* n) { return std::getenv(n); }, std::FILE* err = stderr,
        std::filesystem::path proc = "/proc");

    bool is_admin() override;
    // X11 input (XTest) reaches every window of the display without privileges.
    bool input_reaches_game() override { return true; }
    // There is no per-process DPI mode to ask for: X11 hands out physical
    // pixels, which is what per-monitor awareness gives on Windows.
    void set_dpi_awareness() override {}
    std::string dpi_awareness() override { return "per-monitor-v2"; }
    std::optional<int> ui_language() override;
    // Writes the message to `err`; when that is no terminal (started from a
    // desktop menu) and a display is there, also shows it in a modal xmessage
    // window and waits until it is closed.
    void message_box(const std::string& text, const std::string& caption, MessageIcon icon) override;
    bool set_app_id(const std::string&) override { return true; }
    std::int64_t process_id() override;
    // "model name" of /proc/cpuinfo (else its "Hardware" line); OsError when it has neither.
    std::string processor_name() override;
    unsigned logical_processors() override;
    // MemTotal and MemAvailable of /proc/meminfo (kernels without MemAvailable:
    // MemFree + Buffers + Cached); OsError when the total cannot be read.
    MemoryStatus memory() override;
    OsVersion os_version() override;
    // XDG_DESKTOP_DIR of the user's user-dirs.dirs, else of the environment,
    // else ~/Desktop whether or not it exists; only absolute folders count.
    // OsError without a home to fall back on.
    std::filesystem::path desktop_folder() override;
    // xdg-open on the file's folder (it cannot select a file), started
    // without a shell; a waiter thread collects it when it ends.
    bool show_in_file_manager(const std::filesystem::path& file) override;

private:
    std::string env(const char* name) const;
    void show_dialog(const std::string& text, const std::string& caption);
    GetEnv getenv_;
    std::FILE* err_;
    std::filesystem::path proc_;
};

}  // namespace zelto::platform::x11
