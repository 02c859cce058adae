#include "files/sevenzip_version.h"

#include <cstdint>

#include "platform/read_file.h"

namespace tresorio {

bool SevenZipVersionSound(const TArchiveSpan& archive, std::string& why) {
    // 7-Zip has written 0.2 to 0.4 since the format's start; a changed bit in
    // either byte gives none of them.
    static const uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    TReadFile file;
    int sysError = 0;
    uint8_t start[8] = {};
    // What is no 7z archive at all, or cannot be read, the reader names.
    if (!file.Open(archive.path, sysError) || file.ReadAt(start, sizeof start, archive.offset, sysError) != 8)
        return true;
    for (size_t i = 0; i < sizeof kSignature; ++i)
        if (start[i] != kSignature[i]) return true;
    const uint8_t* version = start + sizeof kSignature;
    if (version[0] == 0 && version[1] >= 2 && version[1] <= 4) return true;
    why = "neznámá verze formátu 7z " + std::to_string(version[0]) + "." + std::to_string(version[1]) +
          " (archiv je poškozen)";
    return false;
}

}  // namespace tresorio
