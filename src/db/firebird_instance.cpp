/*
 * Maps a product version to a Firebird generation and swaps the installed instance service by
 * running instsvc four times: stop, remove, install, start. The old service is handled by the
 * instsvc of its own generation, the new one by the other. Whether a swap is needed follows from
 * the folder of the registered service executable. A failing step ends the sequence, and the steps
 * before it stay in effect.
 */
#include "db/firebird_instance.h"

#include "db/korvi_server.h"
#include "db/process_exec.h"
#include "db/service_control.h"
#include "db/short_display_name.h"
#include "framework/folders.h"
#include "framework/path_names.h"
#include "framework/version_number.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {

namespace {

const std::string kInstsvc = ExecutableFileName("instsvc");
constexpr const char* kInstanceName = "KorviInstance";
constexpr uint32_t kInstsvcTimeoutMs = 5000;
constexpr uint32_t kShowNormal = 1;

// The two generations in the order of the swap: the old pair is stopped and removed, the new pair
// is installed with installParams and started.
struct SwitchPlan {
    std::string oldTool, oldVersion, newTool, newVersion, installParams;
};

bool MakePlan(int targetClass, const std::string& tool25, const std::string& tool30, SwitchPlan& plan) {
    if (targetClass == 1) plan = {tool30, "3.0", tool25, "2.5", "install -auto -superserver -guardian -z -n"};
    else if (targetClass == 2) plan = {tool25, "2.5", tool30, "3.0", "install -auto -guardian -z -n"};
    else return false;
    return true;
}

bool ToolPresent(TErr* err, const std::string& tool) {
    if (FsFileExists(tool)) return true;
    if (err) err->AddError(kErrProgramMissing, ShortDisplayName(tool));
    return false;
}

}  // namespace

int FirebirdVersionClass(const std::string& versionText) {
    if (versionText.empty()) return 0;
    return VersionAtLeast(versionText, "5.0.0.0") ? 2 : 1;
}

bool SwitchFirebirdInstance(TErr* err, const std::string& productFolder, int targetClass,
                            const std::function<void(const std::string&)>& logProc) {
    // logProc may be an empty std::function, and calling one throws, hence the check in front of
    // each line.
    auto log = [&logProc](const std::string& line) {
        if (logProc) logProc(line);
    };
    std::string folder = ResolveRelativeDir(productFolder, StandardFolders().CallDir);
    const std::string tool25 = folder + SlashesToNative("Firebird/bin/") + kInstsvc,
                      tool30 = folder + SlashesToNative("Firebird/30/") + kInstsvc;
    // The 2.5 tool is needed for both classes: it installs for class 1 and removes for class 2.
    if (!ToolPresent(err, tool25) || (targetClass == 2 && !ToolPresent(err, tool30))) return false;
    // The installer may have registered the service with either delimiter.
    const std::string current = NormalizePath(FolderOfPath(GetServiceBinaryPath(kKorviFbServerInstance)));
    SwitchPlan plan;
    if (!MakePlan(targetClass, tool25, tool30, plan)) return false;
    const std::string service = std::string("služby ") + kKorviFbServerInstance + " ";
    // Folders are compared, not files, since the service runs the server executable while newTool
    // is the instsvc beside it.
    if (SameText(FolderOfPath(plan.newTool), current)) {
        log(std::string("Služba ") + kKorviFbServerInstance + " " + plan.newVersion + " už je nainstalovaná");
        return true;
    }
    const struct {
        std::string message, tool, params;
    } steps[] = {
        {"Zastavení " + service + plan.oldVersion, plan.oldTool, std::string("stop -n ") + kInstanceName},
        {"Odinstalace " + service + plan.oldVersion, plan.oldTool, std::string("remove -z -n ") + kInstanceName},
        {"Instalace " + service + plan.newVersion, plan.newTool, plan.installParams + " " + kInstanceName},
        {"Spuštění " + service + plan.newVersion, plan.newTool, std::string("start -n ") + kInstanceName},
    };
    // The order matters: old and new service share one instance name, so the old one must be gone
    // before the new one is installed.
    for (const auto& step : steps) {
        log(step.message);
        // A result other than 1 counts as failure, and the remaining steps are then not run.
        if (RunAndWaitDequoted(err, step.tool, step.params, 0, kInstsvcTimeoutMs, kShowNormal) != 1) return false;
    }
    SleepQV(2000);
    return true;
}

}  // namespace tresorio
