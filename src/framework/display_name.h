// The short display name of a file, for log lines and error texts: its
// folder with the program folder removed, then its name.
#pragma once
#include <string>

namespace tresorio {

// "/opt/tresorio/tools/gbak" with the program folder "/opt/tresorio/" ->
// "tools/gbak". Every occurrence of the program folder in the folder part
// goes; a program folder of "/" removes nothing.
std::string ShortDisplayName(const std::string& fileName, const std::string& programDir);
// The same against ProgramDir().
std::string ShortDisplayName(const std::string& fileName);

}  // namespace tresorio
