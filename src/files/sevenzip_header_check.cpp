#include "files/sevenzip_header_check.h"

#include <lzma.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

#include "files/sevenzip_header.h"

namespace tresorio {
namespace {

constexpr uint64_t kMaxHeaderRecord = 1u << 20;       // an encoded-header record is a few dozen bytes
constexpr uint64_t kMaxPackedHeader = 256ull << 20;   // what a header of millions of items packs to
constexpr uint64_t kMaxUnpackedHeader = 1ull << 30;

using namespace sevenzip_property;

uint32_t Crc(const std::vector<uint8_t>& data) { return lzma_crc32(data.data(), data.size(), 0); }

uint64_t Le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

bool ReadAt(std::ifstream& in, uint64_t pos, uint64_t size, std::vector<uint8_t>& out) {
    out.resize(static_cast<size_t>(size));
    in.clear();
    in.seekg(static_cast<std::streamoff>(pos));
    return in && in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size)) &&
           static_cast<uint64_t>(in.gcount()) == size;
}

// The byte reader of a header record; any read past its end fails the parse.
class TRecord {
public:
    explicit TRecord(const std::vector<uint8_t>& d) : fData(d) {}
    std::optional<uint8_t> Byte() {
        if (fPos >= fData.size()) {
            fOver = true;
            return std::nullopt;
        }
        return fData[fPos++];
    }
    bool Over() const { return fOver; }
    // The format's variable-length number.
    std::optional<uint64_t> Number() {
        auto first = Byte();
        if (!first) return std::nullopt;
        uint64_t value = 0;
        uint8_t mask = 0x80;
        for (int i = 0; i < 8; ++i) {
            if ((*first & mask) == 0) return value | (static_cast<uint64_t>(*first & (mask - 1)) << (8 * i));
            auto b = Byte();
            if (!b) return std::nullopt;
            value |= static_cast<uint64_t>(*b) << (8 * i);
            mask >>= 1;
        }
        return value;
    }
    bool Bytes(size_t n, std::vector<uint8_t>& out) {
        if (fData.size() - fPos < n) return !(fOver = true);
        out.assign(fData.begin() + static_cast<long>(fPos), fData.begin() + static_cast<long>(fPos + n));
        fPos += n;
        return true;
    }

private:
    const std::vector<uint8_t>& fData;
    size_t fPos = 0;
    bool fOver = false;
};

// The one packed stream of an encoded header: where it lies, its coder and
// the CRC of what it unpacks to.
struct TPackedHeader {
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
    auto packPos = r.Number(), streams = r.Number();
    if (!packPos || streams != 1u || r.Byte() != kSize) return std::nullopt;
    auto packSize = r.Number();
    if (!packSize) return std::nullopt;
    auto id = r.Byte();
    if (id == kCRC) return std::nullopt;  // a CRC of the packed bytes: 7-Zip writes none here
    if (id != kEnd || r.Byte() != kUnPackInfo || r.Byte() != kFolder || r.Number() != 1u || r.Byte() != 0)
        return std::nullopt;
    if (r.Number() != 1u) return std::nullopt;  // one coder
    auto flags = r.Byte();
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
        opts->ext_flags = 0;
        opts->ext_size_low = static_cast<uint32_t>(h.unpackSize);
        opts->ext_size_high = static_cast<uint32_t>(h.unpackSize >> 32);
    }
#endif
    lzma_stream s = LZMA_STREAM_INIT;
    lzma_ret ret = lzma_raw_decoder(&s, filters);
    free(filters[0].options);
    if (ret != LZMA_OK) return false;
    out.resize(static_cast<size_t>(h.unpackSize));
    s.next_in = packed.data();
    s.avail_in = packed.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    while ((ret = lzma_code(&s, LZMA_FINISH)) == LZMA_OK && (s.avail_out > 0 || s.avail_in > 0)) {
    }
    const bool full = s.avail_out == 0 && (ret == LZMA_OK || ret == LZMA_STREAM_END);
    lzma_end(&s);
    return full;
}

}  // namespace

bool SevenZipHeadersSound(const std::string& archivePath, std::string& why) {
    std::ifstream in(archivePath, std::ios::binary);
    std::vector<uint8_t> sig;
    if (!in || !ReadAt(in, 0, 32, sig)) return true;  // too short to judge here: the reader refuses it
    if (Le(sig.data() + 8, 4) != lzma_crc32(sig.data() + 12, 20, 0)) {
        why = "start header CRC mismatch";
        return false;
    }
    const uint64_t offset = Le(sig.data() + 12, 8), size = Le(sig.data() + 20, 8);
    std::vector<uint8_t> record;
    if (size == 0 || size > kMaxHeaderRecord || offset > UINT64_MAX - 32 - size) return true;
    if (!ReadAt(in, 32 + offset, size, record)) {
        why = "header beyond the end of the file";
        return false;
    }
    if (Crc(record) != static_cast<uint32_t>(Le(sig.data() + 28, 4))) {
        why = "header CRC mismatch";
        return false;
    }
    bool cut = false;
    std::optional<TPackedHeader> h = ParseEncodedHeader(record, cut);
    if (!h) {
        if (!cut || record[0] != kEncodedHeader) return true;
        why = "encoded header cut short";
        return false;
    }
    if (!h->hasCrc || h->packSize > kMaxPackedHeader || h->unpackSize > kMaxUnpackedHeader) return true;
    std::vector<uint8_t> packed, header;
    if (h->packPos > UINT64_MAX - 32 - h->packSize || !ReadAt(in, 32 + h->packPos, h->packSize, packed)) {
        why = "packed header beyond the end of the file";
        return false;
    }
    bool judged = true;
    if (!Decode(*h, packed, header, judged)) {
        if (!judged) return true;
        why = "packed header cannot be decoded";
        return false;
    }
    if (Crc(header) != h->crc) {
        why = "packed header CRC mismatch";
        return false;
    }
    return true;
}

}  // namespace tresorio
