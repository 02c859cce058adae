/*
 * Keeps a registry tree in memory and converts between key trees, .reg text and file bytes.
 * Lookups walk from fRoot one path element at a time, finding each sub-key by its upper-cased name
 * while the node keeps the name as created. Writing goes through the tree recursively; parsing
 * touches no tree but yields an ordered list of changes, which Apply can then play on a hive one
 * by one. Escape and ParseQuoted mirror each other, as do AppendHex and ParseHexBytes, so a change
 * to one side needs the other.
 */
#include "platform/registry_hive.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "platform/text.h"

namespace tresorio {

// ---------- keys in memory ----------

TRegHive::Key* TRegHive::Key::Sub(const std::string& n) const {
    // find is used rather than operator[], so a lookup leaves no empty slot behind.
    auto it = subKeys.find(Utf8Upper(n));
    return it == subKeys.end() ? nullptr : it->second.get();
}

TRegHive::Key& TRegHive::Key::AddSub(const std::string& n) {
    // A null slot means that the key is new. An existing one keeps its name: AddSub("soft") after
    // AddSub("Soft") returns the key still called "Soft".
    auto& slot = subKeys[Utf8Upper(n)];
    if (!slot) {
        slot = std::make_unique<Key>();
        slot->name = n;
    }
    return *slot;
}

// The pointer leads into `values` and is good only until that vector changes.
const TRegValue* TRegHive::Key::FindValue(const std::string& n) const {
    for (const TRegValue& v : values)
        if (SameText(v.name, n)) return &v;
    return nullptr;
}

void TRegHive::Key::SetValue(const TRegValue& v) {
    for (TRegValue& old : values)
        if (SameText(old.name, v.name)) {
            std::string keep = old.name;  // a value keeps the case it was created with
            old = v;
            old.name = keep;
            return;
        }
    values.push_back(v);
}

bool TRegHive::Key::RemoveValue(const std::string& n) {
    for (auto it = values.begin(); it != values.end(); ++it)
        if (SameText(it->name, n)) {
            values.erase(it);
            return true;
        }
    return false;
}

// An empty path has no elements and so gives the root key itself.
TRegHive::Key* TRegHive::FindKey(const std::string& subKey) const {
    const Key* k = &fRoot;
    for (const std::string& part : SplitRegSubKey(subKey)) {
        k = k->Sub(part);
        if (!k) return nullptr;
    }
    return const_cast<Key*>(k);
}

TRegHive::Key& TRegHive::CreateKey(const std::string& subKey) {
    Key* k = &fRoot;
    for (const std::string& part : SplitRegSubKey(subKey)) k = &k->AddSub(part);
    return *k;
}

bool TRegHive::DeleteKey(const std::string& subKey) {
    std::vector<std::string> parts = SplitRegSubKey(subKey);
    if (parts.empty()) {
        // The root has no parent to be erased from, so it is replaced by an empty key and the hive
        // stays usable.
        fRoot = Key();
        return true;
    }
    std::string last = parts.back();
    parts.pop_back();
    Key* parent = &fRoot;
    for (const std::string& part : parts) {
        parent = parent->Sub(part);
        if (!parent) return false;
    }
    // Erasing the entry drops the whole subtree, which the key owns. False means that there was
    // nothing to delete.
    return parent->subKeys.erase(Utf8Upper(last)) > 0;
}

// "software\x" comes back as "Software\X" when the keys were created that way. The root also gives
// "", the same answer as a missing key.
std::string TRegHive::StoredPath(const std::string& subKey) const {
    const Key* k = &fRoot;
    std::string path;
    for (const std::string& part : SplitRegSubKey(subKey)) {
        k = k->Sub(part);
        if (!k) return "";
        if (!path.empty()) path += '\\';
        path += k->name;
    }
    return path;
}

// c.root is not looked at: the caller must pick the hive that belongs to it. Deleting a missing
// key counts as done; the one failure among the four kinds is deleting a value from a key that
// does not exist.
bool TRegHive::Apply(const Registry::Change& c) {
    switch (c.kind) {
        case Registry::Change::ckCreateKey: CreateKey(c.subKey); return true;
        case Registry::Change::ckDeleteKey: DeleteKey(c.subKey); return true;
        case Registry::Change::ckWriteValue: CreateKey(c.subKey).SetValue(c.value); return true;
        case Registry::Change::ckDeleteValue: {
            Key* k = FindKey(c.subKey);
            if (!k) return false;
            k->RemoveValue(c.value.name);
            return true;
        }
    }
    return false;
}

// ---------- writing .reg text ----------

namespace {

// Run compares the first meaningful line with these two exactly. Exports write the first; the
// second also switches string data to the ANSI form.
const char* kHeader5 = "Windows Registry Editor Version 5.00";
const char* kHeader4 = "REGEDIT4";
constexpr size_t kMaxHexChars = 77;  // the editor continues a hex line after this width

// Backslash and quote as the editor escapes them; a line break or a zero
// inside a name or a text is escaped too, so that it cannot end the line and
// every value reads back as it was written.
std::string Escape(const std::string& s) {
    std::string out;
    // Going byte by byte is enough, since every byte of a multi-byte UTF-8 character is 0x80 or
    // above and cannot be taken for one of these characters.
    for (char c : s) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\0') {
            out += "\\0";
        } else {
            if (c == '\\' || c == '"') out += '\\';
            out += c;
        }
    }
    return out;
}

