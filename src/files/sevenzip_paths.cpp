#include "files/sevenzip_paths.h"

#include <vector>

namespace tresorio {
namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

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

}  // namespace

bool SevenZipTargetPath(const std::string& destDir, const std::string& storedName, std::string& target,
                        std::string& why) {
    target.clear();
    if (storedName.empty()) {
        why = "empty item name";
        return false;
    }
    if (IsSep(storedName[0])) {
        why = "absolute item name";
        return false;
    }
    if (HasDriveLetter(storedName)) {
        why = "item name with a drive letter";
        return false;
    }
    std::string rel;
    for (const std::string& seg : Segments(storedName)) {
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            why = "item name leads out of the target folder";
            return false;
        }
        if (seg.find('\0') != std::string::npos) {
            why = "item name with a NUL character";
            return false;
        }
        if (!rel.empty()) rel += '/';
        rel += seg;
    }
    if (rel.empty()) {
        why = "empty item name";
        return false;
    }
    target = destDir;
    if (!target.empty() && !IsSep(target.back())) target += '/';
    target += rel;
    return true;
}

bool SevenZipLinkStaysInside(const std::string& storedName, const std::string& linkValue, std::string& why) {
    if (linkValue.empty() || IsSep(linkValue[0]) || HasDriveLetter(linkValue)) {
        why = "symbolic link to an absolute place";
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
                why = "symbolic link climbing back through a named folder";
                return false;
            }
            if (--depth < 0) {
                why = "symbolic link pointing out of the target folder";
                return false;
            }
        } else {
            ++depth;
            named = true;
        }
    }
    return true;
}

bool SevenZipItemCheck::Check(const std::string& storedName, SevenZipItemKind kind, const std::string& linkValue,
                              std::string& rel, std::string& why) {
    std::string target;
    if (!SevenZipTargetPath("", storedName, target, why)) return false;
    rel = target;
    for (const std::string& part : Segments(rel)) {
        if (part.size() > kMaxItemNamePart) {
            why = "item name longer than a file name may be";
            return false;
        }
    }
    if (kind == SevenZipItemKind::Link && !SevenZipLinkStaysInside(storedName, linkValue, why)) return false;
    // The folders on the way: none may be a file or a link of an earlier item.
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
        auto [it, added] = fSeen.emplace(rel.substr(0, slash), SevenZipItemKind::Dir);
        if (!added && it->second != SevenZipItemKind::Dir) {
            why = "a folder on the way is a symbolic link or a file";
            return false;
        }
    }
    auto [it, added] = fSeen.emplace(rel, kind);
    if (added) return true;
    const bool wasDir = it->second == SevenZipItemKind::Dir, isDir = kind == SevenZipItemKind::Dir;
    if (wasDir != isDir) {
        why = isDir ? "a folder on the way is a symbolic link or a file" : "a folder is in the way";
        return false;
    }
    it->second = kind;  // a later file or link replaces an earlier one
    return true;
}

}  // namespace tresorio
