/*
 * Returns the path unchanged, as nothing is converted on POSIX.
 */
#include "platform/ansi_path.h"

namespace tresorio {

std::string PathForAnsiProgram(const std::string& path) { return path; }

}  // namespace tresorio
