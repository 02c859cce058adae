#include "files/file_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>

#include <fmt/format.h>

#include "files/mask.h"
#include "framework/display_name.h"
#include "framework/err.h"
#include "framework/log_time.h"
#include "framework/folders.h"
#include "framework/log.h"
#include "platform/path.h"
#include "platform/clock.h"
#include "platform/dir_walk.h"
#include "platform/text.h"

namespace tresorio {
namespace {

constexpr uint64_t kProgressIntervalMs = 250;

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// "yyyymmddhhnnsszzz" of a framework date-time (days since 30 Dec 1899).
std::string FormatDateDb(double dt) { return FormatDateTimeQV("YYYYMMDDHHNNSSZZZ", dt); }

std::string ExtensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

// ---- path helpers -----------------------------------------------------------

std::string ExpandFolderName(const std::string& path) {
    std::string p = ToNativePath(path);
    if (!IsAbsolutePath(p)) p = IncludeTrailingDelimiter(DirCurrentFolder()) + p;
    return IncludeTrailingDelimiter(NormalizePath(p));
}

void SplitPathMask(const std::string& entry, std::string& folder, std::string& mask, const std::string& defaultMask) {
    folder.clear();
    mask.clear();
    if (entry.empty()) return;
    std::string e = ToNativePath(entry);
    if (HasWildcard(e) || !DirIsFolder(e)) {
        folder = FolderOfPath(e);
        mask = NameOfPath(e);
    } else {
        folder = IncludeTrailingDelimiter(e);
        mask = defaultMask;
    }
    if (folder.empty()) folder = "./";
    if (mask.empty()) mask = defaultMask;
}

std::string ResolveFolder(const std::string& folder, const std::string& rootDir) {
    std::string f = ToNativePath(folder);
    if (f.empty()) f = "./";
    // An absolute folder stays; "./x", "../x" and "x" are all taken inside the root.
    if (!IsAbsolutePath(f)) f = IncludeTrailingDelimiter(rootDir) + f;
    return ExpandFolderName(f);
}

namespace {

// ---- the line index ---------------------------------------------------------

// Finds the lines of a result list by content in constant time: an open
// addressing table of line numbers (with part of each hash beside it, so a
// probe rarely touches a line) over the list itself, which stays the only copy
// of the text. Equal lines already in the list when it is built (a caller's
// list may hold them) are chained in list order, so the first one is always
// the one found. Hand-made because the standard containers measured slower in
// bench/file_list_bench (100000 files): a std::unordered_set of line numbers
// keyed by their text about 20 % slower, a std::unordered_map of the texts
// about 70 % slower.
class TLineIndex {
public:
    TLineIndex(const std::vector<std::string>& lines, bool caseSensitive)
        : fLines(lines), fCaseSensitive(caseSensitive) {
        Rehash(std::max<size_t>(1024, lines.size() * 2));
        for (size_t i = 0; i < lines.size(); ++i) Append(static_cast<uint32_t>(i));
    }

    // The first live line equal to `line`, or kNone.
    uint32_t Find(const std::string& line) const {
        const size_t slot = fCaseSensitive ? SlotOf(line) : SlotOf(Utf8Lower(line));
        return fSlots[slot].line < kTomb ? fSlots[slot].line : kNone;
    }

    // Indexes the line just appended to the list (the caller checked that no
    // equal line is live).
    void Append(uint32_t lineNo) {
        if (fFolded.size() <= lineNo && !fCaseSensitive) fFolded.resize(lineNo + 1);
        if (!fCaseSensitive) fFolded[lineNo] = Utf8Lower(fLines[lineNo]);
        if (fNext.size() <= lineNo) fNext.resize(lineNo + 1, kNone);
        if ((fUsed + 1) * 2 > fSlots.size()) Rehash(fSlots.size() * 2);
        const std::string& key = Key(lineNo);
        const uint64_t h = Hash(key);
        size_t slot = Probe(key, h);
        if (fSlots[slot].line < kTomb) {
            // An equal line is already there: chain this one behind it.
            uint32_t n = fSlots[slot].line;
            while (fNext[n] != kNone) n = fNext[n];
            fNext[n] = lineNo;
            return;
        }
        if (fSlots[slot].line == kEmpty) ++fUsed;
        fSlots[slot] = {lineNo, static_cast<uint32_t>(h >> 32)};
    }

