// The heap on Windows, whose heap manager gives large freed blocks back itself.
#include "platform/memory.hpp"

namespace zelto::platform {

void give_back_freed_memory() {}

}  // namespace zelto::platform
