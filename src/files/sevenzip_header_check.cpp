/*
 * Finds a 7z archive's plain header, judges whether it is sound, and works out from it where
 * items' packed data lies in the file. The path starts at the 32-byte signature header, goes to
 * the record it points at and, when that record is an encoded header, through liblzma to the plain
 * bytes, with CRCs compared on the way. Those bytes then go to one of two parsers: a strict one
 * that follows the header's general structure and names the first fault, or a narrow one that
 * builds tables for archives with one coder and one file per folder. Both take bytes strictly in
 * order from a shared reader, so each read depends on the ones before it. A form that can't be
 * judged is kept apart from a damaged one: the soundness check lets it pass, while the functions
 * that list items or attributes return false for it.
 */
#include "files/sevenzip_header_check.h"

#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "files/sevenzip_header.h"
#include "platform/read_file.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// Checked before the record is read into memory. A plain header stored without packing comes
// through the same limit, so one above 1 MiB is left unjudged. ReadPackInfo also uses it as its
// cap on the number of packed streams.
constexpr uint64_t kMaxHeaderRecord = 1u << 20;       // an encoded-header record is a few dozen bytes
constexpr uint64_t kMaxPackedHeader = 256ull << 20;   // what a header of millions of items packs to
// Decode allocates the whole output at once, so this bounds that allocation to 1 GiB. ReadFiles
// reuses it as a ceiling for the item count.
constexpr uint64_t kMaxUnpackedHeader = 1ull << 30;

using namespace sevenzip_property;

uint32_t Crc(const std::vector<uint8_t>& data) { return lzma_crc32(data.data(), data.size(), 0); }

// Reads a little-endian number by starting at the last byte, so the bytes 01 02 give 0x0201. The
// caller must have `bytes` bytes at `p`, at most 8.
uint64_t Le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The archive's bytes, read by their position in it.
class TSpanIn {
public:
    explicit TSpanIn(const TArchiveSpan& span) : fSpan(span) {
        int sysError = 0;
        fOpen = fIn.Open(span.path, sysError);
    }
    bool Open() const { return fOpen; }
    bool ReadAt(uint64_t pos, uint64_t size, std::vector<uint8_t>& out) {
        // Written as subtractions so that huge values can't wrap: `pos` is known to be within the
        // span before it is taken from the size, and the last test keeps offset + pos within 64
        // bits.
        if (pos > fSpan.size || size > fSpan.size - pos || pos > UINT64_MAX - fSpan.offset) return false;
        // Memory for the full size is taken before the read, so callers cap `size` first.
        out.resize(static_cast<size_t>(size));
        int sysError = 0;
        return fOpen && fIn.ReadAllAt(out.data(), out.size(), fSpan.offset + pos, sysError);
    }

private:
    TReadFile fIn;
    bool fOpen = false;
    // Held by reference: the span must outlive this reader.
    const TArchiveSpan& fSpan;
};

// The byte reader of a header record; any read past its end fails the parse.
class TRecord {
public:
    explicit TRecord(const std::vector<uint8_t>& d) : fData(d) {}
    // A missing byte comes back as nullopt, which compares unequal to every value. That is why the
    // parsers can write `r.Byte() != kEnd` and have a record that ends early fail the same test as
    // a wrong byte.
    std::optional<uint8_t> Byte() {
        if (fPos >= fData.size()) {
            fOver = true;
            return std::nullopt;
        }
        return fData[fPos++];
    }
    // Stays true once a read has run past the end, which lets ParseEncodedHeader tell a record cut
    // short from one of another form.
    bool Over() const { return fOver; }
    // The format's variable-length number.
    std::optional<uint64_t> Number() {
        auto first = Byte();
        if (!first) return std::nullopt;
        uint64_t value = 0;
        uint8_t mask = 0x80;
        for (int i = 0; i < 8; ++i) {
            // Each leading 1 bit of the first byte announces one more byte, low bytes first, and
            // the bits below the first 0 are the top of the value. For 81 02 the extra byte gives
            // 2, then the remaining bit of 81 is shifted by 8, which makes 0x0102 = 258.
            if ((*first & mask) == 0) return value | (static_cast<uint64_t>(*first & (mask - 1)) << (8 * i));
            auto b = Byte();
            if (!b) return std::nullopt;
            value |= static_cast<uint64_t>(*b) << (8 * i);
            mask >>= 1;
        }
        // Reached when the first byte is FF: the eight bytes after it are the whole value.
        return value;
    }
    bool Bytes(size_t n, std::vector<uint8_t>& out) {
        // fPos never passes the size, so the subtraction can't wrap. The return sets fOver and
        // yields false in one step; on failure neither the position nor `out` changes.
        if (fData.size() - fPos < n) return !(fOver = true);
        out.assign(fData.begin() + static_cast<long>(fPos), fData.begin() + static_cast<long>(fPos + n));
        fPos += n;
        return true;
    }

private:
    // Held by reference, so the bytes must outlive the reader.
    const std::vector<uint8_t>& fData;
    size_t fPos = 0;
    bool fOver = false;
};

// The one packed stream of an encoded header: where it lies, its coder and
// the CRC of what it unpacks to.
struct TPackedHeader {
    // packPos counts from the end of the signature header, not from the start of the file.
    uint64_t packPos = 0, packSize = 0, unpackSize = 0;
    std::vector<uint8_t> coderId, props;
    bool hasCrc = false;
    uint32_t crc = 0;
};

