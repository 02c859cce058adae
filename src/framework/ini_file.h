// Ini files the way Windows reads and writes them: "[Section]" lines and
// "key=value" lines, section and key names compared without case, values
// trimmed and taken out of one pair of surrounding quotes. A change rewrites
// only the line it concerns; every other line of the file (comments, blank
// lines, lines the program does not understand, the line ends) stays as it was,
// because the same code edits files that other programs own.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "framework/text_decode.h"
#include "platform/text.h"

namespace tresorio {

// The text of one ini file, edited in memory.
class TIniText {
public:
    TIniText() = default;
    explicit TIniText(const std::string& text) { SetText(text); }

    void SetText(const std::string& text);
    std::string Text() const;
    bool Empty() const { return fLines.empty(); }
    // The line end of lines this object adds: the file's own when it has one,
    // else `newLine` (set before SetText for a new text); the platform's
    // (PlainTextLineEnd) unless set.
    void SetDefaultNewLine(const std::string& newLine) { fNewLine = newLine; }

    bool SectionExists(const std::string& section) const;
    bool KeyExists(const std::string& section, const std::string& key) const;
    // The value (trimmed, surrounding quotes removed) or `def` when missing.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // The section's keys and values in file order (first of duplicate keys only
    // once), quotes removed.
    std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& section) const;

    // Writes `value` as given (callers quote what needs quotes). An existing key
    // keeps its line and its spelling; a new key goes after the section's last
    // entry; a new section is added at the end.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);
    void Clear() { fLines.clear(); fBom = false; }

private:
    struct Line {
        std::string text;  // without the line end
        std::string end;   // "\r\n", "\n", "\r" or "" for the last line
    };
    // Index of the section header line, or -1.
    long FindSection(const std::string& section) const;
    // One past the last line of the section that starts at `header`.
    size_t SectionEnd(long header) const;
    long FindKey(long header, const std::string& key) const;

    std::vector<Line> fLines;
    bool fBom = false;
    std::string fNewLine = PlainTextLineEnd();
};

// Parsing of one line; shared with the in-memory ini.
bool IniLineSection(const std::string& line, std::string& name);
bool IniLineKey(const std::string& line, std::string& key, std::string& value);
// Removes one pair of matching surrounding quotes (" or ') from a trimmed value.
std::string IniUnquote(const std::string& value);

// An ini file on disk: read whole when opened (a missing or unreadable file
// reads as empty), written whole by Save, which replaces the file as one step
// (a crash leaves the old text or the new one) and keeps its permissions.
// The file keeps its own encoding (UTF-16 with its mark, UTF-8 with or
// without one, or the ANSI code page): the text is edited as UTF-8 and
// written back in the encoding it was read in, so a file saved unchanged
// comes out byte for byte the same. A file of plain ASCII fits every
// encoding; once it gets other characters it is written in the ANSI code
// page where the platform's programs read such files so
// (PlainTextFilesAreAnsi), else in UTF-8. A new file is such a file, with
// the platform's line ends: on Windows the ANSI code page and CR LF, on
// POSIX UTF-8 and LF. Save refuses a text the
// encoding cannot hold and a file whose bytes would not come back unchanged
// (such as UTF-16 with a broken character) rather than damage either.
class TIniFileQV {
public:
    explicit TIniFileQV(std::string fileName);
    const std::string& FileName() const { return fFileName; }
    bool FileExisted() const { return fExisted; }
    TTextEncoding Encoding() const { return fEncoding; }
    // When true, Save first creates the file's folder.
    bool AutoCreateDir = false;
    // The encoding a file of plain ASCII takes when it gets other
    // characters: the ANSI code page when true. The platform's rule; tests
    // set the other platform's.
    bool AsciiBecomesAnsi = PlainTextFilesAreAnsi();
    TIniText& Ini() { return fIni; }
    const TIniText& Ini() const { return fIni; }
    // Writes the text back; false (with `error` set) when the file cannot be written.
    bool Save(std::string* error = nullptr);

private:
    std::string fFileName;
    bool fExisted = false;
    TTextEncoding fEncoding = TTextEncoding::teNone;
    bool fPreamble = false;    // the file starts with its encoding's byte-order mark
    bool fRewritable = true;   // decoding and encoding give the file's bytes back
    bool fAscii = false;       // the file holds plain ASCII and no byte-order mark
    TIniText fIni;
};

}  // namespace tresorio
