// TDataIniFile: an ini held as text in memory, with its CRC-32 and change
// events. Every change that alters the text marks it changed and fires the
// events, which may answer that the change is to be ignored.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/ini_file.h"

namespace tresorio {

// The standard CRC-32 (as zip and 7z use it).
uint32_t Crc32(std::string_view data, uint32_t crc = 0);

class TDataIniFile {
public:
    // Set `ignore` to true to take back the changed mark.
    using TDataChangedEvent = std::function<void(TDataIniFile& sender, bool& ignore)>;

    TDataIniFile() { fIni.SetDefaultNewLine("\r\n"); }

    // The whole text as CR LF lines; setting it renews the backup without an event.
    std::string Data() const { return fIni.Text(); }
    void SetData(const std::string& text);
    // CRC-32 of the text's bytes; 0 for an empty text.
    uint32_t DataCRC() const;
    bool DataChanged = false;
    TDataChangedEvent OnDataChanged;
    TDataChangedEvent OnDataChangedObj;

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const {
        return fIni.ReadString(section, key, def);
    }
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    bool ValueExists(const std::string& section, const std::string& key) const {
        return fIni.KeyExists(section, key);
    }
    std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& section) const {
        return fIni.ReadSection(section);
    }

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value) {
        WriteString(section, key, std::to_string(value));
    }
    void WriteBool(const std::string& section, const std::string& key, bool value) {
        WriteString(section, key, value ? "1" : "0");
    }
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);
    void Clear();

private:
    // Compares the text with the backup; marks and fires when it differs.
    void CheckChanged();

    TIniText fIni;
    std::string fDataBackup;
};

}  // namespace tresorio
