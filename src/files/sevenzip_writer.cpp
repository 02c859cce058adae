#include "files/sevenzip_writer.h"

#include <lzma.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "files/sevenzip_header.h"
#include "files/sevenzip_lzma.h"
#include "files/pack_memory.h"
#include "platform/cpu_count.h"
#include "platform/heap.h"
#include "platform/last_error.h"
#include "platform/atomic_file.h"
#include "platform/file_mode.h"
#include "platform/file_system.h"
#include "platform/read_file.h"

namespace tresorio {
namespace {

using Bytes = std::vector<uint8_t>;


constexpr size_t kBlock = 1u << 20;        // read size and output chunk size
constexpr uint64_t kWholeLimit = 4u << 20;  // files up to this size are packed in memory
constexpr uint64_t kEarlyStartSize = 8u << 20;  // files from this size on may start out of order
// The first bytes of a file decide whether LZMA is worth trying on the rest:
// LZMA is slowest on data it cannot shrink (about 2 MB/s), so finding out
// from a short start keeps already-compressed files near copy speed.
constexpr uint64_t kProbeSize = 256u << 10;
// With LZMA2 blocks chosen, a file of at least this many blocks is packed
// in blocks; below it the one LZMA stream ends soon enough.
constexpr uint64_t kSplitBlocks = 3;
// A worker keeps a coder of at most this size from one file to the next.
constexpr uint64_t kKeptCoder = 2u << 20;

// One file of the list and, once a worker has been at it, its packed output.
struct Job {
    const SevenZipSource* src = nullptr;
    uint64_t plannedSize = 0;
    // Filled by the worker.
    std::deque<Bytes> chunks;  // packed output not yet written
    bool done = false;
    bool hasStream = false;
    SevenZipFolder folder;
    bool hasMTime = false;
    uint64_t mtime = 0;
    uint32_t attrib = 0;
    std::atomic<uint64_t> bytesRead{0};
};

class WriteSession {
public:
    WriteSession(const SevenZipWriterOptions& opt, const std::vector<SevenZipSource>& sources, SevenZipStatus& status)
        : fOpt(opt),
          fSource(opt.source ? *opt.source : SystemFileSource()),
          fMemory(opt.memory ? *opt.memory : TPackMemory::Shared(opt.lzma2BlockSize > 0)),
          fStatus(status),
          fJobs(sources.size()) {
        for (size_t i = 0; i < sources.size(); ++i) fJobs[i].src = &sources[i];
    }

    ~WriteSession() { StopWorkers(); }

    int Run(const std::string& archivePath, SevenZipWriteEvents& events);

private:
    // --- worker side ---
    struct Packing;
    class BlockPipeline;
    class HeldMemory;
    void WorkerLoop();
    void PackOne(size_t index, SevenZipLzmaEncoder& enc);
    bool PackWithCoder(Packing& p, SevenZipLzmaEncoder& enc, Bytes& first, bool x86, HeldMemory& held);
    bool OpenSource(Packing& p);
    bool ReadBlock(Packing& p, Bytes& buf, size_t want);
    void PackLink(Packing& p);
    bool PackStored(Packing& p, std::vector<Bytes>& inputs);
    bool PackCompressed(Packing& p, SevenZipLzmaEncoder& enc, Bytes& packed);
    bool PackInBlocks(Packing& p, std::vector<Bytes>& inputs);
    void FinishJob(Packing& p, bool hasStream);
    bool Emit(size_t index, Bytes&& chunk);
    void WorkerFail(int code, int sysError, const std::string& file, const std::string& text);
    bool Stopping() const { return fStop; }
    // Takes the memory of packing the file at `index`; false when stopped.
    bool TakeMemory(size_t index, uint64_t bytes) {
        return fMemory.Take(bytes, [this, index] { return index == fHead; }, [this] { return fStop.load(); });
    }

    // --- writer side ---
    bool CheckTargetAndSfx(const std::string& archivePath, std::string& sfxData);
    void StartWorkers();
    int WriteHeadFile(size_t head, SevenZipWriteEvents& events);
    int WriteFiles(SevenZipWriteEvents& events, std::vector<SevenZipItemInfo>& items,
                   std::vector<SevenZipFolder>& folders);
    int FinishArchive(const std::string& archivePath, uint64_t base, const std::vector<SevenZipItemInfo>& items,
                      const std::vector<SevenZipFolder>& folders);
    bool WriteBytes(const void* data, size_t size);
    void StopWorkers();

