// Forcing written data onto the disk, so that a file renamed into place after
// a crash is either the old file or the complete new one, never a torn one.
#pragma once
#include <string>

namespace tresorio {

// Flushes the data and metadata of the file or folder `path` to the storage
// device. Returns false and sets `sysError` (the system error number) on failure.
bool SyncPathToDisk(const std::string& path, int& sysError);

// Everything written below `folder` reaches the storage device, in the
// cheapest form the system offers: on Linux one flush of the whole file
// system that holds it (syncfs), on Windows each file and folder below it
// flushed. Returns false and sets `sysError` on failure.
bool SyncTreeToDisk(const std::string& folder, int& sysError);

}  // namespace tresorio
