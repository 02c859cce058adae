// Paths handed on the command line to a program that reads it in the
// system's ANSI code page (Firebird's tools, the registry editor): the path
// itself where the program reads it as it is, else its short 8.3 form, else
// refused before the program runs, so that the operator reads which path it
// was instead of a tool failure that looks like a damaged database.
#pragma once
#include <string>

#include "framework/err.h"

namespace tresorio {

// The error of a path that cannot be handed over.
inline constexpr int kErrProgramPath = 114;

// `path` as the program `program` (its file name, "gbak.exe") can take it;
// "" with error 114 in `err` (when given) naming the path when it cannot. A
// short form handed instead is logged.
std::string PathForProgram(const std::string& program, const std::string& path, TErr* err,
                           Sender sender = nullptr);

// Error 114's text for such a path.
std::string ProgramPathRefusedText(const std::string& program, const std::string& path);

}  // namespace tresorio
