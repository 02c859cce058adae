// TFirebirdSys: the checks of a database through the product's server - the
// one a restored database passes before it replaces the live one, and the
// read-only validation of a private copy.
#include "db/firebird_check_text.h"
#include "db/firebird_files.h"
#include "db/firebird_sys.h"
#include "db/short_display_name.h"
#include "files/temp_dir.h"
#include "framework/log.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// A tool that could not reach the server says so; that is no verdict on the database.
bool ServerUnreachable(const std::vector<std::string>& lines) {
    for (const std::string& line : FbOutputLines(lines))
        if (ContainsText(line, "network request") || ContainsText(line, "connection refused")) return true;
    return false;
}

}  // namespace

// Runs a script through isql and parses the counts from its output. False means no usable counts;
// `toolError` then holds the exception's text or the tool's own message, and stays empty when the
// Firebird folder is unknown or the tool printed nothing.
bool TFirebirdSys::QueryCheckCounts(const std::string& fileName, TFbCheckCounts& counts, std::string& toolError) {
    counts = {};
    toolError.clear();
    if (FirebirdBinPath.empty()) return false;
    const std::string folder = TempDir();
    FsCreateDirs(folder);
    const std::string script = FreeTempName(folder, "isqlfbcheck");
    std::vector<std::string> lines;
    uint32_t exitCode = 0;
    bool ran = false;
    try {
        FsWriteFileReplacing(script, kFbCheckSql);
        const TFbParams params = FbParamsWithCredentials("-q -i " + FbQuotedIfNeeded(script), fDBConData.db_user(),
                                                         FbDatabaseArgument(ServerText(), fileName));
        // params.Log goes to the log with the password masked, while params.Run is what the tool
        // is started with; keep the two apart.
        LogLine(FbToolStartLine(TFbTool::ftISql, MaskPassword(params.Log, fDBConData.db_pass())));
        ran = RunTool(TFbTool::ftISql, params.Run, &lines, exitCode);
    } catch (const std::exception& e) {
        toolError = e.what();
    }
    // Placed after the catch, so the script is removed whether the tool ran, failed or threw.
    FsDeleteFile(script);
    counts = ParseFbCheckCounts(lines);
    // Exit code 0 is not enough: the counts must also have been found in the output, or the caller
    // would compare numbers nobody reported.
    if (ran && exitCode == 0 && counts.Read()) return true;
    if (toolError.empty()) toolError = FbToolErrorLine(lines);
    return false;
}

// Returns the reason to refuse the restored file, or an empty string when it passes. The header is
// read first, because a database in shutdown gets a clearer reason from it than from a failed
// connection; then come the connection, the inactive indices and the comparison with the live
// database.
std::string TFirebirdSys::RestoredDatabaseProblem(const std::string& restoredFile, const std::string& liveFile) {
    LogLine("Kontrola obnovené databáze " + ShortDisplayName(restoredFile));
    std::vector<std::string> header;
    uint32_t exitCode = 0;
    bool headerRead = false;
    if (!RunTool(TFbTool::ftGStat, "-h " + FbQuotedIfNeeded(restoredFile), &header, exitCode) || exitCode != 0)
        return kFbHeaderUnreadReason;
    const std::string state = ParseGStatShutdownState(header, headerRead);
    if (!headerRead) return kFbHeaderUnreadReason;
    if (!state.empty()) return FbShutdownReason(state);
    TFbCheckCounts restored;
    std::string toolError;
    if (!QueryCheckCounts(restoredFile, restored, toolError)) return FbNoConnectionReason(toolError);
    if (restored.inactiveIndices > 0) return FbInactiveIndicesReason(restored.inactiveIndices);
    // With no live file there is no table count to compare with, so the checks passed so far
    // decide.
    if (!FsIsFile(liveFile)) return {};
    TFbCheckCounts live;
    // A live database that does not answer cannot be compared with; the
    // restored one, sound by every other test, is not held against it.
    if (!QueryCheckCounts(liveFile, live, toolError)) {
        LogLine("Počet tabulek aktuální databáze nelze zjistit: " + toolError);
        return {};
    }
    // Any difference refuses the file, in either direction: 41 restored tables against 42 live
    // ones fail, and so do 43.
    if (restored.userTables != live.userTables) return FbTableCountReason(restored.userTables, live.userTables);
    return {};
}

void TFirebirdSys::RejectRestoredDatabase(const std::string& restoredFile, const std::string& keepAs,
                                          const std::string& reason) {
    // When the rename fails the file still lies under its first name, so the message names that
    // one and the operator can find it.
    const std::string kept = RenameWithFirebirdStop(restoredFile, keepAs) ? keepAs : restoredFile;
    RestoredCheckFailure = FbRestoredRejectedText(reason, ShortDisplayName(kept));
    AddError(kErrFbResult, RestoredCheckFailure);
}

// Returns 1 when no errors were found, 0 when the database failed validation and -1 when there is
// no verdict, because the tool did not run or could not reach the server. Except for 1, `found`
// holds at least one line of explanation.
int TFirebirdSys::ValidateReadOnly(const std::string& fileName, std::vector<std::string>& found) {
    found.clear();
    if (FirebirdBinPath.empty()) {
        found.push_back(FbFolderNotFoundText(fFirebirdServerInstance));
        return -1;
    }
    const TFbParams params = FbParamsWithCredentials("-v -full -n", fDBConData.db_user(),
                                                     FbDatabaseArgument(ServerText(), fileName));
    LogLine(FbToolStartLine(TFbTool::ftGFix, MaskPassword(params.Log, fDBConData.db_pass())));
    std::vector<std::string> lines;
    uint32_t exitCode = 0;
    if (!RunTool(TFbTool::ftGFix, params.Run, &lines, exitCode)) {
        found.push_back(FbToolFailedText(TFbTool::ftGFix));
        return -1;
    }
    // gfix exits 0 when it finds errors: its summary is the verdict.
    const TGFixValidation validation = ParseGFixValidation(lines);
    if (validation.errorsFound) {
        found = validation.summary;
        // The summary heading can come without any "Number of" line; the heading itself then
        // stands in, so the result is not 0 with nothing to show.
        if (found.empty()) found.push_back("Summary of validation errors");
        return 0;
    }
    if (exitCode == 0) return 1;
    const std::string error = FbToolErrorLine(lines);
    found.push_back(error.empty() ? FbToolExitCodeText(TFbTool::ftGFix, exitCode) : error);
    // A nonzero exit without a summary counts against the database unless the output speaks of a
    // network failure.
    return ServerUnreachable(lines) ? -1 : 0;
}

}  // namespace tresorio
