#pragma once
// The simulated process facts: as scripted in SimProcessFacts. A failing
// query throws OsError, except where the interface promises an answer
// (is_admin false, dpi_awareness "bilinmiyor", ui_language none, set_app_id false).
#include "platform/platform.hpp"
#include "platform/sim/desktop_state.hpp"

namespace zelto::platform::sim {

class SimProcess final : public Process {
public:
    explicit SimProcess(DesktopState& state) : s_(state) {}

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
    std::filesystem::path desktop_folder() override;
    bool show_in_file_manager(const std::filesystem::path& file) override;

private:
    DesktopState& s_;
};

}  // namespace zelto::platform::sim
