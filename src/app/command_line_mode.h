// The command-line mode of the window: "/backup" (which wins over
// "/restore") backs up into the file value FILENAME, "/restore" restores from
// it; the window closes after the action. "/verify" (tresorio-cli only, after
// both) checks the backup file without touching the installation.
#pragma once
#include <string>

namespace tresorio {

enum class TCmdLineAction { claNone, claBackup, claRestore, claVerify };

struct TCmdLineMode {
    TCmdLineAction action = TCmdLineAction::claNone;
    int actionIndex = -1;       // 2 "Zálohovat do souboru", 3 "Obnovit ze souboru"; -1 for /verify
    std::string fileName;       // the file value (FILENAME, else FILE); "" when missing
    std::string missingFileText;  // the error shown when the file value is missing
    // Switches that cannot go together ("/verify" with "/backup" or
    // "/restore"): the error shown instead of any action; "" when none.
    std::string usageError;
};

inline const char* const kVerifyWithActionText =
    "Přepínač /verify nelze použít spolu s /backup ani /restore: kontrola zálohy se spouští samostatně.";

inline const char* const kNoTargetFileText = "Nebyl zadán cílový soubor!";
inline const char* const kNoSourceFileText = "Nebyl zadán zdrojový soubor!";

// What the process's command line asks for.
TCmdLineMode ReadCmdLineMode();

// The caption of the window in command-line mode: caption + " - " + the full command line.
std::string CmdLineModeCaption(const std::string& caption);

}  // namespace tresorio