    const SevenZipWriterOptions& fOpt;
    TFileSource& fSource;
    TPackMemory& fMemory;
    SevenZipStatus& fStatus;
    std::vector<Job> fJobs;
    std::vector<std::thread> fWorkers;

    std::mutex fMu;
    std::condition_variable fWorkCv;  // workers wait for room in the window or the buffer
    std::condition_variable fMainCv;  // the writer waits for output of the head file
    size_t fNext = 0;                 // next file a worker takes in list order
    std::vector<char> fTaken;         // files a worker has taken
    std::vector<size_t> fBig;         // large files, largest first, started early
    size_t fBigNext = 0;
    unsigned fEarlyRunning = 0;       // workers on a file taken out of order
    unsigned fThreads = 1;
    std::atomic<size_t> fHead{0};     // file being written
    size_t fBuffered = 0;             // bytes in the chunks of all files
    std::atomic<bool> fStop{false};
    SevenZipStatus fWorkerStatus;     // first failure of a worker

    std::atomic<uint64_t> fDoneBytes{0};
    TAtomicFile fOut{1u << 20};
    std::string fTarget;      // the archive's own name
    uint64_t fWritten = 0;    // bytes of the archive written so far
    uint64_t fPackedEnd = 0;  // bytes of packed streams written
    std::chrono::steady_clock::time_point fLastReport{};
};

void WriteSession::WorkerFail(int code, int sysError, const std::string& file, const std::string& text) {
    {
        std::lock_guard<std::mutex> lk(fMu);
        fWorkerStatus.Fail(code, sysError, file, text, sysError != 0 && sysError != kErrOutOfMemory);
        fStop = true;
        fMainCv.notify_all();
        fWorkCv.notify_all();
    }
    fMemory.Wake();
}

void WriteSession::WorkerLoop() {
    SevenZipLzmaEncoder enc;
    for (;;) {
        size_t index;
        bool early = false;
        {
            std::unique_lock<std::mutex> lk(fMu);
            auto skipTaken = [&] {
                while (fNext < fJobs.size() && fTaken[fNext]) ++fNext;
            };
            skipTaken();
            fWorkCv.wait(lk, [&] {
                skipTaken();
                return fStop || fNext >= fJobs.size() || fNext < fHead + fOpt.windowFiles ||
                       (fBigNext < fBig.size() && fEarlyRunning + 1 < fThreads);
            });
            if (fStop || fNext >= fJobs.size()) return;
            // A large file alone can outlast all the others: start the largest
            // ones early on all workers but one, which keeps taking the files
            // in list order. The file being written is then always in work on
            // a worker that never waits, so the writer keeps moving; the early
            // ones wait for room in the shared buffer like any other.
            while (fBigNext < fBig.size() && fTaken[fBig[fBigNext]]) ++fBigNext;
            if (fBigNext < fBig.size() && fEarlyRunning + 1 < fThreads && fBig[fBigNext] > fNext) {
                index = fBig[fBigNext++];
                early = true;
                ++fEarlyRunning;
            } else {
                if (fNext >= fHead + fOpt.windowFiles) continue;
                index = fNext++;
            }
            fTaken[index] = 1;
        }
        try {
            PackOne(index, enc);
        } catch (const std::bad_alloc&) {
            WorkerFail(szeCouldNotCreateFile, kErrOutOfMemory, fJobs[index].src->path, "out of memory");
        } catch (const std::exception& e) {
            WorkerFail(szeDataError, 0, fJobs[index].src->path, e.what());
        }
        if (early) {
            std::lock_guard<std::mutex> lk(fMu);
            --fEarlyRunning;
            fWorkCv.notify_all();
        }
    }
}

// Hands a piece of packed output to the writer. A file that is not the one
// being written waits while the shared buffer is full; the head file never
// waits, so the writer always makes progress and memory stays bounded.
bool WriteSession::Emit(size_t index, Bytes&& chunk) {
    std::unique_lock<std::mutex> lk(fMu);
    fWorkCv.wait(lk, [&] {
        return fStop || index == fHead || fBuffered + chunk.size() <= fOpt.bufferLimit;
    });
    if (fStop) return false;
    fBuffered += chunk.size();
    fJobs[index].chunks.push_back(std::move(chunk));
    if (index == fHead) fMainCv.notify_all();
    return true;
}

// A share of the memory budget, given back when it goes out of scope.
class WriteSession::HeldMemory {
public:
    explicit HeldMemory(TPackMemory& memory) : fMemory(memory) {}
    ~HeldMemory() { Give(); }
    HeldMemory(const HeldMemory&) = delete;
    HeldMemory& operator=(const HeldMemory&) = delete;
    bool Take(WriteSession& session, size_t index, uint64_t bytes) {
        if (!session.TakeMemory(index, bytes)) return false;
        fBytes += bytes;
        return true;
    }
    void Give() {
        if (fBytes) fMemory.Give(fBytes);
        fBytes = 0;
    }

private:
    TPackMemory& fMemory;
    uint64_t fBytes = 0;
};

// One file in the hands of a worker.
struct WriteSession::Packing {
    size_t index;
    Job& job;
    const std::string& path;
    std::unique_ptr<TSourceFile> file;
    uint64_t size = 0, readTotal = 0;
    uint32_t crc = 0;
    bool finished = false;  // the whole file has been read
};

// Reads the next block; a file that ends before its size was reached has
// shrunk while being packed, and packing it would store a wrong file.
bool WriteSession::ReadBlock(Packing& p, Bytes& buf, size_t want) {
    buf.resize(want);
    size_t got = 0;
    int err = 0;
    while (got < want) {
        int64_t n = p.file->Read(buf.data() + got, want - got, err);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != want) {
        if (err)
            WorkerFail(szeCouldNotCreateFile, err, p.path, "read failed");
        else
            WorkerFail(szeDataError, 0, p.path, "the file became shorter while it was being packed");
        return false;
    }
    p.crc = lzma_crc32(buf.data(), got, p.crc);
    p.readTotal += got;
    p.finished = p.readTotal == p.size;
    p.job.bytesRead.store(p.readTotal, std::memory_order_relaxed);
    fDoneBytes.fetch_add(got, std::memory_order_relaxed);
    return true;
}

void WriteSession::FinishJob(Packing& p, bool hasStream) {
    std::lock_guard<std::mutex> lk(fMu);
    p.job.hasStream = hasStream;
    p.job.folder.unpackSize = p.size;
    p.job.folder.crc = p.crc;
    p.job.done = true;
    fMainCv.notify_all();
}

// Opens the file and takes its size, time and mode from the open file.
bool WriteSession::OpenSource(Packing& p) {
    int err = 0;
    p.file = fSource.Open(p.path, err);
    if (!p.file) {
        WorkerFail(szeCouldNotCreateFile, err ? err : kErrIo, p.path, "cannot open for reading");
        return false;
    }
    TReadInfo info;
    if (!p.file->Info(info, err)) {
        WorkerFail(szeCouldNotCreateFile, err ? err : kErrIo, p.path, "cannot read the size");
        return false;
    }
    p.size = info.size;
    p.job.attrib = SevenZipFileAttrib(info.mode, info.attr);
    p.job.mtime = UnixTimeToFileTime(info.mtimeSec, info.mtimeNsec);
    p.job.hasMTime = true;
    return true;
}

// A symbolic link is stored as 7-Zip stores it on POSIX: its text as the
// content of an item whose mode says "link".
void WriteSession::PackLink(Packing& p) {
    const std::string& text = p.job.src->linkTarget;
    p.job.attrib = SevenZipLinkAttrib();
    p.size = text.size();
    p.crc = lzma_crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0);
    p.job.folder.method = SevenZipMethod::Copy;
    p.job.folder.packSize = text.size();
    if (!Emit(p.index, Bytes(text.begin(), text.end()))) return;
    FinishJob(p, true);
}

// The rest of a file whose start LZMA could not shrink, stored as it is.
bool WriteSession::PackStored(Packing& p, std::vector<Bytes>& inputs) {
    uint64_t packSize = 0;
    p.job.folder.method = SevenZipMethod::Copy;
    for (Bytes& b : inputs) {
        packSize += b.size();
        if (!Emit(p.index, std::move(b))) return false;
    }
    inputs.clear();
    while (p.readTotal < p.size) {
        Bytes buf;
        if (!ReadBlock(p, buf, static_cast<size_t>(std::min<uint64_t>(p.size - p.readTotal, kBlock)))) return false;
        packSize += buf.size();
        if (!Emit(p.index, std::move(buf))) return false;
    }
    p.job.folder.packSize = packSize;
    return true;
}

// The rest of a file LZMA shrinks: `packed` holds the output so far.
bool WriteSession::PackCompressed(Packing& p, SevenZipLzmaEncoder& enc, Bytes& packed) {
    std::string err;
    uint64_t packSize = packed.size();
    if (!packed.empty() && !Emit(p.index, std::move(packed))) return false;
    packed = Bytes();
    Bytes buf;
    while (!p.finished) {
        if (!ReadBlock(p, buf, static_cast<size_t>(std::min<uint64_t>(p.size - p.readTotal, kBlock)))) return false;
        if (!enc.Code(buf.data(), buf.size(), p.finished, packed, err)) {
            WorkerFail(szeDataError, 0, p.path, err);
            return false;
        }
        if (packed.size() >= kBlock || (p.finished && !packed.empty())) {
            packSize += packed.size();
            if (!Emit(p.index, std::move(packed))) return false;
            packed = Bytes();
        }
    }
    p.job.folder.packSize = packSize;
    return true;
}

// The blocks of one large file LZMA shrinks, packed by helper threads, one
// per core as far as the memory budget holds their blocks. Each helper takes
// the block's share of the budget, reads the next block (in file order,
// under the lock, so the CRC runs in order), compresses it and takes the
// next one at once, so no core waits for the slowest block of a group; the
// worker hands the packed blocks on in order and gives their share back.
// Helpers run at most two blocks each ahead of the block handed on.
class WriteSession::BlockPipeline {
public:
    BlockPipeline(WriteSession& session, Packing& p, Bytes start)
        : fSession(session),
          fP(p),
          fStart(std::move(start)),
          fBlockCost(BlockPackCost(session.fOpt.lzma2BlockSize, SevenZipLzma2BlockMemory(session.fOpt.tuning))) {}
    // False when packing stopped (a failure is recorded, or the session stops).
    bool Run(uint64_t& packSize);

private:
    bool Step();
    bool TakeBlockMemory();
    void Give(uint64_t bytes) {
        fHeld -= bytes;
        fSession.fMemory.Give(bytes);
    }
    void Abort() {
        fAborted = true;
        fCv.notify_all();
    }
    bool NextReady() const { return fAborted || fPacked.count(fEmitted) || fEmitted == fBlocks; }

