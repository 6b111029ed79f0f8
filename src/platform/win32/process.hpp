#pragma once
// Facts about this process and machine, and process-wide settings: rights,
// DPI awareness, UI language, message boxes, the application id, system facts.
#include <windows.h>

#include <filesystem>
#include <optional>

#include "platform/platform.hpp"

namespace zelto::platform::win32 {

// The folder that the system names for a known-folder id, when it names one
// and it exists; the system's string is freed on every path.
std::optional<std::filesystem::path> known_folder(const GUID& id);

// The user's home folder (USERPROFILE, else HOMEDRIVE + HOMEPATH); OsError
// when the environment names none.
std::filesystem::path home_folder();

class Win32Process final : public Process {
public:
    bool is_admin() override;
    void set_dpi_awareness() override;
    std::string dpi_awareness() override;
    std::optional<int> ui_language() override;
    void message_box(const std::string& text, const std::string& caption, MessageIcon icon) override;
    bool set_app_id(const std::string& id) override;
    void error_beep() override;
    std::int64_t process_id() override;
    std::string processor_name() override;
    unsigned logical_processors() override;
    MemoryStatus memory() override;
    OsVersion os_version() override;
    // The known Desktop folder, else the home folder's "Desktop" (which the
    // caller creates when it writes there).
    std::filesystem::path desktop_folder() override;
    // Explorer with the file selected (SHOpenFolderAndSelectItems).
    bool show_in_file_manager(const std::filesystem::path& file) override;
};

}  // namespace zelto::platform::win32