// Parses the encoded-header record. nullopt = a form this check does not
// judge (several streams or coders); `cut` = the record ends too early.
std::optional<TPackedHeader> ParseRecord(TRecord& r) {
    TPackedHeader h;
    if (r.Byte() != kEncodedHeader || r.Byte() != kPackInfo) return std::nullopt;
    // The two numbers are read in the order they are declared, position first and then stream
    // count, which is their order in the record.
    auto packPos = r.Number(), streams = r.Number();
    if (!packPos || streams != 1u || r.Byte() != kSize) return std::nullopt;
    auto packSize = r.Number();
    if (!packSize) return std::nullopt;
    auto id = r.Byte();
    if (id == kCRC) return std::nullopt;  // a CRC of the packed bytes: 7-Zip writes none here
    // The last byte tested is the "external" flag: 0 means that the folder's description follows
    // right here instead of lying in another stream.
    if (id != kEnd || r.Byte() != kUnPackInfo || r.Byte() != kFolder || r.Number() != 1u || r.Byte() != 0)
        return std::nullopt;
    if (r.Number() != 1u) return std::nullopt;  // one coder
    auto flags = r.Byte();
    // The low four bits give the length of the coder id, 0x10 marks a coder with its own stream
    // counts, which is not read here, and 0x20 says that properties follow.
    if (!flags || (*flags & 0x10) || !r.Bytes(*flags & 0x0F, h.coderId)) return std::nullopt;
    if (*flags & 0x20) {
        auto n = r.Number();
        if (!n || *n > 64 || !r.Bytes(static_cast<size_t>(*n), h.props)) return std::nullopt;
    }
    auto unpackSize = (r.Byte() == kCodersUnPackSize) ? r.Number() : std::nullopt;
    if (!unpackSize) return std::nullopt;
    auto next = r.Byte();
    if (next == kCRC) {
        std::vector<uint8_t> crc;
        // The 1 means "all CRCs defined", so no bit list comes before the four bytes of the single
        // CRC.
        if (r.Byte() != 1 || !r.Bytes(4, crc)) return std::nullopt;
        h.hasCrc = true;
        h.crc = static_cast<uint32_t>(Le(crc.data(), 4));
        next = r.Byte();
    }
    if (next != kEnd) return std::nullopt;
    h.packPos = *packPos;
    h.packSize = *packSize;
    h.unpackSize = *unpackSize;
    return h;
}

std::optional<TPackedHeader> ParseEncodedHeader(const std::vector<uint8_t>& record, bool& cut) {
    TRecord r(record);
    std::optional<TPackedHeader> h = ParseRecord(r);
    cut = r.Over();
    return h;
}

// Unpacks an LZMA or LZMA2 stream of `size` bytes; false when the coder is
// another or the stream is broken.
bool Decode(const TPackedHeader& h, const std::vector<uint8_t>& packed, std::vector<uint8_t>& out, bool& judged) {
    // liblzma takes a list of filters ended by LZMA_VLI_UNKNOWN. The second entry stays as that
    // end mark; the first gets its id below.
    lzma_filter filters[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    judged = true;
    if (h.coderId == std::vector<uint8_t>{0x03, 0x01, 0x01}) filters[0].id = LZMA_FILTER_LZMA1;
    else if (h.coderId == std::vector<uint8_t>{0x21}) filters[0].id = LZMA_FILTER_LZMA2;
    else return judged = false;
    if (lzma_properties_decode(&filters[0], nullptr, h.props.data(), h.props.size()) != LZMA_OK) return false;
#ifdef LZMA_FILTER_LZMA1EXT
    // Told the size, the decoder also checks that the stream ends exactly
    // there (the range coder's last bytes included), as 7-Zip does.
    if (filters[0].id == LZMA_FILTER_LZMA1) {
        auto* opts = static_cast<lzma_options_lzma*>(filters[0].options);
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        // An end marker behind the last byte, as libarchive's writer puts
        // one there, is allowed as 7-Zip allows it.
        opts->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        // The size goes in as two 32-bit halves. ReadPlainHeader has already refused sizes above 1
        // GiB, so the high half is 0.
        opts->ext_size_low = static_cast<uint32_t>(h.unpackSize);
        opts->ext_size_high = static_cast<uint32_t>(h.unpackSize >> 32);
    }
#endif
    lzma_stream s = LZMA_STREAM_INIT;
    lzma_ret ret = lzma_raw_decoder(&s, filters);
    // lzma_properties_decode was given no allocator, so the options came from malloc. They are
    // released before the result is tested, which covers the failing path as well.
    free(filters[0].options);
    if (ret != LZMA_OK) return false;
    // The output is exactly as long as the record promised. A stream that holds more finds no room
    // and doesn't reach its end, so it counts as broken.
    out.resize(static_cast<size_t>(h.unpackSize));
    s.next_in = packed.data();
    s.avail_in = packed.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    // Only the decoder's own end counts: a stream that has given every
    // byte can still end wrongly (its last bytes, an end marker).
    while ((ret = lzma_code(&s, LZMA_FINISH)) == LZMA_OK) {
    }
    bool ended = ret == LZMA_STREAM_END;
#ifndef LZMA_FILTER_LZMA1EXT
    // A decoder not told the size cannot see the end: every byte in, every byte out.
    if (filters[0].id == LZMA_FILTER_LZMA1) ended = ended || (ret == LZMA_BUF_ERROR && s.avail_in == 0);
#endif
    // Both halves are needed: a stream that ends properly but gives fewer bytes than promised is
    // refused too.
    const bool full = s.avail_out == 0 && ended;
    lzma_end(&s);
    return full;
}

// The archive header's streams and items as far as the stored items need
// them: the packed streams' sizes, each folder's one coder, the items with
// data and their names. nullopt for any other form (several coders in a
// folder, several files in one, properties this reading does not know).
struct TLayout {
    uint64_t packPos = 0;
    // From here to `crcs` the lists run parallel, indexed by folder, and packed stream n belongs
    // to folder n. `names`, `emptyStream` and `attribs` are indexed by item instead, empty items
    // included.
    std::vector<uint64_t> packSizes;
    std::vector<bool> folderStored;  // one Copy coder
    std::vector<std::optional<uint8_t>> folderLzma2;  // one LZMA2 coder: its property byte
    std::vector<uint64_t> unpackSizes;
    std::vector<std::optional<uint32_t>> crcs;  // of each folder's unpacked data
    std::vector<std::string> names;
    std::vector<bool> emptyStream;
    std::vector<std::optional<uint32_t>> attribs;  // Windows attributes, where kept
};

bool ReadBits(TRecord& r, size_t count, std::vector<bool>& bits);

// `count` CRCs, each defined or not.
bool ReadDigests(TRecord& r, size_t count, std::vector<std::optional<uint32_t>>& crcs) {
    // A nonzero first byte means every CRC is present; 0 means that a bit list says which ones
    // are. With count 3, the bytes 00 A0 define entries 0 and 2, so eight CRC bytes follow.
    auto all = r.Byte();
    // Sized from `count` before anything is read, so callers have to bound the count themselves.
    std::vector<bool> defined(count, true);
    if (!all || (*all == 0 && !ReadBits(r, count, defined))) return false;
    crcs.assign(count, std::nullopt);
    for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> crc;
        if (defined[i] && !r.Bytes(4, crc)) return false;
        if (defined[i]) crcs[i] = static_cast<uint32_t>(Le(crc.data(), 4));
    }
    return true;
}

