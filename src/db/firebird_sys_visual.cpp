#include "db/firebird_sys_visual.h"

#include <fmt/format.h>

#include "db/backup_file_name.h"
#include "db/firebird_files.h"
#include "db/service_control.h"
#include "db/short_display_name.h"
#include "files/file_utils.h"
#include "framework/dialogs.h"
#include "framework/folders.h"
#include "framework/log.h"
#include "framework/path_names.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace tresorio {

// The application's service is stopped before the base class touches Firebird, so the server is
// not taken away from under a running client. If that stop fails, the base step is skipped and
// Firebird is left as it was.
bool TFirebirdSysVisual::BeforeAction(int action, const std::string& fileName) {
    if (action < fbaISql) {
        // Cleared first so that a value from an earlier action cannot make AfterAction start a
        // service this action never stopped.
        servwasrun = false;
        if (!MainServerServiceName.empty()) {
            // Has to be read before the stop, as afterwards the service would look as if it had
            // never run.
            servwasrun = IsServiceRunningOrPending(MainServerServiceName);
            if (!StopMainServerService(action)) return false;
        }
    }
    return TFirebirdSys::BeforeAction(action, fileName);
}

void TFirebirdSysVisual::AfterAction(int action) {
    TFirebirdSys::AfterAction(action);
    // Only the actions that stopped the server start it again: after an isql
    // script the server was never stopped and a start would only fail.
    if (action >= fbaISql || (FirebirdSysVisualOpts & fsvoDontRestartServer) || !servwasrun) return;
    LogLine("Čekáme na spuštění služby " + MainServerServiceName);
    ServiceControlEx(*Cancel, fErrLink, 15000, MainServerServiceName, soStart, 0);
}

bool TFirebirdSysVisual::StopMainServerService(int /*action*/) {
    if (MainServerServiceName.empty() || !IsServiceRunningOrPending(MainServerServiceName)) return true;
    LogLine("Čekáme na ukončení služby " + MainServerServiceName);
    const bool result = StopServiceWait(*Cancel, fErrLink, MainServerServiceName, false, false);
    SleepQV(3000);
    return result;
}

std::string TFirebirdSysVisual::DefaultBinBackupName(const std::string& fileName) {
    const std::string name = NameOfPath(fileName);
    // Only the last extension is cut: "shop.old.fdb" gives "shop.old" plus the time stamp and
    // ".fbk". Without a dot rfind returns npos and substr keeps the whole name.
    return name.substr(0, name.rfind('.')) + BackupTimeStamp(Now()) + ".fbk";
}

bool TFirebirdSysVisual::DoDBBak(const std::string& aFDBFileName) {
    // A refusal returns false, which the caller cannot tell from a failed run.
    if (!(FirebirdSysOpts & fsoSilent) &&
        !MsgBoxOC(LogSender,
                  "Tato akce provede reindexaci databáze Firebird.\r\nJe to velice časově náročná akce závislá na "
                  "velikosti databáze\r\nOpravdu provést nyní?\r\n",
                  true))
        return false;
    std::string report;
    return GBakProc(aFDBFileName, report);
}

bool TFirebirdSysVisual::DoGFix(const std::string& aFDBFileName) {
    const bool silent = FirebirdSysOpts & fsoSilent;
    if (!silent && !MsgBoxOCErr(LogSender,
                                "Pokus o opravu GFIX spusťte pouze tehdy, pokud selže reindexace databáze\r\na pokud "
                                "máte otestovaný disk kde je databáze (kontrola disku ve Windows)!!!\r\n\r\nOpravdu "
                                "spustit binární opravu?",
                                true))
        return false;
    // The copy is made between the two questions, so declining the second one leaves the copy on
    // disk, runs no gfix and returns false with an empty text.
    const std::string copyName = FbFileNames(aFDBFileName).GFixBak;
    LogLine("Zálohování DB " + aFDBFileName);
    CopyFileChecked(aFDBFileName, copyName, false, true);
    bool result = false;
    std::string text;
    if (silent || MsgBoxOC(LogSender,
                           "Tato akce provede pokus o opravu databáze firebird.\r\ngfix test, oprava a pak opět "
                           "test\r\nOpravdu provést nyní?\r\n",
                           true)) {
        result = GFixProc(aFDBFileName);
        text = "Dokončeno OK. Nyní spusťte reindexaci databáze.\r\n\r\nPůvodní databáze uložena : " +
               ShortDisplayName(copyName);
    }
    if (!silent && fErrLink) fErrLink->HandleErrorOrOK(text);
    return result;
}

// Common exit of the binary backup and restore: it passes the result through, so each early return
// can report its collected errors in one statement.
int TFirebirdSysVisual::FinishBinAction(int result) {
    if (!(FirebirdSysOpts & fsoDontHandleError) && fErrLink) fErrLink->HandleError();
    return result;
}

