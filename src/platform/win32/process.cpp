/*
 * Answers questions about the process, the user's folders and the machine from Windows calls and
 * the registry, and applies a few process-wide settings. Functions that a system may lack are
 * looked up at run time, and each caller has its own answer to a null pointer: an older function,
 * a fixed value or an OsError. set_dpi_awareness reports no result, so dpi_awareness is the way to
 * learn which mode is in force. desktop_folder builds on the two free functions that resolve
 * folders.
 */
#include "platform/win32/process.hpp"

#include <objbase.h>
#include <shlobj.h>

#include <thread>

#include "platform/win32/util.hpp"

namespace zelto::platform::win32 {

namespace {

// The DPI-awareness context functions exist from Windows 10 1607 on, the shcore
// ones from 8.1 on; every one is looked up at run time.
using DpiContext = void*;
// A pseudo-handle, not an address: it is only handed to the DPI functions and must not be
// dereferenced.
const DpiContext kPerMonitorAwareV2 = reinterpret_cast<DpiContext>(static_cast<std::intptr_t>(-4));
using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(DpiContext);
using GetThreadDpiAwarenessContextFn = DpiContext(WINAPI*)();
using AreDpiAwarenessContextsEqualFn = BOOL(WINAPI*)(DpiContext, DpiContext);
using GetAwarenessFromDpiAwarenessContextFn = int(WINAPI*)(DpiContext);
using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
using GetProcessDpiAwarenessFn = HRESULT(WINAPI*)(HANDLE, int*);
using IsUserAnAdminFn = BOOL(WINAPI*)();
using SetAppIdFn = HRESULT(WINAPI*)(PCWSTR);
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

// Serves both the process-wide and the context functions, whose enumerations number these three
// modes alike; anything else, such as -1 for an invalid context, takes the default.
std::string awareness_name(int value) {
    switch (value) {
        case 0: return "unaware";
        case 1: return "system";
        case 2: return "per-monitor";
        default: return "bilinmiyor";
    }
}

// FOLDERID_Desktop, spelt out so that no GUID library is needed.
constexpr GUID kDesktopFolder = {0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};

// Owns one open registry key for reading. The constructor throws OsError when the key cannot be
// opened, so an existing object always has a usable key; copying is barred because two owners
// would close the same handle.
class RegistryKey {
public:
    RegistryKey(HKEY root, const wchar_t* path) {
        const LONG rc = RegOpenKeyExW(root, path, 0, KEY_READ, &key_);
        if (rc != ERROR_SUCCESS) {
            key_ = nullptr;
            throw OsError(error_text(static_cast<unsigned long>(rc)), rc);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() {
        if (key_) RegCloseKey(key_);
    }

    // Asks for the size first, then reads. Sizes are in bytes: "abc" stored with its terminator is
    // 8, so the buffer gets 8 / 2 + 1 = 5 characters, is cut to the 4 that were read, and loses
    // the terminator below to end as 3. A value that outgrows the buffer between the two calls
    // fails and throws.
    std::wstring text(const wchar_t* name) const {
        DWORD type = 0, size = 0;
        LONG rc = RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size);
        // Other types would be read as characters without being any. The variables in a
        // REG_EXPAND_SZ value are returned unexpanded.
        if (rc == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) rc = ERROR_INVALID_DATA;
        std::wstring value;
        if (rc == ERROR_SUCCESS) {
            value.resize(size / sizeof(wchar_t) + 1);
            size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
            rc = RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
            value.resize(size / sizeof(wchar_t));
        }
        if (rc != ERROR_SUCCESS) throw OsError(error_text(static_cast<unsigned long>(rc)), rc);
        while (!value.empty() && value.back() == L'\0') value.pop_back();
        return value;
    }

private:
    HKEY key_ = nullptr;
};

}  // namespace

bool Win32Process::is_admin() {
    static const auto fn = system_fn<IsUserAnAdminFn>(L"shell32.dll", "IsUserAnAdmin");
    return fn && fn() != FALSE;
}

// Tries the newest interface first and stops at the first one the system has, even when that call
// fails; the older ones are for systems without it, not for a second attempt.
void Win32Process::set_dpi_awareness() {
    // The result is not looked at: the call fails when the mode was fixed
    // earlier, and only the mode read back afterwards counts.
    if (const auto set_context =
            system_fn<SetProcessDpiAwarenessContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        set_context(kPerMonitorAwareV2);
        return;
    }
    if (const auto set_awareness = system_fn<SetProcessDpiAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
        set_awareness(2);  // PROCESS_PER_MONITOR_DPI_AWARE, the best an older system offers
        return;
    }
    SetProcessDPIAware();
}

std::string Win32Process::dpi_awareness() {
    static const auto get_context =
        system_fn<GetThreadDpiAwarenessContextFn>(L"user32.dll", "GetThreadDpiAwarenessContext");
    static const auto equal = system_fn<AreDpiAwarenessContextsEqualFn>(L"user32.dll", "AreDpiAwarenessContextsEqual");
    static const auto awareness =
        system_fn<GetAwarenessFromDpiAwarenessContextFn>(L"user32.dll", "GetAwarenessFromDpiAwarenessContext");
    if (get_context && equal && awareness) {
        const DpiContext context = get_context();
        // Must come before the awareness value, which is 2 for both per-monitor versions and would
        // hide the difference. Contexts are opaque, so they are compared by the system's function
        // and not with ==.
        if (equal(context, kPerMonitorAwareV2)) return "per-monitor-v2";
        return awareness_name(awareness(context));
    }
    // Before Windows 10 1607: the process-wide value.
    if (const auto get_process = system_fn<GetProcessDpiAwarenessFn>(L"shcore.dll", "GetProcessDpiAwareness")) {
        int value = -1;
        if (get_process(nullptr, &value) == S_OK) return awareness_name(value);
        return "bilinmiyor";
    }
    // The oldest query gives only yes or no, so per-monitor modes cannot be told apart here.
    return IsProcessDPIAware() ? "system" : "unaware";
}

std::optional<int> Win32Process::ui_language() {
    const LANGID id = GetUserDefaultUILanguage();
    if (id == 0) return std::nullopt;
    return static_cast<int>(id);
}

void Win32Process::message_box(const std::string& text, const std::string& caption, MessageIcon icon) {
    const UINT type = MB_OK | (icon == MessageIcon::error ? MB_ICONERROR : MB_ICONINFORMATION);
    // Blocks until the user closes the box; 0 means that it could not be shown.
    if (MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(caption).c_str(), type) == 0)
        throw_last_error("MessageBoxW");
}

bool Win32Process::set_app_id(const std::string& id) {
    static const auto fn = system_fn<SetAppIdFn>(L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID");
    return fn && SUCCEEDED(fn(to_wide(id).c_str()));
}

void Win32Process::error_beep() { MessageBeep(MB_ICONERROR); }

std::int64_t Win32Process::process_id() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

std::string Win32Process::processor_name() {
    // Processor 0 stands for the whole machine. A missing key or value reaches the caller as the
    // OsError of RegistryKey.
    const RegistryKey key(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0");
    return to_utf8(key.text(L"ProcessorNameString"));
}

unsigned Win32Process::logical_processors() {
    // All groups are counted, since one processor group holds at most 64. The fallback may itself
    // report 0 for unknown, hence the lower bound of 1.
    const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (n > 0) return n;
    return std::max(1u, std::thread::hardware_concurrency());
}

MemoryStatus Win32Process::memory() {
    MEMORYSTATUSEX status{};
    // The call fails unless the structure states its own size.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) throw_last_error("GlobalMemoryStatusEx");
    return MemoryStatus{status.ullTotalPhys, status.ullAvailPhys};
}

OsVersion Win32Process::os_version() {
    // GetVersionEx answers what the manifest declares; ntdll tells the truth.
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    const auto rtl_get_version = system_fn<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
    if (!rtl_get_version || rtl_get_version(&info) != 0) throw OsError("RtlGetVersion: Windows surumu okunamadi");
    const auto major = info.dwMajorVersion, minor = info.dwMinorVersion, build = info.dwBuildNumber;
    std::string release;
    // Windows 11 still reports major version 10, so only the build separates the two: 10.0.22631
    // becomes "Windows 11 build 22631", while build 19045 stays "10". Versions not named here show
    // their numbers, such as "6.0".
    if (major == 10 && build >= 22000)
        release = "11";
    else if (major == 10)
        release = "10";
    else if (major == 6 && minor == 3)
        release = "8.1";
    else if (major == 6 && minor == 2)
        release = "8";
    else if (major == 6 && minor == 1)
        release = "7";
    else
        release = std::to_string(major) + "." + std::to_string(minor);
    OsVersion v;
    v.description = "Windows " + release + " build " + std::to_string(build);
    v.version = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
    return v;
}

std::filesystem::path Win32Process::desktop_folder() {
    if (auto desktop = known_folder(kDesktopFolder)) return *desktop;
    return home_folder() / "Desktop";
}

bool Win32Process::show_in_file_manager(const std::filesystem::path& file) {
    // The shell call wants COM on this thread; a thread that has it already keeps it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    bool shown = false;
    if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(file.wstring().c_str())) {
        // With a count of 0 the item itself is the one to select, and the shell opens its parent
        // folder.
        shown = SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
        ILFree(item);
    }
    // Every successful CoInitializeEx, including S_FALSE for a thread already initialised, needs
    // its own CoUninitialize. When the thread has another COM mode the call fails, and there is
    // nothing to undo.
    if (SUCCEEDED(com)) CoUninitialize();
    return shown;
}

std::optional<std::filesystem::path> known_folder(const GUID& id) {
    // The string is the caller's to free, also when the call fails.
    struct TaskString {
        wchar_t* text = nullptr;
        ~TaskString() { CoTaskMemFree(text); }
    } path;
    if (SHGetKnownFolderPath(id, 0, nullptr, &path.text) != S_OK || !path.text) return std::nullopt;
    std::filesystem::path folder(path.text);
    std::error_code ec;
    // The error_code overload does not throw; a folder that cannot be examined counts as absent.
    if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
    return folder;
}

std::filesystem::path home_folder() {
    const auto variable = [](const wchar_t* name) {
        // The first call returns the size with the terminator, or 0 when the variable is unset;
        // the second returns the length without it. For "C:" that is 3, then 2, so the resize
        // drops the terminator.
        std::wstring value(GetEnvironmentVariableW(name, nullptr, 0), L'\0');
        if (value.empty()) return value;
        value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
        return value;
    };
    if (std::wstring profile = variable(L"USERPROFILE"); !profile.empty()) return profile;
    const std::wstring drive = variable(L"HOMEDRIVE"), path = variable(L"HOMEPATH");
    // HOMEPATH decides: a drive alone names no folder, while a path without a drive is still
    // accepted.
    if (!path.empty()) return drive + path;
    throw OsError("Kullanici klasoru bulunamadi (USERPROFILE ve HOMEPATH bos)");
}

}  // namespace zelto::platform::win32