// Line width counts UTF-16 units rather than UTF-8 bytes, so an accented letter in a value name
// counts as one column, not two.
size_t Utf16Length(const std::string& s) { return Utf8ToUtf16(s).size(); }

// `lineLen` is the width already used by the name and "=". For "@=hex:" the line starts at 6 and
// each byte adds 3, so it breaks after 24 bytes at 78; the next line starts at 2 for its indent
// and breaks after 25 bytes at 77.
void AppendHex(std::string& out, const TRegValue& v, size_t lineLen) {
    // The type number is in hexadecimal: REG_QWORD, 11, is written "hex(b):".
    std::string type = v.type == REG_BINARY ? std::string("hex:") : fmt::format("hex({:x}):", v.type);
    out += type;
    lineLen += type.size();
    for (size_t i = 0; i < v.data.size(); ++i) {
        out += fmt::format("{:02x}", v.data[i]);
        // The last byte gets neither a comma nor a line break, so no continuation is left open at
        // the end.
        if (i + 1 == v.data.size()) break;
        out += ',';
        lineLen += 3;
        if (lineLen >= kMaxHexChars) {
            out += "\\\r\n  ";
            lineLen = 2;
        }
    }
}

void AppendKeyBlocks(std::string& out, const std::string& path, const TRegHive::Key& key, bool withSelf) {
    if (withSelf) {
        out += "\r\n[" + path + "]\r\n";
        for (const TRegValue& v : key.values) out += RegValueLine(v) + "\r\n";
    }
    // Sub-keys are written even when the key itself is not, and a parent's block comes before
    // those of its children.
    for (const auto& [upper, sub] : key.subKeys) AppendKeyBlocks(out, path + "\\" + sub->name, *sub, true);
}

}  // namespace

// The quoted and dword forms are used only when the data fits them. A REG_SZ with an odd number of
// bytes or a REG_DWORD that is not 4 bytes long goes out as hex, which keeps type and bytes
// exactly.
std::string RegValueLine(const TRegValue& v) {
    std::string out = v.name.empty() ? std::string("@=") : "\"" + Escape(v.name) + "\"=";
    size_t lineLen = Utf16Length(out);
    if (v.type == REG_SZ && v.data.size() % 2 == 0) {
        std::u16string s;
        for (size_t i = 0; i + 1 < v.data.size(); i += 2) s.push_back(char16_t(v.data[i] | (v.data[i + 1] << 8)));
        // Only one terminator is dropped, because TRegValue::String adds one back on reading.
        // Further zeros stay and are escaped as "\0".
        if (!s.empty() && s.back() == u'\0') s.pop_back();
        out += "\"" + Escape(Utf16ToUtf8(s)) + "\"";
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        // Each byte is widened to uint32_t before the shift, so a high byte of 0x80 or more does
        // not run into the sign bit of an int.
        uint32_t n = uint32_t(v.data[0]) | uint32_t(v.data[1]) << 8 | uint32_t(v.data[2]) << 16 |
                     uint32_t(v.data[3]) << 24;
        out += fmt::format("dword:{:08x}", n);
    } else {
        AppendHex(out, v, lineLen);
    }
    return out;
}

std::string RegExportText(const std::string& path, const TRegHive::Key& key) {
    std::string out = std::string(kHeader5) + "\r\n";
    AppendKeyBlocks(out, path, key, true);
    return out + "\r\n";
}

