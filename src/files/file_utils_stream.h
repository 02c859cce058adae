// TBytesStreamFile: the bytes of a text file in memory, converted to the
// encoding the reader wants. The file's own encoding comes from its byte-order
// mark; without one the bytes are UTF-8 when they are valid UTF-8, else
// windows-1250 (the Czech Windows code page the older files were written in).
#pragma once
#include <string>

namespace tresorio {

enum class TTextEncoding { teNone, teAnsi1250, teUtf8, teUtf16LE, teUtf16BE };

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

    // The encoding of a file's bytes and the length of its byte-order mark.
    static TTextEncoding DetectEncoding(const std::string& bytes, size_t& preambleLen);
    // UTF-8 text in the given encoding, with the byte-order mark when asked.
    static std::string Encode(const std::string& utf8, TTextEncoding encoding, bool withPreamble);

private:
    std::string fBytes;
    TTextEncoding fSourceEncoding = TTextEncoding::teNone;
    TTextEncoding fBufferEncoding = TTextEncoding::teNone;
    bool fLoaded = false;
};

}  // namespace tresorio
