#include "files/sevenzip_lzma2_blocks.h"

#include <lzma.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "files/parallel_work.h"
#include "platform/cpu_count.h"
#include "platform/read_file.h"

namespace tresorio {
namespace {

using Bytes = std::vector<uint8_t>;

// A block larger than this is not decoded on its own: the one stream of a
// reader that packed without blocks is left to the reader, which keeps only
// its dictionary in memory.
constexpr uint64_t kMaxBlock = 64u << 20;

// One block of the stream: where its chunks lie (relative to the stream)
// and the bytes they decode to.
struct TBlock {
    uint64_t offset = 0, packed = 0, unpacked = 0;
};

// The stream's blocks, found from its chunk headers alone (the chunks' data
// is skipped). False when the stream is not cut in blocks of a sensible
// size, or its chunks do not fill it exactly up to its end mark: the reader
// then decodes it as one.
bool CutInBlocks(TReadFile& file, const SevenZipLzma2Item& item, std::vector<TBlock>& blocks) {
    uint64_t pos = 0;
    int sysError = 0;
    for (;;) {
        uint8_t head[6];
        if (pos >= item.packSize || file.ReadAt(head, 1, item.offset + pos, sysError) != 1) return false;
        const uint8_t control = head[0];
        if (control == 0x00) break;
        const bool reset = control == 0x01 || control >= 0xE0;
        if (blocks.empty() && !reset) return false;
        if (control >= 0x03 && control < 0x80) return false;
        const size_t headSize = control < 0x80 ? 3 : ((control >> 5) & 3) >= 2 ? 6 : 5;
        if (item.packSize - pos < headSize ||
            file.ReadAt(head, headSize, item.offset + pos, sysError) != static_cast<int64_t>(headSize))
            return false;
        uint64_t unpacked = 0, data = 0;
        if (control < 0x80) {
            data = unpacked = (uint64_t{head[1]} << 8 | head[2]) + 1;
        } else {
            unpacked = (uint64_t{control & 0x1Fu} << 16 | uint64_t{head[1]} << 8 | head[2]) + 1;
            data = (uint64_t{head[3]} << 8 | head[4]) + 1;
        }
        if (reset) blocks.push_back({pos, 0, 0});
        blocks.back().packed += headSize + data;
        blocks.back().unpacked += unpacked;
        if (blocks.back().unpacked > kMaxBlock) return false;
        pos += headSize + data;
    }
    uint64_t total = 0;
    for (const TBlock& b : blocks) total += b.unpacked;
    return pos + 1 == item.packSize && total == item.unpackSize && blocks.size() > 1;
}

// Decodes one block (its chunks and an end mark) with `strm`, through a
// dictionary no larger than the block (it starts afresh); liblzma keeps the
// stream's memory from one block to the next of the same size.
bool DecodeBlock(lzma_stream& strm, const Bytes& packed, uint8_t prop, Bytes& out) {
    lzma_options_lzma opts{};
    lzma_filter filter{LZMA_FILTER_LZMA2, nullptr};
    if (lzma_properties_decode(&filter, nullptr, &prop, 1) != LZMA_OK) return false;
    opts = *static_cast<lzma_options_lzma*>(filter.options);
    std::free(filter.options);
    opts.dict_size = static_cast<uint32_t>(std::clamp<uint64_t>(out.size(), LZMA_DICT_SIZE_MIN, opts.dict_size));
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opts}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_decoder(&strm, filters) != LZMA_OK) return false;
    strm.next_in = packed.data();
    strm.avail_in = packed.size();
    strm.next_out = out.data();
    strm.avail_out = out.size();
    lzma_ret r = LZMA_OK;
    while ((r = lzma_code(&strm, LZMA_FINISH)) == LZMA_OK && strm.avail_in > 0 && strm.avail_out > 0) {
    }
    return r == LZMA_STREAM_END && strm.avail_in == 0 && strm.avail_out == 0;
}

// What the works share: the blocks, the decoded ones waiting to be written,
// and the first failure.
struct TShared {
    explicit TShared(const TLzma2Blocks& j) : job(j) {}
    const TLzma2Blocks& job;
    std::vector<TBlock> blocks;
    size_t ahead = 2;  // blocks decoded or in work ahead of the one written, at most
    std::mutex mu;
    std::condition_variable changed;
    size_t taken = 0, written = 0;
    std::map<size_t, Bytes> decoded;
    std::vector<Bytes> spare;  // written blocks' buffers, for the next ones
    bool stop = false;
    SevenZipStatus status;
    std::atomic<uint64_t> done{0};

    void Fail(int code, int sysError, const std::string& file, const std::string& why) {
        std::lock_guard<std::mutex> lk(mu);
        status.Fail(code, sysError, file, why);
        stop = true;
        changed.notify_all();
    }
    void Stop() {
        std::lock_guard<std::mutex> lk(mu);
        stop = true;
        changed.notify_all();
    }
};

