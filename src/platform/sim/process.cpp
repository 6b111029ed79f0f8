/*
 * Answers process queries from the scripted facts and keeps what the program asked to be shown.
 * Calls that go through enter() run hooks and throw a scripted failure, while those that use
 * record() turn it into a fallback answer and run no hooks. The lock is taken after that step, so
 * a hook can still change the fact about to be returned.
 */
#include "platform/sim/process.hpp"

namespace zelto::platform::sim {

bool SimProcess::is_admin() {
    if (s_.record(Call::is_admin)) return false;
    std::lock_guard guard(s_.lock);
    return s_.facts.admin;
}

void SimProcess::set_dpi_awareness() {
    // A scripted failure and locked awareness both leave the old value without telling the caller,
    // who can see the outcome through dpi_awareness().
    if (s_.record(Call::set_dpi_awareness)) return;
    std::lock_guard guard(s_.lock);
    if (!s_.facts.awareness_locked) s_.facts.awareness = "per-monitor-v2";
}

std::string SimProcess::dpi_awareness() {
    if (s_.record(Call::dpi_awareness)) return "bilinmiyor";
    std::lock_guard guard(s_.lock);
    return s_.facts.awareness;
}

std::optional<int> SimProcess::ui_language() {
    if (s_.record(Call::ui_language)) return std::nullopt;
    std::lock_guard guard(s_.lock);
    return s_.facts.ui_language;
}

void SimProcess::message_box(const std::string& text, const std::string& caption, MessageIcon icon) {
    // Only the caption goes into the call log; the text is kept with the box. A scripted failure
    // throws first, so that box is not stored.
    s_.enter(Call::message_box, caption);
    std::lock_guard guard(s_.lock);
    s_.boxes.push_back({text, caption, icon});
}

bool SimProcess::set_app_id(const std::string& id) {
    // On a scripted failure the earlier id stays in place.
    if (s_.record(Call::set_app_id, id)) return false;
    std::lock_guard guard(s_.lock);
    s_.app_id = id;
    return true;
}

void SimProcess::error_beep() { s_.enter(Call::error_beep); }

// Neither this nor logical_processors() is recorded, so they appear in no call count and cannot be
// scripted to fail.
std::int64_t SimProcess::process_id() {
    std::lock_guard guard(s_.lock);
    return s_.facts.pid;
}

std::string SimProcess::processor_name() {
    s_.enter(Call::processor_name);
    std::lock_guard guard(s_.lock);
    return s_.facts.processor;
}

unsigned SimProcess::logical_processors() {
    std::lock_guard guard(s_.lock);
    return s_.facts.processors;
}

MemoryStatus SimProcess::memory() {
    s_.enter(Call::memory);
    std::lock_guard guard(s_.lock);
    return s_.facts.memory;
}

OsVersion SimProcess::os_version() {
    s_.enter(Call::os_version);
    std::lock_guard guard(s_.lock);
    return s_.facts.os;
}

std::filesystem::path SimProcess::desktop_folder() {
    s_.enter(Call::desktop_folder);
    std::lock_guard guard(s_.lock);
    return s_.facts.desktop;
}

bool SimProcess::show_in_file_manager(const std::filesystem::path& file) {
    s_.enter(Call::show_in_file_manager, file.string());
    std::lock_guard guard(s_.lock);
    // The file is kept even when the scripted answer is false, so a test can see what was asked
    // for.
    s_.shown_files.push_back(file);
    return s_.facts.file_manager;
}

}  // namespace zelto::platform::sim
