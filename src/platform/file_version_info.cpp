#include "platform/file_version_info.h"

#include <algorithm>

#include "platform/read_file.h"
#include "platform/text.h"

namespace tresorio {

namespace {

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kVersionInfoId = 1;
// A version block states its length in 16 bits, so no version resource is longer.
constexpr uint32_t kMaxVersionResource = 0x10000;
// The most sections Windows loads; a larger count is a damaged header.
constexpr uint32_t kMaxSections = 96;
constexpr uint32_t kSubdirectoryBit = 0x80000000u;

struct Section {
    uint32_t va = 0, rawSize = 0, rawPtr = 0;
};

// Bounds-checked little-endian reads of an image.
class ImageView {
public:
    ImageView(const TImageReadAt& readAt, uint64_t size) : fReadAt(readAt), fSize(size) {}
    bool Bytes(uint64_t off, size_t n, uint8_t* out) const {
        if (off > fSize || n > fSize - off) return false;
        return fReadAt(off, n, out);
    }
    bool U16(uint64_t off, uint32_t& v) const {
        uint8_t b[2];
        if (!Bytes(off, 2, b)) return false;
        v = b[0] | (uint32_t(b[1]) << 8);
        return true;
    }
    bool U32(uint64_t off, uint32_t& v) const {
        uint8_t b[4];
        if (!Bytes(off, 4, b)) return false;
        v = b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }

private:
    const TImageReadAt& fReadAt;
    uint64_t fSize;
};

// The PE headers this reader needs: the section table and the resource
// directory's address.
struct PeLayout {
    std::vector<Section> sections;
    uint32_t rsrcRva = 0;

