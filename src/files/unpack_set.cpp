/*
 * Unpacks or tests a set of archives in parallel and gathers one result for the whole set. Each
 * job gets a TJobRun, which is both the work that SuperviseWorks runs and the event receiver of
 * its own reader. Run writes the outcome into the caller's TUnpackJob through a reference, so the
 * vector must keep its elements in place meanwhile. After the supervisor returns,
 * UnpackArchivesAtOnce turns these outcomes into log lines, errors and the operation's result.
 */
#include "files/unpack_set.h"

#include <atomic>
#include <cstdint>
#include <memory>

#include "files/archive.h"
#include "files/file_list.h"
#include "files/parallel_work.h"
#include "files/sevenzip_reader.h"
#include "framework/name_mask.h"
#include "framework/progress.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace tresorio {
namespace {

// One job's run as the supervisor runs it: its reader, its filter and its
// position. The job's results are written on its thread and read once the
// thread is joined.
class TJobRun : public SevenZipExtractEvents, public TParallelWork {
public:
    explicit TJobRun(TUnpackJob& job) : fJob(job), fReader(job.hooks) {
        fFilter.ContainSkipList() = SplitMaskText(job.skipMasks, false);
        fReader.WriteBehind(job.flushedAfter);
        fDest = job.destDir;
        // OnDoExtract cuts the target at this last delimiter, so it must be there.
        if (fDest.empty() || fDest.back() != kPathDelimiter) fDest += kPathDelimiter;
        TFileInfo info;
        // A span inside a larger file brings its own size; a whole file is looked up, and the
        // total stays 0 when that fails.
        if (!job.archive.Whole()) fTotal = job.archive.size;
        else fTotal = FsGetInfo(job.archive.path, info) ? info.size : 0;
    }

    // The reader's status gives the verdict first, then the result corrects it: -1 is cancelled
    // whatever the status says, and 0 with a status that names no cause becomes damaged, so a run
    // that failed does not carry an Ok verdict.
    int Run() override {
        ran = true;
        int result = fJob.testOnly ? fReader.Test(fJob.archive, *this, fStatus)
                                   : fReader.Extract(fJob.archive, fDest, *this, fStatus);
        fJob.result = result;
        if (result != 1) fJob.verdict = VerdictOfStatus(fStatus, fJob.archive.Name());
        if (result == -1) fJob.verdict.cause = TUnpackCause::ucCancelled;
        if (result == 0 && fJob.verdict.Ok()) fJob.verdict.cause = TUnpackCause::ucDamaged;
        if (result == 0) fJob.failure = UnpackFailureText(fStatus);
        if (result == 0 && fJob.failure.empty()) fJob.failure = "7zip " + std::string(SevenZipErrorText(szeDataError));
        return result;
    }
    void Cancel() override { fReader.Cancel(); }
    TWorkPosition Position() const override {
        TWorkPosition p;
        p.done = fDone;
        p.total = fTotal;
        return p;
    }
    const SevenZipStatus& Status() const { return fStatus; }
    bool ran = false;  // Run was called (its thread could be started)

    void OnTotal(uint64_t) override {}
    bool OnProgress(const std::string&, uint64_t doneTotal, uint64_t) override {
        fDone = doneTotal;
        return true;
    }
    // Keeps the last delimiter of fDest as the leading "/": with fDest "/tmp/out/" (9 characters)
    // the target "/tmp/out/bin/a.txt" is cut at 8 and checked as "/bin/a.txt".
    bool OnDoExtract(const std::string& target) override {
        // The filters see the item's own path, not the folder it goes to.
        return fFilter.CheckContainLists(target.substr(fDest.size() - 1));
    }
    bool OnOverwrite(const std::string&) override { return true; }

private:
    TUnpackJob& fJob;
    TFileList fFilter;
    std::string fDest;
    SevenZipReader fReader;
    SevenZipStatus fStatus;
    uint64_t fTotal = 0;  // the archive's bytes, which the positions count
    // Atomic because the job's thread stores it while Position may read it from another.
    std::atomic<uint64_t> fDone{0};
};

}  // namespace

TOpResult UnpackArchivesAtOnce(std::vector<TUnpackJob>& jobs, TErr& err, const std::string& text, Sender sender,
                          const TOperation& op) {
    // Held by pointer: `works` keeps the addresses of the runs, which must not move when this
    // vector grows.
    std::vector<std::unique_ptr<TJobRun>> runs;
    std::vector<TParallelWork*> works;
    for (TUnpackJob& job : jobs) {
        // 0 means failed, so a job whose thread never starts already has the right result.
        job.result = 0;
        job.failure.clear();
        job.verdict = {};
        runs.push_back(std::make_unique<TJobRun>(job));
        works.push_back(runs.back().get());
    }
    GlobalProgress(pcKeep, kProgressKeepMax, text, paEnabled);  // the text and the stop button
    TSupervision s;
    s.show = [&op](int64_t position, int64_t total, const std::string& shown) { op.Progress(position, total, shown); };
    s.stopRequested = [&op] { return op.StopRequested(); };
    const TSupervised supervised = SuperviseWorks(works, s);
    GlobalProgress(pcReset, kProgressKeepMax, kProgressKeepText, paNoChange);

    for (size_t i = 0; i < jobs.size(); ++i) {
        if (runs[i]->ran) continue;
        jobs[i].failure = i == supervised.firstFailure ? supervised.startFailure : "no thread to unpack in";
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        // A cancelled job (-1) is logged but adds no error of its own.
        if (jobs[i].result == 1) continue;
        LogUnpackDetail(sender, runs[i]->Status());
        if (jobs[i].result == 0) err.AddError(sender, 2, jobs[i].archive.Name() + ": " + jobs[i].failure);
    }
    if (supervised.AllDone()) return TOpResult::orDone;
    return supervised.cancelled ? TOpResult::orCancelled : TOpResult::orFailed;
}

}  // namespace tresorio
