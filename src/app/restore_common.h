// What the restore, the check and the rollback of a restore share: where
// a part is staged, how the backup file is named in their lines, and what
// an installation left half restored is told.
#pragma once
#include <string>

#include "app/korvi_tresorio.h"
#include "files/staged_tree.h"

namespace tresorio {

// Where a part is staged: a folder of its own inside the staging folder, so
// the parts stay apart even when the data folder is the program folder.
std::string StagingOf(const std::string& folder, const std::string& part);

// How the backup file itself is named in the lines about it.
std::string SourceWhat(const std::string& source);

// A swap whose rollback could not end leaves the installation part old,
// part new: said in the pane, in the TErr (the window's box, the event
// log's reason), with the entry that keeps it so and what finishes it.
// False, and nothing said, when the installation is not left so.
bool TellHalfRestored(TKorviTresorio& inst, const TSwapResult& r);

}  // namespace tresorio