// Bits run from the highest of each byte down, and spare bits in the last byte are ignored. With
// count 10, the bytes 80 40 set items 0 and 9.
bool ReadBits(TRecord& r, size_t count, std::vector<bool>& bits) {
    bits.assign(count, false);
    for (size_t i = 0; i < count; i += 8) {
        auto byte = r.Byte();
        if (!byte) return false;
        for (size_t b = 0; b < 8 && i + b < count; ++b) bits[i + b] = (*byte >> (7 - b)) & 1;
    }
    return true;
}

bool ReadPackInfo(TRecord& r, TLayout& l) {
    auto pos = r.Number(), count = r.Number();
    if (!pos || !count || *count > kMaxHeaderRecord || r.Byte() != kSize) return false;
    l.packPos = *pos;
    for (uint64_t i = 0; i < *count; ++i) {
        auto size = r.Number();
        if (!size) return false;
        l.packSizes.push_back(*size);
    }
    auto id = r.Byte();
    std::vector<std::optional<uint32_t>> packed;
    // The CRCs of the packed bytes are read to get past them and then dropped. `!(id = r.Byte())`
    // asks whether a byte was there, not whether it is zero, so kEnd (0) passes.
    if (id == kCRC && (!ReadDigests(r, l.packSizes.size(), packed) || !(id = r.Byte()))) return false;
    return id == kEnd;
}

bool ReadFolders(TRecord& r, TLayout& l) {
    if (r.Byte() != kFolder) return false;
    auto count = r.Number();
    // One packed stream per folder is what lets a single index serve both lists, so unequal counts
    // are refused.
    if (!count || *count != l.packSizes.size() || r.Byte() != 0) return false;
    for (uint64_t i = 0; i < *count; ++i) {
        std::vector<uint8_t> id, props;
        std::optional<uint8_t> flags;
        // The mask 0xD0 refuses the two highest flag bits as well as coders with their own stream
        // counts.
        if (r.Number() != 1u || !(flags = r.Byte()) || (*flags & 0xD0) || !r.Bytes(*flags & 0x0F, id)) return false;
        if (*flags & 0x20) {
            auto n = r.Number();
            if (!n || *n > 64 || !r.Bytes(static_cast<size_t>(*n), props)) return false;
        }
        // A folder with some other coder still gets an entry in both lists, as not stored and
        // without an LZMA2 byte, so that indexes keep matching folder numbers.
        l.folderStored.push_back(id == std::vector<uint8_t>{0x00});
        const bool lzma2 = id == std::vector<uint8_t>{0x21} && props.size() == 1;
        l.folderLzma2.push_back(lzma2 ? std::optional<uint8_t>(props[0]) : std::nullopt);
    }
    if (r.Byte() != kCodersUnPackSize) return false;
    for (uint64_t i = 0; i < *count; ++i) {
        auto size = r.Number();
        if (!size) return false;
        l.unpackSizes.push_back(*size);
    }
    auto id = r.Byte();
    // Gives every folder an entry even when no CRC list follows; ReadSubStreams fills the gaps
    // later.
    l.crcs.assign(l.unpackSizes.size(), std::nullopt);
    if (id == kCRC && (!ReadDigests(r, l.unpackSizes.size(), l.crcs) || !(id = r.Byte()))) return false;
    return id == kEnd;
}

