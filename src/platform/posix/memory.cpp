// The heap on POSIX systems.
#include "platform/memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelto::platform {

void give_back_freed_memory() {
#if defined(__GLIBC__)
    // A freed block's pages stay in the arena of the thread that freed it.
    malloc_trim(0);
#endif
}

}  // namespace zelto::platform
