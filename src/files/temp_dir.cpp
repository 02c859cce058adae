#include "files/temp_dir.h"

#include <mutex>

#include "files/file_utils.h"
#include "framework/folders.h"
#include "framework/log.h"
#include "platform/dir_walk.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace tresorio {
namespace {

struct TempDirState {
    std::mutex lock;
    bool chosen = false;
    bool cleaned = false;
    std::string dir;
    std::string programName;
};

TempDirState& State() {
    static TempDirState state;
    return state;
}

std::string WithSlash(const std::string& dir) { return IncludeTrailingDelimiter(NormalizePath(dir)); }

// One try over the candidates with `base`; "" when none could be written.
std::string TryBase(std::string base, const std::string& sysTemp, const std::string& userDataDir,
                    const std::string& prog) {
    if (Trim(base).size() <= 3) base = userDataDir;
    base = ResolveRelativeDir(base, DirCurrentFolder() + "/");
    const std::string own[2] = {WithSlash(base + "/Temp_QV/" + prog + "/"),
                                WithSlash(base + "/Temp_QV/" + prog + ".dir/")};
    const char* const ownMsg[2] = {"Nelze zapisovat do ", "Nelze (2) zapisovat do "};
    for (int i = 0; i < 2; ++i) {
        if (FsMakePrivateDir(own[i], base) && CheckDirWritable(own[i], true)) return own[i];
        GlobalLog(nullptr, 0, ownMsg[i] + own[i]);
    }
    // A fresh folder of a unique name, made by the system (never one that
    // someone could have prepared).
    std::string fresh = FsMakeTempDir(sysTemp, "tmp");
    if (!fresh.empty()) {
        fresh = WithSlash(fresh);
        if (CheckDirWritable(fresh, true)) return fresh;
        FsRemoveDir(fresh);
    }
    GlobalLog(nullptr, 114, "Nelze (3) zapisovat do " + (fresh.empty() ? WithSlash(sysTemp) : fresh));
    std::string sys = WithSlash(sysTemp);
    if (CheckDirWritable(sys, true)) return sys;
    GlobalLog(nullptr, 114, "Nelze (4) zapisovat do " + sys);
    return "";
}

}  // namespace

bool IsPrivateTempDirName(const std::string& dir, const std::string& programName) {
    std::string d = NormalizePath(dir);
    if (d.size() <= 3) return false;
    std::string_view rest = std::string_view(d).substr(3);
    return ContainsText(rest, "Temp_QV/" + programName + "/") ||
           ContainsText(rest, "Temp_QV/" + programName + ".dir/");
}

std::string InitTempDir(const TTempDirSetup& setup) {
    std::string sysTemp = setup.SystemTempDir.empty() ? FsSystemTempDir() : setup.SystemTempDir;
    std::string userData = setup.UserDataDir.empty() ? UserDataDir() : setup.UserDataDir;
    std::string prog = setup.ProgramName.empty() ? ProgramName() : setup.ProgramName;
    std::string dir = TryBase(sysTemp, sysTemp, userData, prog);
    if (dir.empty()) dir = TryBase(userData, sysTemp, userData, prog);
    auto& s = State();
    std::lock_guard lock(s.lock);
    s.chosen = true;
    s.dir = dir;
    s.programName = prog;
    return dir;
}

std::string TempDir() {
    {
        auto& s = State();
        std::lock_guard lock(s.lock);
        if (s.chosen) return s.dir;
    }
    return InitTempDir();
}

bool TempDirIsPrivate() {
    std::string dir = TempDir();
    auto& s = State();
    std::lock_guard lock(s.lock);
    return !dir.empty() && IsPrivateTempDirName(dir, s.programName);
}

void CleanTempDirAtStart(bool otherInstanceRunning) {
    if (otherInstanceRunning || !TempDirIsPrivate()) return;
    auto& s = State();
    {
        std::lock_guard lock(s.lock);
        if (s.cleaned) return;
        s.cleaned = true;
    }
    DeleteFolderTree(TempDir(), false);
}

void RemoveTempDirAtEnd(bool otherInstanceWasRunning) {
    if (otherInstanceWasRunning || !TempDirIsPrivate()) return;
    DeleteFolderTree(TempDir(), true);
}

void ResetTempDir() {
    auto& s = State();
    std::lock_guard lock(s.lock);
    s.chosen = false;
    s.cleaned = false;
    s.dir.clear();
    s.programName.clear();
}

}  // namespace tresorio