// One file per folder: no kNumUnPackStream other than 1, only the CRCs of
// the folders that have none yet follow.
bool ReadSubStreams(TRecord& r, TLayout& l) {
    auto id = r.Byte();
    if (id == 0x0D) {  // kNumUnPackStream
        for (size_t i = 0; i < l.packSizes.size(); ++i)
            if (r.Number() != 1u) return false;
        id = r.Byte();
    }
    // The list holds CRCs for the folders still without one, in folder order. If just folder 1 of
    // three has a CRC, `missing` is 0 and 2, and the two values read go to those folders.
    if (id == kCRC) {
        std::vector<size_t> missing;
        for (size_t i = 0; i < l.crcs.size(); ++i)
            if (!l.crcs[i]) missing.push_back(i);
        std::vector<std::optional<uint32_t>> crcs;
        if (!ReadDigests(r, missing.size(), crcs) || !(id = r.Byte())) return false;
        for (size_t i = 0; i < missing.size(); ++i) l.crcs[missing[i]] = crcs[i];
    }
    return id == kEnd;
}

bool ReadNames(const std::vector<uint8_t>& data, size_t count, TLayout& l) {
    if (data.empty() || data[0] != 0) return false;  // external names: not read here
    std::u16string name;
    for (size_t i = 1; i + 1 < data.size(); i += 2) {
        // Names are UTF-16 with the low byte first: 41 00 is the letter A. A zero unit ends a
        // name.
        const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c != 0) {
            name.push_back(c);
            continue;
        }
        l.names.push_back(SevenZipNameFromUtf8(Utf16ToUtf8(name)));
        name.clear();
    }
    // A last name without its closing zero is never added, so it shows up here as a wrong count.
    return l.names.size() == count;
}

// The items' Windows attributes (each defined or not, stored in the header
// itself); a form not read here leaves them unknown, which costs no item.
void ReadAttributes(const std::vector<uint8_t>& data, size_t count, TLayout& l) {
    TRecord r(data);
    auto all = r.Byte();
    std::vector<bool> defined(count, true);
    if (!all || (*all == 0 && !ReadBits(r, count, defined)) || r.Byte() != 0) return;
    // Values are collected in a local list and moved over after the last one is read, so a list
    // that breaks off halfway leaves nothing partial behind.
    std::vector<std::optional<uint32_t>> attribs(count);
    for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> attr;
        if (defined[i] && !r.Bytes(4, attr)) return;
        if (defined[i]) attribs[i] = static_cast<uint32_t>(Le(attr.data(), 4));
    }
    l.attribs = std::move(attribs);
}

bool ReadFiles(TRecord& r, TLayout& l) {
    auto count = r.Number();
    if (!count || *count > kMaxUnpackedHeader) return false;
    // Without a kEmptyStream property every item counts as having data.
    l.emptyStream.assign(static_cast<size_t>(*count), false);
    for (;;) {
        auto type = r.Byte();
        if (!type) return false;
        if (*type == kEnd) break;
        auto size = r.Number();
        std::vector<uint8_t> data;
        if (!size || !r.Bytes(static_cast<size_t>(*size), data)) return false;
        // The property gets a reader over its own bytes, so a short bit list can't run on into the
        // next property. Types not handled here are skipped, as their bytes have already been
        // taken.
        TRecord property(data);
        if (*type == kEmptyStream && !ReadBits(property, static_cast<size_t>(*count), l.emptyStream)) return false;
        if (*type == kName && !ReadNames(data, static_cast<size_t>(*count), l)) return false;
        if (*type == kWinAttributes) ReadAttributes(data, static_cast<size_t>(*count), l);
    }
    // Also catches a header with items but no names. WalkItems relies on both lists having one
    // entry per item.
    return l.names.size() == l.emptyStream.size();
}

std::optional<TLayout> ParseLayout(const std::vector<uint8_t>& header) {
    TRecord r(header);
    TLayout l;
    if (r.Byte() != kHeader) return std::nullopt;
    auto id = r.Byte();
    // An archive without any packed data may go straight to the item list, which leaves the folder
    // lists empty.
    if (id == kMainStreamsInfo) {
        if (r.Byte() != kPackInfo || !ReadPackInfo(r, l) || r.Byte() != kUnPackInfo || !ReadFolders(r, l))
            return std::nullopt;
        id = r.Byte();
        if (id == kSubStreamsInfo && (!ReadSubStreams(r, l) || !(id = r.Byte()))) return std::nullopt;
        if (id != kEnd) return std::nullopt;
        id = r.Byte();
    }
    if (id != kFilesInfo || !ReadFiles(r, l)) return std::nullopt;
    // Each item with data must have its own packed stream. WalkItems depends on this when it steps
    // through the folder lists without a bounds check of its own.
    const size_t withData = static_cast<size_t>(std::count(l.emptyStream.begin(), l.emptyStream.end(), false));
    if (withData != l.packSizes.size()) return std::nullopt;
    return l;
}

