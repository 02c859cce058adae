#include "platform/open_document.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/wide.h"

namespace tresorio {

bool OpenWithSystemHandler(const std::string& path, int& sysError) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No window of ours waits for the program the shell starts.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    const std::wstring file = Wide(path);
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) return true;
    sysError = static_cast<int>(GetLastError());
    return false;
}

}  // namespace tresorio
