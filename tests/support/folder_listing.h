// The entries of one folder with their kinds, as the folder listing reads them.
#pragma once
#include <map>
#include <string>

#include "platform/dir_walk.h"

namespace tresorio::test {

inline std::map<std::string, TDirEntryKind> ListFolder(const std::string& dir) {
    std::map<std::string, TDirEntryKind> out;
    TDirReader reader(dir);
    std::string name;
    TDirEntryKind kind;
    while (reader.Next(name, kind)) out[name] = kind;
    return out;
}

}  // namespace tresorio::test