std::string RegHiveText(TRegRoot root, const TRegHive& hive) {
    std::string out = std::string(kHeader5) + "\r\n";
    // A root without values of its own gets no block; its sub-keys are still written.
    AppendKeyBlocks(out, RegRootName(root), hive.Root(), !hive.Root().values.empty());
    return out + "\r\n";
}

std::string RegEncodeUtf16File(const std::string& utf8Text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : Utf8ToUtf16(utf8Text)) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// The tests run from certain to less certain: the two marks first, then the zero pattern, then the
// fallback. Without the fallback, damaged bytes pass through unchanged and RegParser reports the
// lines they stand in.
std::string RegDecodeFile(const std::string& bytes, bool ansiFallback) {
    auto fromUtf16 = [&](size_t start) {
        std::u16string s;
        for (size_t i = start; i + 1 < bytes.size(); i += 2)
            s.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
        return Utf16ToUtf8(s);
    };
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) return fromUtf16(2);
    // compare takes at most the bytes that exist, so a file shorter than the mark simply does not
    // match.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    // UTF-16LE without a mark: every second byte of the header is zero.
    if (bytes.size() >= 4 && bytes[0] != 0 && bytes[1] == 0 && bytes[2] != 0 && bytes[3] == 0) return fromUtf16(0);
    if (!ansiFallback || IsValidUtf8(bytes)) return bytes;
    return AnsiToUtf8(bytes);
}

bool RegSubKeyAcceptable(const std::string& subKey) {
    if (subKey.find_first_of("\r\n") != std::string::npos) return false;
    // A character takes at most 4 bytes in UTF-8 and each name may have one delimiter. With the
    // 512 levels of 255 characters that KeyLine's message speaks of, the bound is 512 * 256 * 4 =
    // 524288 bytes.
    if (subKey.size() > kRegMaxKeyDepth * (kRegMaxKeyNameChars + 1) * 4) return false;  // before splitting it
    std::vector<std::string> parts = SplitRegSubKey(subKey);
    if (parts.size() > kRegMaxKeyDepth) return false;
    // UTF-8 never has fewer bytes than UTF-16 has units, so a name within the limit in bytes needs
    // no conversion to be accepted.
    for (const std::string& part : parts)
        if (part.size() > kRegMaxKeyNameChars && Utf8ToUtf16(part).size() > kRegMaxKeyNameChars) return false;
    return true;
}

// ---------- parsing .reg text ----------

namespace {

// `pos` must stand on the opening quote and ends just behind the closing one, so the caller can go
// on from there. The input "a\"b"= gives a"b and leaves `pos` on the equals sign. A text without a
// closing quote fails, and `out` then holds only a part.
bool ParseQuoted(const std::string& s, size_t& pos, std::string& out) {
    if (pos >= s.size() || s[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') return true;
        if (c == '\\' && pos < s.size()) {
            char e = s[pos++];
            if (e == 'n')
                out += '\n';
            else if (e == 'r')
                out += '\r';
            else if (e == '0')
                out += '\0';
            else
                out += e;  // "\\" and "\"", and any other escaped character as itself
            continue;
        }
        out += c;
    }
    return false;
}

void SkipBlanks(const std::string& s, size_t& pos) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
}

// Bytes have one or two digits: "a,0b" gives 0A 0B, while "abc" fails because "c" stands where a
// comma is due. Empty input and a trailing comma are accepted, and a backslash left from a
// continuation is passed over.
bool ParseHexBytes(const std::string& s, std::vector<uint8_t>& out) {
    out.clear();
    size_t pos = 0;
    while (true) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\\')) ++pos;
        if (pos >= s.size()) return true;
        unsigned b = 0;
        auto [p, ec] = std::from_chars(s.data() + pos, s.data() + std::min(s.size(), pos + 2), b, 16);
        if (ec != std::errc() || p == s.data() + pos) return false;
        out.push_back(uint8_t(b));
        pos = size_t(p - s.data());
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
        if (pos >= s.size()) return true;
        if (s[pos] != ',') return false;
        ++pos;
    }
}

