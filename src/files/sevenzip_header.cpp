/*
 * Encodes a 7z archive's metadata into byte strings and keeps no state between calls. The Put
 * helpers append to a growing string, and the builders call them in the order a reader consumes
 * the bytes, so moving a call changes the format. PutStreamsInfo serves both the main header and
 * the encoded-header record. The signature header carries the offset, size and CRC of the finished
 * header, so it can only be built after it. The remaining functions turn names, times and modes
 * into the forms the items store.
 */
#include "files/sevenzip_header.h"

#include <lzma.h>

#include "platform/file_mode.h"
#include "platform/file_system.h"

namespace tresorio {
namespace {

using namespace sevenzip_property;

constexpr uint8_t kLzmaId[] = {0x03, 0x01, 0x01};
constexpr uint8_t kBcjId[] = {0x03, 0x03, 0x01, 0x03};
constexpr uint8_t kLzma2Id[] = {0x21};

void PutByte(std::string& out, uint8_t b) { out.push_back(static_cast<char>(b)); }

// Low byte first whatever the machine's own order; 300 in two bytes becomes 2C 01. Higher bytes
// are dropped, so the width must hold the value.
void PutLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) PutByte(out, static_cast<uint8_t>(v >> (8 * i)));
}

// A bit vector, most significant bit first, as the format packs booleans.
void PutBits(std::string& out, const std::vector<bool>& bits) {
    // Three bits 1, 0, 1 give 0x80 | 0x20 = 0xA0. Unused low bits of the last byte stay zero, and
    // an empty vector appends nothing.
    uint8_t cur = 0;
    int n = 0;
    for (bool b : bits) {
        cur = static_cast<uint8_t>(cur | (b ? 0x80 >> n : 0));
        if (++n == 8) {
            PutByte(out, cur);
            cur = 0;
            n = 0;
        }
    }
    if (n) PutByte(out, cur);
}

void PutCoder(std::string& out, const uint8_t* id, size_t idSize, const uint8_t* props, size_t propsSize) {
    // The low four bits hold the id's length and 0x20 announces properties: LZMA with a 3-byte id
    // and 5 property bytes starts with 0x23, BCJ without properties with 0x04.
    PutByte(out, static_cast<uint8_t>(idSize | (propsSize ? 0x20 : 0)));
    out.append(reinterpret_cast<const char*>(id), idSize);
    if (propsSize) {
        SevenZipWriteNumber(out, propsSize);
        out.append(reinterpret_cast<const char*>(props), propsSize);
    }
}

// One folder's coder description. For BCJ+LZMA the LZMA decoder (coder 0)
// feeds the x86 decoder (coder 1), the way 7-Zip itself lays it out.
void PutFolder(std::string& out, const SevenZipFolder& f) {
    switch (f.method) {
    case SevenZipMethod::Copy: {
        PutByte(out, 1);
        const uint8_t copyId = 0x00;
        PutCoder(out, &copyId, 1, nullptr, 0);
        break;
    }
    case SevenZipMethod::Lzma:
        PutByte(out, 1);
        PutCoder(out, kLzmaId, sizeof kLzmaId, f.lzmaProps.data(), f.lzmaProps.size());
        break;
    case SevenZipMethod::Lzma2:
        PutByte(out, 1);
        PutCoder(out, kLzma2Id, sizeof kLzma2Id, f.lzmaProps.data(), 1);
        break;
    case SevenZipMethod::BcjLzma:
        PutByte(out, 2);
        PutCoder(out, kLzmaId, sizeof kLzmaId, f.lzmaProps.data(), f.lzmaProps.size());
        PutCoder(out, kBcjId, sizeof kBcjId, nullptr, 0);
        SevenZipWriteNumber(out, 1);  // bind pair: in stream 1 (x86) <- out stream 0 (LZMA)
        SevenZipWriteNumber(out, 0);
        break;
    }
}

