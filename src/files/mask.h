// File-name masks and the filter wildcard rule of file lists.
//
// Two different wildcard rules live here, because the folder listing and the
// name filters of a file list have always matched differently:
//  - TNameMask: the folder listing's rule ("*" any run, "?" one character,
//    case ignored, a mask ending in ".*" also matches names without a dot, a
//    mask without "*" matches only names of exactly its length);
//  - MatchWild: the name filters' rule (pieces between "*" searched in turn;
//    see MatchWild below).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tresorio {

// A compiled folder-listing mask; matching a name costs no allocation for
// the common masks ("*", "*.*", "*.ext").
class TNameMask {
public:
    TNameMask() : TNameMask("*.*") {}
    explicit TNameMask(std::string_view mask);

    // The listing's test: wildcard match without regard to case; with the
    // ".*" rule. Does not apply the length rule (see LengthOk).
    bool Matches(std::string_view name) const;
    // The length rule of the walk: a mask without "*" accepts only names of
    // exactly as many characters as the mask has.
    bool LengthOk(std::string_view name) const;
    // Both tests.
    bool Accepts(std::string_view name) const { return Matches(name) && LengthOk(name); }

    const std::string& Text() const { return fText; }
    bool HasStar() const { return fHasStar; }

private:
    enum class Kind { kAll, kStarSuffix, kGeneral };
    std::string fText;
    std::u16string fFolded;        // upper-cased mask
    std::u16string fFoldedNoDotStar;  // without the trailing ".*" (".*" rule)
    std::u16string fSuffix;        // for kStarSuffix: the part after the "*"
    bool fHasStar = false;
    bool fEndsDotStar = false;
    size_t fLength = 0;            // in UTF-16 units, as the length rule counts
    Kind fKind = Kind::kGeneral;
};

// Convenience: TNameMask(mask).Accepts(name).
bool MatchesFileMask(std::string_view name, std::string_view mask);

// The name filters' wildcard rule: `entry` is split at every "*" (empty pieces
// skipped); each piece ("?" = any one character) is searched in `name` from
// the current start, and the next search starts where that piece was found.
// The first piece (before any "*") must be found at the start, and when it is
// the only piece it must be as long as the name; the last piece (after the
// last "*"), when it is not also the first, must be found, at its first
// occurrence from the start, exactly at the end of the name. Case is ignored
// (upper-case mapping). So "unins00?.exe" matches unins000.exe but not
// unins0001.exe, and "*.log" does not match a.log.log.
bool MatchWild(std::string_view name, std::string_view entry);

// Splits a mask text at every ";" in text order. With `trimEntries` each
// piece is trimmed of blanks; empty pieces are always dropped (include and
// exclude lists trim, the skip filter does not).
std::vector<std::string> SplitMaskText(std::string_view text, bool trimEntries);

}  // namespace tresorio
