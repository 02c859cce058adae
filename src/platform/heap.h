// How the C library's heap gives memory back to the system.
#pragma once

namespace tresorio {

// From now on, blocks of 512 KiB and more come from the system and go back
// to it as soon as they are freed. Without it glibc raises that threshold
// after the first large block is freed, and a pool of threads that passes
// coders and blocks of megabytes keeps the peak of every thread's heap: on
// 15 cores about twice the memory in use. Windows' heap does this already.
void ReturnLargeBlocksOnFree();

}  // namespace tresorio