    WriteSession& fSession;
    Packing& fP;
    Bytes fStart;                   // the file's start, read before packing was chosen
    const uint64_t fBlockCost;      // one block's share of the budget while it is compressed
    std::mutex fMu;
    std::condition_variable fCv;
    std::mutex fTakeMu;             // a helper taking a block's share of the budget
    size_t fTaken = 0;              // blocks read so far
    size_t fEmitted = 0;            // blocks handed on so far
    size_t fBlocks = SIZE_MAX;      // the file's blocks, once its end is read
    size_t fAhead = 2;              // blocks taken ahead of the one handed on, at most
    std::atomic<bool> fAborted{false};
    std::atomic<bool> fAllTaken{false};
    std::atomic<uint64_t> fHeld{0};  // this file's share of the budget
    std::map<size_t, Bytes> fPacked;  // packed blocks waiting to be handed on
};

// A block's share of the budget. While this file holds none, it may go over:
// the others wait for the file being written, which may be this one.
bool WriteSession::BlockPipeline::TakeBlockMemory() {
    // One helper at a time, so that two never both go over on the same empty share.
    std::lock_guard<std::mutex> one(fTakeMu);
    const bool taken = fSession.fMemory.Take(
        fBlockCost, [this] { return fHeld.load() == 0; },
        [this] { return fAborted || fAllTaken || fSession.Stopping(); });
    if (taken) fHeld += fBlockCost;
    return taken;
}

// Reads and packs one block. False when there is none left to take or the
// packing stopped.
bool WriteSession::BlockPipeline::Step() {
    if (!TakeBlockMemory()) return false;
    Bytes block;
    size_t index = 0;
    bool last = false;
    {
        std::unique_lock<std::mutex> lk(fMu);
        fCv.wait(lk, [&] { return fAborted || fTaken == fBlocks || fTaken < fEmitted + fAhead; });
        if (fAborted || fTaken == fBlocks || fSession.Stopping()) {
            if (fSession.Stopping()) Abort();
            lk.unlock();
            Give(fBlockCost);
            return false;
        }
        index = fTaken++;
        block = std::move(fStart);
        fStart = Bytes();
        Bytes more;
        const size_t blockSize = fSession.fOpt.lzma2BlockSize;
        const size_t room = blockSize - std::min(blockSize, block.size());
        const size_t want = static_cast<size_t>(std::min<uint64_t>(fP.size - fP.readTotal, room));
        if (want > 0 && !fSession.ReadBlock(fP, more, want)) {
            Abort();
            lk.unlock();
            Give(fBlockCost);
            return false;
        }
        block.insert(block.end(), more.begin(), more.end());
        last = fP.finished;
        if (last) {
            fBlocks = fTaken;
            fAllTaken = true;
        }
    }
    if (last) fSession.fMemory.Wake();
    Bytes packed;
    std::string error;
    const bool ok = SevenZipLzma2Block(block.data(), block.size(), last, fSession.fOpt.tuning, packed, error);
    block = Bytes();
    if (!ok) fSession.WorkerFail(szeDataError, 0, fP.path, error);
    // The packed block keeps its own size of the share until it is handed on.
    packed.shrink_to_fit();
    const uint64_t kept = ok ? std::min<uint64_t>(packed.capacity(), fBlockCost) : 0;
    Give(fBlockCost - kept);
    std::lock_guard<std::mutex> lk(fMu);
    if (!ok) Abort();
    else fPacked[index] = std::move(packed);
    fCv.notify_all();
    return ok;
}

bool WriteSession::BlockPipeline::Run(uint64_t& packSize) {
    const unsigned cores = BlockThreads(UsableCpuCount(), fSession.fMemory.Budget(), fBlockCost);
    fAhead = 2 * cores;
    std::vector<std::thread> helpers;
    for (unsigned i = 0; i < cores; ++i) {
        try {
            helpers.emplace_back([this] { while (Step()) {} });
        } catch (const std::system_error&) {
            break;  // fewer helpers; with none, the blocks are packed here
        }
    }
    bool ok = true;
    for (;;) {
        if (helpers.empty()) Step();
        Bytes packed;
        {
            std::unique_lock<std::mutex> lk(fMu);
            fCv.wait(lk, [&] { return NextReady(); });
            if (fAborted || fEmitted == fBlocks) {
                ok = !fAborted;
                break;
            }
            packed = std::move(fPacked[fEmitted]);
            fPacked.erase(fEmitted);
        }
        const uint64_t share = std::min<uint64_t>(packed.capacity(), fBlockCost);
        packSize += packed.size();
        const bool handed = fSession.Emit(fP.index, std::move(packed));
        Give(share);
        std::lock_guard<std::mutex> lk(fMu);
        ++fEmitted;
        if (!handed) Abort();
        fCv.notify_all();
    }
    fAllTaken = true;
    fSession.fMemory.Wake();
    for (std::thread& t : helpers) t.join();
    // Blocks packed but not handed on (the packing stopped) give their share back.
    for (auto& [index, bytes] : fPacked) Give(std::min<uint64_t>(bytes.capacity(), fBlockCost));
    return ok;
}

// A large file LZMA shrinks, as LZMA2 blocks; `inputs` holds the start
// already read.
bool WriteSession::PackInBlocks(Packing& p, std::vector<Bytes>& inputs) {
    Bytes start;
    for (Bytes& b : inputs) start.insert(start.end(), b.begin(), b.end());
    inputs.clear();
    uint64_t packSize = 0;
    if (!BlockPipeline(*this, p, std::move(start)).Run(packSize)) return false;
    p.job.folder.method = SevenZipMethod::Lzma2;
    p.job.folder.lzmaProps = {SevenZipLzma2Prop(), 0, 0, 0, 0};
    p.job.folder.packSize = packSize;
    return true;
}

void WriteSession::PackOne(size_t index, SevenZipLzmaEncoder& enc) {
    Packing p{index, fJobs[index], fJobs[index].src->path, nullptr};
    if (!p.job.src->linkTarget.empty()) return PackLink(p);
    if (!OpenSource(p)) return;
    if (p.size == 0) return FinishJob(p, false);

    Bytes first;
    if (!ReadBlock(p, first, static_cast<size_t>(std::min<uint64_t>(p.size, kProbeSize)))) return;
    const bool x86 = SevenZipWantsX86Filter(p.path, first.data(), first.size());
    const uint64_t coder = SevenZipLzmaEncoder::MemoryFor(p.size, x86, x86 ? fOpt.exeTuning : fOpt.tuning);
    HeldMemory held(fMemory);
    if (!held.Take(*this, index, StreamPackCost(p.size, coder, kWholeLimit, kBlock))) return;
    if (PackWithCoder(p, enc, first, x86, held)) FinishJob(p, true);
    // A large coder goes back with the file's share of the budget; a small
    // one is kept for the next file, whose coder is often the same size.
    if (coder > kKeptCoder) enc.Release();
}

// Packs the file whose start is `first`; false when packing stopped.
bool WriteSession::PackWithCoder(Packing& p, SevenZipLzmaEncoder& enc, Bytes& first, bool x86, HeldMemory& held) {
    std::string err;
    if (!enc.Start(p.size, x86, x86 ? fOpt.exeTuning : fOpt.tuning, err)) {
        WorkerFail(szeCouldNotCreateFile, kErrOutOfMemory, p.path, err);
        return false;
    }
    // Compress the start and keep the input, so that data LZMA cannot shrink
    // is stored as it is instead. A small file is compressed whole before
    // deciding; a larger one is decided by its start.
    std::vector<Bytes> inputs;
    Bytes packed;
    if (!enc.Code(first.data(), first.size(), p.finished, packed, err)) {
        WorkerFail(szeDataError, 0, p.path, err);
        return false;
    }
    inputs.push_back(std::move(first));
    auto worthless = [&] {
        return static_cast<double>(packed.size()) >= fOpt.storeRatio * static_cast<double>(p.readTotal);
    };
    uint64_t probeLimit = p.size <= kWholeLimit && !worthless() ? p.size : p.readTotal;
    while (p.readTotal < probeLimit) {
        if (Stopping()) return false;
        Bytes buf;
        if (!ReadBlock(p, buf, static_cast<size_t>(std::min<uint64_t>(p.size - p.readTotal, kBlock)))) return false;
        if (!enc.Code(buf.data(), buf.size(), p.finished, packed, err)) {
            WorkerFail(szeDataError, 0, p.path, err);
            return false;
        }
        inputs.push_back(std::move(buf));
    }
    if (worthless()) return PackStored(p, inputs);
    if (!x86 && fOpt.lzma2BlockSize > 0 && p.size / fOpt.lzma2BlockSize >= kSplitBlocks) {
        // The blocks have coders and shares of the budget of their own.
        enc.Release();
        held.Give();
        return PackInBlocks(p, inputs);
    }
    p.job.folder.method = x86 ? SevenZipMethod::BcjLzma : SevenZipMethod::Lzma;
    p.job.folder.lzmaProps = enc.Props();
    inputs.clear();
    return PackCompressed(p, enc, packed);
}

// The operator knows the archive by its name, not by the temporary one it
// is written under, so a failed write names the archive.
bool WriteSession::WriteBytes(const void* data, size_t size) {
    int err = fOpt.writeFault ? fOpt.writeFault(fWritten) : 0;
    if (err != 0 || !fOut.Write(data, size, err)) {
        fStatus.Fail(szeCouldNotCreateFile, err, fTarget, "write failed (as " + fOut.TempName() + ")");
        return false;
    }
    fWritten += size;
    return true;
}

void WriteSession::StopWorkers() {
    {
        std::lock_guard<std::mutex> lk(fMu);
        fStop = true;
    }
    fWorkCv.notify_all();
    fMemory.Wake();
    for (auto& t : fWorkers)
        if (t.joinable()) t.join();
    fWorkers.clear();
}

// A target that exists but may not be written stays as it is; the
// self-extractor module, when asked for, is read whole.
bool WriteSession::CheckTargetAndSfx(const std::string& archivePath, std::string& sfxData) {
    TFileInfo target;
    if (FsGetInfo(archivePath, target)) {
        if (target.IsDir()) SetLastErrorQV(kErrIsFolder);
        if (target.IsDir() || !FsCanOpen(archivePath, TOpenMode::omReadWriteShared)) {
            int e = GetLastErrorQV();
            fStatus.Fail(szeCouldNotCreateFile, e ? e : kErrAccessDenied, archivePath, "the archive cannot be overwritten");
            return false;
        }
    }
    if (fOpt.sfxModule.empty()) return true;
    TReadFile sfx;
    int err = 0;
    if (!sfx.Open(fOpt.sfxModule, err)) {
        fStatus.Fail(szeSfxModuleNotFound, 0, fOpt.sfxModule, "self-extractor module not found");
        return false;
    }
    char buf[65536];
    int64_t n;
    while ((n = sfx.Read(buf, sizeof buf, err)) > 0) sfxData.append(buf, static_cast<size_t>(n));
    if (n < 0) {
        fStatus.Fail(szeCouldNotCreateSfx, err, fOpt.sfxModule, "cannot read the self-extractor module");
        return false;
    }
    return true;
}

void WriteSession::StartWorkers() {
    ReturnLargeBlocksOnFree();
    unsigned threads = fOpt.threads ? fOpt.threads : UsableCpuCount();
    threads = static_cast<unsigned>(std::min<size_t>(threads, fJobs.size()));
    fThreads = threads;
    fTaken.assign(fJobs.size(), 0);
    for (size_t i = 0; i < fJobs.size(); ++i)
        if (fJobs[i].plannedSize >= kEarlyStartSize) fBig.push_back(i);
    std::stable_sort(fBig.begin(), fBig.end(),
                     [&](size_t a, size_t b) { return fJobs[a].plannedSize > fJobs[b].plannedSize; });
    for (unsigned i = 0; i < threads; ++i) fWorkers.emplace_back([this] { WorkerLoop(); });
}

// Writes the output of the file at `head` as it arrives. 1 when the file is
// complete, 0 on a write failure, -1 when cancelled, 2 when the workers stopped.
int WriteSession::WriteHeadFile(size_t head, SevenZipWriteEvents& events) {
    Job& job = fJobs[head];
    const auto interval = std::chrono::milliseconds(fOpt.progressIntervalMs);
    for (;;) {
        std::deque<Bytes> taken;
        bool done = false, stop = false;
        {
            std::unique_lock<std::mutex> lk(fMu);
            fMainCv.wait_for(lk, interval, [&] { return fStop || job.done || !job.chunks.empty(); });
            stop = fStop;
            taken.swap(job.chunks);
            for (const Bytes& b : taken) fBuffered -= b.size();
            done = job.done;
        }
        if (!taken.empty()) fWorkCv.notify_all();
        if (stop) return 2;
        for (const Bytes& b : taken) {
            if (!WriteBytes(b.data(), b.size())) return 0;
            fPackedEnd += b.size();
        }
        auto now = std::chrono::steady_clock::now();
        if (now - fLastReport >= interval) {
            fLastReport = now;
            if (!events.OnProgress(job.src->path, fDoneBytes.load(), job.bytesRead.load())) return -1;
        }
        if (done) return 1;
    }
}

// Writes the files in list order as the workers finish them and collects
// what the header lists. 1 done, 0 failed, -1 cancelled.
int WriteSession::WriteFiles(SevenZipWriteEvents& events, std::vector<SevenZipItemInfo>& items,
                             std::vector<SevenZipFolder>& folders) {
    items.reserve(fJobs.size());
    fLastReport = std::chrono::steady_clock::now() - std::chrono::hours(1);
    int res = 1;
    for (size_t head = 0; head < fJobs.size() && res == 1; ++head) {
        res = WriteHeadFile(head, events);
        if (res == 0) return 0;
        {
            std::lock_guard<std::mutex> lk(fMu);
            if (fStop && res != -1) res = fWorkerStatus.Failed() ? 2 : -1;
            if (res != 1) break;
            fHead = head + 1;
        }
        fWorkCv.notify_all();
        fMemory.Wake();
        const Job& job = fJobs[head];
        SevenZipItemInfo info;
        info.name = job.src->storedName;
        info.hasStream = job.hasStream;
        info.hasMTime = job.hasMTime;
        info.mtime = job.mtime;
        info.hasAttrib = true;
        info.attrib = job.attrib;
        items.push_back(std::move(info));
        if (job.hasStream) folders.push_back(job.folder);
    }
    StopWorkers();
    if (fWorkerStatus.Failed()) {
        fStatus = fWorkerStatus;
        return 0;
    }
    if (res != 1 || items.size() != fJobs.size() ||
        !events.OnProgress(fJobs.back().src->path, fDoneBytes.load(), fJobs.back().bytesRead.load())) {
        fStatus.Fail(szeUserCanceled, 0, "", "cancelled");
        return -1;
    }
    return 1;
}

// The header, LZMA-packed as 7-Zip does it, then the small record that
// points at it; the signature header in front (at `base`) is written last,
// and the archive is flushed to the disk and renamed over the target.
int WriteSession::FinishArchive(const std::string& archivePath, uint64_t base,
                                const std::vector<SevenZipItemInfo>& items,
                                const std::vector<SevenZipFolder>& folders) {
    std::string header = BuildSevenZipHeader(items, folders);
    SevenZipLzmaEncoder enc;
    std::string err;
    Bytes packedHeader;
    if (!enc.Start(header.size(), false, fOpt.tuning, err) ||
        !enc.Code(reinterpret_cast<const uint8_t*>(header.data()), header.size(), true, packedHeader, err)) {
        fStatus.Fail(szeCouldNotCreateFile, kErrOutOfMemory, "", err);
        return 0;
    }
    SevenZipFolder hf;
    hf.method = SevenZipMethod::Lzma;
    hf.lzmaProps = enc.Props();
    hf.packSize = packedHeader.size();
    hf.unpackSize = header.size();
    hf.crc = lzma_crc32(reinterpret_cast<const uint8_t*>(header.data()), header.size(), 0);
    std::string record = BuildSevenZipEncodedHeader(fPackedEnd, hf);
    if (!WriteBytes(packedHeader.data(), packedHeader.size())) return 0;
    if (!WriteBytes(record.data(), record.size())) return 0;
    auto sig = BuildSevenZipSignatureHeader(
        fPackedEnd + packedHeader.size(), record.size(),
        lzma_crc32(reinterpret_cast<const uint8_t*>(record.data()), record.size(), 0));
    int sysErr = 0;
    if (!fOut.WriteAt(base, sig.data(), sig.size(), sysErr)) {
        fStatus.Fail(szeCouldNotCreateFile, sysErr, fTarget, "write failed (as " + fOut.TempName() + ")");
        return 0;
    }
    if (!fOut.Commit(fOpt.flushed, true, sysErr)) {
        fStatus.Fail(szeCouldNotCreateFile, sysErr, archivePath, "cannot put the finished archive in place");
        return 0;
    }
    return 1;
}

int WriteSession::Run(const std::string& archivePath, SevenZipWriteEvents& events) {
    fStatus.Clear();
    fTarget = archivePath;
    if (fJobs.empty()) {
        fStatus.Fail(szeNoFilesToAdd, 0, "", "no files to add");
        return 0;
    }
    std::string sfxData;
    if (!CheckTargetAndSfx(archivePath, sfxData)) return 0;
    uint64_t total = 0;
    for (Job& j : fJobs) {
        TFileInfo info;
        j.plannedSize = fSource.GetInfo(j.src->path, info) ? info.size : 0;
        total += j.plannedSize;
    }
    events.OnTotal(total);

    // The temporary archive: beside the target, a name nobody else uses;
    // what a killed backup of the same archive left there goes first.
    TAtomicFile::RemoveLeftoversOf(archivePath);
    int sysErr = 0;
    // A backup holds the database and the server's configuration with its
    // password: only its owner may read it (on Windows the folder's
    // permissions are inherited instead).
    fOut.SetMode(kArchiveFileMode);
    if (!fOut.Create(archivePath, sysErr)) {
        fStatus.Fail(szeCouldNotCreateFile, sysErr, archivePath, "cannot create the archive");
        return 0;
    }
    const uint64_t base = sfxData.size();  // offsets in the archive count from its signature
    uint8_t zeros[kSevenZipSignatureHeaderSize] = {};
    if (!WriteBytes(sfxData.data(), sfxData.size()) || !WriteBytes(zeros, sizeof zeros)) return 0;

    StartWorkers();
    std::vector<SevenZipItemInfo> items;
    std::vector<SevenZipFolder> folders;
    int res = WriteFiles(events, items, folders);
    if (res != 1) return res;
    return FinishArchive(archivePath, base, items, folders);
}

}  // namespace

SevenZipWriter::SevenZipWriter(SevenZipWriterOptions options) : fOptions(std::move(options)) {}

int SevenZipWriter::Write(const std::string& archivePath, const std::vector<SevenZipSource>& sources,
                          SevenZipWriteEvents& events, SevenZipStatus& status) {
    try {
        WriteSession session(fOptions, sources, status);
        return session.Run(archivePath, events);
    } catch (const std::bad_alloc&) {
        status.Fail(szeCouldNotCreateFile, kErrOutOfMemory, "", "out of memory");
    } catch (const std::exception& e) {
        status.Fail(szeCouldNotCreateFile, 0, "", e.what());
    }
    return 0;
}

}  // namespace tresorio
