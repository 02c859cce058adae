// A folder tree staged beside its target and then put in place. A restore
// unpacks each part of a backup into a staging folder inside the folder it
// restores (so both are on one file system) and moves the staged entries
// into place only when every part has been read completely: each entry is
// renamed relative to open folder handles (never through a symbolic link),
// folders are merged, files and links replace those of the same name, and an
// entry of another kind in the way is removed first. Nothing is copied.
#pragma once
#include <string>

namespace tresorio {

// Removes the folder `name` inside `folder` with everything in it, links not
// followed (the staging of a finished run, or what a killed run left). True
// when it is gone.
bool RemoveStagingDir(const std::string& folder, const std::string& name, int& sysError);

// Moves everything inside `staging` into `target` and removes the emptied
// staging folders. A top-level entry named `keep` (the staging folder's own
// name inside the target) is left where it is. False at the first entry that
// cannot be moved: `failed` names it and `sysError` tells why; what was moved
// before stays moved.
bool MoveStagedTree(const std::string& staging, const std::string& target, const std::string& keep,
                    std::string& failed, int& sysError);

}  // namespace tresorio
