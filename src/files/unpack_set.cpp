#include "files/unpack_set.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "files/archive.h"
#include "files/file_list.h"
#include "files/sevenzip_reader.h"
#include "framework/name_mask.h"
#include "framework/progress.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace tresorio {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// What the threads share with the caller: how far each job is, whether to
// stop, and when a job has ended.
struct TShared {
    std::mutex mu;
    std::condition_variable changed;
    int running = 0;
    bool failed = false;
};

// One job's run: its reader, its filter and its position.
class TJobRun : public SevenZipExtractEvents {
public:
    TJobRun(TUnpackJob& job, TShared& shared) : fJob(job), fShared(shared), fReader(job.hooks) {
        fFilter.ContainSkipList() = SplitMaskText(job.skipMasks, false);
        fDest = job.destDir;
        if (fDest.empty() || fDest.back() != kPathDelimiter) fDest += kPathDelimiter;
    }

    void Run() {
        int result = fJob.testOnly ? fReader.Test(fJob.archive, *this, fStatus)
                                   : fReader.Extract(fJob.archive, fDest, *this, fStatus);
        fJob.result = result;
        if (result != 1) fJob.verdict = VerdictOfStatus(fStatus, fJob.archive);
        if (result == -1) fJob.verdict.cause = TUnpackCause::ucCancelled;
        if (result == 0 && fJob.verdict.Ok()) fJob.verdict.cause = TUnpackCause::ucDamaged;
        if (result == 0) fJob.failure = UnpackFailureText(fStatus);
        if (result == 0 && fJob.failure.empty()) fJob.failure = "7zip " + std::string(SevenZipErrorText(szeDataError));
        std::lock_guard<std::mutex> lk(fShared.mu);
        --fShared.running;
        if (result == 0) fShared.failed = true;
        fShared.changed.notify_all();
    }
    void Cancel() { fReader.Cancel(); }
    uint64_t Done() const { return fDone; }
    const SevenZipStatus& Status() const { return fStatus; }

    void OnTotal(uint64_t) override {}
    bool OnProgress(const std::string&, uint64_t doneTotal, uint64_t) override {
        fDone = doneTotal;
        return true;
    }
    bool OnDoExtract(const std::string& target) override {
        // The filters see the item's own path, not the folder it goes to.
        return fFilter.CheckContainLists(target.substr(fDest.size() - 1));
    }
    bool OnOverwrite(const std::string&) override { return true; }

private:
    TUnpackJob& fJob;
    TShared& fShared;
    TFileList fFilter;
    std::string fDest;
    SevenZipReader fReader;
    SevenZipStatus fStatus;
    std::atomic<uint64_t> fDone{0};
};

uint64_t TotalSize(const std::vector<TUnpackJob>& jobs) {
    uint64_t total = 0;
    for (const TUnpackJob& job : jobs) {
        TFileInfo info;
        if (FsGetInfo(job.archive, info)) total += info.size;
    }
    return total;
}

// Reports progress until every job has ended; stops them all at the first
// failure, cancel or closing.
void Supervise(std::vector<std::unique_ptr<TJobRun>>& runs, TShared& shared, uint64_t total,
               const std::string& text, const TOperation& op) {
    GlobalProgress(pcKeep, kProgressKeepMax, text, paEnabled);  // the text and the stop button
    total = std::min<uint64_t>(total, INT64_MAX);
    op.Progress(0, static_cast<int64_t>(total), "");
    bool stopped = false;
    std::unique_lock<std::mutex> lk(shared.mu);
    while (shared.running > 0) {
        shared.changed.wait_for(lk, kProgressInterval);
        bool failed = shared.failed;
        lk.unlock();
        uint64_t done = 0;
        for (const auto& run : runs) done += run->Done();
        op.Progress(static_cast<int64_t>(std::min(done, total)), static_cast<int64_t>(total), "");
        if (!stopped && (failed || op.StopRequested())) {
            stopped = true;
            for (const auto& run : runs) run->Cancel();
        }
        lk.lock();
    }
}

}  // namespace

bool UnpackArchivesAtOnce(std::vector<TUnpackJob>& jobs, TErr& err, const std::string& text, Sender sender,
                          const TOperation& op) {
    TShared shared;
    std::vector<std::unique_ptr<TJobRun>> runs;
    for (TUnpackJob& job : jobs) {
        job.result = 0;
        job.failure.clear();
        job.verdict = {};
        runs.push_back(std::make_unique<TJobRun>(job, shared));
    }
    const uint64_t total = TotalSize(jobs);
    std::vector<std::thread> threads;
    shared.running = static_cast<int>(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        try {
            threads.emplace_back([&r = *runs[i]] { r.Run(); });
        } catch (const std::system_error& e) {
            jobs[i].failure = e.what();
            std::lock_guard<std::mutex> lk(shared.mu);
            --shared.running;
            shared.failed = true;
        }
    }
    Supervise(runs, shared, total, text, op);
    for (std::thread& t : threads) t.join();
    GlobalProgress(pcReset, kProgressKeepMax, kProgressKeepText, paNoChange);

    bool allDone = true;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].result == 1) continue;
        allDone = false;
        LogUnpackDetail(sender, runs[i]->Status());
        if (jobs[i].result == 0) err.AddError(sender, 2, jobs[i].archive + ": " + jobs[i].failure);
    }
    return allDone;
}

}  // namespace tresorio
