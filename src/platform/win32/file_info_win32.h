// Entry information from the Windows file calls, shared by the folder
// listing and the file system functions.
#pragma once
#include <windows.h>

#include <string>

#include "platform/dir_walk.h"
#include "platform/file_system.h"

namespace tresorio {

// The kind of an entry from its attributes and (for a reparse point) its tag:
// symbolic links and junctions are links, other reparse points (such as
// deduplicated or cloud files) are what their attributes say.
TDirEntryKind KindOfAttributes(DWORD attributes, DWORD reparseTag);

// The same kind as the file system functions name it.
TFileKind FileKindOf(TDirEntryKind kind);

// Details of `path`; with `followLinks` those of what a link points to.
bool StatWinPath(const std::string& path, TDirEntryStat& st, bool followLinks);

// The attributes and reparse tag of `path` itself (no link followed);
// false when it does not exist or cannot be examined.
bool WinAttributesOf(const std::string& path, DWORD& attributes, DWORD& reparseTag,
                     WIN32_FILE_ATTRIBUTE_DATA* data = nullptr);

// `p` without the delimiters that end it (a root keeps its own: "C:\", "\\").
std::string WithoutTrailingDelimiter(std::string p);

}  // namespace tresorio
