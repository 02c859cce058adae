// TFirebirdSys: set-up, the tool folder, the service hooks and the tool runs.
#include "db/firebird_sys.h"

#include "db/firebird_files.h"
#include "db/process_exec.h"
#include "db/program_path.h"
#include "db/service_control.h"
#include "framework/dialogs.h"
#include "framework/file_ver.h"
#include "framework/log.h"
#include "framework/path_names.h"
#include "platform/path.h"
#include "framework/version_number.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// The largest signed 32-bit value, about 24.8 days in milliseconds, so a long backup of a big
// database is not cut off.
constexpr uint32_t kToolTimeoutMs = 2147483647;

// The part of a service command line naming the server executable: the
// quoted part when there is one, else up to the server's file name.
std::string QuotedPart(const std::string& commandLine) {
    const size_t open = commandLine.find('"');
    // Without an opening quote, npos is carried over to `close`, so a missing pair and a lone
    // quote both end in an empty result.
    const size_t close = open == std::string::npos ? open : commandLine.find('"', open + 1);
    return close == std::string::npos ? std::string() : commandLine.substr(open + 1, close - open - 1);
}

// The first occurrence of the server's file name that ends a path element:
// any "firebird.exe"/"fbserver.exe", or (POSIX) "/firebird"/"/fbserver"
// followed by the end, a blank or a quote.
size_t ServerNameEnd(const std::string& commandLine, const std::string& name) {
    for (size_t from = 0;;) {
        const size_t at = FindText(std::string_view(commandLine).substr(from), name);
        if (at == std::string::npos) return std::string::npos;
        const size_t end = from + at + name.size();
        // The ".exe" names do not start with a delimiter and are accepted at once. The others need
        // an end, blank or quote after them: in "/opt/firebird/bin/fbserver -s" the match of
        // "/firebird" is followed by "/" and is passed over, and the later search for "/fbserver"
        // finds the real executable.
        if (!IsPathDelimiter(name[0]) || end == commandLine.size() || commandLine[end] == ' ' || commandLine[end] == '"')
            return end;
        // The search goes on behind the rejected match; `from` grows by at least the length of the
        // name, so the loop ends.
        from = end;
    }
}

std::string ServerExecutableIn(const std::string& commandLine) {
    for (const char* name : {"firebird.exe", "fbserver.exe", "/firebird", "/fbserver"}) {
        const size_t end = ServerNameEnd(commandLine, name);
        if (end == std::string::npos) continue;
        // Everything before the end of the name is kept, blanks included, because an unquoted path
        // may contain them, as in "C:\Program Files". Cutting at the first blank would lose the
        // rest.
        std::string path = Trim(commandLine.substr(0, end));
        while (!path.empty() && path.front() == '"') path.erase(0, 1);
        while (!path.empty() && path.back() == '"') path.pop_back();
        return path;
    }
    return {};
}

}  // namespace

// NowMs starts as the real clock but is a public member, so the day used by the rotation can be
// set from outside.
TFirebirdSys::TFirebirdSys(TErr* aErrLink) : TObjectErrLink(aErrLink), NowMs(WallClockNowMs) {
    LogSender = this;
}

void TFirebirdSys::LogLine(const std::string& text) const { GlobalLog(LogSender, 0, text); }

void TFirebirdSys::AddError(int code, const std::string& text) const {
    if (fErrLink) fErrLink->AddError(LogSender, code, text);
}

// The names are stored first because the detection looks up fFirebirdServerInstance. When it finds
// nothing, FirebirdBinPath becomes empty and RunChecked refuses to run tools.
void TFirebirdSys::InitFirebird(const std::string& aFirebirdServerInstance,
                                const std::string& aFirebirdGuardianInstance, bool aInitFirebirdBinPath) {
    fFirebirdServerInstance = aFirebirdServerInstance;
    fFirebirdGuardianInstance = aFirebirdGuardianInstance;
    if (aInitFirebirdBinPath) FirebirdBinPath = DetectFirebirdBinPath();
}

void TFirebirdSys::InitFirebirdDefaultInstance() {
    InitFirebird(kFbDefaultServerInstance, kFbDefaultGuardianInstance, true);
}

// Two sources are tried for the command line, the registry and, when that gives only blanks, the
// service's own data. From the line the quoted part is preferred, then the part up to a known
// server name. Either must be an existing file before its folder is accepted, so a stale
// registration ends in the error.
std::string TFirebirdSys::DetectFirebirdBinPath() {
    std::string commandLine;
    GetRegistry().ReadString(TRegRoot::HKEY_LOCAL_MACHINE,
                             "SYSTEM\\CurrentControlSet\\Services\\" + fFirebirdServerInstance, "ImagePath",
                             commandLine);
    if (Trim(commandLine).empty()) commandLine = GetServiceBinaryPath(fFirebirdServerInstance);
    const std::string quoted = QuotedPart(commandLine);
    if (!quoted.empty() && FsIsFile(quoted)) return FolderOfPath(quoted);
    const std::string server = ServerExecutableIn(commandLine);
    if (!server.empty() && FsIsFile(server)) return FolderOfPath(server);
    AddError(kErrFbFolder, FbFolderNotFoundText(fFirebirdServerInstance));
    return {};
}

