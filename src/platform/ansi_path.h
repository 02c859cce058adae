// File names for programs that read their command line in the system's ANSI
// code page (Firebird's tools, the registry editor): Windows hands them the
// command line converted to that code page, so a letter outside it arrives as
// another letter or "?", and their narrow file calls take no name of
// MAX_PATH (260) characters or more.
#pragma once
#include <string>

namespace tresorio {

// The most characters such a program takes in one file name.
inline constexpr size_t kAnsiProgramPathMax = 259;

// The name under which such a program finds `path`: `path` itself when each
// of its letters is in the code page and it is no longer than
// kAnsiProgramPathMax; else its short 8.3 form where the volume keeps one
// (for a file not made yet, the short form of its folder and its own name)
// when that fits; "" when neither does. On POSIX, where programs take the
// UTF-8 bytes as they are, `path` itself.
std::string PathForAnsiProgram(const std::string& path);

}  // namespace tresorio
