// A restore's swap: folder trees staged beside the folders they replace are
// put in place so that the installation is always either all old or all
// new, whatever stops the program.
//
// Each part of a backup is unpacked into a staging folder inside the folder
// it restores (".tresorio-restore/<part>", owner-only, so both lie on one
// file system and nobody else can plant anything in it). Before the first
// move the staged entries are checked against the part's archive (an entry
// whose kind differs from the archive's - a folder swapped for a link while
// unpacking ran - is refused) and a journal listing every move is written.
// Each entry is then moved relative to open folder handles that refuse
// links: what stands at its name is first moved aside (".tresorio-restore/
// old-<part>"), never deleted, then the staged entry takes its place;
// folders on both sides are merged. After each rename both folders are
// flushed to the disk before the next one, so a power cut never keeps a
// later move and loses an earlier one. Only when every part has moved is the
// swap marked complete and the old entries removed.
//
// A swap that fails rolls back: every entry goes back to where it was,
// newest first; an entry another program holds is tried again for a few
// seconds, and one that cannot go back (still held, or its name taken)
// stops the rollback with its name, the journal kept. A swap cut short (the program killed) leaves its journal;
// the next start of the program rolls it back the same way - rolled back
// rather than completed, because the old installation is the one the shop
// ran on and the staged tree may not be whole. Every step of a rollback is
// a rename that can be repeated, so a rollback cut short is simply run again.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/archive_span.h"

namespace tresorio {

class TDirHandle;

// The name of the folder, inside each restored folder, that holds the
// staged parts, the old entries moved aside and the journal.
inline const char* const kSwapDirName = ".tresorio-restore";

struct TSwapPart {
    std::string target;   // the folder restored (absolute)
    std::string part;     // its staging is target/.tresorio-restore/<part>
    TArchiveSpan archive;  // the part's archive: the staged tree must match its items
};

// The file-system steps of a swap pass through this hook (tests make one
// fail or cut the swap short there). `step` is "aside", "move" or "back"
// before a rename, "sync" after it (before its folders are flushed), `path`
// the installation's entry. Answer 0 to go on, a system error number
// to make the step fail with it, or kSwapCut to stop as if the program died.
// A rollback asks "back" before each of its renames, again before each try
// of an entry that is held (an answer that IsFileInUseError).
using TSwapHook = std::function<int(const std::string& step, const std::string& path)>;
constexpr int kSwapCut = -1;

struct TSwapResult {
    std::string file;      // the entry that failed or was refused (a full path)
    int sysError = 0;      // the system's reason; 0 for a refusal
    std::string refusal;   // why the staged tree was refused, when it was
    bool cut = false;      // the hook cut the swap short: nothing rolled back
    bool rolledBack = false;
    std::string rollbackFile;  // a rollback that failed: the entry and the reason
    int rollbackError = 0;
    // The failed step back found the entry's name taken in the installation
    // (on a file system that ignores case, by a twin differing in case).
    bool rollbackNameTaken = false;
};

class TStagedSwap {
public:
    // `journalFolder` is the folder whose kSwapDirName holds the journal
    // (the program folder, which every start finds).
    TStagedSwap(std::string journalFolder, std::vector<TSwapPart> parts, TSwapHook hook = {});

    // Checks every staged tree against its archive and writes the journal;
    // nothing is moved. False (refused or failed) leaves everything as it was.
    bool Prepare(TSwapResult& result);
    // Moves part `index` (parts in their order, each once). On a failure
    // everything moved so far goes back and false is returned.
    bool MovePart(size_t index, TSwapResult& result);
    // Every part moved: the swap is marked complete, the old entries, the
    // staging and the journal are removed.
    bool Finish(TSwapResult& result);
    // Gives up before or between parts: everything moved goes back.
    bool RollBack(TSwapResult& result);

    struct Step {
        size_t part;
        std::string rel;  // below the target and the staging, "/" separated
        int kind;         // the staged entry's TFileKind
    };

private:
    friend int RecoverSwap(const std::string& programFolder, TSwapResult& result, const TSwapHook& hook);
    struct PartDirs;
    // The open folders of part `index`, opened once (the target by its path,
    // everything below it through the handle, never through a link).
    PartDirs* Dirs(size_t index, bool createAside, int& sysError);
    bool MoveStep(const Step& step, std::string& movedWhole, TSwapResult& result);
    bool StepBack(const std::string& path, const TDirHandle& from, const TDirHandle& to, const std::string& leaf,
                  TSwapResult& result);

    std::string fJournalFolder;
    std::vector<TSwapPart> fParts;
    TSwapHook fHook;
    std::vector<Step> fSteps;
    std::vector<std::shared_ptr<PartDirs>> fDirs;
};

// Whether `programFolder` holds the journal of a swap that has not ended.
bool SwapJournalPresent(const std::string& programFolder);
// Whether that swap left the installation part old, part new: its journal
// is there and it was not marked complete.
bool SwapLeftMixed(const std::string& programFolder);

// What a start of the program does about a swap left unfinished: rolls it
// back (or, when it was marked complete, only removes what is left of it).
// 0 nothing to do, 1 rolled back, 2 a complete swap cleared, -1 failed (the
// journal stays; `result` names the entry and the reason).
int RecoverSwap(const std::string& programFolder, TSwapResult& result, const TSwapHook& hook = {});

// Removes the folder `name` inside `folder` with everything in it, links not
// followed (a finished restore's staging, or what a killed unpacking left).
// True when it is gone.
bool RemoveStagingDir(const std::string& folder, const std::string& name, int& sysError);

// Makes the staging folder of `folder` for the calling user alone (see
// TDirHandle::OpenPrivateDir). False with the reason.
bool MakePrivateStagingDir(const std::string& folder, int& sysError);

}  // namespace tresorio
