/*
 * Moves a fixed number of bytes through a handle by repeated attempts that do not wait, sleeping
 * briefly when the handle would block. Reads and writes share the loop in Transfer, which adds up
 * partial moves until the count is reached, the handle ends or fails, or the time limit stops it.
 */
#include "db/io_transfer.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/last_error.h"

namespace tresorio {
namespace {
// How often a waiting transfer looks again; the sleeps go through the Clock.
constexpr uint32_t kRetrySliceMs = 10;
}  // namespace

TIOTransfer::TIOTransfer(bool overlappedIO) : fOverlappedIO(overlappedIO) {}

int TIOTransfer::ReadFileUni(NativeHandle handle, void* buffer, uint32_t count, uint32_t& transferred,
                             uint32_t timeOutMs) {
    return Transfer(false, handle, static_cast<char*>(buffer), count, transferred, timeOutMs);
}

int TIOTransfer::WriteFileUni(NativeHandle handle, const void* buffer, uint32_t count, uint32_t& transferred,
                              uint32_t timeOutMs) {
    // The buffer is only read from when writing.
    return Transfer(true, handle, static_cast<char*>(const_cast<void*>(buffer)), count, transferred, timeOutMs);
}

int TIOTransfer::Transfer(bool write, NativeHandle handle, char* buffer, uint32_t count, uint32_t& transferred,
                          uint32_t timeOutMs) {
    transferred = 0;
    if (count == 0) return 1;
    Clock& clock = GetClock();
    const uint64_t start = clock.TickMs();
    for (;;) {
        size_t moved = 0;
        int sysError = 0;
        const size_t want = count - transferred;
        THandleIo r = write ? WriteHandleNoWait(handle, buffer + transferred, want, moved, sysError)
                            : ReadHandleNoWait(handle, buffer + transferred, want, moved, sysError);
        transferred += static_cast<uint32_t>(moved);
        // Tested before the time limit, so a transfer whose last bytes arrive late still counts as
        // complete.
        if (transferred == count) {
            IOLastError = 0;
            SetLastErrorQV(0);
            return 1;
        }
        const uint64_t now = clock.TickMs();
        const bool timeUp = fOverlappedIO && TimeLimitPassed(start, timeOutMs, now);
        switch (r) {
            case THandleIo::hioDone:
                continue;
            case THandleIo::hioEndOfData:
                // With no time limit passed this returns 0 like a failure; IOLastError 0 tells the
                // two apart, and `transferred` keeps the bytes that came before the end.
                IOLastError = 0;
                return timeUp ? -4 : 0;
            case THandleIo::hioFailed:
                IOLastError = sysError;
                SetLastErrorQV(sysError);
                return 0;
            case THandleIo::hioWouldBlock:
                break;
        }
        if (timeUp) return -4;
        uint32_t slice = kRetrySliceMs;
        // The last sleep is cut to end 1 ms past the limit: with start 1000, limit 25 and now 1020
        // it lasts 6 ms instead of 10.
        if (fOverlappedIO) slice = static_cast<uint32_t>(std::min<uint64_t>(slice, start + timeOutMs + 1 - now));
        clock.SleepMs(std::max<uint32_t>(slice, 1));
    }
}

int ReadFileWithTimeout(NativeHandle handle, void* buffer, uint32_t count, uint32_t timeOutMs,
                        uint32_t& transferred) {
    // IOLastError is lost with this local object; after a system failure the code remains
    // available through SetLastErrorQV.
    TIOTransfer io(true);
    return io.ReadFileUni(handle, buffer, count, transferred, timeOutMs);
}

}  // namespace tresorio
