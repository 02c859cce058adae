// The framework start and shutdown of the program, shared by both front ends:
// folders and settings, the private temporary folder, the log, the error texts
// and handlers, the start lines of the log, the free-space check, the start
// wait, the dialogs and the refusal of a second copy.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "framework/folders.h"

namespace tresorio {

struct TStartupOptions {
    TFolderSetup Folders;                     // "" fields: the running program's own
    std::string Version;                      // shown in the first log line ("" = none)
    std::function<void()> CreateProgress;     // makes the front end's progress receiver
    std::function<void()> InstallDialogs;     // registers the front end's dialog handlers
};

// Environment overrides of the folders, so that tests and trial runs never
// touch a real installation: TRESORIO_USER_DATA_DIR (the user data folder),
// TRESORIO_INI_FILE (the settings ini file) and TRESORIO_LOG_DIR (the log
// folder) go into the application defaults when set. (TMPDIR moves the
// temporary folder and TRESORIO_LOCK_DIR the instance objects.)
void ApplyFolderOverridesFromEnvironment();

// Process-wide state: whether another copy ran when this one started and
// whether the shutdown ran; written by StartupCheck and FrameworkShutdown on
// the main thread.
// Runs the start in its order. False when the main work must not run: another
// copy of the program is running (error 130 was shown). A shortage of disk
// space ends the process through the fatal exit (error 145).
bool StartupCheck(const TStartupOptions& options = {});

// Runs once, at program end: writes out the log, removes the private
// temporary folder unless another copy was running when this one started,
// waits for /closewait, finishes the log and removes the dialog handlers.
void FrameworkShutdown();
// Lets FrameworkShutdown run again (tests).
void ResetFrameworkShutdown();

// "/startwait:<seconds>;<modes>;<question>": seconds may have decimals (a
// comma counts as the point); "1" among the comma-separated modes asks the
// question (default "Spustit aplikaci <program>?") instead of sleeping. A text
// that is not a number, or a negative one, waits 0 ms; a longer wait than
// kStartWaitMaxSeconds waits that long (Capped).
inline constexpr double kStartWaitMaxSeconds = 900.0;
struct TStartWait {
    uint32_t Ms = 0;
    bool Ask = false;
    bool Capped = false;
    std::string Question;
};
TStartWait ParseStartWait(const std::string& value, const std::string& programName);
// "/closewait:<seconds>": whole seconds; anything else (negative included) is 0.
uint32_t ParseCloseWaitSeconds(const std::string& value);

// Sizes as the free-space message shows them: B, kB, MB or GB with two decimals.
std::string FormatDiskSize(uint64_t bytes);
// The text of the free-space check ("Nedostatek místa na disku …").
std::string LowDiskSpaceText(const std::string& drive, uint64_t freeBytes, uint64_t minimumBytes);

// The help text of "/?".
std::string CommandLineHelpText(const std::string& version = "");

}  // namespace tresorio
