#include "files/parallel_work.h"

#include <algorithm>
#include <climits>

namespace tresorio {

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
    all = std::min<uint64_t>(all, INT64_MAX);
    position = static_cast<int64_t>(std::min(done, all));
    total = static_cast<int64_t>(all);
}

}  // namespace tresorio
