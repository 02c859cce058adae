// The name of the user the process runs as.
#pragma once
#include <string>

namespace tresorio {

// The login name of the process's user; the numeric id when it has no name.
std::string CurrentUserName();

}  // namespace tresorio