// One value line (continuations already joined) of the key `key`.
bool ParseValue(const std::string& line, bool ansi, TRegValue& value, bool& remove) {
    size_t pos = 0;
    remove = false;
    value = TRegValue();
    // `line` must not be empty; ValueLine has looked at its first character by then.
    if (line[0] == '@') {
        pos = 1;
    } else if (!ParseQuoted(line, pos, value.name)) {
        return false;
    }
    SkipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    SkipBlanks(line, pos);
    std::string data = TrimRight(line.substr(pos));
    if (data == "-") {
        remove = true;
        return true;
    }
    if (!data.empty() && data[0] == '"') {
        size_t p = 0;
        std::string text;
        // Only blanks may follow the closing quote.
        if (!ParseQuoted(data, p, text) || !Trim(data.substr(p)).empty()) return false;
        value = TRegValue::String(value.name, text);
        return true;
    }
    if (StartsText("dword:", data)) {
        std::string digits = Trim(data.substr(6));
        uint32_t n = 0;
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, 16);
        // The digits are hexadecimal, so "dword:10" is 16. The end pointer must reach the end of
        // the text, which rejects input such as "12g".
        if (digits.empty() || digits.size() > 8 || ec != std::errc() || p != digits.data() + digits.size())
            return false;
        value = TRegValue::Dword(value.name, n);
        return true;
    }
    if (!StartsText("hex", data)) return false;
    size_t colon = data.find(':');
    if (colon == std::string::npos) return false;
    // "hex(2):" leaves "(2)" here and "hex:" leaves nothing, which keeps the type REG_BINARY.
    std::string typeText = data.substr(3, colon - 3);
    uint32_t type = REG_BINARY;
    if (!typeText.empty()) {
        if (typeText.size() < 3 || typeText.front() != '(' || typeText.back() != ')') return false;
        std::string digits = typeText.substr(1, typeText.size() - 2);
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), type, 16);
        if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size()) return false;
    }
    std::vector<uint8_t> bytes;
    if (!ParseHexBytes(data.substr(colon + 1), bytes)) return false;
    // Widened here so that stored strings have one form whatever the file was: the ANSI bytes 41
    // 00 become 41 00 00 00. Other types hold plain bytes and stay as read.
    if (ansi && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
        // The older form holds strings in the ANSI code page, one byte a character.
        std::string text = AnsiToUtf8(std::string(bytes.begin(), bytes.end()));
        std::u16string wide = Utf8ToUtf16(text);
        bytes.clear();
        for (char16_t c : wide) {
            bytes.push_back(uint8_t(c & 0xFF));
            bytes.push_back(uint8_t(c >> 8));
        }
    }
    value.type = type;
    value.data = std::move(bytes);
    return true;
}

// CR LF, a lone CR and a lone LF each end one line. Empty lines are kept, because the index plus
// one is reported as the line number in the file.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t e = text.find_first_of("\r\n", pos);
        if (e == std::string::npos) e = text.size();
        lines.push_back(text.substr(pos, e - pos));
        pos = e;
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

// A line as it can be shown in a message: control characters (a NUL would
// cut the message) and bytes that are not UTF-8 become "?", and a very long
// line is shortened.
std::string ShowableLine(const std::string& line) {
    constexpr size_t kShown = 200;
    std::string out;
    for (size_t i = 0; i < line.size() && out.size() < kShown;) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // The lead byte tells the length: 0xC5 >> 5 is 6, so two bytes. A stray continuation byte
        // gives 0 and becomes "?".
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len > 1 && i + len <= line.size() && IsValidUtf8(line.substr(i, len))) {
            out += line.substr(i, len);
            i += len;
            continue;
        }
        out += (len == 1 && c >= 0x20 && c != 0x7F) ? static_cast<char>(c) : '?';
        ++i;
    }
    // Each byte read adds one byte to `out`, so a shorter `out` means that the line was cut.
    return out.size() < line.size() && out.size() >= kShown ? out + "…" : out;
}

// Carries the state from line to line: the last accepted heading sets root and sub-key, and the
// value lines after it are booked to that key. It writes into the caller's result by reference, so
// that result must outlive it.
class RegParser {
public:
    RegParser(const std::string& text, bool stopAtError, TRegParseResult& r)
        : fLines(SplitLines(text)), fStop(stopAtError), fR(r) {}
    void Run();

private:
    // Counts a bad line; true when the parse goes on.
    bool Bad(size_t lineNo, const std::string& why = "") {
        // Every bad line is counted, but text and reason are kept for the first one only.
        ++fR.badLines;
        if (!fR.firstBadLine) {
            fR.firstBadLine = int(lineNo + 1);
            fR.firstBadText = ShowableLine(fLines[lineNo]);
            fR.firstBadWhy = why;
        }
        return !fStop;
    }
    void Add(Registry::Change c, size_t lineNo) {
        fR.changes.push_back(std::move(c));
        // Pushed together with the change, so that changeLines[n] is always the line of
        // changes[n].
        fR.changeLines.push_back(int(lineNo + 1));
    }
    bool KeyLine(size_t lineNo, const std::string& line);
    bool ValueLine(size_t& i, std::string line);

