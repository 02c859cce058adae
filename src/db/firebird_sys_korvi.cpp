#include "db/backup_file_name.h"
#include "db/firebird_sys_visual.h"
#include "db/service_control.h"
#include "framework/cmdline.h"
#include "framework/dialogs.h"

namespace tresorio {

void TFirebirdSysKorvi::InitFirebirdKorvi() {
    InitFirebird(kKorviFbServerInstance, kKorviFbGuardianInstance, true);
    // Must precede InitFromConfig, which fills missing values from the defaults; without it a
    // missing port would become 3050 instead of 22705.
    fDBConData.SetKorviDefaults();
    MainServerServiceName = kKorviServerService;
}

// Switches only add options here; flags the caller has set before stay set.
void TFirebirdSysKorvi::InitOptsFromCommandLine() {
    const TCmdLineQV& cmd = CmdLineQV();
    if (cmd.IsThereSwitch("SILENT")) FirebirdSysOpts |= fsoSilent;
    if (cmd.IsThereSwitch("NOSTOPFB")) {
        FirebirdSysOpts |= fsoDontStopFB;
        LogLine("Zastavit službu FirebirdServerKorviInstance je zakázáno /NOSTOPFB");
    }
    if (cmd.IsThereSwitch("CANSTOPFBDEF")) {
        FirebirdSysOpts |= fsoCanStopFBDefInstance;
        LogLine("Zastavit službu FirebirdServerDefaultInstance je povoleno /CANSTOPFBDEF");
    }
}

// The standard dialogs are the front end's, installed at start-up.
bool TFirebirdSysKorvi::DoDBBakWithInitKorvi(const std::string& srvcfgfname) {
    InitOptsFromCommandLine();
    return DoDBBakRawKorviCfg(srvcfgfname);
}

// Leaves FirebirdSysOpts as the caller set them, unlike the variant above, which reads the command
// line first.
bool TFirebirdSysKorvi::DoDBBakRawKorviCfg(const std::string& srvcfgfname) {
    InitFromConfig(srvcfgfname);
    return DoDBBak(fDBConData.db_filename());
}

bool TFirebirdSysKorvi::DoGFixWithInitKorvi(const std::string& srvcfgfname) {
    InitOptsFromCommandLine();
    InitFromConfig(srvcfgfname);
    return DoGFix(fDBConData.db_filename());
}

int TFirebirdSysKorvi::DoDBBinDataBackupKorviCfg(const void* aOwner, const std::string& srvcfgfname,
                                                 const std::string& aFDBFileNameBIN) {
    InitFromConfig(srvcfgfname);
    return DoDBBinDataBackup(aOwner, fDBConData.db_filename(), aFDBFileNameBIN);
}

int TFirebirdSysKorvi::DoDBBinDataRestoreKorviCfg(const void* aOwner, const std::string& srvcfgfname,
                                                  const std::string& aFDBFileNameBIN) {
    InitFromConfig(srvcfgfname);
    // The source comes first here, so compared with the backup call the two file names change
    // places.
    return DoDBBinDataRestore(aOwner, aFDBFileNameBIN, fDBConData.db_filename());
}

int TFirebirdSysKorvi::DoBinActionKorvi(const void* aOwner, const std::string& srvcfgfname, int act,
                                        bool fDontShowOKDone) {
    const TCmdLineQV& cmd = CmdLineQV();
    // Assigns instead of adding, so options set earlier are dropped and only these two can be on.
    FirebirdSysOpts = (cmd.IsThereSwitch("SILENT") ? fsoSilent : 0u) | (fDontShowOKDone ? fsoDontShowOKDone : 0u);
    std::string name;
    // The resolution takes a relative name against the current folder; a
    // value made absolute before it would no longer read as "DUMMY".
    if (std::string value; cmd.GetCmdValueEx("FILENAME", value) && !value.empty())
        name = ResolveBackupFileName(value, ".fbk", "KorviBackup_", Now());
    // 1 backs up and 2 restores. Without a FILENAME value the name is passed on empty; another
    // `act` returns 1 before the configuration is read.
    if (act == 1) return DoDBBinDataBackupKorviCfg(aOwner, srvcfgfname, name);
    if (act == 2) return DoDBBinDataRestoreKorviCfg(aOwner, srvcfgfname, name);
    return 1;
}

bool TFirebirdSysKorvi::CheckLoggedClients(bool restore) {
    if (!IsServiceRunningOrPending(MainServerServiceName) || !fServerControl) return true;
    const bool silent = FirebirdSysOpts & fsoSilent;
    const bool result = fServerControl->StopKorviServerService(*Cancel, fErrLink, silent || restore, true, false, false);
    if (silent) return result;
    const std::string clients = fServerControl->ReadLoggedClients();
    if (clients.empty()) return result;
    if (!MsgBoxYNErr(LogSender,
                     "Tato akce vyžaduje odhlášení všech klientů od serveru.\r\n\r\nNyní jsou přihlášeni: " + clients +
                         "\r\n\r\nChcete reindexaci spustit přesto - data přihlášených klientů budou ztracena!!! ?"
                         "\r\n\r\n",
                     false))
        return false;
    if (!MsgBoxYNErr(LogSender, "Skutečně spustit i když jsou přihlášení klienti?\r\n\r\nTAKOVÝ POSTUP NEDOPORUČUJEME!!!",
                     false))
        return false;
    if (fErrLink) fErrLink->ClearError();
    return true;
}

bool TFirebirdSysKorvi::StopMainServerService(int action) {
    // A refusal returns before the inherited stop is reached.
    if (!CheckLoggedClients(action == fbaBinRestore)) return false;
    return TFirebirdSysVisual::StopMainServerService(action);
}

std::string TFirebirdSysKorvi::DefaultBinBackupName(const std::string& /*fileName*/) {
    return "olvemark_fdb_" + BackupTimeStamp(Now()) + ".fbk";
}

}  // namespace tresorio
