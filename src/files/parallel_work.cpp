/*
 * Runs a set of works, each on a thread of its own, while the calling thread watches. A work
 * thread touches the shared TEnds only when its Run has returned; the watcher wakes on that or
 * after 100 ms, sends cancels, shows the progress and joins the ended threads in the order of the
 * list. Callbacks run on the calling thread with the lock released. The two position functions
 * only calculate over copies and need no lock.
 */
#include "files/parallel_work.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tresorio {
namespace {

// How often the watching thread shows the progress and asks about a stop.
constexpr auto kWatchInterval = std::chrono::milliseconds(100);

// What the work threads tell the watching thread, under one lock.
struct TEnds {
    std::mutex mu;
    std::condition_variable changed;
    std::vector<int> results;
    std::vector<char> ended;
    size_t count = 0;  // works ended so far
    size_t firstFailure = TSupervised::kNone;
    std::string startFailure;

    // The first result 0 to arrive keeps firstFailure; -1 (stopped) never sets it, so works that
    // end by a cancel do not hide the cause.
    void End(size_t i, int result, const std::string& startError = "") {
        std::lock_guard<std::mutex> lk(mu);
        results[i] = result;
        ended[i] = 1;
        ++count;
        if (result == 0 && firstFailure == TSupervised::kNone) {
            firstFailure = i;
            startFailure = startError;
        }
        changed.notify_all();
    }
};

// The watching thread's side of a supervision.
class TWatch {
public:
    // Keeps references to both arguments, which must outlive the object. fThreads is sized from
    // fN, so fN has to stay declared before it.
    TWatch(const std::vector<TParallelWork*>& works, const TSupervision& s)
        : fWorks(works), fS(s), fN(works.size()), fThreads(fN) {
        fEnds.results.assign(fN, 0);
        fEnds.ended.assign(fN, 0);
    }
    // Left early (an exception from a callback): the works still running
    // are stopped before their threads are joined.
    ~TWatch() {
        for (size_t i = 0; i < fN; ++i) {
            // After a normal Watch nothing is joinable any more. Otherwise the join is needed:
            // destroying a joinable std::thread ends the program.
            if (!fThreads[i].joinable()) continue;
            fWorks[i]->Cancel();
            fThreads[i].join();
        }
    }

    void Start() {
        for (size_t i = 0; i < fN; ++i) {
            try {
                // Run has to tell a failure by its result; an exception leaving it would end the
                // program.
                fThreads[i] = std::thread([this, i] { fEnds.End(i, fWorks[i]->Run()); });
            } catch (const std::system_error& e) {
                // Counted as an ended work, so the watcher's loop needs no special case for it.
                fEnds.End(i, 0, e.what());
            }
        }
    }

    TSupervised Watch() {
        size_t reported = 0;
        bool stopSent = false, cancelled = false;
        std::vector<char> ended;
        // No count equals this start value of seen, so the first wait returns at once and the
        // progress is shown without delay.
        size_t seen = static_cast<size_t>(-1), firstFailure = TSupervised::kNone;
        for (;;) {
            {
                std::unique_lock<std::mutex> lk(fEnds.mu);
                fEnds.changed.wait_for(lk, kWatchInterval, [&] { return fEnds.count != seen; });
                seen = fEnds.count;
                // Copied so that the callbacks and cancels below run without the lock and do not
                // hold up a work that is ending.
                ended = fEnds.ended;
                firstFailure = fEnds.firstFailure;
            }
            // A failure stops the others at once, a stop of the operation all.
            if (!stopSent && (firstFailure != TSupervised::kNone || (fS.stopRequested && fS.stopRequested()))) {
                stopSent = true;
                cancelled = firstFailure == TSupervised::kNone;
                for (size_t i = 0; i < fN; ++i)
                    if (!ended[i]) fWorks[i]->Cancel();
            }
            Show(ended);
            // If work 2 ends first, it is reported only after 0 and 1. A work whose thread did not
            // start has nothing to join.
            for (; reported < fN && ended[reported]; ++reported) {
                if (fThreads[reported].joinable()) fThreads[reported].join();
                if (fS.onEnded) fS.onEnded(reported);
            }
            if (reported == fN) break;
        }
        std::lock_guard<std::mutex> lk(fEnds.mu);
        TSupervised out;
        out.results = fEnds.results;
        out.firstFailure = fEnds.firstFailure;
        out.startFailure = fEnds.startFailure;
        // A work that fails after the stop was sent still makes this a failure, not a cancel.
        out.cancelled = cancelled && fEnds.firstFailure == TSupervised::kNone;
        return out;
    }

private:
    void Show(const std::vector<char>& ended) {
        if (!fS.show) return;
        std::vector<TWorkPosition> positions;
        for (size_t i = 0; i < fN; ++i) {
            positions.push_back(fWorks[i]->Position());
            positions.back().ended = ended[i] != 0;
        }
        int64_t position = 0, total = 0;
        CombinedPosition(positions, position, total);
        const size_t behind = FurthestBehind(positions);
        fS.show(position, total, behind < fN ? positions[behind].text : "");
    }

    const std::vector<TParallelWork*>& fWorks;
    const TSupervision& fS;
    const size_t fN;
    TEnds fEnds;
    std::vector<std::thread> fThreads;
};

}  // namespace

size_t FurthestBehind(const std::vector<TWorkPosition>& works) {
    size_t found = static_cast<size_t>(-1);
    // Shares compared as fractions (a/b < c/d <=> a*d < c*b) in long double,
    // so that sizes of many gigabytes cannot overflow.
    long double bestDone = 0, bestTotal = 1;
    for (size_t i = 0; i < works.size(); ++i) {
        const TWorkPosition& w = works[i];
        if (w.ended) continue;
        const long double done = w.total == 0 ? 0 : std::min(w.done, w.total);
        const long double total = w.total == 0 ? 1 : w.total;
        // The strict comparison keeps the earlier of equal shares. With 30 of 100 found first and
        // then 10 of 40, 10 * 100 < 30 * 40 holds, so the second is further behind.
        if (found == static_cast<size_t>(-1) || done * bestTotal < bestDone * total) {
            found = i;
            bestDone = done;
            bestTotal = total;
        }
    }
    return found;
}

void CombinedPosition(const std::vector<TWorkPosition>& works, int64_t& position, int64_t& total) {
    uint64_t done = 0, all = 0;
    for (const TWorkPosition& w : works) {
        all += w.total;
        done += w.ended ? w.total : std::min(w.done, w.total);
    }
    // Limited before the casts, since a larger sum would not fit int64_t.
    all = std::min<uint64_t>(all, INT64_MAX);
    position = static_cast<int64_t>(std::min(done, all));
    total = static_cast<int64_t>(all);
}

bool TSupervised::AllDone() const {
    // Also true for an empty list.
    return std::all_of(results.begin(), results.end(), [](int r) { return r == 1; });
}

TSupervised SuperviseWorks(const std::vector<TParallelWork*>& works, const TSupervision& supervision) {
    TWatch watch(works, supervision);
    watch.Start();
    return watch.Watch();
}

}  // namespace tresorio
