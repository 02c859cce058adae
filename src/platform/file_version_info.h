// The version resource of an executable, read from the file itself: a
// portable reader of PE/COFF images (PE32 and PE32+) that walks the resource
// directory to the version resource, and the queries Windows answers on such
// a resource (the fixed record, "\StringFileInfo\..." strings, the
// translation table). The same code serves every platform, so nothing here
// loads the file as a module.
//
// Damaged input never crashes and never reads outside the file: every offset
// is checked against the file and the block it lies in, the resource tree is
// walked exactly three levels deep (type, name, language), and anything that
// does not fit gives "no version resource".
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tresorio {

// The fixed version record: thirteen 32-bit fields, 52 bytes.
struct TVS_FIXEDFILEINFO {
    uint32_t dwSignature = 0;
    uint32_t dwStrucVersion = 0;
    uint32_t dwFileVersionMS = 0;
    uint32_t dwFileVersionLS = 0;
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = 0;
    uint32_t dwFileFlags = 0;
    uint32_t dwFileOS = 0;
    uint32_t dwFileType = 0;
    uint32_t dwFileSubtype = 0;
    uint32_t dwFileDateMS = 0;
    uint32_t dwFileDateLS = 0;
};
inline constexpr uint32_t kVsFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr size_t kVsFixedFileInfoSize = 52;

// Reads `size` bytes at `offset` of an image into `out`; false when they are
// not all there.
using TImageReadAt = std::function<bool(uint64_t offset, size_t size, uint8_t* out)>;

// The bytes of the version resource (type 16, name 1 when present, else the
// first name; its first language) of the image read through `readAt`, whose
// length is `imageSize`. False when the image is no PE file, is damaged, or
// has no version resource.
bool ExtractVersionResource(const TImageReadAt& readAt, uint64_t imageSize, std::vector<uint8_t>& resource);
// The same for an image held in memory.
bool ExtractVersionResource(const std::vector<uint8_t>& image, std::vector<uint8_t>& resource);
// The same for a file; reads only the parts it needs.
bool ReadFileVersionResource(const std::string& fileName, std::vector<uint8_t>& resource);

// A query on a version resource the way Windows answers it: "\" gives the
// fixed record's bytes, "\VarFileInfo\Translation" the translation table,
// "\StringFileInfo\<8 hex digits>\<name>" a string. Path elements compare
// without case. `value` receives the value's bytes (strings: UTF-16LE, without
// the terminating zero) and `isText` whether the block holds text. False when
// the path is not in the resource.
bool QueryVersionValue(const std::vector<uint8_t>& resource, const std::string& path,
                       std::vector<uint8_t>& value, bool* isText = nullptr);
// A string value of the resource as UTF-8, up to its first zero; "" when missing.
std::string QueryVersionString(const std::vector<uint8_t>& resource, const std::string& path);

// The user's default locale (a Windows locale id such as 0x0405) and the
// code page that stands for the system's ANSI code page (65001, UTF-8, where
// the system works in UTF-8).
uint32_t UserDefaultLocaleId();
uint32_t AnsiCodePageId();

}  // namespace tresorio
