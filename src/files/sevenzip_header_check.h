// Every CRC that guards a 7z archive's headers, checked the way 7-Zip checks
// them before anything is read: the start header's, the next header's and,
// when the header is itself packed (as 7-Zip and our writer store it), the
// CRC of the unpacked header. A changed byte anywhere in them makes the
// archive damaged, however a reader would have decoded it.
#pragma once
#include <string>

namespace tresorio {

// True when the headers of `archivePath` are sound, or when their form is
// one this check does not judge (a reader decides then); false with the
// reason in `why` when a CRC does not match or a header is cut short.
bool SevenZipHeadersSound(const std::string& archivePath, std::string& why);

}  // namespace tresorio