// One unpacked size is written per coder output. The x86 filter keeps the length of its data, so
// both coders of a BCJ folder get the same unpackSize.
int OutStreams(const SevenZipFolder& f) { return f.method == SevenZipMethod::BcjLzma ? 2 : 1; }

void PutDigests(std::string& out, const std::vector<uint32_t>& crcs) {
    PutByte(out, 1);  // all defined
    for (uint32_t c : crcs) PutLe(out, c, 4);
}

// PackInfo + UnPackInfo + SubStreamsInfo for folders whose streams start at packPos.
void PutStreamsInfo(std::string& out, uint64_t packPos, const std::vector<SevenZipFolder>& folders,
                    bool crcInFolders) {
    // The blocks have a fixed order, and every list in them runs through the folders in the same
    // order, because sizes, coders and CRCs are matched by position alone.
    PutByte(out, kPackInfo);
    SevenZipWriteNumber(out, packPos);
    SevenZipWriteNumber(out, folders.size());
    PutByte(out, kSize);
    for (const auto& f : folders) SevenZipWriteNumber(out, f.packSize);
    PutByte(out, kEnd);

    PutByte(out, kUnPackInfo);
    PutByte(out, kFolder);
    SevenZipWriteNumber(out, folders.size());
    PutByte(out, 0);  // not external
    for (const auto& f : folders) PutFolder(out, f);
    PutByte(out, kCodersUnPackSize);
    for (const auto& f : folders)
        for (int i = 0; i < OutStreams(f); ++i) SevenZipWriteNumber(out, f.unpackSize);
    std::vector<uint32_t> crcs;
    crcs.reserve(folders.size());
    for (const auto& f : folders) crcs.push_back(f.crc);
    // The CRCs are written once: in the folder block for the encoded-header record, where
    // ParseRecord expects them, else in the sub-streams block below.
    if (crcInFolders) {
        PutByte(out, kCRC);
        PutDigests(out, crcs);
    }
    PutByte(out, kEnd);

    if (!crcInFolders) {
        // One sub-stream per folder (the default), so only the CRCs follow.
        PutByte(out, kSubStreamsInfo);
        PutByte(out, kCRC);
        PutDigests(out, crcs);
        PutByte(out, kEnd);
    }
    PutByte(out, kEnd);
}

// The byte count precedes the data, so callers collect a property in a string of its own first. A
// reader can use the count to skip a property it does not know.
void PutProperty(std::string& out, uint8_t id, const std::string& data) {
    PutByte(out, id);
    SevenZipWriteNumber(out, data.size());
    out += data;
}

}  // namespace

void SevenZipWriteNumber(std::string& out, uint64_t v) {
    // First byte: n leading one bits announce n extra little-endian bytes; the
    // rest of the first byte holds the value's high bits.
    int extra = 0;
    while (extra < 8 && v >= (uint64_t{1} << (7 * (extra + 1)))) ++extra;
    if (extra >= 8) {
        PutByte(out, 0xFF);
        PutLe(out, v, 8);
        return;
    }
    // For 300, extra is 1: the mask is 0x80 and the high part 300 >> 8 = 1, so the output is 81
    // 2C. With 7 extra bytes the mask 0xFE leaves no room for value bits, hence the zero.
    uint8_t mask = static_cast<uint8_t>(0xFF00 >> extra);
    uint8_t high = extra < 7 ? static_cast<uint8_t>(v >> (8 * extra)) : 0;
    PutByte(out, static_cast<uint8_t>(mask | high));
    PutLe(out, v, extra);
}

