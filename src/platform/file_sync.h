// Forcing written data onto the disk, so that a file renamed into place after
// a crash is either the old file or the complete new one, never a torn one.
#pragma once
#include <string>

namespace tresorio {

// Flushes the data and metadata of the file or folder `path` to the storage
// device. Returns false and sets `sysError` (the system error number) on failure.
bool SyncPathToDisk(const std::string& path, int& sysError);

}  // namespace tresorio