    std::vector<std::string> fLines;
    bool fStop;
    TRegParseResult& fR;
    bool fAnsi = false, fHaveKey = false;
    TRegRoot fRoot = TRegRoot::HKEY_CURRENT_USER;
    std::string fSubKey;
};

bool RegParser::KeyLine(size_t lineNo, const std::string& line) {
    // Cleared before any check, so that values below a rejected heading count as bad lines instead
    // of landing in the previous key.
    fHaveKey = false;
    // The last bracket closes the heading, since a key name may itself contain "]".
    size_t close = line.rfind(']');
    if (close == std::string::npos) return Bad(lineNo);
    std::string path = Trim(line.substr(1, close - 1));
    bool del = !path.empty() && path[0] == '-';
    if (del) path = Trim(path.substr(1));
    std::vector<std::string> parts = SplitRegSubKey(path);
    TRegRoot keyRoot;
    // ParseRegPath would put an unknown root below HKEY_CURRENT_USER, so such a heading is refused
    // first.
    if (parts.empty() || !RegRootFromName(parts[0], keyRoot)) return Bad(lineNo);
    ParseRegPath(path, fRoot, fSubKey);
    if (!RegSubKeyAcceptable(fSubKey))
        return Bad(lineNo, "klíč delší než 255 znaků nebo hlubší než 512 úrovní");
    Registry::Change c;
    c.kind = del ? Registry::Change::ckDeleteKey : Registry::Change::ckCreateKey;
    c.root = fRoot;
    c.subKey = fSubKey;
    Add(std::move(c), lineNo);
    // A deleted key takes no values; lines below its heading are bad until the next one.
    fHaveKey = !del;
    return true;
}

// A value, perhaps continued on the following lines.
bool RegParser::ValueLine(size_t& i, std::string line) {
    // `i` moves on over the continuation lines, while errors and changes are booked to the line
    // where the value starts.
    const size_t lineNo = i;
    // Only hex data, or a line without quotes, is continued. A quoted text that happens to end in
    // a backslash therefore does not swallow the line after it.
    while (!line.empty() && line.back() == '\\' && i + 1 < fLines.size() &&
           (ContainsText(line, "=hex") || line.find('"') == std::string::npos)) {
        line.pop_back();
        line += Trim(fLines[++i]);
    }
    TRegValue v;
    bool remove = false;
    if (!fHaveKey || (line[0] != '"' && line[0] != '@') || !ParseValue(line, fAnsi, v, remove)) return Bad(lineNo);
    Registry::Change c;
    c.kind = remove ? Registry::Change::ckDeleteValue : Registry::Change::ckWriteValue;
    c.root = fRoot;
    c.subKey = fSubKey;
    c.value = std::move(v);
    Add(std::move(c), lineNo);
    return true;
}

void RegParser::Run() {
    for (size_t i = 0; i < fLines.size(); ++i) {
        std::string line = Trim(fLines[i]);
        // Blank lines and comments are passed over even before the header.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (!fR.headerOk) {
            if (line != kHeader5 && line != kHeader4) {
                Bad(i);
                return;  // not a registry file
            }
            fR.headerOk = true;
            // Set once by the header and then valid for every value in the file.
            fAnsi = line == kHeader4;
            continue;
        }
        // Bytes that are not UTF-8 (the text was decoded without the ANSI
        // fallback): this line is damaged, the others are read as they are.
        bool ok = !IsValidUtf8(line)               ? Bad(i, "neplatné znaky UTF-8")
                  : line[0] == '['                 ? KeyLine(i, line)
                                                   : ValueLine(i, line);
        // Bad answers false only when the parse is to stop at the first error.
        if (!ok) return;
    }
}

}  // namespace

// When the parse stops at an error, the changes found before it are still in the result, so a
// caller that wants all or nothing must check badLines before applying them.
TRegParseResult ParseRegText(const std::string& text, bool stopAtError) {
    TRegParseResult r;
    RegParser(text, stopAtError, r).Run();
    return r;
}

}  // namespace tresorio
