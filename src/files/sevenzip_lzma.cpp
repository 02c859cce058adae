#include "files/sevenzip_lzma.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {

struct SevenZipLzmaEncoder::Impl {
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_options_lzma opt{};
    bool started = false;
    ~Impl() { lzma_end(&strm); }
};

SevenZipLzmaEncoder::SevenZipLzmaEncoder() : fImpl(std::make_unique<Impl>()) {}
SevenZipLzmaEncoder::~SevenZipLzmaEncoder() = default;

uint32_t SevenZipLzmaEncoder::DictSizeFor(uint64_t size) {
    constexpr uint32_t kMax = 4u << 20;
    // 7-Zip shrinks the dictionary to the next 2^n or 3*2^n at or above the
    // data size; the smallest dictionary liblzma accepts is 4 KiB.
    for (int i = 11; i <= 21; ++i) {
        uint64_t two = uint64_t{2} << i, three = uint64_t{3} << i;
        if (size <= two) return static_cast<uint32_t>(two < kMax ? two : kMax);
        if (size <= three) return static_cast<uint32_t>(three < kMax ? three : kMax);
    }
    return kMax;
}

namespace {

// The LZMA options of 7-Zip's level 3 with `tuning`, for data of about `sizeHint` bytes.
bool Level3Options(lzma_options_lzma& o, uint64_t sizeHint, const SevenZipLzmaTuning& tuning, std::string& error) {
    if (lzma_lzma_preset(&o, 3)) {
        error = "liblzma: preset 3 unavailable";
        return false;
    }
    o.dict_size = SevenZipLzmaEncoder::DictSizeFor(sizeHint);
    o.lc = 3;
    o.lp = 0;
    o.pb = 2;
    o.mode = LZMA_MODE_FAST;
    o.nice_len = tuning.niceLen;
    o.mf = LZMA_MF_HC4;
    o.depth = tuning.depth;
    return true;
}

std::string CoderError(lzma_ret r) {
    return r == LZMA_MEM_ERROR ? "liblzma: out of memory" : "liblzma: coder failed (" + std::to_string(r) + ")";
}

}  // namespace

bool SevenZipLzma2Block(const uint8_t* in, size_t size, bool last, const SevenZipLzmaTuning& tuning,
                        std::vector<uint8_t>& out, std::string& error) {
    lzma_options_lzma o{};
    // Every block gets the full dictionary, so all share the one property byte.
    if (!Level3Options(o, UINT64_MAX, tuning, error)) return false;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_ret r = lzma_raw_encoder(&strm, filters);
    if (r != LZMA_OK) {
        error = CoderError(r);
        return false;
    }
    // The output grows as the coder fills it: room for the worst case (the
    // block stored, in chunks of 64 KiB with 3 bytes each) would be memory
    // held for nothing on all blocks that shrink.
    const size_t old = out.size();
    size_t room = size / 4 + 65536;
    strm.next_in = in;
    strm.avail_in = size;
    do {
        const size_t used = out.size();
        out.resize(used + room);
        strm.next_out = out.data() + used;
        strm.avail_out = room;
        r = lzma_code(&strm, LZMA_FINISH);
        out.resize(used + (room - strm.avail_out));
        room = std::max<size_t>(room, out.size() - old);
    } while (r == LZMA_OK);
    lzma_end(&strm);
    if (r != LZMA_STREAM_END) {
        out.resize(old);
        error = CoderError(r);
        return false;
    }
    // The stream's end marker (a zero control byte) belongs to the last block only.
    if (!last && out.size() > old && out.back() == 0) out.pop_back();
    return true;
}

uint64_t SevenZipLzma2BlockMemory(const SevenZipLzmaTuning& tuning) {
    lzma_options_lzma o{};
    std::string error;
    Level3Options(o, UINT64_MAX, tuning, error);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
    const uint64_t bytes = lzma_raw_encoder_memusage(filters);
    return bytes == UINT64_MAX ? 0 : bytes;
}

uint64_t SevenZipLzmaEncoder::MemoryFor(uint64_t sizeHint, bool x86Filter, const SevenZipLzmaTuning& tuning) {
    lzma_options_lzma o{};
    std::string error;
    Level3Options(o, sizeHint, tuning, error);
    lzma_filter filters[3];
    int n = 0;
    if (x86Filter) filters[n++] = {LZMA_FILTER_X86, nullptr};
    filters[n++] = {LZMA_FILTER_LZMA1, &o};
    filters[n] = {LZMA_VLI_UNKNOWN, nullptr};
    const uint64_t bytes = lzma_raw_encoder_memusage(filters);
    return bytes == UINT64_MAX ? 0 : bytes;
}

uint8_t SevenZipLzma2Prop() {
    lzma_options_lzma o{};
    std::string error;
    Level3Options(o, UINT64_MAX, SevenZipLzmaTuning{}, error);
    lzma_filter filter{LZMA_FILTER_LZMA2, &o};
    uint8_t prop = 0;
    lzma_properties_encode(&filter, &prop);
    return prop;
}

