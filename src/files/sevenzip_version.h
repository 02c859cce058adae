// The two version bytes behind a 7z archive's signature (offset 6): the
// only bytes of its start that no CRC guards.
#pragma once
#include <string>

#include "files/archive_span.h"

namespace tresorio {

// False, with the reason in `why` (Czech), when `archive` (a whole file or a
// stretch of one) starts with the 7z signature but carries a format version
// 7-Zip does not write (major 0, minor 2 to 4). True otherwise: what is no
// 7z archive, or cannot be read, the reader itself names.
bool SevenZipVersionSound(const TArchiveSpan& archive, std::string& why);

}  // namespace tresorio