// Decodes the next block not yet taken, one after the other.
class TDecodeWork : public TParallelWork {
public:
    explicit TDecodeWork(TShared& s) : fS(s) {}
    ~TDecodeWork() override { lzma_end(&fStrm); }
    int Run() override {
        TReadFile file;
        int sysError = 0;
        if (!file.Open(fS.job.path, sysError)) {
            fS.Fail(szeDataError, sysError, fS.job.path, "cannot open the archive");
            return 0;
        }
        for (;;) {
            size_t index = 0;
            Bytes out;
            {
                std::unique_lock<std::mutex> lk(fS.mu);
                fS.changed.wait(lk, [&] {
                    return fS.stop || fS.taken == fS.blocks.size() || fS.taken < fS.written + fS.ahead;
                });
                if (fS.stop) return -1;
                if (fS.taken == fS.blocks.size()) return 1;
                index = fS.taken++;
                if (!fS.spare.empty()) {
                    out = std::move(fS.spare.back());
                    fS.spare.pop_back();
                }
            }
            const TBlock& b = fS.blocks[index];
            fPacked.resize(static_cast<size_t>(b.packed) + 1);  // the block's chunks and an end mark
            fPacked.back() = 0;
            if (file.ReadAt(fPacked.data(), b.packed, fS.job.item.offset + b.offset, sysError) !=
                static_cast<int64_t>(b.packed)) {
                fS.Fail(szeDataError, sysError, fS.job.path, "cannot read the archive");
                return 0;
            }
            out.resize(static_cast<size_t>(b.unpacked));
            if (!DecodeBlock(fStrm, fPacked, fS.job.item.prop, out)) {
                fS.Fail(szeDataError, 0, fS.job.item.name, "damaged LZMA2 block " + std::to_string(index + 1));
                return 0;
            }
            std::lock_guard<std::mutex> lk(fS.mu);
            fS.decoded[index] = std::move(out);
            fS.changed.notify_all();
        }
    }
    void Cancel() override { fS.Stop(); }
    TWorkPosition Position() const override { return {}; }

private:
    TShared& fS;
    lzma_stream fStrm = LZMA_STREAM_INIT;
    Bytes fPacked;
};

// Writes the decoded blocks in order and checks the CRC of the whole.
class TWriteWork : public TParallelWork {
public:
    explicit TWriteWork(TShared& s) : fS(s) {}
    int Run() override {
        uint32_t crc = 0;
        for (size_t index = 0; index < fS.blocks.size(); ++index) {
            Bytes block;
            {
                std::unique_lock<std::mutex> lk(fS.mu);
                fS.changed.wait(lk, [&] { return fS.stop || fS.decoded.count(index); });
                if (fS.stop) return -1;
                block = std::move(fS.decoded[index]);
                fS.decoded.erase(index);
            }
            crc = lzma_crc32(block.data(), block.size(), crc);
            int sysError = 0;
            if (fS.job.sink && !fS.job.sink(block.data(), block.size(), sysError)) {
                fS.Fail(szeCouldNotCreateFile, sysError, fS.job.target, "write failed");
                return 0;
            }
            fS.done += block.size();
            std::lock_guard<std::mutex> lk(fS.mu);
            fS.written = index + 1;
            fS.spare.push_back(std::move(block));
            fS.changed.notify_all();
        }
        if (fS.job.item.crc && crc != *fS.job.item.crc) {
            fS.Fail(szeCrcError, 0, fS.job.item.name, "CRC error");
            return 0;
        }
        return 1;
    }
    void Cancel() override { fS.Stop(); }
    TWorkPosition Position() const override {
        TWorkPosition p;
        p.done = fS.done;
        p.total = fS.job.item.unpackSize;
        return p;
    }

private:
    TShared& fS;
};

}  // namespace

int DecodeLzma2Blocks(const TLzma2Blocks& job, SevenZipStatus& status) {
    TShared s(job);
    {
        TReadFile file;
        int sysError = 0;
        if (!file.Open(job.path, sysError) || !CutInBlocks(file, job.item, s.blocks)) return 2;
    }
    const unsigned cores = UsableCpuCount();
    s.ahead = cores + 1;
    TWriteWork writer(s);
    std::vector<std::unique_ptr<TDecodeWork>> decoders;
    std::vector<TParallelWork*> works{&writer};
    for (unsigned i = 0; i < cores; ++i) {
        decoders.push_back(std::make_unique<TDecodeWork>(s));
        works.push_back(decoders.back().get());
    }
    bool stopAsked = false;
    TSupervision supervision;
    supervision.show = [&](int64_t position, int64_t, const std::string&) {
        if (job.progress && !job.progress(static_cast<uint64_t>(position))) stopAsked = true;
    };
    supervision.stopRequested = [&] { return stopAsked; };
    const TSupervised result = SuperviseWorks(works, supervision);
    if (result.AllDone()) return 1;
    if (result.firstFailure == TSupervised::kNone) return -1;
    status = s.status;
    if (!status.Failed()) status.Fail(szeDataError, 0, job.item.name, result.startFailure);
    return 0;
}

}  // namespace tresorio
