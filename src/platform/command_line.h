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

// The command line the parser splits, the program's full path first (in
// double quotes when it holds a blank). On POSIX the arguments joined by
// JoinCommandLine; on Windows the text Windows hands over, its arguments
// exactly as written (the C runtime's rules would read "\"" as a quote).
std::string ProcessCommandLine();

// The arguments of a command line in the form Windows hands it over: the
// text after the program's name (which ends at the next double quote when it
// begins with one, else at the first blank or tab) and the blanks after it.
std::string CommandLineArgumentsText(const std::string& commandLine);

// Absolute path of the running executable.
std::string ExecutablePath();

}  // namespace tresorio
