#include "framework/ini_file.h"

#include <sstream>
#include <system_error>

#include "framework/err.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/file_system.h"
#include "platform/read_file.h"
#include "platform/text.h"

namespace tresorio {

// Text after the "]" is ignored, and a missing "]" is tolerated: "[Forms" still opens section
// "Forms". `name` is left alone when the line is no header.
bool IniLineSection(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.find(']');
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// Only the first "=" separates, so "a=b=c" is key "a" with value "b=c". The value keeps its quotes
// here; readers strip them with IniUnquote.
bool IniLineKey(const std::string& line, std::string& key, std::string& value) {
    std::string t = TrimLeft(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    if (key.empty()) return false;
    value = Trim(t.substr(eq + 1));
    return true;
}

// Takes off one pair, and only if both ends are the same mark; the size test keeps a single quote
// character from being its own pair.
std::string IniUnquote(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Each line keeps its own end ("\r\n", "\r" or "\n"), so Text() gives back the same text for mixed
// files too. The first end found becomes the one for added lines. A last line without an end keeps
// an empty one.
void TIniText::SetText(const std::string& text) {
    fLines.clear();
    size_t pos = 0;
    fBom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (fBom) pos = 3;
    bool newLineSeen = false;
    while (pos < text.size()) {
        size_t e = text.find_first_of("\r\n", pos);
        Line l;
        if (e == std::string::npos) {
            l.text = text.substr(pos);
            pos = text.size();
        } else {
            l.text = text.substr(pos, e - pos);
            size_t n = (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1;
            l.end = text.substr(e, n);
            if (!newLineSeen) {
                fNewLine = l.end;
                newLineSeen = true;
            }
            pos = e + n;
        }
        fLines.push_back(std::move(l));
    }
}

std::string TIniText::Text() const {
    std::string out;
    if (fBom) out = "\xEF\xBB\xBF";
    for (const Line& l : fLines) {
        out += l.text;
        out += l.end;
    }
    return out;
}

// Returns the line index of the first matching header. When a section name occurs twice, reads and
// writes see just the first block.
long TIniText::FindSection(const std::string& section) const {
    std::string name;
    for (size_t i = 0; i < fLines.size(); ++i)
        if (IniLineSection(fLines[i].text, name) && SameText(name, Trim(section))) return long(i);
    return -1;
}

// One past the section's last line, so `header + 1` up to this index is its body; the last section
// ends with the text.
size_t TIniText::SectionEnd(long header) const {
    std::string name;
    size_t i = size_t(header) + 1;
    while (i < fLines.size() && !IniLineSection(fLines[i].text, name)) ++i;
    return i;
}

// Accepts the -1 of a failed FindSection, which lets callers nest the two calls without a test
// between them.
long TIniText::FindKey(long header, const std::string& key) const {
    if (header < 0) return -1;
    std::string k, v;
    std::string want = Trim(key);
    for (size_t i = size_t(header) + 1, e = SectionEnd(header); i < e; ++i)
        if (IniLineKey(fLines[i].text, k, v) && SameText(k, want)) return long(i);
    return -1;
}

bool TIniText::SectionExists(const std::string& section) const { return FindSection(section) >= 0; }

bool TIniText::KeyExists(const std::string& section, const std::string& key) const {
    return FindKey(FindSection(section), key) >= 0;
}

std::string TIniText::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    long i = FindKey(FindSection(section), key);
    if (i < 0) return def;
    std::string k, v;
    IniLineKey(fLines[size_t(i)].text, k, v);
    return IniUnquote(v);
}

std::vector<std::pair<std::string, std::string>> TIniText::ReadSection(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> out;
    long h = FindSection(section);
    if (h < 0) return out;
    std::string k, v;
    for (size_t i = size_t(h) + 1, e = SectionEnd(h); i < e; ++i) {
        if (!IniLineKey(fLines[i].text, k, v)) continue;
        // The first of several equal keys wins, in agreement with ReadString.
        bool dup = false;
        for (const auto& p : out)
            if (SameText(p.first, k)) dup = true;
        if (!dup) out.emplace_back(k, IniUnquote(v));
    }
    return out;
}

// A new section goes to the end of the text, an existing key is changed in place with its spelling
// and line end kept, and a new key is added at the end of its section.
void TIniText::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    std::string sec = Trim(section), k = Trim(key);
    long h = FindSection(sec);
    if (h < 0) {
        if (!fLines.empty()) {
            // Without this a last line lacking a line end would run together with the new header.
            if (fLines.back().end.empty()) fLines.back().end = fNewLine;
            if (!Trim(fLines.back().text).empty()) fLines.push_back({"", fNewLine});
        }
        fLines.push_back({"[" + sec + "]", fNewLine});
        fLines.push_back({k + "=" + value, fNewLine});
        return;
    }
    long i = FindKey(h, k);
    if (i >= 0) {
        std::string oldKey, oldValue;
        IniLineKey(fLines[size_t(i)].text, oldKey, oldValue);
        fLines[size_t(i)].text = oldKey + "=" + value;
        return;
    }
    // After the last line of the section that is not blank.
    size_t e = SectionEnd(h);
    // Steps back over blank lines so that the key joins its section and the gap before the next
    // header stays. The header itself is the lower limit, for a section with no other lines.
    size_t at = e;
    while (at > size_t(h) + 1 && Trim(fLines[at - 1].text).empty()) --at;
    if (fLines[at - 1].end.empty()) fLines[at - 1].end = fNewLine;
    fLines.insert(fLines.begin() + long(at), Line{k + "=" + value, fNewLine});
}

void TIniText::DeleteKey(const std::string& section, const std::string& key) {
    long i = FindKey(FindSection(section), key);
    if (i >= 0) fLines.erase(fLines.begin() + i);
}

// Repeats until no header matches, so repeated sections go as well. Comments and blank lines up to
// the next header go with them.
void TIniText::EraseSection(const std::string& section) {
    for (long h = FindSection(section); h >= 0; h = FindSection(section))
        fLines.erase(fLines.begin() + h, fLines.begin() + long(SectionEnd(h)));
}

TIniFileQV::TIniFileQV(std::string fileName) : fFileName(std::move(fileName)) {
    std::string bytes;
    int sysError = 0;
    if (!ReadWholeFile(fFileName, bytes, sysError)) return;
    fExisted = true;
    size_t preamble = 0;
    fEncoding = DetectTextEncoding(bytes, preamble);
    fPreamble = preamble > 0;
    if (fEncoding == TTextEncoding::teUtf8) {
        // Taken as it is; the text keeps its own mark.
        fAscii = !fPreamble && IsAscii(bytes);
        fIni.SetText(bytes);
        return;
    }
    const std::string text = DecodeText(std::string_view(bytes).substr(preamble), fEncoding);
    fRewritable = EncodeText(text, fEncoding, fPreamble) == bytes;
    fIni.SetText(text);
}

bool TIniFileQV::Save(std::string* error) {
    const std::string text = fIni.Text();
    // A new file is written as a file of plain ASCII would be.
    const bool ascii = fAscii || !fExisted;
    const TTextEncoding encoding = ascii && AsciiBecomesAnsi && !IsAscii(text) ? TTextEncoding::teAnsi1250 : fEncoding;
    const bool ownEncoding = encoding != TTextEncoding::teNone && encoding != TTextEncoding::teUtf8;
    if (ownEncoding && (!fRewritable || !EncodesExactly(text, encoding))) {
        if (error)
            *error = "Cannot write " + fFileName + (fRewritable ? ": the text does not fit the file's encoding"
                                                                : ": the file's encoding would not be kept");
        return false;
    }
    if (AutoCreateDir) {
        std::string dir = FolderOfPath(fFileName);
        if (!dir.empty()) FsCreateDirs(dir);
    }
    // Written beside and renamed over the file: the settings this program
    // restores include its own, and a crash must not leave them torn.
    if (!FsWriteFileReplacing(fFileName, ownEncoding ? EncodeText(text, encoding, fPreamble) : text)) {
        if (error) *error = "Cannot write " + fFileName + ": " + SysErrorText(GetLastErrorQV());
        return false;
    }
    fExisted = true;
    fEncoding = encoding;
    fAscii = ascii && IsAscii(text);
    return true;
}

}  // namespace tresorio