bool TFirebirdSys::InitFromConfig(const std::string& aConfigXmlFileName) {
    fDBConData.ReadConfigXMLDBAndFBIPAndPort(aConfigXmlFileName);
    return true;
}

bool TFirebirdSys::InitFromData(const std::string& aDBUserName, const std::string& aDBPassword,
                                const std::string& aFBIPAndPort) {
    fDBConData.set_db_user(aDBUserName);
    fDBConData.set_db_pass(aDBPassword);
    std::string host = aFBIPAndPort;
    // Turns the Firebird form "host/3050" into "host:3050", the form SetHostAddress reads.
    for (char& c : host)
        if (c == '/') c = ':';
    fDBConData.SetHostAddress(host);
    return true;
}

bool TFirebirdSys::IsServerLocal() const { return IsLocalHostAddress(ServerText()); }

std::string TFirebirdSys::ServiceManagerSwitch() { return FbServiceManagerSwitch(ServerText()); }

bool TFirebirdSys::RunTool(TFbTool tool, const std::string& params, std::vector<std::string>* outputList,
                           uint32_t& exitCode) {
    TProcessExec exec;
    exec.Cancel = Cancel;
    exec.ErrLinkOrNil = fErrLink;
    exec.WaitTimeoutmiliSeconds = kToolTimeoutMs;
    if (outputList) {
        exec.AShowWindow = 0;
        exec.StdOutputStringsLink = outputList;
    }
    const std::string password = fDBConData.db_pass();
    exec.ParamsForLog = MaskPassword(params, password);
    exec.ExtraEnvironment = {{"ISC_USER", fDBConData.db_user()}, {"ISC_PASSWORD", password}};
    const bool ok = exec.ExecProcessEasy(FirebirdBinPath + FbToolFileName(tool), params);
    exitCode = exec.nExitCode;
    // The wait gave up on "Zrušit" or a confirmed close (the runner recorded
    // which); the program runs on to its own end.
    fToolRunCancelled = !ok && (exec.ResultErrCode == kErrAborted || exec.ResultErrCode == kErrAppClosing);
    return ok;
}

std::string TFirebirdSys::ToolPath(TFbTool tool, const std::string& path) {
    // A remote server's paths are its own, read there.
    if (!IsServerLocal()) return path;
    return PathForProgram(FbToolFileName(tool), path, fErrLink, LogSender);
}

bool TFirebirdSys::RunChecked(TFbTool tool, const TFbParams& params, const std::string& runParams) {
    LogLine(FbToolStartLine(tool, MaskPassword(params.Log, fDBConData.db_pass())));
    if (FirebirdBinPath.empty()) return false;
    uint32_t exitCode = 0;
    bool result = RunTool(tool, runParams, StdOutputStringsLink, exitCode);
    // A run the operator cut short is no failure of the tool: the runner's
    // error says it was stopped, and nothing reads like a damaged database.
    if (fToolRunCancelled) {
        LogLine(FbToolCancelledText(tool));
        return false;
    }
    if (result && exitCode != 0) {
        AddError(kErrFbExitCode, FbToolExitCodeText(tool, exitCode));
        result = false;
    }
    if (!result) AddError(kErrFbResult, FbToolFailedText(tool));
    return result;
}

bool TFirebirdSys::RunGBak(const TFbParams& params, bool useServiceManager) {
    // params.Run already holds both file names, so the switch goes in front. gfix and isql instead
    // get the server as part of the database argument at the end.
    return RunChecked(TFbTool::ftGBak, params, (useServiceManager ? ServiceManagerSwitch() : "") + params.Run);
}

bool TFirebirdSys::RunGFix(const TFbParams& params, const std::string& fileName) {
    const std::string handed = ToolPath(TFbTool::ftGFix, fileName);
    if (handed.empty()) return false;
    return RunChecked(TFbTool::ftGFix, params, params.Run + " " + FbDatabaseArgument(ServerText(), handed));
}

bool TFirebirdSys::RunISQL(const TFbParams& params, const std::string& fileName) {
    const std::string handed = ToolPath(TFbTool::ftISql, fileName);
    if (handed.empty()) return false;
    return RunChecked(TFbTool::ftISql, params, params.Run + " " + FbDatabaseArgument(ServerText(), handed));
}

bool TFirebirdSys::GBak30OrLater() {
    if (FirebirdBinPath.empty() || fGBakVersionFolder == FirebirdBinPath) return fGBak30;
    const std::string gbak = FirebirdBinPath + FbToolFileName(TFbTool::ftGBak);
    std::string version = FileVersionText(gbak, false);
    if (version.empty()) {
        // Where gbak has no version resource (an ELF file), it says its version.
        TProcessExec exec;
        exec.Cancel = Cancel;
        exec.Options = peoDontAddError;
        exec.WaitTimeoutmiliSeconds = kToolTimeoutMs;
        std::vector<std::string> lines;
        exec.StdOutputStringsLink = &lines;
        exec.ExecProcessEasy(gbak, "-z");
        version = ParseGBakVersionOutput(lines);
    }
    fGBakVersionFolder = FirebirdBinPath;
    fGBak30 = VersionAtLeast(version, "3.0");
    return fGBak30;
}

}  // namespace tresorio