bool SevenZipLzmaEncoder::Start(uint64_t sizeHint, bool x86Filter, const SevenZipLzmaTuning& tuning,
                                std::string& error) {
    Impl& m = *fImpl;
    lzma_options_lzma& o = m.opt;
    if (!Level3Options(o, sizeHint, tuning, error)) return false;
    o.ext_flags = 0;  // no end marker: the archive header holds the size
    o.ext_size_low = UINT32_MAX;
    o.ext_size_high = UINT32_MAX;

    lzma_filter filters[3];
    int n = 0;
    if (x86Filter) filters[n++] = {LZMA_FILTER_X86, nullptr};
    filters[n++] = {LZMA_FILTER_LZMA1EXT, &o};
    filters[n] = {LZMA_VLI_UNKNOWN, nullptr};
    // Re-initialising the same stream lets liblzma keep its buffers when the
    // sizes match, which matters for thousands of small files.
    lzma_ret r = lzma_raw_encoder(&m.strm, filters);
    if (r != LZMA_OK) {
        error = r == LZMA_MEM_ERROR ? "liblzma: out of memory" : "liblzma: encoder setup failed (" + std::to_string(r) + ")";
        return false;
    }
    m.started = true;
    return true;
}

bool SevenZipLzmaEncoder::Code(const uint8_t* in, size_t size, bool finish, std::vector<uint8_t>& out,
                               std::string& error) {
    Impl& m = *fImpl;
    if (!m.started) {
        error = "liblzma: encoder not started";
        return false;
    }
    m.strm.next_in = in;
    m.strm.avail_in = size;
    const lzma_action action = finish ? LZMA_FINISH : LZMA_RUN;
    for (;;) {
        size_t old = out.size();
        // Room for everything the input can become (LZMA expands random data
        // by well under 1/16): liblzma encodes pending window data only while
        // it is given input, so a short output buffer would leave part of
        // this block unencoded until the next call.
        size_t room = size + size / 16 + 65536;
        out.resize(old + room);
        m.strm.next_out = out.data() + old;
        m.strm.avail_out = room;
        lzma_ret r = lzma_code(&m.strm, action);
        out.resize(old + (room - m.strm.avail_out));
        if (r == LZMA_STREAM_END) {
            m.started = false;
            return true;
        }
        if (r != LZMA_OK && r != LZMA_BUF_ERROR) {
            error = CoderError(r);
            m.started = false;
            return false;
        }
        // Done when the coder had output room left over: it has taken all
        // the input it can and waits for more (a full output buffer may mean
        // encoded data is still pending inside).
        if (!finish && m.strm.avail_in == 0 && m.strm.avail_out != 0) return true;
    }
}

void SevenZipLzmaEncoder::Release() {
    lzma_end(&fImpl->strm);
    fImpl->strm = LZMA_STREAM_INIT;
    fImpl->started = false;
}

std::array<uint8_t, 5> SevenZipLzmaEncoder::Props() const {
    const lzma_options_lzma& o = fImpl->opt;
    std::array<uint8_t, 5> p{};
    p[0] = static_cast<uint8_t>((o.pb * 5 + o.lp) * 9 + o.lc);
    for (int i = 0; i < 4; ++i) p[1 + i] = static_cast<uint8_t>(o.dict_size >> (8 * i));
    return p;
}

std::string SevenZipLzmaEncoder::LibraryVersion() { return lzma_version_string(); }

bool SevenZipWantsX86Filter(const std::string& name, const uint8_t* head, size_t headSize) {
    static const char* const kExts[] = {"exe", "dll", "ocx", "sys", "cpl", "scr", "com", "sfx",
                                        "bpl", "drv", "so",  "ax",  "efi", "mui"};
    std::string base = NameOfPath(ToNativePath(name));
    size_t dot = base.rfind('.');
    bool extOk = false;
    if (dot != std::string::npos) {
        std::string ext = base.substr(dot + 1);
        for (const char* e : kExts)
            if (SameText(ext, e)) extOk = true;
    }
    // Shared objects carry their version behind ".so" (libx.so.1.2).
    if (!extOk && base.find(".so.") != std::string::npos) extOk = true;
    if (!extOk || headSize < 4) return false;
    // An executable module: a Windows PE/MZ image or an ELF object for x86.
    if (head[0] == 'M' && head[1] == 'Z') return true;
    if (std::memcmp(head, "\x7f" "ELF", 4) == 0 && headSize >= 20) {
        uint16_t machine = static_cast<uint16_t>(head[18] | (head[19] << 8));
        return machine == 3 /* i386 */ || machine == 62 /* x86-64 */;
    }
    return false;
}

}  // namespace tresorio
