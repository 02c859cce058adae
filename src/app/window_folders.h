// The folder fields of the main window: what leaving a field does to its
// text, where the folder chooser starts, and the folders the file choosers
// remember while the program runs.
#pragma once
#include <string>

namespace tresorio {

inline const char* const kChooseBackupFolderTitle = "Vyberte složku pro zálohu:";

// Leaving a folder field: the text made absolute (a relative one against
// DefaultBackupDir), normalised, with a trailing delimiter.
std::string FolderFieldOnExit(const std::string& text);

// The start folder of a folder chooser: the field's own text, else the
// fallback field's text ("" when there is none), else UserDataDir.
std::string FolderChooserStart(const std::string& ownText, const std::string& fallbackText = "");

// Process-wide state: the folders the file choosers were last left in, for
// this run of the program; written by the choosers, read when one opens.
// An in-memory map from a key (compared in lower case) to a
// folder, empty at every start. Lookups and updates are skipped while Shift
// is held. Safe to use from any thread.
namespace RememberedFolders {
inline const char* const kKorviBackup = "KORVIBACKUP";
// The folder remembered for `key`; "" when none is or Shift is held.
std::string Lookup(const std::string& key, bool shiftHeld);
// Remembers `folder` for `key` unless Shift is held.
void Remember(const std::string& key, const std::string& folder, bool shiftHeld);
// Forgets everything (tests).
void Clear();
}  // namespace RememberedFolders

}  // namespace tresorio
