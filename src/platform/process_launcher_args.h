// Splitting a parameter text into program arguments.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tresorio {

// Splits `params` (the text that follows the program's name on a command line)
// into arguments by the rules the Windows C runtime applies, so that a caller
// writes the same parameter text on every platform:
//  - blanks and tabs outside double quotes separate arguments;
//  - a double quote switches quoting on or off and is not part of the argument;
//    inside quotes a doubled double quote ("") gives one literal double quote;
//  - 2n backslashes before a double quote give n backslashes (the quote then
//    acts as above), 2n+1 backslashes give n backslashes and a literal quote;
//  - backslashes anywhere else are taken as they are;
//  - an opening quote that is never closed quotes the rest of the text.
// `"C:\x y.fbk"` thus gives C:\x y.fbk, and `""` gives one empty argument.
std::vector<std::string> SplitCommandLineArgs(std::string_view params);

}  // namespace tresorio
