#include "files/pack_memory.h"

#include <algorithm>

namespace tresorio {

uint64_t StreamPackCost(uint64_t fileSize, uint64_t coderBytes, uint64_t wholeLimit, uint64_t readBlock) {
    // A small file is kept whole beside its packed output until LZMA has
    // shown it is worth packing; a larger one passes block by block.
    const uint64_t held = fileSize <= wholeLimit ? 2 * fileSize : 2 * readBlock;
    return coderBytes + held + readBlock;
}

uint64_t BlockPackCost(uint64_t blockSize, uint64_t coderBytes) {
    // The input whole and the output, which ends up below the input on all
    // but incompressible blocks.
    return coderBytes + blockSize + blockSize / 4;
}

unsigned BlockThreads(unsigned cores, uint64_t budget, uint64_t blockCost) {
    const uint64_t fit = blockCost ? budget / blockCost : cores;
    return static_cast<unsigned>(std::clamp<uint64_t>(fit, 1, std::max(1u, cores)));
}

bool TPackMemory::Take(uint64_t bytes, const std::function<bool()>& mayExceed, const std::function<bool()>& stop) {
    std::unique_lock<std::mutex> lk(fMu);
    bool stopped = false;
    fCv.wait(lk, [&] {
        if (fUsed == 0 || fUsed + bytes <= fBudget || mayExceed()) return true;
        stopped = stop();
        return stopped;
    });
    if (stopped) return false;
    fUsed += bytes;
    return true;
}

void TPackMemory::Give(uint64_t bytes) {
    {
        std::lock_guard<std::mutex> lk(fMu);
        fUsed -= std::min(bytes, fUsed);
    }
    fCv.notify_all();
}

void TPackMemory::Wake() {
    // Under the lock, so a Take between its check and its wait still hears it.
    { std::lock_guard<std::mutex> lk(fMu); }
    fCv.notify_all();
}

uint64_t TPackMemory::Used() const {
    std::lock_guard<std::mutex> lk(fMu);
    return fUsed;
}

TPackMemory& TPackMemory::Shared(bool blocks) {
    static TPackMemory streams(kPackMemoryBudget);
    static TPackMemory inBlocks(kBlockPackMemoryBudget);
    return blocks ? inBlocks : streams;
}

}  // namespace tresorio
