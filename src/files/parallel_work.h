// Several pieces of archive work running at once (the parts of a backup
// packed together, the parts of a restore unpacked or checked together),
// each on a thread of its own, watched by one supervisor with one policy
// for a failure and for a cancel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tresorio {

// How far one piece of work has come.
struct TWorkPosition {
    uint64_t done = 0;   // bytes done
    uint64_t total = 0;  // bytes it will do; 0 while not yet known
    bool ended = false;
    std::string text;    // what it is working on, as the operator reads it
};

// The piece the operator waits for longest: among those not ended, the one
// with the smallest share of its total done (one whose total is not known
// yet has done nothing); of equal shares, the earlier one. npos when every
// piece has ended.
size_t FurthestBehind(const std::vector<TWorkPosition>& works);

// One progress position for all pieces: their bytes done over their bytes
// in all (a piece that has ended counts whole).
void CombinedPosition(const std::vector<TWorkPosition>& works, int64_t& position, int64_t& total);

// One piece of work as the supervisor runs it.
class TParallelWork {
public:
    virtual ~TParallelWork() = default;
    // Does the work, on a thread of its own: 1 done, 0 failed, -1 stopped
    // by Cancel.
    virtual int Run() = 0;
    // Asks the work to stop at its next step. Comes from the watching
    // thread at any time, also just after Run has returned.
    virtual void Cancel() = 0;
    // How far it has come; asked from the watching thread while it runs.
    virtual TWorkPosition Position() const = 0;
};

struct TSupervision {
    // What the watching thread is handed; every member may be empty.
    std::function<void(int64_t position, int64_t total, const std::string& text)> show;
    std::function<bool()> stopRequested;      // the operation asks to stop
    std::function<void(size_t index)> onEnded;  // work `index` has ended, and every one before it
};

struct TSupervised {
    static constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<int> results;    // each work's Run result (0: its thread could not be started)
    size_t firstFailure = kNone; // the failure to report: the works it stopped are no failures
    std::string startFailure;    // why the thread of a work could not be started, when that was the failure
    bool cancelled = false;      // stopped by the operation before any work failed
    bool AllDone() const;
};

// Runs every work on a thread of its own and watches them from the calling
// thread until all have ended. One policy for every caller:
// - the first work that fails (Run answers 0, or its thread cannot be
//   started) cancels all the others; it is the failure to report, and what
//   the others do after that cancel is its consequence;
// - a stop asked by the operation cancels every work at once; the request
//   is heard within a tenth of a second, and each work then ends at its
//   next step;
// - the progress is one bar for all works (their bytes done over their
//   bytes in all) with the text of the work furthest behind: the one the
//   operator waits for longest, so the name shown is where the time goes
//   (a backup's program part of small files ends early, and the data
//   part's database stays named until it is packed);
// - onEnded(i) runs on the calling thread once work i and every work
//   before it have ended, in the order given.
// Everything the works share with the watching thread goes through Run's
// result, Cancel and Position; the threads are joined before onEnded and
// before the return.
TSupervised SuperviseWorks(const std::vector<TParallelWork*>& works, const TSupervision& supervision);

}  // namespace tresorio
