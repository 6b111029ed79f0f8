#pragma once
// The program's Qt side as the entry sees it: the application object in the
// dark appearance, the status source and the main window over it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/entry.hpp"
#include "core/config.hpp"
#include "platform/platform.hpp"
#include "ui/sources/source.hpp"

namespace zelto::ui {

// Makes the source the panel runs over (the live bot or the demo).
using SourceFactory = std::function<std::unique_ptr<Source>(const core::Config&, const app::PanelStart&)>;

// Whether the window system can be reached: on X11 one of DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM must be set; other platforms always have
// their desktop. RuntimeError with a hint otherwise, before Qt would abort.
void require_display(std::string_view platform_name);

// Builds the application (handed only the program's name), the source and the
// panel; mainloop() runs until the window closes. `os` must outlive it.
std::unique_ptr<app::App> open_panel(const core::Config& cfg, const app::PanelStart& start, platform::Platform& os,
                                     const std::string& program, const SourceFactory& make_source);

}  // namespace zelto::ui
