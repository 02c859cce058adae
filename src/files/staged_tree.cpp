#include "files/staged_tree.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "files/sevenzip_reader.h"
#include "platform/last_error.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/file_sync.h"
#include "platform/path.h"
#include "platform/read_file.h"

namespace tresorio {
namespace {

constexpr const char* kJournalName = "swap.journal";
constexpr const char* kCompleteName = "swap.complete";
constexpr const char* kJournalHeader = "TRESORIO SWAP 1";

std::string Joined(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }
std::string ParentOf(const std::string& rel) {
    const size_t slash = rel.rfind('/');
    return slash == std::string::npos ? "" : rel.substr(0, slash);
}
std::string LeafOf(const std::string& rel) { return rel.substr(rel.rfind('/') + 1); }
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != kPathDelimiter) folder += kPathDelimiter;
    return folder;
}
// Relative names below a part's folder are written with "/", as the
// archive names its items; a path for the operator is made native.
std::string StagingRel(const TSwapPart& p) { return std::string(kSwapDirName) + "/" + p.part; }
std::string AsideRel(const TSwapPart& p) { return std::string(kSwapDirName) + "/old-" + p.part; }

// Names in the journal: the bytes that would break its lines escaped.
std::string Encode(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            static const char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
std::string Decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool MatchesArchive(TFileKind kind, SevenZipItemKind item) {
    return (kind == TFileKind::fkFile && item == SevenZipItemKind::File) ||
           (kind == TFileKind::fkDir && item == SevenZipItemKind::Dir) ||
           (kind == TFileKind::fkSymLink && item == SevenZipItemKind::Link);
}

// The journal: the parts, then every step in the order they are taken.
std::string JournalText(const std::vector<TSwapPart>& parts, const std::vector<TStagedSwap::Step>& steps) {
    std::string text = std::string(kJournalHeader) + "\n";
    for (const TSwapPart& p : parts) text += "part\t" + Encode(p.target) + "\t" + Encode(p.part) + "\n";
    for (const TStagedSwap::Step& s : steps)
        text += "step\t" + std::to_string(s.part) + "\t" + std::to_string(s.kind) + "\t" + Encode(s.rel) + "\n";
    return text + "end\n";
}

bool ReadJournal(const std::string& file, std::vector<TSwapPart>& parts, std::vector<TStagedSwap::Step>& steps) {
    std::string text;
    int sysError = 0;
    if (!ReadWholeFile(file, text, sysError)) return false;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kJournalHeader) return false;
    bool ended = false;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string field; std::getline(ss, field, '\t');) f.push_back(field);
        if (f.size() == 3 && f[0] == "part") {
            parts.push_back({Decode(f[1]), Decode(f[2]), ""});
        } else if (f.size() == 4 && f[0] == "step") {
            const size_t part = std::stoul(f[1]);
            if (part >= parts.size()) return false;
            steps.push_back({part, Decode(f[3]), std::stoi(f[2])});
        } else if (f.size() == 1 && f[0] == "end") {
            ended = true;
        } else {
            return false;
        }
    }
    return ended;
}

std::string JournalDir(const std::string& folder) { return WithSlash(folder) + kSwapDirName + kPathDelimiter; }

}  // namespace

TStagedSwap::TStagedSwap(std::string journalFolder, std::vector<TSwapPart> parts, TSwapHook hook)
    : fJournalFolder(std::move(journalFolder)), fParts(std::move(parts)), fHook(std::move(hook)) {
    fDirs.resize(fParts.size());
}

// A part's target, its staging and the folder its old entries go aside to.
struct TStagedSwap::PartDirs {
    TDirHandle target, staging, aside;
};

TStagedSwap::PartDirs* TStagedSwap::Dirs(size_t index, bool createAside, int& sysError) {
    std::shared_ptr<PartDirs>& d = fDirs[index];
    if (!d) {
        auto opened = std::make_shared<PartDirs>();
        const TSwapPart& p = fParts[index];
        opened->target = TDirHandle::Open(p.target, sysError);
        if (!opened->target.Valid()) return nullptr;
        opened->staging = opened->target.OpenPath(StagingRel(p), false, sysError);
        if (!opened->staging.Valid()) return nullptr;
        d = opened;
    }
    if (!d->aside.Valid()) {
        int err = 0;
        d->aside = d->target.OpenPath(AsideRel(fParts[index]), createAside, err);
        if (createAside && !d->aside.Valid()) {
            sysError = err;
            return nullptr;
        }
    }
    return d.get();
}

