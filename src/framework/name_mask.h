// The folder listing's wildcard rule, and the splitting of mask lists.
//
// The rule: "*" any run, "?" one character (one UTF-16 unit, as the listing
// counts), case ignored, "*.*" everything, and a mask ending in ".*" also
// matches names without a dot. The folder walk adds a length rule: a mask
// without "*" accepts only names of exactly its length.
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
    std::u16string fFolded;           // upper-cased mask
    std::u16string fFoldedNoDotStar;  // without the trailing ".*" (".*" rule)
    std::u16string fSuffix;           // for kStarSuffix: the part after the "*"
    bool fHasStar = false;
    bool fEndsDotStar = false;
    size_t fLength = 0;               // in UTF-16 units, as the length rule counts
    Kind fKind = Kind::kGeneral;
};

// Splits a mask text at every ";" in text order. With `trimEntries` each
// piece is trimmed of blanks; empty pieces are always dropped (include and
// exclude lists trim, the skip filter and deleting by mask do not).
std::vector<std::string> SplitMaskText(std::string_view text, bool trimEntries);

}  // namespace tresorio
