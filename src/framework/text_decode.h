// Turns the bytes of a text file into UTF-8: a UTF-8 or UTF-16 byte-order mark
// selects that encoding and is dropped; without one the bytes are taken as
// UTF-8 when they are valid UTF-8, else as the given Windows code page (files
// written by the Windows programs are windows-1250).
#pragma once
#include <string>
#include <string_view>

namespace tresorio {

std::string DecodeTextBytes(std::string_view bytes, int fallbackCodePage = 1250);

}  // namespace tresorio
