// A folder tree as a map, to compare what a procedure left with what was
// there before: each entry's path below the root maps to its content, a
// link to "<link TARGET>", a folder (its path ending in "/") to "".
#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "support/temp_tree.h"

namespace tresorio::test {

using Tree = std::map<std::string, std::string>;

// Everything below `root`, links not followed; an entry named `skip`
// directly below the root is left out with all it holds.
inline Tree Snapshot(const std::string& root, const std::string& skip = "") {
    namespace fs = std::filesystem;
    Tree t;
    const fs::path top = Utf8Path(root);
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const std::u8string name = it->path().lexically_relative(top).generic_u8string();
        const std::string rel(name.begin(), name.end());
        if (!skip.empty() && rel == skip) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink()) t[rel] = "<link " + fs::read_symlink(it->path()).string() + ">";
        else if (it->is_regular_file()) t[rel] = ReadText(it->path().string());
        else t[rel + "/"] = "";
    }
    return t;
}

}  // namespace tresorio::test
