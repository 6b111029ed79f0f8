#pragma once
// Texts of the main window that follow from values alone: the uptime clock,
// the window title, the language menu's entries, and whether the program runs
// from an install folder. No Qt.
#include <optional>
#include <string>
#include <vector>

namespace zelto::ui {

// Seconds as HH:MM:SS, cut toward zero; the hours do not wrap at 24 and may
// take three or more digits (360000 -> "100:00:00").
std::string fmt_duration(double seconds);

// "Zelto Pro 0.19.0", with "  —  DEMO" in demo mode.
std::string window_title(const std::string& app_name, const std::string& version, bool demo);

// A language menu entry: a check mark or two blanks, three blanks, the
// language's own name; "   ·  " + soon appended when it is not ready.
std::string lang_entry_text(const std::string& name, bool chosen, bool ready, const std::string& soon);

// Whether root lies strictly inside one of the program folders (the values of
// ProgramFiles, ProgramW6432 and ProgramFiles(x86), unset or empty ones left
// out): a text comparison ignoring case, trailing backslashes of a folder
// ignored.
bool installed(const std::string& root, const std::vector<std::optional<std::string>>& program_folders);
// The same with the three variables of the environment.
bool installed(const std::string& root);

}  // namespace zelto::ui
