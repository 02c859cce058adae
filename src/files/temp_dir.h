// The program's private temporary folder (TempDir), chosen once at start-up.
// Process-wide state: the chosen folder, set by InitTempDir at start-up (or
// on first use) and read by everything that needs scratch space.
//
// The first candidates are a folder per program below "<base>/Temp_QV/",
// shared by every running copy of the program. On a machine with several
// users a predictable folder below the system's temporary folder could have
// been prepared by another user, so such a folder is created owner-only and
// refused when it (or a folder between it and the base) is not ours or is a
// symbolic link, and so is a base that another user owns and others may
// write (unless it has the sticky bit); the next candidate is tried then.
#pragma once
#include <string>

namespace tresorio {

struct TTempDirSetup {
    std::string SystemTempDir;  // "" = the system's ($TMPDIR or /tmp)
    std::string UserDataDir;    // "" = UserDataDir()
    std::string ProgramName;    // "" = ProgramName()
};

// Chooses the folder (logging every candidate that failed) and keeps it;
// returns it with a trailing "/". "" when no candidate could be written.
std::string InitTempDir(const TTempDirSetup& setup = {});
// The chosen folder; chosen with the defaults on first use.
std::string TempDir();
// Whether the chosen folder is the program's own (…/Temp_QV/<program>/ or
// …/Temp_QV/<program>.dir/), which start-up empties and shutdown removes.
bool TempDirIsPrivate();
bool IsPrivateTempDirName(const std::string& dir, const std::string& programName);

// Start-up: empties a private folder, unless another copy of the program is
// running (all copies share it). At most once per run.
void CleanTempDirAtStart(bool otherInstanceRunning);
// Shutdown: removes a private folder with everything in it, unless another
// copy was already running when this one started; a fresh folder made for
// this run alone (the fallback) is removed in any case. Both clear the folder
// through open folder handles and never follow a link put in its place.
void RemoveTempDirAtEnd(bool otherInstanceWasRunning);

// Forgets the chosen folder (tests).
void ResetTempDir();

}  // namespace tresorio
