// TBytesStreamFile: the bytes of a text file in memory, converted to the
// encoding the reader wants. The file's own encoding is found as
// DetectTextEncoding finds it.
#pragma once
#include <string>

#include "framework/text_decode.h"

namespace tresorio {

class TBytesStreamFile {
public:
    // Reads `fileName`; with a destination encoding the held bytes are
    // converted to it (with its byte-order mark unless `cutOffPreamble`),
    // without one they are the file's bytes unchanged. A file that cannot be
    // read gives an empty stream (Loaded() false).
    TBytesStreamFile(const std::string& fileName, TTextEncoding destEncoding = TTextEncoding::teNone,
                     bool cutOffPreamble = true);

    bool Loaded() const { return fLoaded; }
    const std::string& Bytes() const { return fBytes; }
    size_t Size() const { return fBytes.size(); }
    TTextEncoding SourceEncoding() const { return fSourceEncoding; }
    TTextEncoding BufferEncoding() const { return fBufferEncoding; }

private:
    std::string fBytes;
    TTextEncoding fSourceEncoding = TTextEncoding::teNone;
    TTextEncoding fBufferEncoding = TTextEncoding::teNone;
    bool fLoaded = false;
};

}  // namespace tresorio
