// Reading and writing a handle with a time limit: the small primitive the
// process runner drains its output pipe with.
#pragma once
#include <cstdint>

#include "platform/process_launcher_io.h"

namespace tresorio {

class TIOTransfer {
public:
    // With `overlappedIO` a transfer gives up when its time limit passes;
    // without it, it waits as long as it takes.
    explicit TIOTransfer(bool overlappedIO);

    // Transfer `count` bytes. 1 = all transferred, 0 = failed (the other side
    // closed early or the system refused: IOLastError), -4 = the time limit
    // (milliseconds) passed first. `transferred` tells how many bytes moved.
    int ReadFileUni(NativeHandle handle, void* buffer, uint32_t count, uint32_t& transferred, uint32_t timeOutMs);
    int WriteFileUni(NativeHandle handle, const void* buffer, uint32_t count, uint32_t& transferred,
                     uint32_t timeOutMs);

    // The system error of the last transfer; 0 after one that completed.
    int IOLastError = 0;

private:
    int Transfer(bool write, NativeHandle handle, char* buffer, uint32_t count, uint32_t& transferred,
                 uint32_t timeOutMs);
    bool fOverlappedIO;
};

// ReadFileUni of a TIOTransfer with the time limit on.
int ReadFileWithTimeout(NativeHandle handle, void* buffer, uint32_t count, uint32_t timeOutMs,
                        uint32_t& transferred);

}  // namespace tresorio
