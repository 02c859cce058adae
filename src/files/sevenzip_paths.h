// The one place that decides where an archive item may be written. Every
// extraction goes through it: items that would leave the target folder are
// refused, whoever made the archive.
#pragma once
#include <string>
#include <unordered_map>

namespace tresorio {

// Resolves the stored name `storedName` below the folder `destDir`. Refuses
// (false, reason in `why`) absolute names, drive letters, ".." segments and
// names that are empty once "." segments are dropped. "/" separates folders;
// on Windows "\" does too (archives made there may use either), on POSIX a
// "\" is a letter of the name. A name starting with either is refused.
// On success `target` is destDir + the cleaned relative name ("/" separated).
bool SevenZipTargetPath(const std::string& destDir, const std::string& storedName, std::string& target,
                        std::string& why);

// Whether a symbolic link stored as `storedName` with the link text
// `linkValue` points to a place inside `destDir` (judged on the names, the
// way the link would be followed from its own folder). Absolute link texts
// are refused, and so is ".." behind a name ("b/../c"): "b" may itself be a
// link, and then ".." leads out of wherever it points.
bool SevenZipLinkStaysInside(const std::string& storedName, const std::string& linkValue, std::string& why);

enum class SevenZipItemKind { File, Dir, Link, Other };

// The name rules of the file system that items are written to.
struct TItemNameRules {
    // Windows' rules: no device names (CON, NUL, AUX.txt, COM1...), no
    // trailing dot or blank, none of <>:"|?* (":" would write an alternate
    // data stream), no control characters, no path too long to be reached.
    bool windowsNames = false;
    // Two names that differ only in case are one file.
    bool caseInsensitive = false;
};
// The rules of the system the program runs on.
TItemNameRules PlatformItemNameRules();

// Why Windows cannot hold a file or folder named `part` (one part of a path,
// UTF-8), in Czech; "" when it can.
std::string WindowsNameRefusal(const std::string& part);

// `name` as the operator reads it: control characters shown as \xNN.
std::string ItemNameForDisplay(const std::string& name);

// The one check of an archive's items, made the same way whether the
// archive is unpacked or only tested, so a check never passes what an
// unpacking refuses. Items are given in archive order. Refused: a name the
// target rules refuse (SevenZipTargetPath), a name part longer than a file
// name may be, a link that points out, and an item below an earlier item
// that is a file or a link (it would be written through the link), or a
// folder where an earlier item is a file, or a file where one is a folder.
// Under Windows' rules a name Windows cannot hold is refused too, and where
// case does not count, a name that differs from an earlier one only in case.
// A folder named "./" is the target folder itself (`rel` empty).
class SevenZipItemCheck {
public:
    explicit SevenZipItemCheck(TItemNameRules rules = PlatformItemNameRules()) : fRules(rules) {}
    // `storedName` as stored; `linkValue` the link text of a link. On
    // success `rel` is the cleaned relative name ("a/b/c").
    bool Check(const std::string& storedName, SevenZipItemKind kind, const std::string& linkValue, std::string& rel,
               std::string& why);

private:
    struct Seen {
        SevenZipItemKind kind;
        std::string spelling;  // the name as the first item wrote it
    };
    bool Record(const std::string& rel, SevenZipItemKind kind, std::string& why);

    TItemNameRules fRules;
    // relative name (folded where case does not count) -> kind, folders on the way included
    std::unordered_map<std::string, Seen> fSeen;
};

// The longest name of one file or folder, in bytes.
constexpr size_t kMaxItemNamePart = 255;
// The longest relative name of an item under Windows' rules, in UTF-16
// units: the restore puts its staging folders and the target folder in
// front, and beyond a few thousand characters only the long-path forms of
// the system's calls reach a file (the product's programs and Explorer
// reach far less).
constexpr size_t kMaxItemPathWindows = 4000;

}  // namespace tresorio
