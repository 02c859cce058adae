// The short display name of a file for log lines and error texts.
#pragma once
#include <string>

namespace tresorio {

// The file's folder with every occurrence of the program folder removed
// (compared exactly), followed by its name: a file inside the program folder
// shows as a relative path, any other file with its full path.
std::string ShortDisplayName(const std::string& fileName);
// The same against a given program folder (with its trailing delimiter).
std::string ShortDisplayName(const std::string& fileName, const std::string& programDir);

// The name after the last path delimiter.
std::string FileNameOfPath(const std::string& path);

}  // namespace tresorio
