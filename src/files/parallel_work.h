// Several pieces of archive work running at once (the parts of a backup
// packed together), seen from the thread that shows their progress.
#pragma once
#include <cstddef>
#include <cstdint>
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

}  // namespace tresorio
