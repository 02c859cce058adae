// Reading and writing a pipe (or any handle) without waiting, the building
// block of transfers with a time limit: the waiting itself is left to the
// caller, which sleeps through the injectable Clock.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tresorio {

// A system handle: a file descriptor on POSIX. kNoHandle means none.
using NativeHandle = intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

enum class THandleIo {
    hioDone,        // some bytes were transferred (`transferred` > 0)
    hioWouldBlock,  // nothing can be transferred right now
    hioEndOfData,   // reading: the writing side is closed and nothing is left
    hioFailed       // the system refused; `sysError` holds its error number
};

// Reads at most `count` bytes that are already there; never blocks.
THandleIo ReadHandleNoWait(NativeHandle handle, void* buffer, size_t count, size_t& transferred,
                           int& sysError);
// Writes as many of `count` bytes as fit now (at least one atomic piece when
// the handle is writable); never blocks.
THandleIo WriteHandleNoWait(NativeHandle handle, const void* buffer, size_t count, size_t& transferred,
                            int& sysError);

}  // namespace tresorio
