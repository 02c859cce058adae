/*
 * Gives the kernel's id of the calling thread, using gettid.
 */
#include "platform/thread_id.h"

#include <unistd.h>

namespace tresorio {

uint32_t CurrentThreadIdQV() { return static_cast<uint32_t>(::gettid()); }

}  // namespace tresorio
