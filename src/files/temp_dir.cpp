#include "files/temp_dir.h"

#include <mutex>

#include "files/file_utils.h"
#include "framework/folders.h"
#include "framework/log.h"
#include "framework/path_names.h"
#include "platform/atomic_file.h"
#include "platform/dir_walk.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// Where a chosen folder lies: the folder it was made in and its path below
// it, so that clearing it goes through open folder handles from there and
// never through a link that somebody put in its place meanwhile.
struct TempDirPlace {
    std::string base;
    std::string rel;
    bool fresh = false;  // made for this run alone (removed at shutdown whatever runs beside)
};

struct TempDirState {
    std::mutex lock;
    bool chosen = false;
    bool cleaned = false;
    std::string dir;
    std::string programName;
    TempDirPlace place;
};

TempDirState& State() {
    static TempDirState state;
    return state;
}

std::string WithSlash(const std::string& dir) { return IncludeTrailingDelimiter(NormalizePath(dir)); }

// One try over the candidates with `base`; "" when none could be written.
std::string TryBase(std::string base, const std::string& sysTemp, const std::string& userDataDir,
                    const std::string& prog, TempDirPlace& place) {
    if (Trim(base).size() <= 3) base = userDataDir;
    base = ResolveRelativeDir(base, IncludeTrailingDelimiter(DirCurrentFolder()));
    const std::string own[2] = {WithSlash(base + "/Temp_QV/" + prog + "/"),
                                WithSlash(base + "/Temp_QV/" + prog + ".dir/")};
    const char* const ownMsg[2] = {"Nelze zapisovat do ", "Nelze (2) zapisovat do "};
    for (int i = 0; i < 2; ++i) {
        if (FsMakePrivateDir(own[i], base) && CheckDirWritable(own[i], true)) {
            place = {base, "Temp_QV/" + prog + (i ? ".dir" : ""), false};
            return own[i];
        }
        GlobalLog(nullptr, 0, ownMsg[i] + own[i]);
    }
    // A fresh folder of a unique name, made by the system (never one that
    // someone could have prepared).
    std::string fresh = FsMakeTempDir(sysTemp, "tmp");
    if (!fresh.empty()) {
        place = {sysTemp, NameOfPath(fresh), true};
        fresh = WithSlash(fresh);
        if (CheckDirWritable(fresh, true)) return fresh;
        place = {};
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
    // NormalizePath wrote the delimiters native.
    const std::string own = "Temp_QV" + std::string(1, kPathDelimiter) + programName;
    return ContainsText(rest, own + kPathDelimiter) || ContainsText(rest, own + ".dir" + kPathDelimiter);
}

std::string InitTempDir(const TTempDirSetup& setup) {
    std::string sysTemp = setup.SystemTempDir.empty() ? FsSystemTempDir() : setup.SystemTempDir;
    std::string userData = setup.UserDataDir.empty() ? UserDataDir() : setup.UserDataDir;
    std::string prog = setup.ProgramName.empty() ? ProgramName() : setup.ProgramName;
    TempDirPlace place;
    std::string dir = TryBase(sysTemp, sysTemp, userData, prog, place);
    if (dir.empty()) dir = TryBase(userData, sysTemp, userData, prog, place);
    auto& s = State();
    std::lock_guard lock(s.lock);
    s.chosen = true;
    s.dir = dir;
    s.programName = prog;
    s.place = dir.empty() ? TempDirPlace{} : place;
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

namespace {

TempDirPlace ChosenPlace() {
    TempDir();
    auto& s = State();
    std::lock_guard lock(s.lock);
    return s.place;
}

// Empties (and with `withFolder` removes) the chosen folder relative to open
// folder handles from its base, never following a link.
void ClearPlace(const TempDirPlace& place, bool withFolder) {
    if (place.rel.empty()) return;
    int err = 0;
    TDirHandle base = TDirHandle::Open(place.base, err);
    std::string parentRel = FolderOfPath(place.rel), name = NameOfPath(place.rel);
    TDirHandle parent = base.Valid() ? base.OpenPath(parentRel, false, err) : TDirHandle();
    if (!parent.Valid()) return;
    if (withFolder) {
        parent.RemoveEntry(name, err);
        return;
    }
    TDirHandle dir = parent.OpenPath(name, false, err);
    if (dir.Valid()) dir.RemoveContents(err);
}

}  // namespace

void CleanTempDirAtStart(bool otherInstanceRunning) {
    if (otherInstanceRunning || !TempDirIsPrivate()) return;
    auto& s = State();
    {
        std::lock_guard lock(s.lock);
        if (s.cleaned) return;
        s.cleaned = true;
    }
    ClearPlace(ChosenPlace(), false);
}

void RemoveTempDirAtEnd(bool otherInstanceWasRunning) {
    TempDirPlace place = ChosenPlace();
    // A fresh folder belongs to this run alone; the shared private one goes
    // only when no other copy uses it.
    if (place.fresh || (!otherInstanceWasRunning && TempDirIsPrivate())) ClearPlace(place, true);
}

void ResetTempDir() {
    auto& s = State();
    std::lock_guard lock(s.lock);
    s.chosen = false;
    s.cleaned = false;
    s.dir.clear();
    s.programName.clear();
    s.place = {};
}

}  // namespace tresorio
