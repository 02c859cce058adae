// The one place that decides where an archive item may be written. Every
// extraction goes through it: items that would leave the target folder are
// refused, whoever made the archive.
#pragma once
#include <string>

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

}  // namespace tresorio
