/*
 * Looks up the effective user's login name in the password database. Without an entry it returns
 * the numeric id as text, so the result is never empty.
 */
#include "platform/user_name.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tresorio {

std::string CurrentUserName() {
    uid_t uid = ::geteuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* result = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name)
        return result->pw_name;
    return std::to_string(uid);
}

}  // namespace tresorio
