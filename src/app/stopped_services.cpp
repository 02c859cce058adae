#include "app/stopped_services.h"

#include "app/action_outcome.h"
#include "app/korvi_tresorio.h"
#include "app/recover_job.h"
#include "app/services_restart.h"
#include "files/staged_tree.h"
#include "framework/log.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "platform/process_presence.h"
#include "platform/read_file.h"

namespace tresorio {

namespace {

constexpr const char* kMarkerHeader = "TRESORIO STOPPED SERVICES 1";

std::string MarkerPath(const std::string& programFolder) { return programFolder + kStoppedServicesMarkerName; }

std::string MarkerText(const TStoppedServicesMarker& m) {
    std::string text = std::string(kMarkerHeader) + "\n";
    text += "pid\t" + std::to_string(m.processId) + "\n";
    text += "installation\t" + m.installation + "\n";
    text += "version\t" + m.version + "\n";
    for (const std::string& s : m.services) text += "service\t" + s + "\n";
    return text + "end\n";
}

bool ReadWhole(const std::string& path, std::string& text) {
    TReadFile file;
    int sysError = 0;
    if (!file.Open(path, sysError)) return false;
    char buf[4096];
    for (int64_t n; (n = file.Read(buf, sizeof buf, sysError)) != 0;) {
        if (n < 0 || text.size() > (64u << 10)) return false;
        text.append(buf, static_cast<size_t>(n));
    }
    return true;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

bool ReadStoppedServicesMarker(const std::string& programFolder, TStoppedServicesMarker& marker) {
    std::string text;
    if (programFolder.empty() || !ReadWhole(MarkerPath(programFolder), text)) return false;
    marker = TStoppedServicesMarker{};
    bool header = false, ended = false;
    for (size_t pos = 0; pos < text.size();) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        const size_t tab = line.find('\t');
        const std::string key = line.substr(0, tab), value = tab == std::string::npos ? "" : line.substr(tab + 1);
        if (!header) {
            if (line != kMarkerHeader) return false;
            header = true;
        } else if (key == "pid") {
            marker.processId = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        } else if (key == "installation") {
            marker.installation = value;
        } else if (key == "version") {
            marker.version = value;
        } else if (key == "service") {
            marker.services.push_back(value);
        } else if (key == "end") {
            ended = true;
        }
    }
    return ended && marker.processId != 0;
}

void WriteStoppedServicesMarker(TKorviTresorio& inst) {
    if (inst.KorviDirName.empty()) return;
    TStoppedServicesMarker marker;
    if (ReadStoppedServicesMarker(inst.KorviDirName, marker) && marker.processId == OwnProcessId()) return;
    marker = TStoppedServicesMarker{};
    marker.processId = OwnProcessId();
    marker.installation = inst.KorviDirName;
    marker.version = inst.KorviActualVerStr;
    marker.services = inst.Services().ActiveKorviServices();
    int sysError = 0;
    if (!FsWriteFileWhole(MarkerPath(inst.KorviDirName), MarkerText(marker), sysError))
        GlobalLog(&inst, 0, "Záznam o zastavených službách nelze zapsat: " + MarkerPath(inst.KorviDirName) + ": " +
                                SysErrorText(sysError));
}

void RemoveStoppedServicesMarker(TKorviTresorio& inst) {
    if (inst.KorviDirName.empty() || !FsExists(MarkerPath(inst.KorviDirName))) return;
    if (!FsDeleteFile(MarkerPath(inst.KorviDirName)))
        GlobalLog(&inst, 0, "Záznam o zastavených službách nelze odstranit: " + MarkerPath(inst.KorviDirName) + ": " +
                                SysErrorText(GetLastErrorQV()));
}

bool RestartServicesLeftStopped(TKorviTresorio& inst) {
    TStoppedServicesMarker marker;
    if (!ReadStoppedServicesMarker(inst.KorviDirName, marker)) return false;
    // Ours, or a job of a program still at work.
    if (marker.processId == OwnProcessId() || ProcessIsRunning(marker.processId)) return false;
    const std::string which = "Služby Korvi (" + (marker.services.empty() ? std::string("žádná neběžela")
                                                                          : Joined(marker.services)) +
                              ") zastavil proces " + std::to_string(marker.processId) +
                              ", který skončil dřív, než je znovu spustil";
    // A half-restored installation keeps them stopped; its rollback starts them.
    if (SwapLeftMixed(inst.KorviDirName)) {
        inst.AddLogLine(which + "; zůstávají zastavené, instalace je napůl obnovená.");
        return false;
    }
    inst.AddLogLine(which + ": spouštím je znovu.");
    std::string fatal;
    RunWithServicesRestart(inst, marker.version, false, [] { return TOpResult::orDone; }, fatal);
    ReportEvent({TEventKind::ekWarning, which + " (instalace „" + marker.installation + "“); byly znovu spuštěny."});
    EndWithFatal(fatal);
    return true;
}

void RecoverAtWindowStart(TKorviTresorio& inst) {
    RestartServicesLeftStopped(inst);
    if (TRecoverJob(inst).Run() == TOpResult::orFailed) inst.ErrLink().HandleError();
}

}  // namespace tresorio