std::string BuildSevenZipHeader(const std::vector<SevenZipItemInfo>& items,
                                const std::vector<SevenZipFolder>& folders) {
    std::string out;
    PutByte(out, kHeader);
    // An archive of empty files only has no streams block at all. The folder count is not compared
    // with the items here, so the caller must pass exactly one folder per item with hasStream.
    if (!folders.empty()) {
        PutByte(out, kMainStreamsInfo);
        PutStreamsInfo(out, 0, folders, false);
    }
    PutByte(out, kFilesInfo);
    SevenZipWriteNumber(out, items.size());

    std::vector<bool> emptyStream;
    bool anyEmpty = false;
    for (const auto& it : items) {
        emptyStream.push_back(!it.hasStream);
        anyEmpty = anyEmpty || !it.hasStream;
    }
    if (anyEmpty) {
        std::string bits;
        PutBits(bits, emptyStream);
        PutProperty(out, kEmptyStream, bits);
        // Every empty stream is an empty file: folders are never stored.
        std::vector<bool> emptyFile;
        // kEmptyFile has one bit per empty stream, not per item: if the second of three items is
        // empty, kEmptyStream is 0, 1, 0 (0x40) and kEmptyFile a single 1 (0x80).
        for (const auto& it : items)
            if (!it.hasStream) emptyFile.push_back(true);
        bits.clear();
        PutBits(bits, emptyFile);
        PutProperty(out, kEmptyFile, bits);
    }

    std::string names;
    PutByte(names, 0);  // not external
    for (const auto& it : items) {
        std::u16string u = SevenZipNameToUtf16(it.name);
        for (char16_t c : u) PutLe(names, c, 2);
        PutLe(names, 0, 2);
    }
    PutProperty(out, kName, names);

    // If no item has the value, the property is left out; if all have it, a single 1 replaces the
    // bit vector. Otherwise the bits tell which items the values belong to, as items without one
    // get no placeholder.
    auto putDefinedVector = [&](uint8_t id, auto isDefined, auto putValue) {
        std::vector<bool> defined;
        bool all = true, any = false;
        for (const auto& it : items) {
            defined.push_back(isDefined(it));
            all = all && defined.back();
            any = any || defined.back();
        }
        if (!any) return;
        std::string data;
        if (all) {
            PutByte(data, 1);
        } else {
            PutByte(data, 0);
            PutBits(data, defined);
        }
        PutByte(data, 0);  // not external
        for (const auto& it : items)
            if (isDefined(it)) putValue(data, it);
        PutProperty(out, id, data);
    };
    putDefinedVector(
        kMTime, [](const SevenZipItemInfo& it) { return it.hasMTime; },
        [](std::string& d, const SevenZipItemInfo& it) { PutLe(d, it.mtime, 8); });
    putDefinedVector(
        kWinAttributes, [](const SevenZipItemInfo& it) { return it.hasAttrib; },
        [](std::string& d, const SevenZipItemInfo& it) { PutLe(d, it.attrib, 4); });

    PutByte(out, kEnd);  // end of files info
    PutByte(out, kEnd);  // end of header
    return out;
}

std::string BuildSevenZipEncodedHeader(uint64_t packPos, const SevenZipFolder& folder) {
    std::string out;
    PutByte(out, kEncodedHeader);
    PutStreamsInfo(out, packPos, {folder}, true);
    return out;
}

std::array<uint8_t, kSevenZipSignatureHeaderSize> BuildSevenZipSignatureHeader(uint64_t nextHeaderOffset,
                                                                              uint64_t nextHeaderSize,
                                                                              uint32_t nextHeaderCrc) {
    // These 20 bytes are put together first because their CRC stands in front of them. With 6
    // signature, 2 version and 4 CRC bytes they make up the 32.
    std::string start;
    PutLe(start, nextHeaderOffset, 8);
    PutLe(start, nextHeaderSize, 8);
    PutLe(start, nextHeaderCrc, 4);
    uint32_t startCrc = lzma_crc32(reinterpret_cast<const uint8_t*>(start.data()), start.size(), 0);
    std::string all = std::string("7z\xBC\xAF\x27\x1C", 6);
    PutByte(all, 0);  // format version 0.4
    PutByte(all, 4);
    PutLe(all, startCrc, 4);
    all += start;
    std::array<uint8_t, kSevenZipSignatureHeaderSize> res{};
    for (size_t i = 0; i < res.size(); ++i) res[i] = static_cast<uint8_t>(all[i]);
    return res;
}

