// The LZMA coder of the 7z writer: liblzma's raw LZMA1 encoder set up the way
// 7-Zip's compression level 3 is (4 MiB dictionary cut down to the file size,
// fast mode, hash-chain match finder), optionally behind the x86 branch
// filter, without an end marker (7z stores the size).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tresorio {

// Match finder settings. 7-Zip's level 3 uses nice length 32 and depth 16;
// liblzma's hash chain is slower than 7-Zip's at the same depth, and nice
// length 48 with depth 8 brings it close to 7-Zip's speed for about 1% more
// output (measured on database pages and x86 binaries).
struct SevenZipLzmaTuning {
    uint32_t niceLen = 48;
    uint32_t depth = 8;
};

class SevenZipLzmaEncoder {
public:
    SevenZipLzmaEncoder();
    ~SevenZipLzmaEncoder();
    SevenZipLzmaEncoder(const SevenZipLzmaEncoder&) = delete;
    SevenZipLzmaEncoder& operator=(const SevenZipLzmaEncoder&) = delete;

    // Starts a new stream for data of about `sizeHint` bytes. Returns false
    // with a reason in `error` when liblzma refuses (out of memory).
    bool Start(uint64_t sizeHint, bool x86Filter, const SevenZipLzmaTuning& tuning, std::string& error);
    // Compresses `in` and appends what the coder emits to `out`; `finish`
    // ends the stream. Returns false with a reason on a coder failure.
    bool Code(const uint8_t* in, size_t size, bool finish, std::vector<uint8_t>& out, std::string& error);
    // Gives the coder's memory back (a later Start takes it again).
    void Release();
    // The 5 property bytes of the stream (lc/lp/pb and dictionary size).
    std::array<uint8_t, 5> Props() const;

    // Dictionary size 7-Zip would use for data of `size` bytes at level 3.
    static uint32_t DictSizeFor(uint64_t size);
    // The bytes a coder started for data of about `sizeHint` bytes takes.
    static uint64_t MemoryFor(uint64_t sizeHint, bool x86Filter, const SevenZipLzmaTuning& tuning);
    // The liblzma version, for the log.
    static std::string LibraryVersion();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

// One block of a large file as a self-contained piece of an LZMA2 stream: the
// block starts with a dictionary reset, so blocks can be compressed on
// several cores and their outputs put one after the other. `last` keeps the
// stream's end marker, which only the last block may carry. Appends to `out`.
bool SevenZipLzma2Block(const uint8_t* in, size_t size, bool last, const SevenZipLzmaTuning& tuning,
                        std::vector<uint8_t>& out, std::string& error);
// The bytes the coder of one SevenZipLzma2Block takes.
uint64_t SevenZipLzma2BlockMemory(const SevenZipLzmaTuning& tuning);
// The LZMA2 coder's property byte for the blocks of SevenZipLzma2Block.
uint8_t SevenZipLzma2Prop();

// Whether 7-Zip would put the x86 branch filter in front of LZMA for a file
// with this name that starts with `head` (an executable module by name and
// by its first bytes).
bool SevenZipWantsX86Filter(const std::string& name, const uint8_t* head, size_t headSize);

}  // namespace tresorio
