#pragma once
// Warnings of the logger "config" (a user settings file set aside, user keys
// dropped). The entry loads the configuration before logging has an output,
// so such warnings wait here until the entry writes them; once logging has an
// output they go to the log at once.
#include <string>
#include <vector>

namespace zelto::core {

void config_warning(const std::string& message);
// The waiting warnings, oldest first; the queue is left empty.
std::vector<std::string> take_pending_warnings();
// Writes the waiting warnings to the logger "config".
void log_pending_warnings();

}  // namespace zelto::core
