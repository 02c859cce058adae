// The application title shown in window and box captions: the one the front
// end set, else the program file's name without its extension.
#pragma once
#include <string>

namespace tresorio {

std::string ApplicationTitle();
// "" goes back to the program name.
void SetApplicationTitle(const std::string& title);

}  // namespace tresorio
