// The operator's side of the Firebird tool driver (TFirebirdSysVisual:
// questions, file choosers, the application's database server stopped and
// started around an operation, conversion of an older database) and its
// binding to the point-of-sale installation (TFirebirdSysKorvi).
#pragma once
#include <string>

#include "db/firebird_sys.h"
#include "framework/settings_locale.h"

namespace tresorio {

enum TFirebirdSysVisualOpt : unsigned { fsvoDontRestartServer = 1u << 0 };

class TFirebirdSysVisual : public TFirebirdSys {
public:
    explicit TFirebirdSysVisual(TErr* aErrLink) : TFirebirdSys(aErrLink) {}

    // The gbak round trip after a question (none when silent).
    bool DoDBBak(const std::string& aFDBFileName);
    // A copy of the database, then gfix test, repair and test.
    bool DoGFix(const std::string& aFDBFileName);
    // 1 done, 0 failed, -1 cancelled; an empty name is asked for.
    int DoDBBinDataBackup(const void* aOwner, const std::string& aFDBFileNameIn,
                          const std::string& aFDBFileNameBINOutOrEmpty);
    int DoDBBinDataRestore(const void* aOwner, const std::string& aFDBFileNameBINInOrEmpty,
                           const std::string& aFDBFileNameOut);
    // Rewrites a database of the older on-disk structure with the old tools
    // in aOldFBEmbedPath and this object's; true when it is current.
    bool ConvertOldToNew(const void* aOwner, const std::string& aOldFBEmbedPath, const std::string& aDatabaseFile,
                         const std::string& afileextinsert);

    bool BeforeAction(int action, const std::string& fileName) override;
    void AfterAction(int action) override;
    virtual bool StopMainServerService(int action);
    virtual std::string DefaultBinBackupName(const std::string& fileName);

    bool servwasrun = false;
    std::string MainServerServiceName;
    unsigned FirebirdSysVisualOpts = 0;
    // The local time of names and stamps (tests set a fixed moment).
    std::function<TDateTimeParts()> Now = NowDateTimeParts;

protected:
    // The end of a binary backup or restore: the collected errors shown
    // (unless fsoDontHandleError), the result passed on.
    int FinishBinAction(int result);
};

// What the point-of-sale binding needs of the service sequence, which lives
// in the application layer above: stopping the database server with the
// logout of its clients, and the list of logged-in clients.
class TKorviServerControl {
public:
    virtual ~TKorviServerControl() = default;
    virtual bool StopKorviServerService(const TCancelSource& cancel, TErr* err, bool noQuestion, bool logoutClients,
                                        bool force, bool withConf) = 0;
    virtual std::string ReadLoggedClients() = 0;
};

class TFirebirdSysKorvi : public TFirebirdSysVisual {
public:
    // `serverControl` is borrowed; without it the database server is
    // stopped without logging its clients out.
    TFirebirdSysKorvi(TErr* aErrLink, TKorviServerControl* serverControl)
        : TFirebirdSysVisual(aErrLink), fServerControl(serverControl) {}

    void InitFirebirdKorvi();
    // SILENT, NOSTOPFB and CANSTOPFBDEF from the command line.
    void InitOptsFromCommandLine();
    bool DoDBBakWithInitKorvi(const std::string& srvcfgfname);
    bool DoDBBakRawKorviCfg(const std::string& srvcfgfname);
    bool DoGFixWithInitKorvi(const std::string& srvcfgfname);
    int DoDBBinDataBackupKorviCfg(const void* aOwner, const std::string& srvcfgfname,
                                  const std::string& aFDBFileNameBIN);
    int DoDBBinDataRestoreKorviCfg(const void* aOwner, const std::string& srvcfgfname,
                                   const std::string& aFDBFileNameBIN);
    // act 1 binary backup, 2 binary restore (FILENAME and SILENT from the
    // command line); any other act: 1.
    int DoBinActionKorvi(const void* aOwner, const std::string& srvcfgfname, int act, bool fDontShowOKDone);
    // Logs the clients out when the database server runs; asks twice before
    // going on with clients still logged in (not when silent).
    bool CheckLoggedClients(bool restore);

    bool StopMainServerService(int action) override;
    std::string DefaultBinBackupName(const std::string& fileName) override;

private:
    TKorviServerControl* fServerControl;
};

inline constexpr const char* kKorviFbServerInstance = "FirebirdServerKorviInstance";
inline constexpr const char* kKorviFbGuardianInstance = "FirebirdGuardianKorviInstance";
inline constexpr const char* kKorviServerService = "KorviServerSvc";

}  // namespace tresorio
