// The main window's presenter: the installation data, the error object of
// all actions and the log pane, with none of the window's toolkit. The
// installation discovery lives in discovery.cpp; each action is a job.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/korvi_services.h"
#include "app/korvi_view.h"
#include "framework/err.h"
#include "framework/sender.h"

namespace tresorio {

inline const char* const kVerifyBackupMenuText = "Ověřit zálohu";
inline const char* const kVerifyDatabaseMenuText = "Ověřit i databázi";
inline const char* const kBackupSoundText = "Záloha je v pořádku.";
inline const char* const kBackupDamagedText = "Záloha je poškozená.";
// What an installation with a swap that could not be rolled back is told
// by every action that would change or pack it.
inline const char* const kUnfinishedSwapText =
    "Chyba: instalace obsahuje nedokončenou obnovu zálohy, kterou se nepodařilo vrátit; nejdříve ji vraťte "
    "(spusťte program znovu, až bude příčina odstraněna).";
// The check could not be made (no such file, no 7z archive, no room ...):
// the backup may be sound, so it is not called damaged.
inline const char* const kBackupNotCheckedText = "Zálohu nelze ověřit.";

// The installation as discovery found it, the pane its actions write to and
// the error object whose reasons the front end shows. Actions are jobs of
// their own (backup_job.h, restore_job.h, verify_job.h, recover_job.h) that
// read it; nothing here belongs to one action.
class TKorviTresorio : public TLogSender {
public:
    explicit TKorviTresorio(TKorviView& view);
    virtual ~TKorviTresorio();
    std::string LogDescription() const override { return "KorviTresorio"; }

    TErr& ErrLink() { return fErrLink; }
    TKorviView& View() { return fView; }

    // Writes `text` to the log (error number 0) and adds it as a line to the pane.
    void AddLogLine(const std::string& text);
    // Appends `word` to the pane's last line, the pane's text trimmed first;
    // the log file is not changed.
    void AppendToLastLogLine(const std::string& word);

    // Installation discovery (discovery.cpp): fills the three fields below;
    // `clearLog` empties the pane first, `logInfo` writes the result to it.
    // Ends the program when the product's ini file is missing.
    void DiscoverInstallation(bool clearLog, bool logInfo);
    // The product's install location from its uninstall entry, absolute with
    // a trailing delimiter; "" when missing or no existing folder. Read from
    // the registry once (or again with `reread`).
    std::string GetKorviInstallLocation(bool reread);

    // The installation's services (service_sequence.h; virtual so tests can
    // script them).
    virtual TKorviServices& Services();

    void SetActionControlsEnabled(bool value) { fView.SetActionControlsEnabled(value); }

    std::string KorviDirName;       // program folder, absolute, trailing delimiter
    std::string KorviDirDATAName;   // data folder, absolute, trailing delimiter
    std::string KorviActualVerStr;  // installed version, "" when none could be read

private:
    TKorviView& fView;
    TErr fErrLink;
    std::optional<std::string> fInstallLocation;  // read once per run
    std::unique_ptr<TKorviServices> fServices;
};

}  // namespace tresorio