// The header's structure read the way 7-Zip reads it, whatever its form
// (solid folders, several coders, any properties): what 7-Zip refuses as a
// "Headers Error" is refused here too, since a reader that is more lenient
// would take such a header for an empty or a shorter archive.
class TStructure {
public:
    explicit TStructure(const std::vector<uint8_t>& header) : fR(header), fSize(header.size()) {}
    // "" when sound, else what is wrong.
    std::string Fault();

private:
    bool Streams(bool main);
    bool Folder(uint64_t& packed, uint64_t& outs);
    bool Files();
    bool Property(uint64_t type, const std::vector<uint8_t>& data);
    // Records the reason and gives false, so it can stand in a return statement or behind `||`.
    bool Fail(const char* why) { return fWhy = why, false; }
    // A count that cannot be true of a header of this size.
    bool Absurd(uint64_t n) const { return n > 8 * static_cast<uint64_t>(fSize) + 8; }

    TRecord fR;
    size_t fSize;
    std::string fWhy;
    uint64_t fSubStreams = 0;  // the data streams they hold
    // Files sets fFiles before it reads any property, and the kEmptyStream property sets fEmpty.
    // Later properties are measured against both, so their order matters.
    uint64_t fFiles = 0, fEmpty = 0;
};

// Reads one folder and reports how many packed streams it takes in and how many output streams its
// coders have. Streams needs the first to compare with the pack info and the second to know how
// many unpacked sizes follow.
bool TStructure::Folder(uint64_t& packed, uint64_t& outs) {
    auto coders = fR.Number();
    if (!coders || *coders == 0 || *coders > 64) return Fail("folder with no or too many coders");
    uint64_t ins = 0;
    outs = 0;
    for (uint64_t c = 0; c < *coders; ++c) {
        auto flags = fR.Byte();
        std::vector<uint8_t> bytes;
        if (!flags || (*flags & 0xC0) || !fR.Bytes(*flags & 0x0F, bytes)) return Fail("coder cannot be read");
        uint64_t in = 1, out = 1;
        if (*flags & 0x10) {
            auto i = fR.Number(), o = fR.Number();
            if (!i || !o || *i > 64 || *o > 64) return Fail("coder with too many streams");
            in = *i, out = *o;
        }
        auto n = (*flags & 0x20) ? fR.Number() : std::optional<uint64_t>(0);
        // The length is clamped before the cast, so a 64-bit value can't be cut down to a small
        // one that seems to fit; the last test then refuses it.
        if (!n || !fR.Bytes(static_cast<size_t>(std::min<uint64_t>(*n, fSize)), bytes) || *n > fSize)
            return Fail("coder properties cannot be read");
        ins += in;
        outs += out;
    }
    // All outputs but one are bound to inputs, and the unbound one is the folder's data. Testing
    // for 0 first keeps `outs - 1` from wrapping.
    if (outs == 0 || ins < outs - 1) return Fail("folder whose streams do not bind");
    for (uint64_t b = 0; b + 1 < outs; ++b) {
        auto in = fR.Number(), out = fR.Number();
        if (!in || !out || *in >= ins || *out >= outs) return Fail("bind pair out of range");
    }
    // Inputs not fed by another coder come from the file. Two chained coders with one input and
    // one output each have 2 inputs, 2 outputs and 1 bind pair, which leaves 1 packed stream.
    packed = ins - (outs - 1);
    if (packed == 0) return Fail("folder without a packed stream");
    // A lone packed stream has no index in the header, so the loop reads something just when there
    // are two or more.
    for (uint64_t i = 0; packed > 1 && i < packed; ++i) {
        auto index = fR.Number();
        if (!index || *index >= ins) return Fail("packed stream index out of range");
    }
    return true;
}

