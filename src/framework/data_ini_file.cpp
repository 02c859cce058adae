/*
 * Keeps an ini text in memory and reports edits by comparing the whole text with a backup taken
 * after the last load or change. Every writing method edits first and then runs that comparison,
 * so writing a value that leaves the text the same raises no event. Loading a text renews the
 * backup directly and stays silent.
 */
#include "framework/data_ini_file.h"

#include <array>

#include "framework/settings.h"
#include "platform/text.h"

namespace tresorio {

namespace {

std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // The reflected form of the polynomial: bits are shifted out at the low end.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

}  // namespace

uint32_t Crc32(std::string_view data, uint32_t crc) {
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    // Inverting on entry and exit lets a checksum be continued: passing the result for "ab" as crc
    // with "cd" gives the checksum of "abcd".
    crc = ~crc;
    for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void TDataIniFile::SetData(const std::string& text) {
    fIni.SetText(text);
    // The backup is read back from the ini rather than taken from the argument, so that later
    // comparisons see the same line formatting.
    fDataBackup = fIni.Text();
}

uint32_t TDataIniFile::DataCRC() const {
    std::string text = fIni.Text();
    return text.empty() ? 0 : Crc32(text);
}

int TDataIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    std::string t = Trim(fIni.ReadString(section, key, ""));
    try {
        size_t used = 0;
        int v = std::stoi(t, &used, 10);
        // Trailing characters give the default; an empty or overflowing number throws and ends
        // there too.
        return used == t.size() ? v : def;
    } catch (...) {
        return def;
    }
}

bool TDataIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return StrToBoolDef(fIni.ReadString(section, key, def ? "1" : "0"), def);
}

void TDataIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    fIni.WriteString(section, key, value);
    CheckChanged();
}

void TDataIniFile::DeleteKey(const std::string& section, const std::string& key) {
    fIni.DeleteKey(section, key);
    CheckChanged();
}

void TDataIniFile::EraseSection(const std::string& section) {
    fIni.EraseSection(section);
    CheckChanged();
}

void TDataIniFile::Clear() {
    fIni.Clear();
    CheckChanged();
}

void TDataIniFile::CheckChanged() {
    std::string text = fIni.Text();
    if (text == fDataBackup) return;
    DataChanged = true;
    bool ignore = false;
    if (OnDataChanged) OnDataChanged(*this, ignore);
    if (OnDataChangedObj) OnDataChangedObj(*this, ignore);
    if (ignore) DataChanged = false;
    // Renewed for an ignored change as well, so the next write does not report it again.
    fDataBackup = std::move(text);
}

}  // namespace tresorio
