// Pipe reads and writes that never wait: a read takes only what
// PeekNamedPipe says is there, a write goes to a pipe in no-wait mode.
#include "platform/process_launcher_io.h"
#include "platform/win32/wide.h"

namespace tresorio {

THandleIo ReadHandleNoWait(NativeHandle handle, void* buffer, size_t count, size_t& transferred, int& sysError) {
    transferred = 0;
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    DWORD avail = 0;
    // Peeking removes nothing from the pipe. A broken pipe means the writers have closed it and
    // the data is used up, so it is reported as the end and `sysError` stays untouched.
    if (!PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr)) {
        const DWORD e = GetLastError();
        if (e == ERROR_BROKEN_PIPE) return THandleIo::hioEndOfData;
        sysError = static_cast<int>(e);
        return THandleIo::hioFailed;
    }
    if (avail == 0) return THandleIo::hioWouldBlock;
    DWORD got = 0;
    // Asking for no more than is waiting keeps ReadFile from blocking: with room for 4096 bytes
    // and 100 waiting, it asks for 100.
    const DWORD want = static_cast<DWORD>(count < avail ? count : avail);
    if (!ReadFile(h, buffer, want, &got, nullptr)) {
        const DWORD e = GetLastError();
        if (e == ERROR_BROKEN_PIPE) return THandleIo::hioEndOfData;
        sysError = static_cast<int>(e);
        return THandleIo::hioFailed;
    }
    transferred = got;
    return got ? THandleIo::hioDone : THandleIo::hioWouldBlock;
}

THandleIo WriteHandleNoWait(NativeHandle handle, const void* buffer, size_t count, size_t& transferred,
                            int& sysError) {
    transferred = 0;
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    // The mode belongs to the handle and stays set after this call.
    DWORD mode = PIPE_NOWAIT;
    SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
    DWORD written = 0;
    if (!WriteFile(h, buffer, static_cast<DWORD>(count), &written, nullptr)) {
        sysError = static_cast<int>(GetLastError());
        return THandleIo::hioFailed;
    }
    transferred = written;
    // In no-wait mode a full pipe makes WriteFile succeed with zero bytes, which means try again
    // later. After hioDone the caller must check `transferred`, since it may be less than `count`.
    return written ? THandleIo::hioDone : THandleIo::hioWouldBlock;
}

}  // namespace tresorio
