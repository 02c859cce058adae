// The process's own command line.
#pragma once
#include <string>
#include <vector>

namespace tresorio {

// The arguments as the process received them, program first.
std::vector<std::string> ProcessArguments();

// The arguments joined by blanks, each in double quotes (inner quotes doubled)
// when it holds a blank or a double quote or is empty, so that splitting the
// text at blanks outside quotes gives back exactly the arguments.
std::string JoinCommandLine(const std::vector<std::string>& args);

// JoinCommandLine(ProcessArguments()), the program's path first.
std::string ProcessCommandLine();

// Absolute path of the running executable.
std::string ExecutablePath();

}  // namespace tresorio
