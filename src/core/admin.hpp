#pragma once
// Whether the process runs with administrator rights. The game runs elevated,
// so the bot's synthetic input only reaches it from an elevated process.
namespace zelto::platform {
class Process;
}

namespace zelto::core {

// Asks the system on every call; false when it cannot tell.
bool is_admin(platform::Process& process);

}  // namespace zelto::core
