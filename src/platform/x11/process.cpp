/*
 * Answers questions about the process, the machine and the user's folders from the environment,
 * the proc files and system calls, and starts helper programs for dialogs and folders. Environment
 * lookups made here pass through env(), which makes an unset variable an empty string, and proc
 * files are read line by line through proc_value(). Facts with no sensible fallback throw OsError,
 * while the others come back as none or a default. Helper programs get an argument vector, not a
 * shell line, and are waited for so that they leave no zombie.
 */
#include "platform/x11/process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace zelto::platform::x11 {

namespace {

struct Language {
    std::string_view code;
    int primary;  // Windows' primary language id
};

// Searched from the front by exact, lower-case code. "nb" and "no" share one id.
constexpr Language kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14},
    {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C},
    {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23},
    {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2A}, {"hy", 0x2B},
    {"az", 0x2C}, {"eu", 0x2D}, {"mk", 0x2F}, {"ka", 0x37}, {"hi", 0x39}, {"ms", 0x3E}, {"kk", 0x3F},
};

constexpr int kSubLangDefault = 0x01;

// The value of the first "key<blanks>: value" line of a /proc file; none
// when the file or the key is missing.
std::optional<std::string> proc_value(const std::filesystem::path& file, std::string_view key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole name is erased.
        name.erase(name.find_last_not_of(" \t") + 1);
        if (name != key) continue;
        std::string value = line.substr(colon + 1);
        // A value of blanks only becomes an empty string, which is still a value: callers must
        // check for it apart from a missing key.
        value.erase(0, value.find_first_not_of(" \t"));
        return value;
    }
    return std::nullopt;
}

// A "<number> kB" value of /proc/meminfo in bytes; none when missing or not a number.
std::optional<std::uint64_t> meminfo_bytes(const std::filesystem::path& file, std::string_view key) {
    auto value = proc_value(file, key);
    // The first character is checked because strtoull would turn text into 0 and accept a minus
    // sign. It then stops at the blank before the unit: "16384 kB" gives 16384 * 1024 = 16777216.
    if (!value || value->empty() || (*value)[0] < '0' || (*value)[0] > '9') return std::nullopt;
    return std::strtoull(value->c_str(), nullptr, 10) * 1024ull;
}

}  // namespace

std::optional<int> language_id(std::string_view locale) {
    // "tr_TR.UTF-8" is cut at "_" to "tr", which gives (1 << 10) | 0x1F = 0x41F. Without a
    // separator find_first_of returns npos and the whole name is the code.
    std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
    for (const auto& l : kLanguages)
        if (l.code == code) return (kSubLangDefault << 10) | l.primary;
    return std::nullopt;
}

LinuxProcess::LinuxProcess(GetEnv getenv, std::FILE* err, std::filesystem::path proc)
    : getenv_(std::move(getenv)), err_(err), proc_(std::move(proc)) {}

std::string LinuxProcess::env(const char* name) const {
    const char* v = getenv_(name);
    return v ? v : "";
}

// The effective user id counts, so a program started through sudo is an administrator here.
bool LinuxProcess::is_admin() { return geteuid() == 0; }

std::optional<int> LinuxProcess::ui_language() {
    // The locale of messages, as the C library picks it.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = env(name);
        // The first variable that is not empty decides, even when its language is unknown:
        // LC_ALL=C gives none although LANG may name a language.
        if (!value.empty()) return language_id(value);
    }
    return std::nullopt;
}

void LinuxProcess::message_box(const std::string& text, const std::string& caption, MessageIcon icon) {
    std::fprintf(err_, "%s%s: %s\n", icon == MessageIcon::error ? "[!] " : "", caption.c_str(), text.c_str());
    // Flushed before the dialog, which can block until the user closes it; the message is then out
    // whatever becomes of the window.
    std::fflush(err_);
    if (env("DISPLAY").empty() || isatty(fileno(err_))) return;
    show_dialog(text, caption);
}

