#pragma once
// The process's heap, where the C library keeps freed memory for reuse.

namespace zelto::platform {

// Hands the heap's freed pages back to the system, so that memory a finished
// run used no longer counts as the process's own. Does nothing where the C
// library gives freed pages back by itself.
void give_back_freed_memory();

}  // namespace zelto::platform
