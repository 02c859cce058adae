// UTF-8 text helpers. Every string in the program is UTF-8; comparisons
// "without case" fold letters the way Windows does for the Latin, Greek and
// Cyrillic alphabets (so "Č" and "č" are the same letter).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tresorio {

std::string Utf8Lower(std::string_view s);
std::string Utf8Upper(std::string_view s);
char32_t FoldCase(char32_t c);  // the lower-case form of one code point

// Case-insensitive comparison: <0, 0, >0 like strcmp.
int CompareText(std::string_view a, std::string_view b);
inline bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);
// Byte offset of the first case-insensitive occurrence of `what`, or npos.
size_t FindText(std::string_view s, std::string_view what);
inline bool ContainsText(std::string_view s, std::string_view what) {
    return FindText(s, what) != std::string_view::npos;
}

// Trimming removes blanks and control characters (code <= 32), as the
// framework's Trim does.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Decoding: code points of a UTF-8 text; invalid bytes decode as U+FFFD.
bool IsValidUtf8(std::string_view s);
// Whether every byte is below 0x80 (the text reads the same in every
// encoding the program knows but UTF-16).
bool IsAscii(std::string_view s);
// Replaces every invalid sequence by U+FFFD.
std::string SanitizeUtf8(std::string_view s);
void AppendUtf8(std::string& out, char32_t c);

// Conversions at the boundaries where a file or a peer uses another encoding.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
// `codePage` is a Windows code page number (1250 by default for Czech texts).
std::string AnsiToUtf8(std::string_view bytes, int codePage = 1250);
std::string Utf8ToAnsi(std::string_view s, int codePage = 1250);

// Whether the platform's own programs read a text file without a
// byte-order mark in the ANSI code page (Windows) rather than as UTF-8
// (POSIX). A file of plain ASCII reads the same either way; when it gets
// other characters, it is written the way those programs read it.
bool PlainTextFilesAreAnsi();
// The line end of the platform's own text files: CR LF on Windows, LF on POSIX.
const char* PlainTextLineEnd();

// The system's ANSI code page: GetACP() on Windows (1250 on a Czech
// system); 65001 (UTF-8) on POSIX, whose programs write and read UTF-8.
int SystemAnsiCodePage();
// UTF-8 into the system's ANSI code page and back, for the texts that the
// platform's own programs write and read in it (the log file, the external
// tools' output). A character the code page cannot hold becomes what
// Windows' own conversion makes of it: a similar letter where the system
// has one ("ř" is "r" in 1252), else "?". Bytes that do not decode become
// U+FFFD. On POSIX the UTF-8 stays as it is (invalid bytes U+FFFD).
std::string SystemAnsiFromUtf8(std::string_view utf8);
std::string Utf8FromSystemAnsi(std::string_view bytes);

}  // namespace tresorio
