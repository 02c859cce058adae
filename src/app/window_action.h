// What the Go command hands to the action it runs: a snapshot of the window's
// fields taken on the window's thread when "Spusť" was pressed, so the action
// can run on a worker thread without reading the window.
#pragma once
#include <functional>
#include <string>

#include "app/window_settings.h"

namespace tresorio {

enum TWindowActionIndex : int {
    waBackupToDirectory = 0,  // "Zálohovat do adresáře"
    waRestoreFromList = 1,    // "Obnovit ze seznamu"
    waBackupToFile = 2,       // "Zálohovat do souboru"
    waRestoreFromFile = 3,    // "Obnovit ze souboru"
};
constexpr int kWindowActionCount = 4;
// The texts of the four actions, in their order.
const char* WindowActionText(int index);

struct TActionRequest {
    int action = waBackupToDirectory;
    std::string backupDir;       // e1BackupDir
    std::string selectedBackup;  // the entry selected in BackupList ("" = none)
    std::string targetFile;      // e3BackupFileName
    std::string sourceFile;      // e4BackupFileName
    bool userRestoreMode = false;
    bool shiftHeld = false;      // Shift held: the file choosers neither use nor remember a folder
    TWindowSettings settings;    // the settings page as shown
};

}  // namespace tresorio
