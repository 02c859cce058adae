#include "platform/path.h"

#include <vector>

namespace tresorio {

std::string ToNativePath(std::string path) {
    for (char& c : path)
        if (IsPathDelimiter(c)) c = kPathDelimiter;
    return path;
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && IsPathDelimiter(path[0]); }

std::string FolderOfPath(const std::string& path) {
    size_t pos = path.rfind(kPathDelimiter);
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string NameOfPath(const std::string& path) {
    size_t pos = path.rfind(kPathDelimiter);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string IncludeTrailingDelimiter(const std::string& dir) {
    if (dir.empty() || dir.back() == kPathDelimiter) return dir;
    return dir + kPathDelimiter;
}

std::string NormalizePath(const std::string& path) {
    std::string p = ToNativePath(path);
    if (p.empty()) return p;
    bool absolute = IsAbsolutePath(p);
    bool trailing = p.back() == kPathDelimiter;
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= p.size()) {
        size_t e = p.find(kPathDelimiter, pos);
        if (e == std::string::npos) e = p.size();
        std::string part = p.substr(pos, e - pos);
        pos = e + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (absolute) continue;  // above the root stays at the root
        }
        parts.push_back(part);
    }
    std::string out = absolute ? std::string(1, kPathDelimiter) : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += kPathDelimiter;
        out += parts[i];
    }
    if (out.empty()) return absolute ? std::string(1, kPathDelimiter) : (trailing ? "./" : ".");
    if (trailing && out.back() != kPathDelimiter) out += kPathDelimiter;
    return out;
}

std::string ResolveRelativeFile(const std::string& name, const std::string& baseDir) {
    std::string n = ToNativePath(name);
    if (IsAbsolutePath(n)) return NormalizePath(n);
    return NormalizePath(IncludeTrailingDelimiter(NormalizePath(baseDir)) + n);
}

std::string ResolveRelativeDir(const std::string& name, const std::string& baseDir) {
    return IncludeTrailingDelimiter(ResolveRelativeFile(name.empty() ? "./" : name, baseDir));
}

}  // namespace tresorio