bool TStructure::Streams(bool main) {
    uint64_t packStreams = 0, folderPacked = 0, folders = 0;
    std::vector<bool> folderCrc;
    bool packInfo = false, unpackInfo = false;
    auto id = fR.Byte();
    std::vector<std::optional<uint32_t>> crcs;
    if (id == kPackInfo) {
        packInfo = true;
        auto pos = fR.Number(), n = fR.Number();
        // Absurd allows about eight entries per header byte, so a 100-byte header may claim at
        // most 808. Counts are tested before they size a list or drive a loop.
        if (!pos || !n || Absurd(*n)) return Fail("pack info cannot be read");
        packStreams = *n;
        id = fR.Byte();
        for (uint64_t i = 0; id == kSize && i < packStreams; ++i)
            if (!fR.Number()) return Fail("pack sizes cannot be read");
        if (id == kSize) id = fR.Byte();
        if (id == kCRC && (!ReadDigests(fR, static_cast<size_t>(packStreams), crcs) || !(id = fR.Byte())))
            return Fail("pack CRCs cannot be read");
        if (id != kEnd) return Fail("pack info does not end");
        id = fR.Byte();
    }
    std::vector<uint64_t> outs;
    if (id == kUnPackInfo) {
        unpackInfo = true;
        std::optional<uint64_t> n;
        if (fR.Byte() != kFolder || !(n = fR.Number()) || Absurd(*n) || fR.Byte() != 0)
            return Fail("folders cannot be read");
        folders = *n;
        for (uint64_t f = 0; f < folders; ++f) {
            uint64_t packed = 0, out = 0;
            if (!Folder(packed, out)) return false;
            folderPacked += packed;
            outs.push_back(out);
        }
        if (fR.Byte() != kCodersUnPackSize) return Fail("folders without unpacked sizes");
        // There is one size per output stream, not per folder: a folder of two chained coders
        // stores two.
        for (uint64_t o : outs)
            for (uint64_t i = 0; i < o; ++i)
                if (!fR.Number()) return Fail("unpacked sizes cannot be read");
        id = fR.Byte();
        // Starts with no CRC for any folder, so a missing list simply leaves each folder marked as
        // having none.
        std::vector<std::optional<uint32_t>> digests(folders);
        if (id == kCRC && (!ReadDigests(fR, static_cast<size_t>(folders), digests) || !(id = fR.Byte())))
            return Fail("folder CRCs cannot be read");
        for (const auto& d : digests) folderCrc.push_back(d.has_value());
        if (id != kEnd) return Fail("folders do not end");
        id = fR.Byte();
    }
    // More packed streams than the folders read is what 7-Zip passes; fewer it refuses.
    if (packInfo != unpackInfo || packStreams < folderPacked) return Fail("folders lack packed streams");
    // A folder holds one data stream unless the stream counts below say otherwise; a count of 0 is
    // accepted.
    std::vector<uint64_t> sub(folders, 1);
    if (id == kSubStreamsInfo) {
        id = fR.Byte();
        if (id == 0x0D) {  // kNumUnPackStream
            for (uint64_t& n : sub) {
                auto v = fR.Number();
                if (!v || Absurd(*v)) return Fail("stream counts cannot be read");
                n = *v;
            }
            id = fR.Byte();
        }
        if (id == kSize) {
            // The last stream's size isn't stored, as it is what remains of the folder. A folder
            // of 3 streams therefore has 2 sizes, and one with 0 or 1 has none.
            for (uint64_t n : sub)
                for (uint64_t i = 1; i < n; ++i)
                    if (!fR.Number()) return Fail("stream sizes cannot be read");
            id = fR.Byte();
        }
        uint64_t unknownCrcs = 0;
        // A folder with a single stream and its own CRC needs no further one; any other folder
        // needs one per stream. A folder of 1 with a CRC beside a folder of 3 gives 3.
        for (size_t f = 0; f < sub.size(); ++f) unknownCrcs += sub[f] == 1 && folderCrc[f] ? 0 : sub[f];
        if (id == kCRC && (Absurd(unknownCrcs) || !ReadDigests(fR, static_cast<size_t>(unknownCrcs), crcs) ||
                           !(id = fR.Byte())))
            return Fail("stream CRCs cannot be read");
        if (id != kEnd) return Fail("stream info does not end");
        id = fR.Byte();
    }
    if (id != kEnd) return Fail("streams info does not end");
    // Additional streams don't hold items' data, so they stay out of the total that Fault compares
    // with the items.
    if (main)
        for (uint64_t n : sub) fSubStreams += n;
    return true;
}

bool TStructure::Property(uint64_t type, const std::vector<uint8_t>& data) {
    TRecord p(data);
    std::vector<bool> bits;
    switch (type) {
        case kEmptyStream:
            if (!ReadBits(p, static_cast<size_t>(fFiles), bits)) return Fail("empty-stream bits cut short");
            fEmpty = static_cast<uint64_t>(std::count(bits.begin(), bits.end(), true));
            return true;
        case kEmptyFile:
        case 0x10:  // kAnti
            // These lists have one bit per item without data, not per item. They therefore depend
            // on the empty-stream bits having been read first.
            return ReadBits(p, static_cast<size_t>(fEmpty), bits) || Fail("empty-file bits cut short");
        case kName: {
            if (!data.empty() && data[0] != 0) return true;  // kept in another stream: not judged here
            if (data.empty() || data.size() % 2 != 1) return Fail("names cannot be read");
            uint64_t names = 0;
            for (size_t i = 1; i + 1 < data.size(); i += 2) names += data[i] == 0 && data[i + 1] == 0;
            // The number of zero units must equal the item count and the last unit must be zero,
            // so no text may trail behind the final name.
            if (names != fFiles || (data.size() > 1 && (data[data.size() - 2] | data[data.size() - 1]) != 0))
                return Fail("names and items disagree");
            return true;
        }
        case 0x12: case 0x13: case kMTime: case kWinAttributes: case 0x18: {  // times, attributes, start positions
            auto all = p.Byte();
            std::vector<bool> defined(static_cast<size_t>(fFiles), true);
            if (!all || (*all == 0 && !ReadBits(p, defined.size(), defined))) return Fail("item properties cannot be read");
            auto external = p.Byte();
            if (!external) return Fail("item properties cut short");
            if (*external != 0) return true;  // kept in another stream: not judged here
            const size_t width = type == kWinAttributes ? 4 : 8;
            const size_t values = static_cast<size_t>(std::count(defined.begin(), defined.end(), true));
            std::vector<uint8_t> rest;
            // The values must fill the property exactly: a byte left over is as wrong as a missing
            // one. For three items that all have a time, this means 1 + 1 + 3 * 8 = 26 bytes.
            if (!p.Bytes(values * width, rest) || p.Byte()) return Fail("item properties and items disagree");
            return true;
        }
        default: return true;  // kDummy and properties 7-Zip skips
    }
}

