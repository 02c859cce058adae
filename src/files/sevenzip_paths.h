// The one place that decides where an archive item may be written. Every
// extraction goes through it: items that would leave the target folder are
// refused, whoever made the archive.
#pragma once
#include <string>
#include <unordered_map>

namespace tresorio {

// Resolves the stored name `storedName` below the folder `destDir`. Refuses
// (false, reason in `why`) absolute names, drive letters, ".." segments and
// names that are empty once "." segments are dropped. Both "/" and "\" count as
// folder separators, since archives made on Windows may use either.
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

// The one check of an archive's items, made the same way whether the
// archive is unpacked or only tested, so a check never passes what an
// unpacking refuses. Items are given in archive order. Refused: a name the
// target rules refuse (SevenZipTargetPath), a name part longer than a file
// name may be, a link that points out, and an item below an earlier item
// that is a file or a link (it would be written through the link), or a
// folder where an earlier item is a file, or a file where one is a folder.
class SevenZipItemCheck {
public:
    // `storedName` as stored; `linkValue` the link text of a link. On
    // success `rel` is the cleaned relative name ("a/b/c").
    bool Check(const std::string& storedName, SevenZipItemKind kind, const std::string& linkValue, std::string& rel,
               std::string& why);

private:
    std::unordered_map<std::string, SevenZipItemKind> fSeen;  // relative name -> kind, folders on the way included
};

// The longest name of one file or folder, in bytes.
constexpr size_t kMaxItemNamePart = 255;

}  // namespace tresorio
