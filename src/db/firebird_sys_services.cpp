// TFirebirdSys: the Firebird services around an operation and its result.
#include "db/firebird_sys.h"

#include "db/service_control.h"
#include "framework/dialogs.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace tresorio {
namespace {

constexpr const char* kStopDefaultInstanceQuestion =
    "Je spuštěná výchozí instance FirebirdServerDefaultInstance\r\n"
    "Pokud GBAK neproběhne, můžete zkusit ukočit tuto instanci.\r\n"
    "POZOR, TATO AKCE MŮŽE ZABLOKOVAT DATA V APLIKACI, KTERÁ VÝCHOZÍ INSTANCI FIREBIRD POUŽÍVÁ!\r\n"
    "Chcete povolit zastavení výchozí instance databaze Firebird (nedoporučuje se)?";

}  // namespace

// For actions below fbaISql, the stop here and the start in EnsureFirebirdRunning together amount
// to a restart, unless fsoDontStopFB is set. The result tells whether the server runs at the end,
// not whether the stop succeeded.
bool TFirebirdSys::BeforeAction(int action, const std::string& fileName) {
    LastTextResult.clear();
    if (!(FirebirdSysOpts & fsoDontStopFB) && action < fbaISql) StopFirebird(3000);
    // -1 stands for an unknown size, so an empty name or a path that is no file can be told apart
    // from a database of 0 bytes.
    szBefore = -1;
    TFileInfo info;
    if (!fileName.empty() && FsGetInfo(fileName, info) && info.IsFile()) szBefore = static_cast<int64_t>(info.size);
    return EnsureFirebirdRunning();
}

void TFirebirdSys::AfterAction(int action) {
    if (!(FirebirdSysOpts & fsoDontStopFB) && action <= fbaBinRestore) StartFirebird(5000);
}

// The outcome of the start is not used: the service is queried a second time, and that answer
// decides between true and error 112.
bool TFirebirdSys::EnsureFirebirdRunning() {
    if (!IsServiceRunning(fFirebirdServerInstance)) StartFirebird(5000);
    if (IsServiceRunning(fFirebirdServerInstance)) return true;
    AddError(kErrFbNotRunning, "(nebo neběží) " + fFirebirdServerInstance);
    return false;
}

void TFirebirdSys::StopFirebird(uint32_t waitMs) {
    const ServiceMessageProc log = [this](const std::string& text) { LogLine(text); };
    StopServiceEx(*Cancel, fErrLink, fFirebirdServerInstance, waitMs, log, false, 10000, false);
    StopServiceEx(*Cancel, fErrLink, fFirebirdGuardianInstance, 500, log, false, 1000, false);
    fFirebirdDefaultInstanceState = 0;
    if (SameText(fFirebirdServerInstance, kFbDefaultServerInstance) || !IsServiceInstalled(kFbDefaultServerInstance))
        return;
    if (!IsServiceRunning(kFbDefaultServerInstance)) {
        fFirebirdDefaultInstanceState = 1;
        return;
    }
    fFirebirdDefaultInstanceState = 2;
    if ((FirebirdSysOpts & fsoCanStopFBDefInstance) && !(FirebirdSysOpts & fsoSilent) &&
        MsgBoxYNErr(LogSender, kStopDefaultInstanceQuestion, false)) {
        StopServiceEx(*Cancel, fErrLink, kFbDefaultServerInstance, waitMs, log, false, 10000, false);
        StopServiceEx(*Cancel, fErrLink, kFbDefaultGuardianInstance, 500, log, false, 1000, false);
    }
}

void TFirebirdSys::StartFirebird(uint32_t waitMs) {
    const ServiceMessageProc log = [this](const std::string& text) { LogLine(text); };
    StartServiceEx(*Cancel, fErrLink, fFirebirdGuardianInstance, 500, log, false, 1000);
    StartServiceEx(*Cancel, fErrLink, fFirebirdServerInstance, waitMs, log, false, 10000);
    if ((FirebirdSysOpts & fsoCanStopFBDefInstance) && fFirebirdDefaultInstanceState == 2) {
        StartServiceEx(*Cancel, fErrLink, kFbDefaultGuardianInstance, 500, log, false, 1000);
        StartServiceEx(*Cancel, fErrLink, kFbDefaultServerInstance, waitMs, log, false, 10000);
    }
}

void TFirebirdSys::FinishResult(const std::string& text) {
    // Stored before the early return, so a silent run still leaves its text behind.
    LastTextResult = text.empty() ? "Dokončeno OK" : text;
    if ((FirebirdSysOpts & fsoSilent) || !fErrLink) return;
    // With neither flag the error link gets the text. fsoDontHandleError alone shows it in a plain
    // box, fsoDontShowOKDone alone has only errors handled, and both together show nothing.
    if (!(FirebirdSysOpts & fsoDontShowOKDone)) {
        if (FirebirdSysOpts & fsoDontHandleError)
            MsgInfo(LogSender, LastTextResult);
        else
            fErrLink->HandleErrorOrOK(LastTextResult);
    } else if (!(FirebirdSysOpts & fsoDontHandleError)) {
        fErrLink->HandleError();
    }
}

}  // namespace tresorio
