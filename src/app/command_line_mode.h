// The command-line mode of the window: "/backup" (which wins over
// "/restore") backs up into the file value FILENAME, "/restore" restores from
// it; the window closes after the action. "/verify" (after both) checks the
// backup file without touching the installation, in both front ends.
#pragma once
#include <string>

#include "framework/operation.h"

namespace tresorio {

class TKorviTresorio;

enum class TCmdLineAction { claNone, claBackup, claRestore, claVerify };

struct TCmdLineMode {
    TCmdLineAction action = TCmdLineAction::claNone;
    // The window's action shown: 2 "Zálohovat do souboru", 3 "Obnovit ze
    // souboru" (also for /verify, whose file is a source too).
    int actionIndex = -1;
    std::string fileName;       // the file value (FILENAME, else FILE); "" when missing
    std::string missingFileText;  // the error shown when the file value is missing
    // Switches that cannot go together ("/verify" with "/backup" or
    // "/restore"): the error shown instead of any action; "" when none.
    std::string usageError;
};

inline const char* const kVerifyWithActionText =
    "Přepínač /verify nelze použít spolu s /backup ani /restore: kontrola zálohy se spouští samostatně.";

// The line of "/verify" below the help text, in both front ends.
inline const char* const kVerifyHelpLine =
    "/verify\t\tKontrola zálohy bez obnovy\r\n"
    "/verify /database\tKontrola zálohy i databáze v ní (Firebird gfix, jen pro čtení)\r\n";

inline const char* const kNoTargetFileText = "Nebyl zadán cílový soubor!";
inline const char* const kNoSourceFileText = "Nebyl zadán zdrojový soubor!";

// What the process's command line asks for.
TCmdLineMode ReadCmdLineMode();

// "/verify" as both front ends run it: an unfinished restore rolled back
// first (TRecoverJob), then the backup `file` read through (TVerifyJob; with
// the switch /database its database validated too) and the collected errors
// shown once. Done: sound; failed: damaged or not
// checked, or the unfinished restore could not be rolled back; cancelled.
TOpResult RunVerifyMode(TKorviTresorio& presenter, const std::string& file);

// The caption of the window in command-line mode: caption + " - " + the full command line.
std::string CmdLineModeCaption(const std::string& caption);

}  // namespace tresorio
