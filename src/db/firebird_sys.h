// TFirebirdSys: runs Firebird's own tools (gbak, gfix, gstat, isql in the
// tool folder of the Firebird server's service) against one database, and
// stops and restarts the Firebird services around each operation so that no
// other connection holds the database.
//
// Credentials reach the tools through ISC_USER and ISC_PASSWORD in the tool's
// environment, never on its command line; no log line carries the password.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/db_con_data.h"
#include "db/firebird_tool_text.h"
#include "framework/err.h"
#include "framework/operation.h"

namespace tresorio {

enum TFirebirdSysOpt : unsigned {
    fsoSilent = 1u << 0,                // no questions and no result dialogs
    fsoDontShowOKDone = 1u << 1,        // no result dialog on success
    fsoCanStopFBDefInstance = 1u << 2,  // the default instance may be stopped (after a question)
    fsoDontStopFB = 1u << 3,            // never stop Firebird, only make sure it runs
    fsoDontHandleError = 1u << 4,       // do not show the collected errors at the end
};
using TFirebirdSysOpts = unsigned;

struct TFbCheckCounts;

enum TFBODSVersionType { fovtUnknown, fovtFirebird25, fovtFirebird30 };

// The actions the hooks are told about.
enum TFbAction : int { fbaGBak = 0, fbaGFix = 1, fbaBinRestore = 2, fbaISql = 3 };

inline constexpr const char* kFbDefaultServerInstance = "FirebirdServerDefaultInstance";
inline constexpr const char* kFbDefaultGuardianInstance = "FirebirdGuardianDefaultInstance";

class TFirebirdSys : public TObjectErrLink, public TLogSender {
public:
    explicit TFirebirdSys(TErr* aErrLink);
    ~TFirebirdSys() override = default;
    TFirebirdSys(const TFirebirdSys&) = delete;
    TFirebirdSys& operator=(const TFirebirdSys&) = delete;

    std::string LogDescription() const override { return "FirebirdSys"; }

    void InitFirebird(const std::string& aFirebirdServerInstance, const std::string& aFirebirdGuardianInstance,
                      bool aInitFirebirdBinPath);
    void InitFirebirdDefaultInstance();
    // The tool folder from the server service's ImagePath value or executable;
    // "" with error 115 when not found.
    std::string DetectFirebirdBinPath();
    bool InitFromConfig(const std::string& aConfigXmlFileName);
    bool InitFromData(const std::string& aDBUserName, const std::string& aDBPassword,
                      const std::string& aFBIPAndPort);

    // Backup and restore through gbak, replacing the database; gbakstat gets
    // the report on success.
    bool GBakProc(const std::string& aFDBFileName, std::string& gbakstat);
    bool GFixProc(const std::string& aFDBFileName);
    bool BinBackup(const std::string& aFDBFileName, const std::string& aFDBFileNameBIN);
    bool BinRestore(const std::string& aFDBFileNameBIN, const std::string& aFDBFileName);
    bool GStatGetODSVersion(const std::string& aFDBFileName, double& aODSVersion);
    TFBODSVersionType GStatGetODSVersionTypeEx(const std::string& aFDBFileName, double& aODSVersion);
    TFBODSVersionType GStatGetODSVersionType(const std::string& aFDBFileName);
    bool RunScriptISQL(const std::string& aFDBFileName, const std::string& aSQL);

    // A database gbak restored, checked through the server before it may
    // replace `liveFile`: online by its header (gstat -h), open to isql, no
    // index inactive and, when `liveFile` exists and answers, as many user
    // tables as it. "" when whole, else the reason in Czech.
    std::string RestoredDatabaseProblem(const std::string& restoredFile, const std::string& liveFile);
    // Read-only validation (gfix -v -full -n through the server) of a
    // database nobody else uses. 1 sound, 0 damaged or not opening, -1 not
    // checked (no tools, no server to reach); `found` gets what was found
    // (the error summary, the tool's error line).
    int ValidateReadOnly(const std::string& fileName, std::vector<std::string>& found);
    // Why the last restore was not swapped in after its check; "" otherwise.
    std::string RestoredCheckFailure;

    virtual bool BeforeAction(int action, const std::string& fileName);
    virtual void AfterAction(int action);
    virtual std::string ServiceManagerSwitch();
    bool EnsureFirebirdRunning();
    void StopFirebird(uint32_t waitMs);
    void StartFirebird(uint32_t waitMs);
    void FinishResult(const std::string& text);

    TDBConData& DBConData() { return fDBConData; }
    const std::string& FirebirdServerInstance() const { return fFirebirdServerInstance; }
    int FirebirdDefaultInstanceState() const { return fFirebirdDefaultInstanceState; }
    // The server as the tools name it ("host/port"), "" when the tools open
    // the file directly.
    std::string ServerText() const { return fDBConData.GetHostAddressFirebirdFmt(true); }
    bool IsServerLocal() const;

    std::string FirebirdBinPath;  // with a trailing delimiter; "" when unknown
    TFirebirdSysOpts FirebirdSysOpts = 0;
    std::string LastTextResult;
    std::vector<std::string>* StdOutputStringsLink = nullptr;  // borrowed
    // The wall clock of the daily rotation (milliseconds since 1970 UTC).
    std::function<int64_t()> NowMs;
    // The cancel of the job this maintenance runs for (borrowed): the service
    // waits and the tool runs give up when it is raised.
    const TCancelSource* Cancel = &NeverCancelled();

protected:
    // One tool run: true when it ran and ended with exit code 0; else errors
    // 116 (exit code) and 105.
    bool RunChecked(TFbTool tool, const TFbParams& params, const std::string& runParams);
    bool RunGBak(const TFbParams& params, bool useServiceManager);
    bool RunGFix(const TFbParams& params, const std::string& fileName);
    bool RunISQL(const TFbParams& params, const std::string& fileName);
    // Runs the tool; false when it could not run (the runner's error is in
    // the TErr); exitCode receives its exit code.
    bool RunTool(TFbTool tool, const std::string& params, std::vector<std::string>* outputList,
                 uint32_t& exitCode);
    // `path` as `tool` can take it on its command line (db/program_path.h;
    // a remote server's own paths as they are); "" with error 114 when it
    // cannot, before the tool runs.
    std::string ToolPath(TFbTool tool, const std::string& path);
    bool GBakBackup(const std::string& fileName, const std::string& fbkName, bool ignore);
    bool GBakRestore(const std::string& fbkName, const std::string& fileName);
    bool RenameWithFirebirdStop(const std::string& from, const std::string& to);
    // The check's counts of `fileName` through isql; false with the tool's
    // error line when it did not connect or report.
    bool QueryCheckCounts(const std::string& fileName, TFbCheckCounts& counts, std::string& toolError);
    // A restored database that failed its check moved aside (D/N.new.FDBBAK),
    // with its error.
    void RejectRestoredDatabase(const std::string& restoredFile, const std::string& keepAs, const std::string& reason);
    // gbak is of the 3.0 generation or later (read once per tool folder).
    bool GBak30OrLater();
    std::string GBakReportText(const std::string& fileName);
    void LogLine(const std::string& text) const;
    void AddError(int code, const std::string& text) const;

    TDBConData fDBConData;
    std::string fFirebirdServerInstance;
    std::string fFirebirdGuardianInstance;
    int fFirebirdDefaultInstanceState = 0;
    int64_t szBefore = -1;

private:
    std::string fGBakVersionFolder;  // the folder fGBak30 was read for
    bool fGBak30 = true;
    bool fToolRunCancelled = false;  // the last RunTool's wait gave up on a cancel
};

}  // namespace tresorio
