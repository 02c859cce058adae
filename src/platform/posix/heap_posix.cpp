#include "platform/heap.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tresorio {

void ReturnLargeBlocksOnFree() {
#ifdef __GLIBC__
    // A fixed threshold also turns off glibc's raising of it.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
#endif
}

}  // namespace tresorio
