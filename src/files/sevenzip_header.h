// The byte layout of a 7z archive's headers: the signature header at the start
// of the file, the archive header listing folders and files at its end, and
// the small "encoded header" record that points at an LZMA-packed header.
// Pure functions; the writer decides what goes in, these only encode it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tresorio {

// How one packed stream was coded. LZMA2 is used for large files, whose
// blocks are compressed on several cores (each block restarts the dictionary).
enum class SevenZipMethod { Copy, Lzma, BcjLzma, Lzma2 };

// One folder = one packed stream = the data of one non-empty file.
struct SevenZipFolder {
    SevenZipMethod method = SevenZipMethod::Copy;
    std::array<uint8_t, 5> lzmaProps{};  // LZMA coder properties (unused for Copy; LZMA2 uses the first byte)
    uint64_t packSize = 0;
    uint64_t unpackSize = 0;
    uint32_t crc = 0;  // CRC32 of the unpacked data
};

// One item of the archive, in archive order. Items with data take the folders
// in order; items without data are stored as empty streams (empty files).
struct SevenZipItemInfo {
    std::string name;  // UTF-8, "/" between folders
    bool hasStream = false;
    bool hasMTime = false;
    uint64_t mtime = 0;  // Windows FILETIME: 100 ns units since 1601-01-01 UTC
    bool hasAttrib = false;
    uint32_t attrib = 0;
};

constexpr size_t kSevenZipSignatureHeaderSize = 32;

// The property ids that mark the parts of a 7z header, for the code that
// writes headers and the code that checks them.
namespace sevenzip_property {
enum : uint8_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnPackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCRC = 0x0A,
    kFolder = 0x0B,
    kCodersUnPackSize = 0x0C,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kName = 0x11,
    kMTime = 0x14,
    kWinAttributes = 0x15,
    kEncodedHeader = 0x17,
};
}  // namespace sevenzip_property

// Appends the 7z variable-length encoding of `v`.
void SevenZipWriteNumber(std::string& out, uint64_t v);

// The plain archive header (starts with kHeader). `folders` has one entry per
// item with hasStream, in the same order; their packed streams lie one after
// the other directly behind the signature header.
std::string BuildSevenZipHeader(const std::vector<SevenZipItemInfo>& items,
                                const std::vector<SevenZipFolder>& folders);

// The "encoded header" record: the real header is one LZMA-packed stream
// described by `folder`, starting `packPos` bytes after the signature header.
std::string BuildSevenZipEncodedHeader(uint64_t packPos, const SevenZipFolder& folder);

// The 32 bytes at the start of the archive.
std::array<uint8_t, kSevenZipSignatureHeaderSize> BuildSevenZipSignatureHeader(uint64_t nextHeaderOffset,
                                                                              uint64_t nextHeaderSize,
                                                                              uint32_t nextHeaderCrc);

// Item names are UTF-16 in the archive. A file name that is not UTF-8 (a name
// in an old code page) keeps its bytes the way 7-Zip keeps them: each byte of
// an invalid sequence is stored as U+EF00 + the byte (U+EF80 to U+EFFF), so
// that different names stay different and come back as they were.
std::u16string SevenZipNameToUtf16(const std::string& name);
// A name read from an archive (as UTF-8) with those characters turned back
// into the bytes they stand for.
std::string SevenZipNameFromUtf8(const std::string& utf8);

// Unix seconds + nanoseconds to a Windows FILETIME (times before 1601 become 0).
uint64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds);

// The attribute word 7-Zip stores for a regular file on POSIX: the archive bit,
// read-only when the owner may not write, and the POSIX mode in the high 16 bits
// flagged by 0x8000.
uint32_t SevenZipPosixFileAttrib(uint32_t mode);
// The attribute word for a file read here: the POSIX form where files have
// POSIX modes, else the file's own attributes (read-only, hidden, system)
// with the archive bit, as 7-Zip stores them on Windows.
uint32_t SevenZipFileAttrib(uint32_t mode, uint32_t fileAttr);
uint32_t SevenZipLinkAttrib();

}  // namespace tresorio
