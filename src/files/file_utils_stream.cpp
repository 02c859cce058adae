/*
 * Reads a whole text file into memory and re-encodes it when asked; the loaded flag is set only
 * after a read without a stream error.
 */
#include "files/file_utils_stream.h"

#include <fstream>
#include <iterator>

namespace tresorio {

TBytesStreamFile::TBytesStreamFile(const std::string& fileName, TTextEncoding destEncoding,
                                   bool cutOffPreamble) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return;
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return;
    fLoaded = true;
    size_t preamble = 0;
    fSourceEncoding = DetectTextEncoding(raw, preamble);
    if (destEncoding == TTextEncoding::teNone) {
        fBufferEncoding = fSourceEncoding;
        fBytes = std::move(raw);
        return;
    }
    fBufferEncoding = destEncoding;
    // The old byte-order mark is skipped before decoding, so that EncodeText can write a new one
    // without leaving two.
    fBytes = EncodeText(DecodeText(std::string_view(raw).substr(preamble), fSourceEncoding), destEncoding,
                        !cutOffPreamble);
}

}  // namespace tresorio
