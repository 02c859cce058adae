// The folder part and the name part of a file path (native "/" delimiter).
#pragma once
#include <string>

namespace tresorio {

// "dir/sub/a.txt" -> "dir/sub/" (with its delimiter); "" when there is none.
inline std::string FolderOfPath(const std::string& path) {
    size_t pos = path.rfind('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

// "dir/sub/a.txt" -> "a.txt"; the whole text when there is no delimiter.
inline std::string NameOfPath(const std::string& path) {
    size_t pos = path.rfind('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

}  // namespace tresorio