std::u16string SevenZipNameToUtf16(const std::string& name) {
    constexpr char32_t kEscapeBase = 0xEF00;
    std::u16string out;
    out.reserve(name.size());
    size_t i = 0;
    while (i < name.size()) {
        const auto b0 = static_cast<unsigned char>(name[i]);
        int len = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            cp = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            cp = b0 & 0x07;
        }
        // A stray continuation byte, or a lead byte from 0xF8 up, leaves len at 0. Testing the
        // length first keeps the loop from reading past the end of the name.
        bool valid = len > 0 && i + len <= name.size();
        for (int k = 1; valid && k < len; ++k) {
            const auto b = static_cast<unsigned char>(name[i + k]);
            valid = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        static const char32_t kMinFor[] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, values past U+10FFFF and surrogates. C0 AF decodes to 0x2F,
        // below the two-byte minimum 0x80, so both bytes are escaped one after the other.
        if (valid && (cp < kMinFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        // ASCII bytes are always valid, so only bytes from 0x80 up get here; a lone E9 becomes
        // U+EFE9.
        if (!valid) {
            // One byte at a time: the bytes after a bad lead byte are judged
            // on their own, as 7-Zip does.
            out += static_cast<char16_t>(kEscapeBase + b0);
            ++i;
            continue;
        }
        i += static_cast<size_t>(len);
        // UTF-16 needs a surrogate pair here: U+1F600 less 0x10000 is 0xF600, which gives D83D and
        // DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string SevenZipNameFromUtf8(const std::string& utf8) {
    // U+EF80..U+EFFF in UTF-8: EE BE 80 .. EE BF BF.
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 == 0xEE && i + 2 < utf8.size()) {
            const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
            const auto b2 = static_cast<unsigned char>(utf8[i + 2]);
            if ((b1 == 0xBE || b1 == 0xBF) && (b2 & 0xC0) == 0x80) {
                // Puts the byte together from the low bit of b1 and six bits of b2: EE BF A9
                // (U+EFE9) gives 0x40 | 0x29 = 0x69, plus 0x80 is E9 again.
                out += static_cast<char>(((b1 & 0x01) << 6 | (b2 & 0x3F)) + 0x80);
                i += 2;
                continue;
            }
        }
        out += utf8[i];
    }
    return out;
}

uint64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
    constexpr int64_t kEpochDiff = 11644473600LL;  // seconds from 1601 to 1970
    // Tested before the cast to unsigned, where an earlier time would wrap to a huge value. Second
    // 0 gives 116444736000000000; a remainder below 100 ns is dropped.
    if (seconds < -kEpochDiff) return 0;
    return static_cast<uint64_t>(seconds + kEpochDiff) * 10000000ULL + nanoseconds / 100;
}

uint32_t SevenZipPosixFileAttrib(uint32_t mode) {
    constexpr uint32_t kReadOnly = 0x01, kArchive = 0x20, kUnixExtension = 0x8000;
    // Mode 0100644 is 0x81A4 and yields 0x81A48020 when the owner may write. The mask keeps the
    // file type bits along with the permissions.
    uint32_t attrib = kArchive | kUnixExtension | ((mode & 0xFFFF) << 16);
    if (!OwnerCanWrite(mode)) attrib |= kReadOnly;
    return attrib;
}

uint32_t SevenZipFileAttrib(uint32_t mode, uint32_t fileAttr) {
    // Only one of the two parameters counts on a given platform: fileAttr is ignored here, mode
    // below.
    if (kFilesHavePosixModes) return SevenZipPosixFileAttrib(RegularFileMode(mode));
    constexpr uint32_t kArchive = 0x20;
    return kArchive | (fileAttr & (faReadOnly | faHidden | faSysFile));
}

uint32_t SevenZipLinkAttrib() { return SevenZipPosixFileAttrib(SymLinkMode()); }

}  // namespace tresorio
