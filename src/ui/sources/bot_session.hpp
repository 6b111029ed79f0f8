#pragma once
// The live source's runs as the bot's own sessions: each start and resume
// makes a bot::Session; a paused run's harvester is handed to the next one.
#include "platform/platform.hpp"
#include "ui/sources/live.hpp"

namespace zelto::ui {

// Sessions on `os`, which must outlive every session made.
SessionFactory bot_sessions(platform::Platform& os);

}  // namespace zelto::ui
