/*
 * Works on path texts alone, apart from asking Windows for a drive's current folder. Resolving
 * runs in layers: delimiters are made native, PathRootLength measures the root, and NormalizePath
 * folds the "." and ".." steps behind that root. ResolveRelativeFile puts a relative name behind
 * its base before the folding, so ".." steps can climb out of the base. No state is kept between
 * calls.
 */
#include "platform/path.h"

#include <vector>

namespace tresorio {

std::string ToNativePath(std::string path) {
    for (char& c : path)
        if (IsPathDelimiter(c)) c = kPathDelimiter;
    return path;
}

std::string NativeFileName(std::string path) {
#ifdef _WIN32
    return ToNativePath(std::move(path));
#else
    return path;
#endif
}

std::string SlashesToNative(std::string rel) {
    for (char& c : rel)
        if (c == '/') c = kPathDelimiter;
    return rel;
}

namespace {

#ifdef _WIN32
constexpr const char* kSplitters = "\\/";
bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
#else
constexpr const char* kSplitters = "/";
#endif

}  // namespace

size_t PathRootLength(std::string_view p) {
#ifdef _WIN32
    if (p.size() >= 2 && IsPathDelimiter(p[0]) && IsPathDelimiter(p[1])) {  // a share: two delimiters, server, share
        const size_t server = p.find_first_of("\\/", 2);
        if (server == std::string_view::npos) return p.size();
        const size_t share = p.find_first_of("\\/", server + 1);
        // For "\\srv\data\x" the server ends at index 5 and the share at 10, so the root is the 11
        // characters "\\srv\data\". A share with nothing behind it is root as a whole.
        return share == std::string_view::npos ? p.size() : share + 1;
    }
    // "C:" and "C:dir" do not match and count as relative, since they depend on the folder current
    // on that drive.
    if (p.size() >= 3 && IsDriveLetter(p[0]) && p[1] == ':' && IsPathDelimiter(p[2])) return 3;
#endif
    return !p.empty() && IsPathDelimiter(p[0]) ? 1 : 0;
}

bool IsAbsolutePath(std::string_view path) { return PathRootLength(path) > 0; }

std::string FolderOfPath(const std::string& path) {
    size_t pos = path.find_last_of(kSplitters);
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string NameOfPath(const std::string& path) {
    size_t pos = path.find_last_of(kSplitters);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string IncludeTrailingDelimiter(const std::string& dir) {
    if (dir.empty() || dir.find_last_of(kSplitters) == dir.size() - 1) return dir;
    return dir + kPathDelimiter;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : IncludeTrailingDelimiter(dir) + name;
}

// Collects the parts behind the root as a stack that ".." pops: "/a/./b/../c/" leaves a and c and
// gives "/a/c/". Empty input stays empty.
std::string NormalizePath(const std::string& path) {
    std::string p = ToNativePath(path);
    if (p.empty()) return p;
    const size_t rootLength = PathRootLength(p);
    const bool absolute = rootLength > 0;
    const std::string root = p.substr(0, rootLength);
    bool trailing = p.back() == kPathDelimiter;
    std::vector<std::string> parts;
    size_t pos = rootLength;
    while (pos <= p.size()) {
        size_t e = p.find(kPathDelimiter, pos);
        if (e == std::string::npos) e = p.size();
        std::string part = p.substr(pos, e - pos);
        pos = e + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." cancels only a real name. In "../x/../.." the x is popped, but the last ".."
            // finds another ".." on top and is kept, giving "../..".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (absolute) continue;  // above the root stays at the root
        }
        parts.push_back(part);
    }
    std::string out = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!out.empty() && out.back() != kPathDelimiter) out += kPathDelimiter;
        out += parts[i];
    }
    // A relative path that cancels out still has to name a folder: "a/.." becomes "." and "a/../"
    // becomes "./".
    if (out.empty()) return trailing ? std::string(".") + kPathDelimiter : ".";
    if (absolute && out.size() == root.size()) return out;
    if (trailing && out.back() != kPathDelimiter) out += kPathDelimiter;
    return out;
}

#ifdef _WIN32
namespace {

// The two forms Windows resolves against a current folder although they are
// not plain relative names, with the base standing for that folder: "\dir"
// on the base's drive (or share), "Z:dir" in the base when it lies on Z:,
// else in the folder Windows keeps current on Z:. False for any other name.
bool ResolveAgainstDrive(const std::string& n, const std::string& base, std::string& out) {
    const size_t baseRoot = PathRootLength(base);
    if (n.size() >= 1 && n[0] == kPathDelimiter && (n.size() == 1 || n[1] != kPathDelimiter)) {
        // A base that is relative, or whose root is a lone delimiter, has no drive or share to
        // lend.
        if (baseRoot == 0 || baseRoot == 1) return false;
        out = base.substr(0, baseRoot) + n.substr(1);
        return true;
    }
    if (n.size() >= 2 && IsDriveLetter(n[0]) && n[1] == ':' && (n.size() == 2 || n[2] != kPathDelimiter)) {
        // Setting bit 0x20 folds the ASCII case, so "z:" and "Z:" are the same drive.
        const bool sameDrive = baseRoot == 3 && (base[0] | 0x20) == (n[0] | 0x20);
        out = IncludeTrailingDelimiter(sameDrive ? base : DriveCurrentFolder(n[0])) + n.substr(2);
        return true;
    }
    return false;
}

}  // namespace
#endif

std::string ResolveRelativeFile(const std::string& name, const std::string& baseDir) {
    std::string n = ToNativePath(name);
#ifdef _WIN32
    // Has to come before the absolute test: "\dir" has a root of length 1 and would pass there as
    // absolute, without the base's drive.
    if (std::string onDrive; ResolveAgainstDrive(n, NormalizePath(baseDir), onDrive)) return NormalizePath(onDrive);
#endif
    if (IsAbsolutePath(n)) return NormalizePath(n);
    return NormalizePath(IncludeTrailingDelimiter(NormalizePath(baseDir)) + n);
}

std::string ResolveRelativeDir(const std::string& name, const std::string& baseDir) {
    // With an empty base, an empty name would resolve to ""; "./" makes the result "./", which
    // still ends with a delimiter.
    return IncludeTrailingDelimiter(ResolveRelativeFile(name.empty() ? "./" : name, baseDir));
}

}  // namespace tresorio