    // The file offset of `len` bytes at `rva`, when they lie in one section's file data.
    bool RvaToOffset(uint64_t rva, uint64_t len, uint64_t& off) const {
        for (const Section& s : sections) {
            if (rva < s.va) continue;
            uint64_t rel = rva - s.va;
            if (rel > s.rawSize || len > s.rawSize - rel) continue;
            off = uint64_t(s.rawPtr) + rel;
            return true;
        }
        return false;
    }
};

bool ReadPeLayout(const ImageView& img, PeLayout& pe) {
    uint32_t mz, lfanew, sig;
    if (!img.U16(0, mz) || mz != 0x5A4D || !img.U32(0x3C, lfanew)) return false;
    if (!img.U32(lfanew, sig) || sig != 0x00004550) return false;
    uint64_t coff = uint64_t(lfanew) + 4, opt = coff + 20;
    uint32_t numSections, optSize, magic, numDirs;
    if (!img.U16(coff + 2, numSections) || !img.U16(coff + 16, optSize) || !img.U16(opt, magic)) return false;
    uint64_t countAt, dirsAt;
    if (magic == 0x10B) countAt = opt + 92, dirsAt = opt + 96;        // PE32
    else if (magic == 0x20B) countAt = opt + 108, dirsAt = opt + 112; // PE32+
    else return false;
    // The resource directory is entry 2 and must lie inside the optional header.
    if (!img.U32(countAt, numDirs) || numDirs <= 2 || dirsAt + 3 * 8 > opt + optSize) return false;
    if (!img.U32(dirsAt + 2 * 8, pe.rsrcRva) || pe.rsrcRva == 0) return false;
    if (numSections == 0 || numSections > kMaxSections) return false;
    uint64_t table = opt + optSize;
    for (uint32_t i = 0; i < numSections; ++i) {
        Section s;
        uint64_t at = table + uint64_t(i) * 40;
        if (!img.U32(at + 12, s.va) || !img.U32(at + 16, s.rawSize) || !img.U32(at + 20, s.rawPtr)) return false;
        pe.sections.push_back(s);
    }
    return true;
}

// Reads a 32-bit value at `rva` of the mapped image.
bool RvaU32(const ImageView& img, const PeLayout& pe, uint64_t rva, uint32_t& v) {
    uint64_t off;
    return pe.RvaToOffset(rva, 4, off) && img.U32(off, v);
}

// The data field of one entry of the resource directory at `dirRva`: the entry
// with id `wantId`, or, when `anyIfMissing`, the first entry when none has it.
bool FindResourceEntry(const ImageView& img, const PeLayout& pe, uint64_t dirRva, uint32_t wantId,
                       bool anyIfMissing, uint32_t& data) {
    uint32_t named, ids;
    uint64_t off;
    if (!pe.RvaToOffset(dirRva, 16, off) || !img.U16(off + 12, named) || !img.U16(off + 14, ids)) return false;
    uint64_t first = dirRva + 16, idsAt = first + uint64_t(named) * 8;
    for (uint32_t i = 0; i < ids; ++i) {
        uint32_t id;
        if (!RvaU32(img, pe, idsAt + uint64_t(i) * 8, id)) return false;
        if (id == wantId) return RvaU32(img, pe, idsAt + uint64_t(i) * 8 + 4, data);
    }
    if (!anyIfMissing || named + ids == 0) return false;
    return RvaU32(img, pe, first + 4, data);
}

// Follows one level of the tree: the entry must lead to a sub-directory.
bool ResourceSubdirectory(const ImageView& img, const PeLayout& pe, uint64_t dirRva, uint32_t wantId,
                          bool anyIfMissing, uint64_t& subRva) {
    uint32_t data;
    if (!FindResourceEntry(img, pe, dirRva, wantId, anyIfMissing, data) || !(data & kSubdirectoryBit)) return false;
    subRva = uint64_t(pe.rsrcRva) + (data & ~kSubdirectoryBit);
    return true;
}

}  // namespace

bool ExtractVersionResource(const TImageReadAt& readAt, uint64_t imageSize, std::vector<uint8_t>& resource) {
    resource.clear();
    ImageView img(readAt, imageSize);
    PeLayout pe;
    if (!ReadPeLayout(img, pe)) return false;
    // Type, name, language: exactly three levels, the third naming the data.
    uint64_t names, languages;
    if (!ResourceSubdirectory(img, pe, pe.rsrcRva, kRtVersion, false, names)) return false;
    if (!ResourceSubdirectory(img, pe, names, kVersionInfoId, true, languages)) return false;
    uint32_t entry, dataRva, dataSize;
    if (!FindResourceEntry(img, pe, languages, 0xFFFFFFFFu, true, entry) || (entry & kSubdirectoryBit)) return false;
    uint64_t entryRva = uint64_t(pe.rsrcRva) + entry;
    if (!RvaU32(img, pe, entryRva, dataRva) || !RvaU32(img, pe, entryRva + 4, dataSize)) return false;
    uint32_t size = std::min(dataSize, kMaxVersionResource);
    uint64_t off;
    if (size < 6 || !pe.RvaToOffset(dataRva, size, off)) return false;
    resource.resize(size);
    if (!img.Bytes(off, size, resource.data())) {
        resource.clear();
        return false;
    }
    return true;
}

bool ExtractVersionResource(const std::vector<uint8_t>& image, std::vector<uint8_t>& resource) {
    TImageReadAt readAt = [&image](uint64_t off, size_t n, uint8_t* out) {
        std::copy_n(image.data() + off, n, out);
        return true;
    };
    return ExtractVersionResource(readAt, image.size(), resource);
}

bool ReadFileVersionResource(const std::string& fileName, std::vector<uint8_t>& resource) {
    resource.clear();
    TReadFile file;
    TReadInfo info;
    int sysError = 0;
    if (!file.Open(fileName, sysError) || !file.Info(info, sysError) || !info.regular || info.size == 0) return false;
    TImageReadAt readAt = [&file](uint64_t off, size_t n, uint8_t* out) {
        int readError = 0;
        return file.ReadAllAt(out, n, off, readError);
    };
    return ExtractVersionResource(readAt, info.size, resource);
}

}  // namespace tresorio
