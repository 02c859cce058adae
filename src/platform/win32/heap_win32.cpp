#include "platform/heap.h"

namespace tresorio {

// The process heap hands blocks above its own threshold (about 512 KiB) to
// VirtualAlloc and frees them back to the system.
void ReturnLargeBlocksOnFree() {}

}  // namespace tresorio
