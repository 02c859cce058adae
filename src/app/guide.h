// The technician's guide, opened from the window with F1: the installed
// navod\navod.html beside the programs, shown by the system's handler for
// web pages.
#pragma once
#include <functional>
#include <string>

namespace tresorio {

class TKorviTresorio;

// Where the package installs the guide: the program folder + "navod" +
// delimiter + "navod.html".
std::string GuideFile();

// How a document reaches the system's handler (OpenWithSystemHandler;
// tests hand in their own): true when it was handed over, else false and
// the system's error number.
using TDocumentOpener = std::function<bool(const std::string& path, int& sysError)>;

// Opens the guide; true when it was handed to the handler. A guide that is
// not installed, or that no program could be started for, is said in the
// window's pane and the log, with the file's full name.
bool OpenGuide(TKorviTresorio& window, const TDocumentOpener& open = {});

}  // namespace tresorio
