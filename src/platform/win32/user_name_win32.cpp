/*
 * Gives the current user's name as UTF-8, without the terminating zero that GetUserNameW counts.
 */
#include "platform/user_name.h"

#include "platform/win32/wide.h"

namespace tresorio {

std::string CurrentUserName() {
    wchar_t buf[257];
    DWORD size = 257;
    if (GetUserNameW(buf, &size) && size > 0) return Narrow(std::wstring_view(buf, size - 1));
    return {};
}

}  // namespace tresorio
