#include "files/sevenzip_writer.h"

#include <lzma.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "files/sevenzip_header.h"
#include "files/sevenzip_lzma.h"
#include "platform/file_sync.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr size_t kBlock = 1u << 20;        // read size and output chunk size
constexpr uint64_t kWholeLimit = 4u << 20;  // files up to this size are packed in memory
constexpr uint64_t kEarlyStartSize = 8u << 20;  // files from this size on may start out of order
// The first bytes of a file decide whether LZMA is worth trying on the rest:
// LZMA is slowest on data it cannot shrink (about 2 MB/s), so finding out
// from a short start keeps already-compressed files near copy speed.
constexpr uint64_t kProbeSize = 256u << 10;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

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

// Metadata that 7-Zip stores for a regular file: its modification time and
// its attributes with the POSIX mode in the high bits.
void ReadFileMeta(const std::string& path, Job& job) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (!ec) {
        uint32_t mode = 0100000 | (static_cast<uint32_t>(st.permissions()) & 07777);
        job.attrib = SevenZipPosixFileAttrib(mode);
    } else {
        job.attrib = SevenZipPosixFileAttrib(0100644);
    }
    auto t = fs::last_write_time(path, ec);
    if (!ec) {
        auto sys = std::chrono::file_clock::to_sys(t);
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
        int64_t sec = ns / 1000000000;
        int64_t rem = ns % 1000000000;
        if (rem < 0) {
            rem += 1000000000;
            --sec;
        }
        job.mtime = UnixTimeToFileTime(sec, static_cast<uint32_t>(rem));
        job.hasMTime = true;
    }
}

class WriteSession {
public:
    WriteSession(const SevenZipWriterOptions& opt, const std::vector<SevenZipSource>& sources, SevenZipStatus& status)
        : fOpt(opt), fStatus(status), fJobs(sources.size()) {
        for (size_t i = 0; i < sources.size(); ++i) fJobs[i].src = &sources[i];
    }

    ~WriteSession() { StopWorkers(); }

    int Run(const std::string& archivePath, SevenZipWriteEvents& events);

private:
    // --- worker side ---
    void WorkerLoop();
    void PackOne(size_t index, SevenZipLzmaEncoder& enc);
    bool Emit(size_t index, Bytes&& chunk);
    void WorkerFail(int code, int sysError, const std::string& file, const std::string& text);
    bool Stopping() {
        std::lock_guard<std::mutex> lk(fMu);
        return fStop;
    }

    // --- writer side ---
    bool WriteBytes(const void* data, size_t size);
    void StopWorkers();

    const SevenZipWriterOptions& fOpt;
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
    size_t fHead = 0;                 // file being written
    size_t fBuffered = 0;             // bytes in the chunks of all files
    bool fStop = false;
    SevenZipStatus fWorkerStatus;     // first failure of a worker

    std::atomic<uint64_t> fDoneBytes{0};
    std::FILE* fOut = nullptr;
    std::string fTempName;
};