int TFirebirdSysVisual::DoDBBinDataBackup(const void* aOwner, const std::string& aFDBFileNameIn,
                                          const std::string& aFDBFileNameBINOutOrEmpty) {
    std::string name = aFDBFileNameBINOutOrEmpty;
    // A cancelled chooser gives -1 and adds no error. In silent mode no chooser opens, so an empty
    // name falls through to the error below and gives 0.
    if (name.empty() && !(FirebirdSysOpts & fsoSilent) &&
        !SaveFileDialog(aOwner, "fbk", name, DefaultBinBackupName(aFDBFileNameIn), 0, "Binární zálohu uložit jako:",
                        DefaultBackupDir()))
        return FinishBinAction(-1);
    if (name.empty()) {
        AddError(kErrFbFileMissing, "Cílový soubor nebyl definován");
        return FinishBinAction(0);
    }
    const std::string folder = FolderOfPath(name);
    if (!folder.empty() && !CreateDirIfNotExists(folder, false)) {
        AddError(kErrFbFileMissing, "Cílová složka neexistuje a nelze vytvořit " + folder);
        return FinishBinAction(0);
    }
    return FinishBinAction(BinBackup(aFDBFileNameIn, name) ? 1 : 0);
}

int TFirebirdSysVisual::DoDBBinDataRestore(const void* aOwner, const std::string& aFDBFileNameBINInOrEmpty,
                                           const std::string& aFDBFileNameOut) {
    std::string name = aFDBFileNameBINInOrEmpty;
    if (name.empty() && !(FirebirdSysOpts & fsoSilent) &&
        !OpenFileDialog(aOwner, "fbk", name, "", 0, "Obnovit z binární zálohy:", DefaultBackupDir()))
        return FinishBinAction(-1);
    if (name.empty()) {
        AddError(kErrFbFileMissing, "Zdrojový soubor nebyl definován");
        return FinishBinAction(0);
    }
    // Checked before BinRestore is called, so a missing backup is reported by its name without
    // starting the restore.
    if (!FsIsFile(name)) {
        AddError(kErrFbFileMissing, ShortDisplayName(name));
        return FinishBinAction(0);
    }
    return FinishBinAction(BinRestore(name, aFDBFileNameOut) ? 1 : 0);
}

bool TFirebirdSysVisual::ConvertOldToNew(const void* aOwner, const std::string& aOldFBEmbedPath,
                                         const std::string& aDatabaseFile, const std::string& afileextinsert) {
    double version = 0;
    if (GStatGetODSVersionTypeEx(aDatabaseFile, version) == fovtFirebird30) {
        LogLine(fmt::format("Firebird ODS verze {} je {}, OK", aDatabaseFile, version));
        return true;
    }
    LogLine("Převod databáze (" + afileextinsert + ") na novou " + aDatabaseFile);
    const TDateTimeParts now = Now();
    const std::string today = fmt::format("{:04}{:02}{:02}", now.year, now.month, now.day);
    const std::string fbkName = aDatabaseFile + "." + afileextinsert + "." + today + ".fbk";
    const TFbFileNames names = FbFileNames(aDatabaseFile);
    const std::string name = NameOfPath(aDatabaseFile);
    const size_t dot = name.rfind('.');
    const std::string keepName = FolderOfPath(aDatabaseFile) + name.substr(0, dot) + "." + afileextinsert + "." +
                                 today + (dot == std::string::npos ? "" : name.substr(dot));
    {
        TFirebirdSysVisual old(fErrLink);
        old.Cancel = Cancel;
        old.FirebirdBinPath = aOldFBEmbedPath;
        old.DBConData().set_db_user(fDBConData.db_user());
        old.DBConData().set_db_passenc(fDBConData.db_passenc());
        if (old.DoDBBinDataBackup(aOwner, aDatabaseFile, fbkName) != 1) {
            AddError(kErrFbConvert, "Chyba při ukládání FBK");
            return false;
        }
    }
    if (DoDBBinDataRestore(nullptr, fbkName, names.New) != 1) {
        AddError(kErrFbConvert, "Chyba při obnově z FBK");
        return false;
    }
    LogLine("Přesun původní do zálohy " + keepName);
    if (!MoveFileReplacing(aDatabaseFile, keepName)) {
        AddError(kErrFbConvert, "Chyba při přesunu původní FDB");
        return false;
    }
    LogLine("Nahrazení novou databází " + names.New);
    if (!MoveFileReplacing(names.New, aDatabaseFile)) {
        AddError(kErrFbConvert, "Chyba při přesunu nové FDB");
        return false;
    }
    return true;
}

}  // namespace tresorio
