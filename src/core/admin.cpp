/*
 * Asks the platform whether the process is elevated and reports an OsError as false.
 */
#include "core/admin.hpp"

#include "platform/platform.hpp"

namespace zelto::core {

bool is_admin(platform::Process& process) {
    try {
        return process.is_admin();
    } catch (const platform::OsError&) {
        return false;
    }
}

}  // namespace zelto::core
