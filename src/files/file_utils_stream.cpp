/*
 * Loads a file whole, detects its encoding, then either keeps the raw bytes or decodes and
 * re-encodes them for the reader.
 */
#include "files/file_utils_stream.h"

#include "platform/read_file.h"

namespace tresorio {

TBytesStreamFile::TBytesStreamFile(const std::string& fileName, TTextEncoding destEncoding,
                                   bool cutOffPreamble) {
    std::string raw;
    int sysError = 0;
    if (!ReadWholeFile(fileName, raw, sysError)) return;
    fLoaded = true;
    size_t preamble = 0;
    fSourceEncoding = DetectTextEncoding(raw, preamble);
    if (destEncoding == TTextEncoding::teNone) {
        fBufferEncoding = fSourceEncoding;
        // The raw bytes keep any byte-order mark here; cutOffPreamble matters only when the text
        // is converted.
        fBytes = std::move(raw);
        return;
    }
    fBufferEncoding = destEncoding;
    fBytes = EncodeText(DecodeText(std::string_view(raw).substr(preamble), fSourceEncoding), destEncoding,
                        !cutOffPreamble);
}

}  // namespace tresorio