namespace {

// Lists the staged tree of `dir` (below `rel`) in pre-order, each entry
// checked against the archive's items.
bool CollectSteps(const TDirHandle& dir, const std::string& rel, size_t part,
                  const std::map<std::string, SevenZipItemKind>& items, std::vector<TStagedSwap::Step>& steps,
                  std::string& refused, int& err) {
    std::vector<std::string> names;
    if (!dir.ListNames(names, err)) return !(refused = rel, true);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string r = Joined(rel, name);
        const TFileKind kind = dir.KindOf(name);
        auto it = items.find(r);
        if (it == items.end() || !MatchesArchive(kind, it->second)) {
            refused = r;
            return false;
        }
        steps.push_back({part, r, static_cast<int>(kind)});
        if (kind != TFileKind::fkDir) continue;
        TDirHandle sub = dir.OpenPath(name, false, err);
        if (!sub.Valid() || !CollectSteps(sub, r, part, items, steps, refused, err)) {
            if (refused.empty()) refused = r;
            return false;
        }
    }
    return true;
}

}  // namespace

bool TStagedSwap::Prepare(TSwapResult& result) {
    result = TSwapResult{};
    fSteps.clear();
    for (size_t i = 0; i < fParts.size(); ++i) {
        const TSwapPart& p = fParts[i];
        std::map<std::string, SevenZipItemKind> items;
        if (!SevenZipReader::ListItems(p.archive, items)) {
            result.file = p.archive.Name();
            result.refusal = "archiv části zálohy nelze přečíst";
            return false;
        }
        int err = 0;
        PartDirs* d = Dirs(i, true, err);
        std::string refused;
        if (!d || !CollectSteps(d->staging, "", i, items, fSteps, refused, err)) {
            result.file = WithSlash(p.target) + SlashesToNative(refused);
            result.sysError = refused.empty() || err ? err : 0;
            if (!result.sysError) result.refusal = "rozbalená položka se liší od zálohy";
            return false;
        }
    }
    // Everything staged is on the disk before the journal lets the first
    // entry move: a power cut after the swap must find whole files, never
    // empty ones. One flush of each staging's file system (two parts on one
    // volume cost one flush; the second finds nothing left to write).
    int err = 0;
    for (const TSwapPart& p : fParts) {
        const std::string staging = WithSlash(p.target) + SlashesToNative(StagingRel(p));
        if (SyncTreeToDisk(staging, err)) continue;
        result.file = staging;
        result.sysError = err ? err : EIO;
        return false;
    }
    // The journal exists before the first move.
    TDirHandle folder = TDirHandle::Open(fJournalFolder, err);
    TDirHandle journalDir = folder.Valid() ? folder.OpenPrivateDir(kSwapDirName, err) : TDirHandle();
    if (!journalDir.Valid() ||
        !FsWriteFileWhole(JournalDir(fJournalFolder) + kJournalName, JournalText(fParts, fSteps), err, true)) {
        result.file = JournalDir(fJournalFolder) + kJournalName;
        result.sysError = err ? err : EIO;
        return false;
    }
    return true;
}

