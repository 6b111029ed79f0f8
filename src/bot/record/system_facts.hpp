#pragma once
// The machine facts of a problem report ("sistem.txt"): one line per fact and
// a block with one line per monitor. Each fact is read on its own, so one that
// cannot be read becomes "okunamadi (...)" in its own line and the others stay.
// Labels and fixed words are always Turkish; they do not follow the panel language.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "platform/platform.hpp"

namespace zelto::bot {

struct FactsSources {
    bool is_exe = false;
    // The wall clock of the "Tarih" line.
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

// The whole text: lines joined by "\n", with one "\n" after the last.
std::string system_info(platform::Platform& os, const core::Config& cfg, const FactsSources& sources);

// "Intel(R) Core(TM) i7 · 8 cekirdek".
std::string cpu_text(platform::Process& process);
// "16.0 GB (bos 8.0 GB)"; an error when the system did not answer.
std::string memory_text(platform::Process& process);
// "Ekran 1: 1920x1080 @ (0, 0) %100 ana", one per monitor in list order.
std::vector<std::string> monitor_lines(platform::Platform& os);
// Where the game's client area lies ("ic alan 1600x900 @ (160, 90), ekran 1"),
// or the window search's message when there is no single game window.
std::string game_window_text(platform::Platform& os, const core::Config& cfg);

}  // namespace zelto::bot
