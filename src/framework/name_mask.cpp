/*
 * Compiles a mask once, tests names against it, and cuts mask lists into single masks. The
 * constructor picks a kind from the upper-cased mask and Matches follows it: accept everything,
 * compare a suffix in place, or fold the name and run Glob. Glob compares exact units, so name and
 * mask must both pass through Folded first.
 */
#include "framework/name_mask.h"

#include "platform/text.h"

namespace tresorio {
namespace {

std::u16string Folded(std::string_view s) { return Utf8ToUtf16(Utf8Upper(s)); }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Classic wildcard match with one backtrack point ("*" any run, "?" one unit).
bool Glob(std::u16string_view name, std::u16string_view mask) {
    // With mask *AB and name AAB the star first takes nothing and the match fails at the second A;
    // the star then takes one unit and the rest fits.
    size_t n = 0, m = 0, starM = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM != std::u16string_view::npos) {
            // Only the latest star is widened, one unit at a time; earlier ones need no retry,
            // since the later star can absorb whatever they would have taken.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*') ++m;
    return m == mask.size();
}

}  // namespace

TNameMask::TNameMask(std::string_view mask) : fText(mask) {
    fHasStar = fText.find('*') != std::string::npos;
    fFolded = Folded(fText);
    fLength = fFolded.size();
    fEndsDotStar = fFolded.size() >= 2 && fFolded.compare(fFolded.size() - 2, 2, u".*") == 0;
    if (fEndsDotStar) fFoldedNoDotStar = fFolded.substr(0, fFolded.size() - 2);

    bool onlyStars = !fFolded.empty() && fFolded.find_first_not_of(u'*') == std::u16string::npos;
    // An empty mask does not count as only stars: it stays kGeneral and matches just the empty
    // name.
    if (onlyStars || fFolded == u"*.*") {
        fKind = Kind::kAll;
    } else if (fFolded.size() > 1 && fFolded[0] == u'*' && fFolded.find_first_of(u"*?", 1) == std::u16string::npos &&
               IsAscii(fText)) {
        // "*.ext": a plain suffix test, byte by byte.
        fKind = Kind::kStarSuffix;
        fSuffix = fFolded.substr(1);
    }
}

bool TNameMask::Matches(std::string_view name) const {
    switch (fKind) {
        case Kind::kAll:
            return true;
        case Kind::kStarSuffix: {
            // Letters outside ASCII never fold onto ASCII ones, so an ASCII
            // suffix can be compared bytewise with ASCII case folding.
            if (name.size() < fSuffix.size()) return false;
            size_t off = name.size() - fSuffix.size();
            for (size_t i = 0; i < fSuffix.size(); ++i)
                if (AsciiUpper(name[off + i]) != static_cast<char>(fSuffix[i])) return false;
            return true;
        }
        case Kind::kGeneral:
            break;
    }
    std::u16string folded = Folded(name);
    if (Glob(folded, fFolded)) return true;
    // READ*.* fails on "readme" for want of a dot, so the name is tried again against READ*.
    return fEndsDotStar && folded.find(u'.') == std::u16string::npos && Glob(folded, fFoldedNoDotStar);
}

bool TNameMask::LengthOk(std::string_view name) const {
    if (fHasStar) return true;
    if (IsAscii(name)) return name.size() == fLength;
    return Utf8ToUtf16(name).size() == fLength;
}

std::vector<std::string> SplitMaskText(std::string_view text, bool trimEntries) {
    std::vector<std::string> out;
    size_t b = 0;
    // b may equal the size, giving an empty last piece that is dropped; b then becomes size + 1
    // and ends the loop. "*.txt;;*.doc;" gives two masks.
    while (b <= text.size()) {
        size_t e = text.find(';', b);
        if (e == std::string_view::npos) e = text.size();
        std::string piece = trimEntries ? Trim(text.substr(b, e - b)) : std::string(text.substr(b, e - b));
        if (!piece.empty()) out.push_back(std::move(piece));
        b = e + 1;
    }
    return out;
}

}  // namespace tresorio
