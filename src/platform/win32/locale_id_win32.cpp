// The user's locale id and the system's ANSI code page.
#include <windows.h>

#include "platform/file_version_info.h"
#include "platform/text.h"

namespace tresorio {

uint32_t UserDefaultLocaleId() { return static_cast<uint32_t>(GetUserDefaultLCID()); }
uint32_t AnsiCodePageId() { return static_cast<uint32_t>(SystemAnsiCodePage()); }

}  // namespace tresorio
