/*
 * Turns the numbers of a 7z operation into words: an error code indexes a fixed table, a coder's
 * method id is searched for in a list, and both lookups answer an unknown number with empty text
 * instead of failing.
 */
#include "files/sevenzip_status.h"

namespace tresorio {

const char* SevenZipErrorText(int code) {
    // The position is the error number, so the order must follow SevenZipError: szeCrcError is 3
    // and picks "CRC Error".
    static const char* const kTexts[] = {
        "Success",
        "File not found",
        "Data Error",
        "CRC Error",
        "Unsupported Method",
        "Index out of Range",
        "User canceled operation",
        "File is not an 7z SFX archive",
        "SFXModule error ( Not found )",
        "Could not create SFX",
        "No files to add",
        "Could not create file",
    };
    // The bound comes from the table itself, 12 entries here, so 11 still has a text and 12 gives
    // "".
    if (code < 0 || code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return "";
    return kTexts[code];
}

std::string SevenZipMethodName(uint64_t id) {
    // Ids are sparse, hence a search rather than an index; two ids may share a name, as 0x05 and
    // 0x03030205 both give "PPC".
    static const struct {
        uint64_t id;
        const char* name;
    } kNames[] = {
        {0x00, "Copy"},          {0x03, "Delta"},         {0x04, "x86"},           {0x05, "PPC"},
        {0x06, "IA64"},          {0x07, "ARM"},           {0x08, "ARMT"},          {0x09, "SPARC"},
        {0x0A, "ARM64"},         {0x0B, "RISCV"},         {0x21, "LZMA2"},         {0x030101, "LZMA"},
        {0x03030103, "BCJ"},     {0x0303011B, "BCJ2"},    {0x03030205, "PPC"},     {0x03030401, "IA64"},
        {0x03030501, "ARM"},     {0x03030701, "ARMT"},    {0x03030805, "SPARC"},   {0x030401, "PPMD"},
        {0x040108, "Deflate"},   {0x040109, "Deflate64"}, {0x040202, "BZip2"},     {0x04F71101, "ZSTD"},
        {0x04F71102, "Brotli"},  {0x04F71104, "LZ4"},     {0x04F71105, "LZ5"},     {0x04F71106, "Lizard"},
        {0x06F10701, "7zAES"},
    };
    for (const auto& n : kNames)
        if (n.id == id) return n.name;
    return "";
}

}  // namespace tresorio
