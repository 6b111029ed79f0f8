#pragma once
// Warnings of the logger "config" (a user settings file set aside, user keys
// dropped). The entry loads the configuration before logging has an output,
// so such warnings wait here until the entry writes them; once logging has an
// output they go to the log at once.
#include <string>
#include <vector>

namespace zelto::core {

// Logs the warning, or keeps it for the entry.
void config_warning(const std::string& message);
// The same for what every load finds again (user settings dropped): the panel
// loads the configuration after each setting it saves and the file still
// holds the dropped ones, so a warning is not repeated while its text stays
// the same, until renew_config_warnings(). A bot run's own load renews it, so
// each START and RESUME names what it runs without.
void config_warning_once(const std::string& message);
// The next load gives its warning again.
void renew_config_warnings();
// The waiting warnings, oldest first; the queue is left empty.
std::vector<std::string> take_pending_warnings();
// Writes the waiting warnings to the logger "config".
void log_pending_warnings();

}  // namespace zelto::core
