// What the restore, the check and the rollback of a restore share.
#include "app/restore_common.h"

#include "app/backup_rules.h"
#include "framework/folders.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {

namespace {

// The source as the log names it: its folder without the folder of this
// program (every occurrence), then its name.
std::string SourceDisplayName(const std::string& source) {
    std::string folder = FolderOfPath(source);
    const std::string own = ProgramDir();
    for (size_t pos; !own.empty() && (pos = folder.find(own)) != std::string::npos;) folder.erase(pos, own.size());
    return folder + NameOfPath(source);
}

}  // namespace

std::string StagingOf(const std::string& folder, const std::string& part) {
    return folder + kRestoreStagingDirName + kPathDelimiter + part;
}

std::string SourceWhat(const std::string& source) { return "soubor " + SourceDisplayName(source); }

bool TellHalfRestored(TKorviTresorio& inst, const TSwapResult& r) {
    if (!SwapLeftMixed(inst.KorviDirName) || r.rollbackFile.empty()) return false;
    std::string cause;
    if (IsFileInUseError(r.rollbackError))
        cause = "soubor " + r.rollbackFile + " drží otevřený jiný program";
    else if (r.rollbackNameTaken)
        cause = "položku " + r.rollbackFile +
                " nelze vrátit na místo, její jméno už nese jiná položka (nejspíš se liší jen velikostí písmen)";
    else
        cause = "položku " + r.rollbackFile + " nelze vrátit na místo (" + SysErrorText(r.rollbackError) + ")";
    const std::string text = "instalace zůstala napůl obnovená, služby Korvi proto nebyly spuštěny: " + cause +
                             "; vrácení obnovy dokončí příští spuštění programu.";
    inst.AddLogLine("Chyba: " + text);
    inst.ErrLink().AddError(&inst, 2, " " + text);
    return true;
}

}  // namespace tresorio
