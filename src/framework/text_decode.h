// The encodings of the text files the program reads and writes back: a
// UTF-8 or UTF-16 byte-order mark selects that encoding; without one the
// bytes are UTF-8 when they are valid UTF-8, else the ANSI code page
// (teAnsi1250): on Windows the system's own, which its programs wrote the
// file in; elsewhere windows-1250, the Czech Windows code page the shop's
// older files come from. Texts in memory are UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace tresorio {

enum class TTextEncoding { teNone, teAnsi1250, teUtf8, teUtf16LE, teUtf16BE };

// The encoding of a file's bytes and the length of its byte-order mark.
TTextEncoding DetectTextEncoding(std::string_view bytes, size_t& preambleLen);
// The bytes of a text (without its byte-order mark) in `encoding`, as UTF-8.
std::string DecodeText(std::string_view body, TTextEncoding encoding);
// UTF-8 text in `encoding`, with the encoding's byte-order mark when asked.
// A character the encoding cannot hold becomes '?'.
std::string EncodeText(std::string_view utf8, TTextEncoding encoding, bool withPreamble);
// Whether `utf8` comes back unchanged from `encoding` (no character lost).
bool EncodesExactly(std::string_view utf8, TTextEncoding encoding);

// The whole bytes of a text file as UTF-8, the byte-order mark dropped.
std::string DecodeTextBytes(std::string_view bytes);

}  // namespace tresorio
