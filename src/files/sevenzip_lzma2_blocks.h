// The LZMA2 stream of one large item decoded on every core at once. A stream
// whose blocks each begin with a reset of the dictionary (the writer's LZMA2
// setting packs a database so) splits at those resets, and each block
// decodes on its own. One work per core decodes the blocks, one more writes
// them in order and checks the item's CRC over the whole, all under the
// supervisor of parallel work: the first failure stops the others, a stop
// of the operation stops all.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "files/sevenzip_header_check.h"
#include "files/sevenzip_status.h"

namespace tresorio {

struct TLzma2Blocks {
    std::string path;          // the file that holds the archive
    SevenZipLzma2Item item;    // where the stream lies, its sizes and CRC
    std::string target;        // how a failed write names the item's file
    // Takes the decoded bytes in order; false with the system error of a
    // failed write. Empty: the bytes are only checked.
    std::function<bool(const uint8_t* data, size_t size, int& sysError)> sink;
    // On the calling thread, now and then: the bytes of the item done so
    // far; false to stop.
    std::function<bool(uint64_t done)> progress;
};

// 1 done, 0 failed (`status` tells why, as the reader tells a damaged
// archive or a failed write), -1 stopped; 2 when the stream is not in
// blocks (one stream, as 7-Zip and readers before LZMA2 blocks pack, or
// one whose chunks do not add up): nothing was decoded, and the reader
// decodes it as one.
int DecodeLzma2Blocks(const TLzma2Blocks& blocks, SevenZipStatus& status);

}  // namespace tresorio