bool TStagedSwap::MoveStep(const Step& step, std::string& movedWhole, TSwapResult& result) {
    if (!movedWhole.empty() && step.rel.rfind(movedWhole + "/", 0) == 0) return true;  // moved with its folder
    const TSwapPart& p = fParts[step.part];
    const std::string path = WithSlash(p.target) + SlashesToNative(step.rel);
    auto fail = [&](int err) {
        result.file = path;
        result.sysError = err ? err : EIO;
        return false;
    };
    int err = 0;
    PartDirs* d = Dirs(step.part, true, err);
    if (!d) return fail(err);
    const std::string parent = ParentOf(step.rel), leaf = LeafOf(step.rel);
    TDirHandle sp = d->staging.OpenPath(parent, false, err), tp = d->target.OpenPath(parent, false, err);
    if (!sp.Valid() || !tp.Valid()) return fail(err);
    // The staged entry is still what was checked against the archive.
    if (static_cast<int>(sp.KindOf(leaf)) != step.kind) {
        result.file = path;
        result.refusal = "rozbalená položka se mezitím změnila";
        return false;
    }
    const TFileKind present = tp.KindOf(leaf);
    if (step.kind == static_cast<int>(TFileKind::fkDir) && present == TFileKind::fkDir) return true;  // merged
    auto hook = [&](const char* what) {
        const int h = fHook ? fHook(what, path) : 0;
        if (h == kSwapCut) result.cut = true;
        return h == kSwapCut ? false : h == 0 || fail(h);
    };
    // One rename, and both folders on the disk before anything else moves:
    // after a power cut the disk never shows a later move without this one,
    // and the rollback finds each entry where the journal's order puts it.
    auto moveOne = [&](const char* what, const TDirHandle& from, const TDirHandle& to) {
        if (!hook(what)) return false;
        if (!from.MoveEntryNoReplace(leaf, to, leaf, err)) return fail(err);
        if (!hook("sync")) return false;
        return (from.Sync(err) && to.Sync(err)) || fail(err);
    };
    if (present != TFileKind::fkNone) {
        TDirHandle ap = d->aside.OpenPath(parent, true, err);
        if (!ap.Valid()) return fail(err);
        if (!moveOne("aside", tp, ap)) return false;
    }
    if (!moveOne("move", sp, tp)) return false;
    if (step.kind == static_cast<int>(TFileKind::fkDir)) movedWhole = step.rel;
    return true;
}

bool TStagedSwap::MovePart(size_t index, TSwapResult& result) {
    std::string movedWhole;
    for (const Step& step : fSteps) {
        if (step.part != index || MoveStep(step, movedWhole, result)) continue;
        if (!result.cut) RollBack(result);
        return false;
    }
    return true;
}

namespace {

// A file held by another program (an editor, a scanner, a running program)
// often lets go within seconds: each step back is tried this often, this
// far apart, before the rollback gives up.
constexpr int kHeldTries = 5;
constexpr uint32_t kHeldRetryMs = 1000;

}  // namespace

// One rename of a rollback, `leaf` from `from` to `to`, tried again while
// the entry is held; then both folders on the disk before the next step (a
// rollback cut by a power cut is run again from the journal and must find
// them so).
bool TStagedSwap::StepBack(const std::string& path, const TDirHandle& from, const TDirHandle& to,
                           const std::string& leaf, TSwapResult& result) {
    auto failed = [&](int e) {
        result.rollbackFile = path;
        result.rollbackError = e ? e : EIO;
        // An entry of that name is back in the installation: on a file system
        // that ignores case, a twin whose name differs only in case.
        result.rollbackNameTaken = to.KindOf(leaf) != TFileKind::fkNone;
        return false;
    };
    auto hook = [&](const char* what) {
        const int h = fHook ? fHook(what, path) : 0;
        if (h == kSwapCut) result.cut = true;
        return h;
    };
    for (int attempt = 1;; ++attempt) {
        int err = hook("back");
        if (err == kSwapCut) return false;
        if (err == 0 && from.MoveEntryNoReplace(leaf, to, leaf, err)) break;
        if (!IsFileInUseError(err) || attempt == kHeldTries) return failed(err);
        SleepQV(kHeldRetryMs);
    }
    int err = hook("sync");
    if (err == kSwapCut) return false;
    if (err) return failed(err);
    return (from.Sync(err) && to.Sync(err)) || failed(err);
}