void WriteSession::WorkerFail(int code, int sysError, const std::string& file, const std::string& text) {
    std::lock_guard<std::mutex> lk(fMu);
    fWorkerStatus.Fail(code, sysError, file, text, sysError != 0 && sysError != ENOMEM);
    fStop = true;
    fMainCv.notify_all();
    fWorkCv.notify_all();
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
            WorkerFail(szeCouldNotCreateFile, ENOMEM, fJobs[index].src->path, "out of memory");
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

void WriteSession::PackOne(size_t index, SevenZipLzmaEncoder& enc) {
    Job& job = fJobs[index];
    const std::string& path = job.src->path;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        int e = errno;
        WorkerFail(szeCouldNotCreateFile, e ? e : EIO, path, "cannot open for reading");
        return;
    }
    std::error_code ec;
    uint64_t size = fs::file_size(path, ec);
    if (ec) {
        WorkerFail(szeCouldNotCreateFile, ec.value(), path, "cannot read the size");
        return;
    }
    ReadFileMeta(path, job);

    uint64_t readTotal = 0;
    uint32_t crc = 0;
    // Reads the next block; a file that ends before its size was reached has
    // shrunk while being packed, and packing it would store a wrong file.
    auto readBlock = [&](Bytes& buf, size_t want) -> bool {
        buf.resize(want);
        size_t got = std::fread(buf.data(), 1, want, f.get());
        if (got != want) {
            int e = std::ferror(f.get()) ? errno : 0;
            if (e)
                WorkerFail(szeCouldNotCreateFile, e, path, "read failed");
            else
                WorkerFail(szeDataError, 0, path, "the file became shorter while it was being packed");
            return false;
        }
        crc = lzma_crc32(buf.data(), got, crc);
        readTotal += got;
        job.bytesRead.store(readTotal, std::memory_order_relaxed);
        fDoneBytes.fetch_add(got, std::memory_order_relaxed);
        return true;
    };
    auto finishJob = [&](bool hasStream) {
        std::lock_guard<std::mutex> lk(fMu);
        job.hasStream = hasStream;
        job.folder.unpackSize = size;
        job.folder.crc = crc;
        job.done = true;
        fMainCv.notify_all();
    };

    if (size == 0) {
        finishJob(false);
        return;
    }

    std::string err;
    Bytes first;
    if (!readBlock(first, static_cast<size_t>(std::min<uint64_t>(size, kProbeSize)))) return;
    bool x86 = SevenZipWantsX86Filter(path, first.data(), first.size());
    if (!enc.Start(size, x86, x86 ? fOpt.exeTuning : fOpt.tuning, err)) {
        WorkerFail(szeCouldNotCreateFile, ENOMEM, path, err);
        return;
    }
    const SevenZipMethod lzmaMethod = x86 ? SevenZipMethod::BcjLzma : SevenZipMethod::Lzma;

    // Compress the start and keep the input, so that data LZMA cannot shrink
    // is stored as it is instead. A small file is compressed whole before
    // deciding; a larger one is decided by its start.
    std::vector<Bytes> inputs;
    Bytes packed;
    bool finished = readTotal == size;
    if (!enc.Code(first.data(), first.size(), finished, packed, err)) {
        WorkerFail(szeDataError, 0, path, err);
        return;
    }
    inputs.push_back(std::move(first));
    auto worthless = [&] {
        return static_cast<double>(packed.size()) >= fOpt.storeRatio * static_cast<double>(readTotal);
    };
    uint64_t probeLimit = size <= kWholeLimit && !worthless() ? size : readTotal;
    while (readTotal < probeLimit) {
        if (Stopping()) return;
        Bytes buf;
        if (!readBlock(buf, static_cast<size_t>(std::min<uint64_t>(size - readTotal, kBlock)))) return;
        finished = readTotal == size;
        if (!enc.Code(buf.data(), buf.size(), finished, packed, err)) {
            WorkerFail(szeDataError, 0, path, err);
            return;
        }
        inputs.push_back(std::move(buf));
    }
    const bool store = worthless();
    uint64_t packSize = 0;
    if (store) {
        job.folder.method = SevenZipMethod::Copy;
        for (Bytes& b : inputs) {
            packSize += b.size();
            if (!Emit(index, std::move(b))) return;
        }
        inputs.clear();
        while (readTotal < size) {
            Bytes buf;
            if (!readBlock(buf, static_cast<size_t>(std::min<uint64_t>(size - readTotal, kBlock)))) return;
            packSize += buf.size();
            if (!Emit(index, std::move(buf))) return;
        }
    } else {
        job.folder.method = lzmaMethod;
        job.folder.lzmaProps = enc.Props();
        inputs.clear();
        packSize += packed.size();
        if (!packed.empty() && !Emit(index, std::move(packed))) return;
        packed = Bytes();
        Bytes buf;
        while (!finished) {
            if (!readBlock(buf, static_cast<size_t>(std::min<uint64_t>(size - readTotal, kBlock)))) return;
            finished = readTotal == size;
            if (!enc.Code(buf.data(), buf.size(), finished, packed, err)) {
                WorkerFail(szeDataError, 0, path, err);
                return;
            }
            if (packed.size() >= kBlock || (finished && !packed.empty())) {
                packSize += packed.size();
                if (!Emit(index, std::move(packed))) return;
                packed = Bytes();
            }
        }
    }
    job.folder.packSize = packSize;
    finishJob(true);
}

bool WriteSession::WriteBytes(const void* data, size_t size) {
    if (size && std::fwrite(data, 1, size, fOut) != size) {
        int e = errno;
        fStatus.Fail(szeCouldNotCreateFile, e ? e : EIO, fTempName, "write failed");
        return false;
    }
    return true;
}

void WriteSession::StopWorkers() {
    {
        std::lock_guard<std::mutex> lk(fMu);
        fStop = true;
    }
    fWorkCv.notify_all();
    for (auto& t : fWorkers)
        if (t.joinable()) t.join();
    fWorkers.clear();
}

