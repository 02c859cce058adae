// TFirebirdSys: the operations (gbak round trip, gfix, binary backup and
// restore, gstat, isql).
#include "db/firebird_sys.h"

#include <cstdio>

#include "db/firebird_files.h"
#include "db/short_display_name.h"
#include "files/temp_dir.h"
#include "framework/app_closing.h"
#include "framework/cmdline.h"
#include "framework/dialogs.h"
#include "framework/log.h"
#include "framework/operation.h"
#include "framework/path_names.h"
#include "platform/file_system.h"

namespace tresorio {
namespace {

// -1 also covers folders and keeps a missing file apart from an empty one, whose size is 0.
int64_t SizeOrUnknown(const std::string& file) {
    TFileInfo info;
    return FsGetInfo(file, info) && info.IsFile() ? static_cast<int64_t>(info.size) : -1;
}

// Deletes the files when it goes out of scope.
struct DeleteFilesAtEnd {
    std::vector<std::string> files;
    ~DeleteFilesAtEnd() {
        for (const std::string& f : files) FsDeleteFile(f);
    }
};

}  // namespace

bool TFirebirdSys::GBakBackup(const std::string& fileName, const std::string& fbkName, bool ignore) {
    const std::string db = ToolPath(TFbTool::ftGBak, fileName), fbk = ToolPath(TFbTool::ftGBak, fbkName);
    if (db.empty() || fbk.empty()) return false;
    const TFbParams params = FbParamsWithCredentials(GBakBackupSwitches(GBak30OrLater(), ignore),
                                                     fDBConData.db_user(), FbQuoted(db) + " " + FbQuoted(fbk));
    return RunGBak(params, fbkName.rfind("\\\\", 0) != 0);
}

bool TFirebirdSys::GBakRestore(const std::string& fbkName, const std::string& fileName) {
    const TFbFileNames names = FbFileNames(fileName);
    if (!IsServerLocal()) {
        AddError(kErrFbResult, "Obnovu DB gbak lze provádět pouze na lokálním PC");
        return false;
    }
    if (!FsIsFile(fbkName)) {
        AddError(kErrFbFileMissing, ShortDisplayName(fbkName));
        return false;
    }
    if (!FsDeleteFile(names.New) || FsExists(names.New)) {
        AddError(kErrFbResult, "Soubor " + names.New + " nelze smazat, nelze pokračovat");
        return false;
    }
    const std::string fbk = ToolPath(TFbTool::ftGBak, fbkName), db = ToolPath(TFbTool::ftGBak, names.New);
    if (fbk.empty() || db.empty()) return false;
    const TFbParams params = FbParamsWithCredentials(GBakRestoreSwitches(GBak30OrLater()), fDBConData.db_user(),
                                                     FbQuoted(fbk) + " " + FbQuoted(db));
    if (!RunGBak(params, fbkName.rfind("\\\\", 0) != 0)) return false;
    if (!FsIsFile(names.New)) {
        AddError(kErrFbResult, "Soubor " + names.New + " nebyl vytvořen, nelze pokračovat");
        return false;
    }
    // gbak can report success and leave its database offline or with
    // inactive indices: what replaces the live database opens first.
    RestoredCheckFailure.clear();
    const std::string problem = RestoredDatabaseProblem(names.New, fileName);
    // After a cancel nothing is renamed: the database stays as it was.
    if (Cancel->StopRequested()) {
        AddError(kErrFbResult, FbToolFailedText(TFbTool::ftGBak));
        return false;
    }
    if (!problem.empty()) {
        RejectRestoredDatabase(names.New, names.NewRejected, problem);
        return false;
    }
    // Once begun, the rename pair and the rotation are never cut in half.
    TIgnoreCancelScope finishTheRenames;
    if (FsExists(fileName)) {
        LogLine("RunGBak RenameOldFDB");
        if (!RenameWithFirebirdStop(fileName, names.Bak)) {
            AddError(kErrFbResult, "Soubor " + fileName + " nelze přejmenovat");
            return false;
        }
        RotatePreviousDatabase(fileName, NowMs ? NowMs() : WallClockNowMs());
    }
    LogLine("RunGBak RenameNewFDB");
    if (!RenameWithFirebirdStop(names.New, fileName)) {
        AddError(kErrFbResult, "Soubor " + names.New + " nelze přejmenovat");
        return false;
    }
    if (FsIsFile(fileName)) return true;
    AddError(kErrFbResult, "Obnova se nezdařila, " + fileName + " nebyl vytvořen");
    return false;
}

// Tries the move with Firebird running, since stopping it cuts off other users. Only when that
// fails, as it does while the server holds the file open, is Firebird stopped for a second try,
// unless fsoDontStopFB forbids it. Firebird is started again whether or not the second move
// worked.
bool TFirebirdSys::RenameWithFirebirdStop(const std::string& from, const std::string& to) {
    if (MoveFileReplacing(from, to)) return true;
    if (FirebirdSysOpts & fsoDontStopFB) return false;
    StopFirebird(3000);
    const bool result = MoveFileReplacing(from, to);
    StartFirebird(5000);
    return result;
}

// Once BeforeAction has agreed, AfterAction follows on success, on failure and after a standard
// exception, so what the first hook stopped can be started again. When BeforeAction refuses,
// AfterAction is not called.
bool TFirebirdSys::GBakProc(const std::string& aFDBFileName, std::string& gbakstat) {
    gbakstat.clear();
    if (!BeforeAction(fbaGBak, aFDBFileName)) return false;
    bool result = false;
    try {
        // Taken before the restore replaces the file, as the report needs the old size; a size
        // already set is kept.
        if (szBefore < 0) szBefore = SizeOrUnknown(aFDBFileName);
        const std::string fbkName = FbFileNames(aFDBFileName).Fbk;
        if (GBakBackup(aFDBFileName, fbkName, CmdLineQV().IsThereSwitch("GI"))) {
            result = GBakRestore(fbkName, aFDBFileName);
            LogLine("RunGBak Delete fbk");
            // The .fbk only carries the data from the backup to the restore, so it is deleted
            // whatever the restore returned.
            FsDeleteFile(fbkName);
        }
    } catch (const std::exception& e) {
        if (fErrLink) fErrLink->AddErrorException(e);
        result = false;
    }
    AfterAction(fbaGBak);
    // Comes after AfterAction, so the result is shown once the closing hook has run.
    if (result) gbakstat = GBakReportText(aFDBFileName);
    return result;
}

std::string TFirebirdSys::GBakReportText(const std::string& fileName) {
    const TGBakReport report =
        GBakReport(szBefore, SizeOrUnknown(fileName), ShortDisplayName(FbFileNames(fileName).Bak));
    for (const std::string& line : report.LogLines) LogLine(line);
    FinishResult(report.Text);
    return report.Text;
}

bool TFirebirdSys::GFixProc(const std::string& aFDBFileName) {
    if (!BeforeAction(fbaGFix, aFDBFileName)) return false;
    bool result = false;
    try {
        // "-full", not "-f": Firebird 3's gfix refuses "-f" as ambiguous
        // (-fetch_password, -force_shutdown), which read as errors found and
        // sent every sound database into the repair.
        const TFbParams test = FbParamsWithCredentials("-v -full", fDBConData.db_user(), "");
        LogLine("Test GFIX -v -f");
        result = RunGFix(test, aFDBFileName);
        if (!result) AddError(kErrFbFolder, "GFIX zjistil chyby v databázi!");
        // A failed test leads straight to the repair; after a passed one the user is asked whether
        // to repair anyway.
        if (!result || MsgBoxYN(LogSender, "Provést hloubkovou opravu? Program GFIX nezjistil žádnou chybu.", false)) {
            // Drops the errors of the test, which would otherwise remain in the list even after a
            // successful repair.
            if (fErrLink) fErrLink->ClearError();
            LogLine("Oprava GFIX -m -i");
            result = RunGFix(FbParamsWithCredentials("-m -i", fDBConData.db_user(), ""), aFDBFileName);
            LogLine("Test GFIX -v -f");
            // The second test does not change the result, which is that of the repair; its outcome
            // shows in the log and the error list.
            RunGFix(test, aFDBFileName);
        }
    } catch (const std::exception& e) {
        if (fErrLink) fErrLink->AddErrorException(e);
        result = false;
    }
    AfterAction(fbaGFix);
    return result;
}

// Runs without the hooks, so Firebird is not stopped: gbak reads a consistent snapshot while
// others are connected.
bool TFirebirdSys::BinBackup(const std::string& aFDBFileName, const std::string& aFDBFileNameBIN) {
    const bool result = GBakBackup(aFDBFileName, aFDBFileNameBIN, false);
    FinishResult("");
    return result;
}

// Goes through the same swap as the round trip, so the replaced database is kept as well. The
// backup file belongs to the user and is not deleted.
bool TFirebirdSys::BinRestore(const std::string& aFDBFileNameBIN, const std::string& aFDBFileName) {
    if (!BeforeAction(fbaBinRestore, aFDBFileName)) return false;
    bool result = false;
    try {
        result = GBakRestore(aFDBFileNameBIN, aFDBFileName);
    } catch (const std::exception& e) {
        if (fErrLink) fErrLink->AddErrorException(e);
    }
    AfterAction(fbaBinRestore);
    FinishResult("");
    return result;
}

bool TFirebirdSys::GStatGetODSVersion(const std::string& aFDBFileName, double& aODSVersion) {
    GlobalLogP(LogSender, 0, "Test GStat -h");
    std::vector<std::string> lines;
    uint32_t exitCode = 0;
    const std::string handed = ToolPath(TFbTool::ftGStat, aFDBFileName);
    if (handed.empty() || !RunTool(TFbTool::ftGStat, "-h " + FbQuotedIfNeeded(handed), &lines, exitCode)) return false;
    return ParseGStatODSVersion(lines, aODSVersion);
}

TFBODSVersionType TFirebirdSys::GStatGetODSVersionTypeEx(const std::string& aFDBFileName, double& aODSVersion) {
    aODSVersion = 0;
    // On-disk structure 11.2 belongs to Firebird 2.5 and 12.0 to 3.0, so the border is 12; later
    // structures also count as the 3.0 type.
    if (GStatGetODSVersion(aFDBFileName, aODSVersion) && aODSVersion > 0)
        return aODSVersion < 12 ? fovtFirebird25 : fovtFirebird30;
    GlobalLog(LogSender, 4, "Firebird ODS - nelze zjistit ODS verzi databáze");
    return fovtUnknown;
}

TFBODSVersionType TFirebirdSys::GStatGetODSVersionType(const std::string& aFDBFileName) {
    double version = 0;
    return GStatGetODSVersionTypeEx(aFDBFileName, version);
}

bool TFirebirdSys::RunScriptISQL(const std::string& aFDBFileName, const std::string& aSQL) {
    if (!BeforeAction(fbaISql, aFDBFileName)) return false;
    DeleteFilesAtEnd temp;
    bool result = false;
    try {
        const std::string folder = TempDir();
        const std::string inName = FreeTempName(folder, "isqlfbtmp");
        const std::string outName = FreeTempName(folder, "isqlfbout");
        temp.files = {inName, outName};
        LogLine("ISQL");
        FsCreateDirs(folder);
        // Plain text without a byte-order mark (UTF-8 here, as every text file).
        FsWriteFileReplacing(inName, aSQL);
        const std::string in = ToolPath(TFbTool::ftISql, inName), out = ToolPath(TFbTool::ftISql, outName);
        const TFbParams params = FbParamsWithCredentials(
            "-i " + FbQuotedIfNeeded(in) + " -o " + FbQuotedIfNeeded(out) + " -q -z", fDBConData.db_user(), "");
        result = !in.empty() && !out.empty() && RunISQL(params, aFDBFileName);
        if (!result) AddError(kErrFbFolder, "ISQL vrátil chybu!");
    } catch (const std::exception& e) {
        if (fErrLink) fErrLink->AddErrorException(e);
        result = false;
    }
    AfterAction(fbaISql);
    return result;
}

}  // namespace tresorio