bool TStagedSwap::RollBack(TSwapResult& result) {
    // Newest first; each step put back from whatever state it reached.
    for (auto it = fSteps.rbegin(); it != fSteps.rend(); ++it) {
        const TSwapPart& p = fParts[it->part];
        const std::string path = WithSlash(p.target) + SlashesToNative(it->rel);
        int err = 0;
        PartDirs* d = Dirs(it->part, false, err);
        if (!d) continue;  // no staging: nothing of this part was moved
        const std::string parent = ParentOf(it->rel), leaf = LeafOf(it->rel);
        TDirHandle sp = d->staging.OpenPath(parent, false, err);
        if (!sp.Valid()) continue;  // a folder above it moved whole: it goes back with that folder
        TDirHandle tp = d->target.OpenPath(parent, false, err);
        TDirHandle ap = d->aside.Valid() ? d->aside.OpenPath(parent, false, err) : TDirHandle();
        // No folder of that name in the installation: the entry was never
        // moved on its own (its folder moves whole, or has not moved yet).
        if (!tp.Valid()) continue;
        const TFileKind staged = sp.KindOf(leaf);
        const TFileKind asideKind = ap.Valid() ? ap.KindOf(leaf) : TFileKind::fkNone;
        const bool moved = staged == TFileKind::fkNone && tp.KindOf(leaf) != TFileKind::fkNone;
        // A folder aside whose staged folder is still staged is only the
        // folder holding the old entries of a merged folder; every other
        // aside entry is an old one, put back whatever the installation's
        // lookup says of its name (which, ignoring case, may answer with a
        // twin): a name that is taken fails the rollback and says so.
        const bool merged = it->kind == static_cast<int>(TFileKind::fkDir) && staged == TFileKind::fkDir &&
                            asideKind == TFileKind::fkDir;
        if (moved && !StepBack(path, tp, sp, leaf, result)) return false;
        if (asideKind != TFileKind::fkNone && !merged && !StepBack(path, ap, tp, leaf, result)) return false;
    }
    result.rolledBack = true;
    FsDeleteFile(JournalDir(fJournalFolder) + kJournalName);
    return true;
}

bool TStagedSwap::Finish(TSwapResult& result) {
    int err = 0;
    if (!FsWriteFileWhole(JournalDir(fJournalFolder) + kCompleteName, "complete\n", err, true)) {
        result.file = JournalDir(fJournalFolder) + kCompleteName;
        result.sysError = err ? err : EIO;
        return RollBack(result), false;
    }
    // Complete: from here on a later start only clears what is left.
    for (size_t i = 0; i < fParts.size(); ++i) {
        PartDirs* d = Dirs(i, false, err);
        TDirHandle swapDir = d ? d->target.OpenPath(kSwapDirName, false, err) : TDirHandle();
        if (!swapDir.Valid()) continue;
        // Closed first, as nothing moves any more: Windows removes no open folder.
        d->staging = TDirHandle();
        d->aside = TDirHandle();
        swapDir.RemoveEntry("old-" + fParts[i].part, err);
        swapDir.RemoveEntry(fParts[i].part, err);
    }
    FsDeleteFile(JournalDir(fJournalFolder) + kJournalName);
    FsDeleteFile(JournalDir(fJournalFolder) + kCompleteName);
    return true;
}

bool SwapJournalPresent(const std::string& programFolder) {
    return FsExists(JournalDir(programFolder) + kJournalName);
}

bool SwapLeftMixed(const std::string& programFolder) {
    return !programFolder.empty() && SwapJournalPresent(programFolder) &&
           !FsExists(JournalDir(programFolder) + kCompleteName);
}

int RecoverSwap(const std::string& programFolder, TSwapResult& result, const TSwapHook& hook) {
    result = TSwapResult{};
    const std::string journal = JournalDir(programFolder) + kJournalName;
    if (!FsExists(journal)) return 0;
    std::vector<TSwapPart> parts;
    std::vector<TStagedSwap::Step> steps;
    bool read = false;
    try {
        read = ReadJournal(journal, parts, steps);
    } catch (const std::exception&) {
        read = false;
    }
    if (!read) {
        result.rollbackFile = journal;
        result.rollbackError = kErrInvalid;
        return -1;
    }
    {
        // The swap's open folders close before the staging goes: Windows
        // removes no folder that is open.
        TStagedSwap swap(programFolder, parts, hook);
        swap.fSteps = std::move(steps);
        if (FsExists(JournalDir(programFolder) + kCompleteName)) return swap.Finish(result) ? 2 : -1;
        if (!swap.RollBack(result)) return -1;
    }
    int err = 0;
    for (const TSwapPart& p : parts) RemoveStagingDir(p.target, kSwapDirName, err);
    return 1;
}

bool RemoveStagingDir(const std::string& folder, const std::string& name, int& sysError) {
    TDirHandle dir = TDirHandle::Open(folder, sysError);
    if (!dir.Valid()) return IsNotFoundError(sysError);
    return dir.RemoveEntry(name, sysError);
}

bool MakePrivateStagingDir(const std::string& folder, int& sysError) {
    TDirHandle dir = TDirHandle::Open(folder, sysError);
    return dir.Valid() && dir.OpenPrivateDir(kSwapDirName, sysError).Valid();
}

}  // namespace tresorio
