#include "files/sevenzip_paths.h"

#include <string_view>
#include <vector>

#include "platform/dir_walk.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// A folder separator in a stored name: "/", and the system's own delimiter
// ("\" on Windows, where archives may use either). On POSIX a "\" is a
// letter of a name, as the folder listing gave it: never split there.
bool IsSep(char c) { return c == '/' || c == kPathDelimiter; }

bool HasDriveLetter(const std::string& s) {
    return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

std::vector<std::string> Segments(const std::string& s) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (IsSep(c)) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    parts.push_back(cur);
    return parts;
}

// Whether a part of `name` between any delimiters, "/" or "\", is "..": the
// name would climb out where "\" delimits, so it is refused on every system
// and a check here agrees with one on Windows.
bool ClimbsOnAnySystem(const std::string& name) {
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool SevenZipTargetPath(const std::string& destDir, const std::string& storedName, std::string& target,
                        std::string& why) {
    target.clear();
    if (storedName.empty()) {
        why = "prázdný název položky";
        return false;
    }
    // A name that starts at a root on any system ("\x" on Windows) is refused everywhere.
    if (IsPathDelimiter(storedName[0])) {
        why = "absolutní název položky";
        return false;
    }
    if (HasDriveLetter(storedName)) {
        why = "název položky s písmenem jednotky";
        return false;
    }
    if (ClimbsOnAnySystem(storedName)) {
        why = "název položky vede ven z cílové složky";
        return false;
    }
    std::string rel;
    for (const std::string& seg : Segments(storedName)) {
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            why = "název položky vede ven z cílové složky";
            return false;
        }
        if (seg.find('\0') != std::string::npos) {
            why = "název položky se znakem NUL";
            return false;
        }
        if (!rel.empty()) rel += '/';
        rel += seg;
    }
    if (rel.empty()) {
        why = "prázdný název položky";
        return false;
    }
    target = destDir;
    if (!target.empty() && !IsSep(target.back())) target += '/';
    target += rel;
    return true;
}

bool SevenZipLinkStaysInside(const std::string& storedName, const std::string& linkValue, std::string& why) {
    if (linkValue.empty() || IsSep(linkValue[0]) || HasDriveLetter(linkValue)) {
        why = "symbolický odkaz na absolutní místo";
        return false;
    }
    // Depth of the link's own folder below the target, then walk the link text.
    std::vector<std::string> at;
    for (const std::string& seg : Segments(storedName))
        if (!seg.empty() && seg != ".") at.push_back(seg);
    if (!at.empty()) at.pop_back();  // the link itself
    long depth = static_cast<long>(at.size());
    bool named = false;  // a name has been passed: the walk may now be inside another link
    for (const std::string& seg : Segments(linkValue)) {
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            // Judged on names, "b/.." is where it started; followed on disk,
            // it is the parent of wherever "b" leads (another link, perhaps
            // one extracted later), which can be outside the target.
            if (named) {
                why = "symbolický odkaz se vrací přes pojmenovanou složku";
                return false;
            }
            if (--depth < 0) {
                why = "symbolický odkaz vede ven z cílové složky";
                return false;
            }
        } else {
            ++depth;
            named = true;
        }
    }
    return true;
}

TItemNameRules PlatformItemNameRules() {
    TItemNameRules rules;
    rules.windowsNames = DirNamesFollowWindowsRules();
    rules.caseInsensitive = !DirNamesCaseSensitive();
    return rules;
}

std::string WindowsNameRefusal(const std::string& part) {
    for (unsigned char c : part) {
        if (c < 32) return "řídicí znak v názvu";
        if (c == ':') return "dvojtečka v názvu (zapsala by alternativní datový proud)";
        if (std::string_view("<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
            return std::string("znak ") + static_cast<char>(c) + " v názvu, který Windows nepřipouští";
    }
    if (!part.empty() && (part.back() == '.' || part.back() == ' ')) return "název končí tečkou nebo mezerou";
    // A device name stays a device with any extension and with blanks
    // before it ("NUL .txt").
    std::string base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = Utf8Upper(base);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    bool device = false;
    for (const char* d : kDevices) device |= base == d;
    // COM1-9 and LPT1-9, with the superscript digits Windows counts too.
    if ((base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base.size() > 3) {
        const std::string digit = base.substr(3);
        device |= (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\u00B9" ||
                  digit == "\u00B2" || digit == "\u00B3";
    }
    if (device) return "název zařízení Windows (" + part + ")";
    return "";
}

std::string ItemNameForDisplay(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (unsigned char c : name) {
        if (c < 32 || c == 127) {
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

// "./" or "." (what a tool packing "." stores for it): the target folder itself.
static bool NamesTheTarget(const std::string& storedName) {
    if (storedName.empty() || IsSep(storedName[0])) return false;
    for (const std::string& seg : Segments(storedName))
        if (!seg.empty() && seg != ".") return false;
    return true;
}

bool SevenZipItemCheck::Check(const std::string& storedName, SevenZipItemKind kind, const std::string& linkValue,
                              std::string& rel, std::string& why) {
    if (kind == SevenZipItemKind::Dir && NamesTheTarget(storedName)) {
        rel.clear();
        return true;
    }
    std::string target;
    if (!SevenZipTargetPath("", storedName, target, why)) return false;
    rel = target;
    for (const std::string& part : Segments(rel)) {
        if (part.size() > kMaxItemNamePart) {
            why = "název položky je delší, než smí být název souboru";
            return false;
        }
        if (fRules.windowsNames && !(why = WindowsNameRefusal(part)).empty()) return false;
    }
    if (fRules.windowsNames && Utf8ToUtf16(rel).size() > kMaxItemPathWindows) {
        why = "cesta položky je delší, než ji Windows dovolí zapsat";
        return false;
    }
    if (kind == SevenZipItemKind::Link && !SevenZipLinkStaysInside(storedName, linkValue, why)) return false;
    // The folders on the way: none may be a file or a link of an earlier item.
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
        if (!Record(rel.substr(0, slash), SevenZipItemKind::Dir, why)) return false;
    return Record(rel, kind, why);
}

bool SevenZipItemCheck::Record(const std::string& rel, SevenZipItemKind kind, std::string& why) {
    auto [it, added] = fSeen.emplace(fRules.caseInsensitive ? Utf8Lower(rel) : rel, Seen{kind, rel});
    if (added) return true;
    // Where case does not count, both would be written to one file.
    if (it->second.spelling != rel) {
        why = "liší se od položky " + ItemNameForDisplay(it->second.spelling) + " jen velikostí písmen";
        return false;
    }
    const bool wasDir = it->second.kind == SevenZipItemKind::Dir, isDir = kind == SevenZipItemKind::Dir;
    if (wasDir && isDir) return true;
    if (wasDir != isDir) {
        why = isDir ? "složka na cestě je symbolický odkaz nebo soubor" : "v cestě je složka";
        return false;
    }
    it->second.kind = kind;  // a later file or link replaces an earlier one
    return true;
}

}  // namespace tresorio
