// The application title shown in window and box captions: the one the front
// end set, else the program file's name without its extension.
#pragma once
#include <string>

namespace tresorio {

std::string ApplicationTitle();
// "" goes back to the program name.
// Process-wide state: the title; a front end may set it at its start (none
// does today: the program name serves).
void SetApplicationTitle(const std::string& title);

}  // namespace tresorio
