// The memory the packing of every archive of the process may hold at once:
// each file packed as one stream holds its coder (and a small file whole),
// each LZMA2 block in work its input and a coder of its own. A file or block
// starts once its bytes fit in what is left, so the peak stays near the same
// figure whether the machine has 2 cores or 16. One that the writing waits
// for (the file being written, a file's only block in work) may always go
// over, so the packing never stops waiting for itself.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tresorio {

// The budget of the process's packing. The peak of a backup adds the
// program's own memory and the packed output waiting to be written (the
// writer's bufferLimit for each archive packed at once). Packing in LZMA2
// blocks is given more: its speed on a large file is the blocks compressed
// at once, about 41 MB each. Measured in bench/README.md.
constexpr uint64_t kPackMemoryBudget = 96u << 20;
constexpr uint64_t kBlockPackMemoryBudget = 160u << 20;

// What a file of `fileSize` bytes holds while it is packed as one stream by
// a coder of `coderBytes`: the coder, the file itself when it is read whole
// (up to `wholeLimit`), its packed output and one read block.
uint64_t StreamPackCost(uint64_t fileSize, uint64_t coderBytes, uint64_t wholeLimit, uint64_t readBlock);

// What one LZMA2 block of `blockSize` bytes holds while it is compressed.
uint64_t BlockPackCost(uint64_t blockSize, uint64_t coderBytes);

// The threads worth starting for the blocks of one file: as many blocks as
// the budget holds at once, at least one, at most one per core.
unsigned BlockThreads(unsigned cores, uint64_t budget, uint64_t blockCost);

class TPackMemory {
public:
    explicit TPackMemory(uint64_t budget) : fBudget(budget) {}

    // Takes `bytes` once they fit (or nothing else is held), or at once when
    // `mayExceed()` holds; that is asked again after each Give and Wake.
    // False, without taking, when `stop()` holds first.
    bool Take(uint64_t bytes, const std::function<bool()>& mayExceed, const std::function<bool()>& stop);
    void Give(uint64_t bytes);
    // What mayExceed or stop answer may have changed.
    void Wake();

    uint64_t Used() const;
    uint64_t Budget() const { return fBudget; }

    // The one every packing of the process shares: of kPackMemoryBudget, or
    // of kBlockPackMemoryBudget for packings that cut large files in blocks.
    static TPackMemory& Shared(bool blocks);

private:
    const uint64_t fBudget;
    mutable std::mutex fMu;
    std::condition_variable fCv;
    uint64_t fUsed = 0;
};

}  // namespace tresorio