    // Forgets the first live line equal to `line` and returns its number, or kNone.
    uint32_t RemoveFirst(const std::string& line) {
        const size_t slot = fCaseSensitive ? SlotOf(line) : SlotOf(Utf8Lower(line));
        const uint32_t first = fSlots[slot].line;
        if (first >= kTomb) return kNone;
        if (fNext[first] != kNone)
            fSlots[slot].line = fNext[first];
        else
            fSlots[slot].line = kTomb;
        return first;
    }

    static constexpr uint32_t kNone = 0xFFFFFFFFu;

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr uint32_t kTomb = 0xFFFFFFFEu;
    struct Slot {
        uint32_t line;
        uint32_t hashHigh;
    };

    size_t SlotOf(const std::string& key) const { return Probe(key, Hash(key)); }
    const std::string& Key(uint32_t lineNo) const { return fCaseSensitive ? fLines[lineNo] : fFolded[lineNo]; }
    static uint64_t Hash(const std::string& key) { return std::hash<std::string_view>{}(key); }

    // The slot holding `key`, else the first free slot of its probe sequence.
    size_t Probe(const std::string& key, uint64_t h) const {
        const size_t mask = fSlots.size() - 1;
        const uint32_t high = static_cast<uint32_t>(h >> 32);
        size_t slot = static_cast<size_t>(h) & mask;
        size_t firstFree = SIZE_MAX;
        for (;;) {
            const Slot& s = fSlots[slot];
            if (s.line == kEmpty) return firstFree != SIZE_MAX ? firstFree : slot;
            if (s.line == kTomb) {
                if (firstFree == SIZE_MAX) firstFree = slot;
            } else if (s.hashHigh == high && Key(s.line) == key) {
                return slot;
            }
            slot = (slot + 1) & mask;
        }
    }

    void Rehash(size_t atLeast) {
        size_t cap = 1;
        while (cap < atLeast) cap <<= 1;
        std::vector<Slot> old = std::move(fSlots);
        fSlots.assign(cap, Slot{kEmpty, 0});
        fUsed = 0;
        const size_t mask = cap - 1;
        for (const Slot& s : old) {
            if (s.line >= kTomb) continue;
            size_t slot = static_cast<size_t>(Hash(Key(s.line))) & mask;
            while (fSlots[slot].line != kEmpty) slot = (slot + 1) & mask;
            fSlots[slot] = s;
            ++fUsed;
        }
    }

    const std::vector<std::string>& fLines;
    bool fCaseSensitive;
    std::vector<std::string> fFolded;  // folded lines, only where case does not count
    std::vector<uint32_t> fNext;       // the next equal line of a chain, or kNone
    std::vector<Slot> fSlots;
    size_t fUsed = 0;                  // slots not empty (live or tombstone)
};

}  // namespace

// ---- the result builder -----------------------------------------------------

// Adds and removes result lines for one PrepareFileList run. Lines are found
// through a hash index instead of a scan of the list; removed lines are only
// marked and dropped in one pass at the end, so neither costs more than
// linear time over the run.
class TFileList::Builder {
public:
    Builder(TFileList& owner, std::vector<std::string>& target)
        : fOwner(owner), fTarget(target), fIndex(target, owner.CaseSensitiveNames) {
        fDead.assign(target.size(), 0);
    }
    ~Builder() { Compact(); }

    // False when the walk was stopped (by the progress answer or shutdown).
    bool ProcessEntry(const std::string& rawEntry, int mark);

private:
    void AddOneFile(TFilesProcFile& walk);
    void Compact();