bool TStructure::Files() {
    auto n = fR.Number();
    if (!n || Absurd(*n)) return Fail("item count cannot be read");
    fFiles = *n;
    for (;;) {
        // Types are read as variable-length numbers here; below 0x80 that is the same as a single
        // byte.
        auto type = fR.Number();
        if (!type) return Fail("item properties cut short");
        if (*type == kEnd) return true;
        auto size = fR.Number();
        std::vector<uint8_t> data;
        if (!size || *size > fSize || !fR.Bytes(static_cast<size_t>(*size), data)) return Fail("item property cut short");
        if (!Property(*type, data)) return false;
    }
}

std::string TStructure::Fault() {
    if (fR.Byte() != kHeader) return "no header";
    auto id = fR.Byte();
    if (id == 0x02) {  // kArchiveProperties
        // A missing byte differs from kEnd and so enters the loop, where `!type` reports it; the
        // loop can't run on past the end of the header.
        for (auto type = fR.Byte(); type != kEnd; type = fR.Byte()) {
            auto size = fR.Number();
            std::vector<uint8_t> data;
            if (!type || !size || *size > fSize || !fR.Bytes(static_cast<size_t>(*size), data))
                return "archive properties cut short";
        }
        id = fR.Byte();
    }
    if (id == 0x03) {  // kAdditionalStreamsInfo
        if (!Streams(false)) return fWhy;
        id = fR.Byte();
    }
    if (id == kMainStreamsInfo) {
        if (!Streams(true)) return fWhy;
        id = fR.Byte();
    }
    if (id == kFilesInfo) {
        if (!Files()) return fWhy;
        id = fR.Byte();
    }
    if (id != kEnd) return "header does not end";
    // fEmpty was counted among fFiles bits, so the difference can't go below zero. A mismatch
    // would pair items with the wrong data.
    if (fFiles - fEmpty != fSubStreams) return "items with data and data streams disagree";
    return "";
}

// How far the headers could be judged.
enum class THeaderRead { hrSound, hrUnjudged, hrDamaged };

// The archive's plain header (starting with kHeader), every CRC on the way
// checked; hrUnjudged for a form this check does not read.
THeaderRead ReadPlainHeader(TSpanIn& in, std::vector<uint8_t>& header, std::string& why) {
    std::vector<uint8_t> sig;
    if (!in.Open() || !in.ReadAt(0, 32, sig)) return THeaderRead::hrUnjudged;  // too short: the reader refuses it
    // This CRC covers the 20 bytes from 12 to 31: the header's offset (8 bytes), its size (8) and
    // its own CRC (4). They are used only after it matches.
    if (Le(sig.data() + 8, 4) != lzma_crc32(sig.data() + 12, 20, 0)) {
        why = "start header CRC mismatch";
        return THeaderRead::hrDamaged;
    }
    const uint64_t offset = Le(sig.data() + 12, 8), size = Le(sig.data() + 20, 8);
    std::vector<uint8_t> record;
    // Size 0 is no damage, just nothing to judge, and ruling it out makes `record[0]` valid below.
    // The cap on the size is tested first, so the subtraction can't wrap.
    if (size == 0 || size > kMaxHeaderRecord || offset > UINT64_MAX - 32 - size) return THeaderRead::hrUnjudged;
    if (!in.ReadAt(32 + offset, size, record)) {
        why = "header beyond the end of the file";
        return THeaderRead::hrDamaged;
    }
    if (Crc(record) != static_cast<uint32_t>(Le(sig.data() + 28, 4))) {
        why = "header CRC mismatch";
        return THeaderRead::hrDamaged;
    }
    if (record[0] == kHeader) {
        header = std::move(record);
        return THeaderRead::hrSound;
    }
    bool cut = false;
    std::optional<TPackedHeader> h = ParseEncodedHeader(record, cut);
    if (!h) {
        // Ending too early counts as damage if the record did start as an encoded header. Any
        // other unread form stays unjudged.
        if (!cut || record[0] != kEncodedHeader) return THeaderRead::hrUnjudged;
        why = "encoded header cut short";
        return THeaderRead::hrDamaged;
    }
    // Without a CRC there would be no proof that the header unpacked correctly, and sizes above
    // the caps are not worth the memory. Neither shows damage.
    if (!h->hasCrc || h->packSize > kMaxPackedHeader || h->unpackSize > kMaxUnpackedHeader)
        return THeaderRead::hrUnjudged;
    std::vector<uint8_t> packed;
    if (h->packPos > UINT64_MAX - 32 - h->packSize || !in.ReadAt(32 + h->packPos, h->packSize, packed)) {
        why = "packed header beyond the end of the file";
        return THeaderRead::hrDamaged;
    }
    bool judged = true;
    if (!Decode(*h, packed, header, judged)) {
        if (!judged) return THeaderRead::hrUnjudged;
        why = "packed header cannot be decoded";
        return THeaderRead::hrDamaged;
    }
    if (Crc(header) != h->crc) {
        why = "packed header CRC mismatch";
        return THeaderRead::hrDamaged;
    }
    return THeaderRead::hrSound;
}

}  // namespace

