/*
 * Gives the calling thread's Windows id as a 32-bit number.
 */
#include "platform/thread_id.h"

#include <windows.h>

namespace tresorio {

uint32_t CurrentThreadIdQV() { return static_cast<uint32_t>(GetCurrentThreadId()); }

}  // namespace tresorio
