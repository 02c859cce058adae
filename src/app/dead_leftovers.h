// What a killed copy of the program leaves behind: the staging folders of an
// unpacking it did not finish and the temporary files of backups and other
// files it was writing. The start of the next action removes them, and only
// when no other copy runs, so nothing that a living process still writes
// is touched.
#pragma once
#include <string>
#include <vector>

namespace tresorio {

class TKorviTresorio;

// Removes the leftovers from the installation's folders and from `folders`
// (the backup folders, the folder of the named backup file): the staging
// folders unless a swap journal still needs them, and the temporary files
// that are provably the program's by their names. Logs what it removed and
// writes a pane line for it. Nothing happens when another copy of the
// program runs or when the program cannot tell (no instance objects).
void RemoveDeadLeftovers(TKorviTresorio& presenter, const std::vector<std::string>& folders);

// The same, for any program folder, data folder and further folders: the
// names of what was removed (full paths), for the caller's lines.
std::vector<std::string> RemoveLeftoversIn(const std::string& programFolder, const std::string& dataFolder,
                                           const std::vector<std::string>& folders);

}  // namespace tresorio