// Removes the temporary archive unless the session committed it.
struct TempFileGuard {
    std::string name;
    std::FILE** file = nullptr;
    bool keep = false;
    ~TempFileGuard() {
        if (file && *file) {
            std::fclose(*file);
            *file = nullptr;
        }
        if (!keep && !name.empty()) {
            std::error_code ec;
            fs::remove(name, ec);
        }
    }
};

int WriteSession::Run(const std::string& archivePath, SevenZipWriteEvents& events) {
    fStatus.Clear();
    if (fJobs.empty()) {
        fStatus.Fail(szeNoFilesToAdd, 0, "", "no files to add");
        return 0;
    }

    // A target that exists but may not be written stays as it is.
    std::error_code ec;
    if (fs::exists(archivePath, ec)) {
        FilePtr probe(std::fopen(archivePath.c_str(), "r+b"));
        if (!probe) {
            int e = errno;
            fStatus.Fail(szeCouldNotCreateFile, e ? e : EACCES, archivePath, "the archive cannot be overwritten");
            return 0;
        }
    }

    std::string sfxData;
    if (!fOpt.sfxModule.empty()) {
        FilePtr sfx(std::fopen(fOpt.sfxModule.c_str(), "rb"));
        if (!sfx) {
            fStatus.Fail(szeSfxModuleNotFound, 0, fOpt.sfxModule, "self-extractor module not found");
            return 0;
        }
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, sfx.get())) > 0) sfxData.append(buf, n);
        if (std::ferror(sfx.get())) {
            fStatus.Fail(szeCouldNotCreateSfx, errno, fOpt.sfxModule, "cannot read the self-extractor module");
            return 0;
        }
    }

    uint64_t total = 0;
    for (Job& j : fJobs) {
        j.plannedSize = fs::file_size(j.src->path, ec);
        if (ec) j.plannedSize = 0;
        total += j.plannedSize;
    }
    events.OnTotal(total);

    // The temporary archive: beside the target, a name nobody else uses.
    TempFileGuard guard;
    std::random_device rd;
    for (int attempt = 0; attempt < 20 && !fOut; ++attempt) {
        fTempName = archivePath + ".tmp" + std::to_string(rd() % 1000000);
        fOut = std::fopen(fTempName.c_str(), "wbx");
        if (!fOut && errno != EEXIST) break;
    }
    if (!fOut) {
        int e = errno;
        fStatus.Fail(szeCouldNotCreateFile, e ? e : EIO, archivePath, "cannot create the archive");
        return 0;
    }
    guard.name = fTempName;
    guard.file = &fOut;
    std::setvbuf(fOut, nullptr, _IOFBF, 1u << 20);

    const uint64_t base = sfxData.size();  // offsets in the archive count from its signature
    if (!WriteBytes(sfxData.data(), sfxData.size())) return 0;
    uint8_t zeros[kSevenZipSignatureHeaderSize] = {};
    if (!WriteBytes(zeros, sizeof zeros)) return 0;

    unsigned threads = fOpt.threads ? fOpt.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<size_t>(threads, fJobs.size()));
    fThreads = threads;
    fTaken.assign(fJobs.size(), 0);
    for (size_t i = 0; i < fJobs.size(); ++i)
        if (fJobs[i].plannedSize >= kEarlyStartSize) fBig.push_back(i);
    std::stable_sort(fBig.begin(), fBig.end(),
                     [&](size_t a, size_t b) { return fJobs[a].plannedSize > fJobs[b].plannedSize; });
    for (unsigned i = 0; i < threads; ++i) fWorkers.emplace_back([this] { WorkerLoop(); });

    std::vector<SevenZipItemInfo> items;
    std::vector<SevenZipFolder> folders;
    items.reserve(fJobs.size());
    uint64_t packedEnd = 0;  // bytes of packed streams written
    auto lastReport = std::chrono::steady_clock::now() - std::chrono::hours(1);
    const auto interval = std::chrono::milliseconds(fOpt.progressIntervalMs);
    bool cancelled = false;

    for (size_t head = 0; head < fJobs.size() && !cancelled; ++head) {
        Job& job = fJobs[head];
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
            if (stop) break;
            for (const Bytes& b : taken) {
                if (!WriteBytes(b.data(), b.size())) return 0;
                packedEnd += b.size();
            }
            auto now = std::chrono::steady_clock::now();
            if (now - lastReport >= interval || done) {
                if (now - lastReport >= interval) {
                    lastReport = now;
                    if (!events.OnProgress(job.src->path, fDoneBytes.load(), job.bytesRead.load())) {
                        cancelled = true;
                        break;
                    }
                }
            }
            if (done) break;
        }
        if (cancelled) break;
        {
            std::lock_guard<std::mutex> lk(fMu);
            if (fStop) {
                if (!fWorkerStatus.Failed()) cancelled = true;
                break;
            }
            fHead = head + 1;
        }
        fWorkCv.notify_all();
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
    if (cancelled || items.size() != fJobs.size()) {
        fStatus.Fail(szeUserCanceled, 0, "", "cancelled");
        return -1;
    }
    if (!events.OnProgress(fJobs.back().src->path, fDoneBytes.load(), fJobs.back().bytesRead.load())) {
        fStatus.Fail(szeUserCanceled, 0, "", "cancelled");
        return -1;
    }

    // The header, LZMA-packed as 7-Zip does it, then the small record that
    // points at it; the signature header in front is written last.
    std::string header = BuildSevenZipHeader(items, folders);
    SevenZipLzmaEncoder enc;
    std::string err;
    Bytes packedHeader;
    if (!enc.Start(header.size(), false, fOpt.tuning, err) ||
        !enc.Code(reinterpret_cast<const uint8_t*>(header.data()), header.size(), true, packedHeader, err)) {
        fStatus.Fail(szeCouldNotCreateFile, ENOMEM, "", err);
        return 0;
    }
    SevenZipFolder hf;
    hf.method = SevenZipMethod::Lzma;
    hf.lzmaProps = enc.Props();
    hf.packSize = packedHeader.size();
    hf.unpackSize = header.size();
    hf.crc = lzma_crc32(reinterpret_cast<const uint8_t*>(header.data()), header.size(), 0);
    std::string record = BuildSevenZipEncodedHeader(packedEnd, hf);
    if (!WriteBytes(packedHeader.data(), packedHeader.size())) return 0;
    if (!WriteBytes(record.data(), record.size())) return 0;
    auto sig = BuildSevenZipSignatureHeader(
        packedEnd + packedHeader.size(), record.size(),
        lzma_crc32(reinterpret_cast<const uint8_t*>(record.data()), record.size(), 0));
    if (std::fseek(fOut, static_cast<long>(base), SEEK_SET) != 0) {
        fStatus.Fail(szeCouldNotCreateFile, errno, fTempName, "seek failed");
        return 0;
    }
    if (!WriteBytes(sig.data(), sig.size())) return 0;
    if (std::fflush(fOut) != 0) {
        fStatus.Fail(szeCouldNotCreateFile, errno ? errno : EIO, fTempName, "write failed");
        return 0;
    }
    std::FILE* out = fOut;
    fOut = nullptr;
    if (std::fclose(out) != 0) {
        fStatus.Fail(szeCouldNotCreateFile, errno ? errno : EIO, fTempName, "write failed");
        return 0;
    }
    int sysErr = 0;
    if (!SyncPathToDisk(fTempName, sysErr)) {
        fStatus.Fail(szeCouldNotCreateFile, sysErr, fTempName, "flush to disk failed");
        return 0;
    }
    fs::rename(fTempName, archivePath, ec);
    if (ec) {
        fStatus.Fail(szeCouldNotCreateFile, ec.value(), archivePath, "cannot rename the finished archive");
        return 0;
    }
    guard.keep = true;
    fs::path parent = fs::path(archivePath).parent_path();
    SyncPathToDisk(parent.empty() ? std::string(".") : parent.string(), sysErr);  // best effort
    return 1;
}

}  // namespace

SevenZipWriter::SevenZipWriter(SevenZipWriterOptions options) : fOptions(std::move(options)) {}

int SevenZipWriter::Write(const std::string& archivePath, const std::vector<SevenZipSource>& sources,
                          SevenZipWriteEvents& events, SevenZipStatus& status) {
    try {
        WriteSession session(fOptions, sources, status);
        return session.Run(archivePath, events);
    } catch (const std::bad_alloc&) {
        status.Fail(szeCouldNotCreateFile, ENOMEM, "", "out of memory");
    } catch (const std::exception& e) {
        status.Fail(szeCouldNotCreateFile, 0, "", e.what());
    }
    return 0;
}

}  // namespace tresorio