void LinuxProcess::show_dialog(const std::string& text, const std::string& caption) {
    // The text goes through a pipe, never the command line, where a leading
    // "-" would read as an option.
    int in[2];
    // Close-on-exec keeps the child from inheriting the write end. With a copy of its own it would
    // never see the end of its input. The copy made on stdin below does not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    std::string title = caption;
    std::vector<std::string> args = {"xmessage", "-center", "-title", title, "-default", "okay", "-file", "-"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive and unchanged until the spawn
    // has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "xmessage", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Only the child may hold the read end: once it exits, a write here then fails with EPIPE and
    // does not block on a full pipe.
    close(in[0]);
    if (rc == 0) {
        // A dialog that ends before reading all must not end us by SIGPIPE:
        // the signal stays blocked on this thread while writing and a pending
        // one is taken back.
        sigset_t pipe_only, old;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
        std::string body = text + "\n";
        bool broken = false;
        // write may take only part of the text, so the loop goes on from what was taken and gives
        // up on the first error.
        for (size_t done = 0; done < body.size();) {
            ssize_t n = write(in[1], body.data() + done, body.size() - done);
            if (n <= 0) {
                // Only EPIPE leaves a SIGPIPE pending that has to be collected.
                broken = n < 0 && errno == EPIPE;
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (broken) {
            timespec now{0, 0};
            // The zero timeout takes the pending signal without waiting. This must come before the
            // old mask is restored, or the signal would be delivered at that moment.
            sigtimedwait(&pipe_only, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    // Closing the write end is what tells xmessage that the text is complete. It has to happen
    // before waitpid, or each side would wait for the other.
    close(in[1]);
    if (rc != 0) return;  // no xmessage: the error stream has it
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool LinuxProcess::show_in_file_manager(const std::filesystem::path& file) {
    std::string folder = file.parent_path().string();
    // A bare file name has no parent path; its folder is the working folder.
    if (folder.empty()) folder = ".";
    std::vector<std::string> args = {"xdg-open", folder};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The result tells only whether the program could be started. The waiting happens on the
    // detached thread, so a later failure of xdg-open is not seen here.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) return false;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::int64_t LinuxProcess::process_id() { return getpid(); }

std::string LinuxProcess::processor_name() {
    const auto file = proc_ / "cpuinfo";
    for (const char* key : {"model name", "Hardware"}) {
        auto value = proc_value(file, key);
        // An empty "model name" counts as missing, and the next key is tried.
        if (value && !value->empty()) return *value;
    }
    throw OsError(file.string() + " islemci adini vermedi");
}

unsigned LinuxProcess::logical_processors() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 when it cannot tell; callers get at least 1.
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

MemoryStatus LinuxProcess::memory() {
    const auto file = proc_ / "meminfo";
    const auto total = meminfo_bytes(file, "MemTotal");
    // A total of 0 is refused like a missing one, so callers never receive it.
    if (!total || *total == 0) throw OsError(file.string() + " okunamadi");
    auto available = meminfo_bytes(file, "MemAvailable");
    if (!available) {
        available = 0;
        // A missing part counts as 0. Keys match as whole names, so "Cached" does not pick up the
        // "SwapCached" line.
        for (const char* key : {"MemFree", "Buffers", "Cached"}) *available += meminfo_bytes(file, key).value_or(0);
    }
    return MemoryStatus{*total, *available};
}

OsVersion LinuxProcess::os_version() {
    utsname u{};
    if (uname(&u) != 0) throw OsError("uname basarisiz");
    return OsVersion{std::string(u.sysname) + " " + u.release + " " + u.machine, u.release};
}

std::filesystem::path LinuxProcess::desktop_folder() {
    const std::filesystem::path home = env("HOME");
    // Without a home every "$HOME/..." would become a folder of the root or of
    // the working folder; only absolute answers count.
    const bool has_home = home.is_absolute();
    // "$HOME/Schreibtisch" or an absolute path, quoted or not.
    auto expand = [&](std::string value) -> std::filesystem::path {
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With HOME=/home/u, the quoted value "$HOME/Schreibtisch" loses its quotes and becomes
        // /home/u/Schreibtisch. An empty path is the answer for everything unusable, and callers
        // then try the next source.
        if (value.compare(0, 5, "$HOME") == 0) {
            if (!has_home) return {};
            value = home.string() + value.substr(5);
        }
        std::filesystem::path path(value);
        return path.is_absolute() ? path : std::filesystem::path();
    };
    // The desktop the user's session names (xdg-user-dirs).
    std::filesystem::path config = env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored just like an unset one.
    if (!config.is_absolute() && has_home) config = home / ".config";
    if (config.is_absolute()) {
        std::ifstream dirs(config / "user-dirs.dirs");
        std::string line;
        const std::string key = "XDG_DESKTOP_DIR=";
        while (std::getline(dirs, line)) {
            // The key must start the line, so commented-out entries are passed over. An entry that
            // gives no absolute path does not end the search either.
            if (line.compare(0, key.size(), key) != 0) continue;
            if (auto value = expand(line.substr(key.size())); !value.empty()) return value;
        }
    }
    if (auto value = expand(env("XDG_DESKTOP_DIR")); !value.empty()) return value;
    if (!has_home) throw OsError("Masaustu klasoru bulunamadi: HOME tanimli degil");
    return home / "Desktop";
}

}  // namespace zelto::platform::x11