    TFileList& fOwner;
    std::vector<std::string>& fTarget;
    TLineIndex fIndex;
    std::vector<char> fDead;
    bool fStopped = false;
};

bool TFileList::Builder::ProcessEntry(const std::string& rawEntry, int mark) {
    const std::string entry = Trim(rawEntry);
    if (entry.empty()) return true;
    const std::string root = ExpandFolderName(fOwner.RootDir);
    std::string folder, mask;
    SplitPathMask(entry, folder, mask, "*.*");
    folder = ResolveFolder(folder, root);

    TFileProcessor proc;
    TFilesProcFile& w = proc.FilesProcFile();
    w.SetPathAndMask(folder, mask);
    if (fOwner.PrepareOpts & pflRecurseDir) {
        proc.FileProcessorOpts |= fpoProcessSubItems;
        w.MaxSubLevel().Assign(fOwner.fMaxSubLevel);
    }
    w.UserPar = mark;
    w.OnShowProgressProcB = fOwner.OnProgress;
    w.OnDisplayInt = fOwner.OnDisplayFile;
    w.NewerThanOnly = fOwner.NewerThanOnly;
    w.OlderThanOnly = fOwner.OlderThanOnly;
    w.ExcludeAttrib = fOwner.ExcludeAttrib;
    w.HasOneOfAttrib = fOwner.HasOneOfAttrib;
    // Plain result lines are names only; a template may ask for sizes and dates.
    if (fOwner.FileTemplate.empty()) w.FilesProcFileOpts |= fpfoNoFileDetails;
    proc.FileProcObj = [this](TFilesProcFile& walk) { AddOneFile(walk); };
    proc.ProcessFiles();
    if (!w.UnreadableFolder().empty() && fOwner.fListingProblem.empty())
        fOwner.fListingProblem =
            "Nelze číst složku " + w.UnreadableFolder() + ": " + SysErrorText(w.UnreadableFolderError());
    return !fStopped;
}

void TFileList::Builder::AddOneFile(TFilesProcFile& walk) {
    const std::string fullName = walk.FileNameWithPath();
    std::string line = fullName;
    if (!fOwner.FileTemplate.empty()) {
        line = fOwner.FileTemplate;
        const int64_t size = walk.ActualFileSize();
        const std::string sizeText = size < 0 ? std::string("-bad-") : std::to_string(size);
        std::vector<std::pair<std::string, std::string>> values = {
            {"FILENAMENOPATH", walk.FileName()},
            {"FILENAMEWITHPATH", fullName},
            {"FILENAME", fullName},
            {"FILEPATH", walk.ActualSearchPath()},
            {"FILEEXT", ExtensionOf(walk.FileName())},
            {"FILESIZE", std::to_string(size)},
            {"FILESIZESTR", "[FSZ:" + sizeText + "]"},
        };
        if (ContainsText(fOwner.FileTemplate, "FILEDATEDB"))
            values.emplace_back("FILEDATEDB", FormatDateDb(walk.ActualFileDateTime()));
        fOwner.ApplyTemplate(line, values);
    }

    if (walk.UserPar == 1) {
        if (!fOwner.CheckContainLists(fullName)) return;  // filtered out: no progress either
        const uint32_t listed = fIndex.Find(line);
        if (listed == TLineIndex::kNone) {
            fTarget.push_back(std::move(line));
            fDead.push_back(0);
            fIndex.Append(static_cast<uint32_t>(fTarget.size() - 1));
        } else if (fTarget[listed] != line) {
            // Another file, named as the listed one but for case: one name
            // here, so it cannot come back beside it.
            GlobalLog(nullptr, 0, "Vynechán soubor " + line + ": liší se od " + fTarget[listed] +
                                      " jen velikostí písmen");
            fOwner.CaseTwinsLeftOut.emplace_back(line, fTarget[listed]);
        }
    } else {
        const uint32_t removed = fIndex.RemoveFirst(line);
        if (removed != TLineIndex::kNone) fDead[removed] = 1;
    }

    const uint64_t now = GetTickCount64QV();
    if (now > fOwner.fAddFilesLastTC64 + kProgressIntervalMs) {
        const std::string text = "Příprava " + ShortDisplayName(fullName);
        bool goOn = true;
        if (fOwner.OnProgress) goOn = fOwner.OnProgress(nullptr, walk.PosPB(), walk.MaxPB(), text, paNoChange);
        if (fOwner.OnDisplayFile) fOwner.OnDisplayFile(text);
        fOwner.fAddFilesLastTC64 = now;
        if (!goOn) fStopped = true;
    }
    if (fOwner.Cancel->Closing()) fStopped = true;
    if (fStopped) walk.StopProcessingResultFalse();
}

void TFileList::Builder::Compact() {
    if (std::find(fDead.begin(), fDead.end(), 1) == fDead.end()) return;
    size_t out = 0;
    for (size_t i = 0; i < fTarget.size(); ++i) {
        if (i < fDead.size() && fDead[i]) continue;
        if (out != i) fTarget[out] = std::move(fTarget[i]);
        ++out;
    }
    fTarget.resize(out);
    fDead.assign(out, 0);
}

// ---- TFileList --------------------------------------------------------------

TFileList::TFileList() { Clear(); }

void TFileList::ClearParts(unsigned parts) {
    if (parts & flpEntryLists) {
        fIncludeList.clear();
        fExcludeList.clear();
        fContainOnlyList.clear();
        fContainSkipList.clear();
    }
    if (parts & flpSettings) {
        PrepareOpts = 0;
        RootDir.clear();
        fMaxSubLevel.Clear();
        NewerThanOnly = 0;
        OlderThanOnly = 0;
        FileTemplate.clear();
        ExcludeAttrib = waDirectory;
        HasOneOfAttrib = waAnyAttrib;
    }
    if (parts & flpResults) {
        fFileList.clear();
        if (fExternalStringsLink) fExternalStringsLink->clear();
    }
    if (parts & flpLink) {
        fAddFilesLastTC64 = 0;
        fExternalStringsLink = nullptr;
    }
}

void TFileList::ApplyTemplate(std::string& line,
                              const std::vector<std::pair<std::string, std::string>>& values) const {
    // One pass from left to right, so a value that itself holds "%NAME%"
    // (a file name may) is never expanded again.
    std::string out;
    out.reserve(line.size() + 64);
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '%') {
            size_t close = line.find('%', i + 1);
            if (close != std::string::npos) {
                std::string_view name(line.data() + i + 1, close - i - 1);
                auto hit = std::find_if(values.begin(), values.end(),
                                        [&](const auto& v) { return SameText(v.first, name); });
                if (hit != values.end()) {
                    out += hit->second;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += line[i++];
    }
    line = std::move(out);
}

bool TFileList::PrepareFileList(std::vector<std::string>* externalListLink) {
    fExternalStringsLink = externalListLink;
    fPrepareStopped = false;
    CaseTwinsLeftOut.clear();
    fListingProblem.clear();
    if (!(PrepareOpts & pflDontClearList)) {
        fFileList.clear();
        if (fExternalStringsLink) fExternalStringsLink->clear();
    }
    try {
        Builder builder(*this, Target());
        bool goOn = true;
        for (size_t i = 0; goOn && i < fIncludeList.size(); ++i) goOn = builder.ProcessEntry(fIncludeList[i], 1);
        for (size_t i = 0; goOn && i < fExcludeList.size(); ++i) goOn = builder.ProcessEntry(fExcludeList[i], 0);
        fPrepareStopped = !goOn;
        return goOn;
    } catch (const std::exception& e) {
        GlobalLogException(e, "PrepareFileList", 0);
        return false;
    } catch (...) {
        GlobalLog(nullptr, 0, "PrepareFileList: unknown exception");
        return false;
    }
}

bool TFileList::PrepareFileListEasy(const std::string& pathAndMask, std::vector<std::string>* externalListLink) {
    ClearParts(flpEntryLists);
    fIncludeList.push_back(pathAndMask);
    return PrepareFileList(externalListLink);
}

bool TFileList::CheckContainLists(const std::string& fileName) const {
    if (fContainOnlyList.empty() && fContainSkipList.empty()) return true;
    const std::string name = ToNativePath(fileName);
    const std::string filePart = NameOfPath(name);
    auto matches = [&](const std::string& rawEntry) {
        const std::string entry = ToNativePath(rawEntry);
        if (HasWildcard(entry)) return MatchWild(filePart, entry);
        return ContainsText(name, entry);
    };
    if (!fContainOnlyList.empty() && std::none_of(fContainOnlyList.begin(), fContainOnlyList.end(), matches))
        return false;
    return std::none_of(fContainSkipList.begin(), fContainSkipList.end(), matches);
}

}  // namespace tresorio