bool SevenZipHeadersSound(const TArchiveSpan& archive, std::string& why) {
    TSpanIn in(archive);
    std::vector<uint8_t> header;
    const THeaderRead read = ReadPlainHeader(in, header, why);
    // An unjudged header passes as sound; false is kept for damage that was actually found, with
    // the reason already in `why`.
    if (read != THeaderRead::hrSound) return read != THeaderRead::hrDamaged;
    why = TStructure(header).Fault();
    if (why.empty()) return true;
    // The prefix goes on faults of structure; the CRC and position messages from ReadPlainHeader
    // are passed on without it.
    why = kMalformedHeader + why;
    return false;
}

namespace {

// Every item with data of `archive` whose folder is one coder of one file:
// `each(entry, name, folder, offset in the file)`. False as SevenZipStoredItems.
bool WalkItems(const TArchiveSpan& archive, TLayout& l,
               const std::function<void(size_t, const std::string&, size_t, uint64_t)>& each) {
    TSpanIn in(archive);
    std::vector<uint8_t> header;
    std::string why;
    if (ReadPlainHeader(in, header, why) != THeaderRead::hrSound) return false;
    std::optional<TLayout> parsed = ParseLayout(header);
    if (!parsed) return false;
    // Filled before the first call of `each`, since the callers' lambdas look up the folder lists
    // through this same object.
    l = std::move(*parsed);
    TReadFile file;
    TReadInfo info;
    int sysError = 0;
    if (!file.Open(archive.path, sysError) || !file.Info(info, sysError)) return false;
    // A span may claim more than the file holds, so the smaller of the two ends counts.
    const uint64_t end = archive.Whole() ? info.size : std::min(info.size, archive.offset + archive.size);
    uint64_t pos = archive.offset + kSevenZipSignatureHeaderSize;
    if (pos > end || l.packPos > end - pos) return false;
    pos += l.packPos;
    size_t folder = 0;
    for (size_t i = 0; i < l.names.size(); ++i) {
        // An empty item takes no folder and doesn't move the position. With packPos 0, an archive
        // at offset 0 and packed sizes 100 and 50 around an empty item, the data starts at 32 and
        // 132.
        if (l.emptyStream[i]) continue;
        const uint64_t size = l.packSizes[folder];
        // Items before this one have already been handed over, so a caller's list can be partly
        // filled when the result is false.
        if (size > end - pos) return false;  // the streams lie inside the file
        each(i, l.names[i], folder, pos);
        pos += size;
        ++folder;
    }
    return true;
}

}  // namespace

bool SevenZipStoredItems(const std::string& archivePath, std::vector<SevenZipStoredItem>& items) {
    items.clear();
    TLayout l;
    return WalkItems(TArchiveSpan(archivePath), l, [&](size_t, const std::string& name, size_t folder, uint64_t pos) {
        // Copied data can be read straight from the archive, provided that both sizes agree. Other
        // items are left out without making the result false.
        if (l.folderStored[folder] && l.unpackSizes[folder] == l.packSizes[folder])
            items.push_back({name, pos, l.packSizes[folder], l.crcs[folder]});
    });
}

bool SevenZipLzma2Items(const TArchiveSpan& archive, uint64_t minSize, std::vector<SevenZipLzma2Item>& items) {
    items.clear();
    TLayout l;
    return WalkItems(archive, l, [&](size_t entry, const std::string& name, size_t folder, uint64_t pos) {
        // The test asks whether a property byte exists, so a property byte of 0 counts too.
        // `entry` is the item's place among all items, empty ones included.
        if (l.folderLzma2[folder] && l.unpackSizes[folder] >= minSize)
            items.push_back({entry, name, pos, l.packSizes[folder], l.unpackSizes[folder], *l.folderLzma2[folder],
                             l.crcs[folder]});
    });
}

bool SevenZipStoredItemSound(const std::string& archivePath, const SevenZipStoredItem& item) {
    // With no CRC in the archive there is nothing to compare, so the item passes unread.
    if (!item.crc) return true;
    TReadFile file;
    int sysError = 0;
    if (!file.Open(archivePath, sysError)) return false;
    std::vector<uint8_t> buf(1u << 20);
    uint32_t crc = 0;
    // Reads up to 1 MiB at a time and carries the CRC from one piece to the next. A short read is
    // fine, because `done` moves on by what was really read.
    for (uint64_t done = 0; done < item.size;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), item.size - done));
        const int64_t got = file.ReadAt(buf.data(), want, item.offset + done, sysError);
        // Reading 0 bytes before the item's end means that the file is shorter than the archive
        // says; leaving here also keeps the loop from repeating forever.
        if (got <= 0) return false;
        crc = lzma_crc32(buf.data(), static_cast<size_t>(got), crc);
        done += static_cast<uint64_t>(got);
    }
    return crc == *item.crc;
}

bool SevenZipItemAttributes(const TArchiveSpan& archive, std::vector<std::optional<uint32_t>>& attribs) {
    attribs.clear();
    TSpanIn in(archive);
    std::vector<uint8_t> header;
    std::string why;
    // Unlike SevenZipHeadersSound, an unjudged header counts as failure here, since there are no
    // bytes to take attributes from.
    if (ReadPlainHeader(in, header, why) != THeaderRead::hrSound) return false;
    std::optional<TLayout> l = ParseLayout(header);
    if (!l) return false;
    attribs = std::move(l->attribs);
    // If the archive keeps no attributes, or they couldn't be read, the list is empty here.
    // Padding it with nullopt gives one entry per item, so callers can index it by item.
    attribs.resize(l->names.size());
    return true;
}

}  // namespace tresorio
