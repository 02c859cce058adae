// The keys and values of one registry root held in memory, and the .reg text
// form in which they are stored and exported.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace tresorio {

class TRegHive {
public:
    struct Key {
        std::string name;                 // as created
        std::vector<TRegValue> values;    // in the order they were created
        // By upper-case name: the order in which the registry lists sub-keys.
        std::map<std::string, std::unique_ptr<Key>> subKeys;

        Key* Sub(const std::string& name) const;
        Key& AddSub(const std::string& name);
        const TRegValue* FindValue(const std::string& name) const;
        void SetValue(const TRegValue& v);
        bool RemoveValue(const std::string& name);
    };

    Key& Root() { return fRoot; }
    const Key& Root() const { return fRoot; }
    // "" is the root itself.
    Key* FindKey(const std::string& subKey) const;
    Key& CreateKey(const std::string& subKey);
    // False when the key is missing (the root itself cannot be deleted, only emptied).
    bool DeleteKey(const std::string& subKey);
    // The sub-key path with the stored case of every element, "" when missing.
    std::string StoredPath(const std::string& subKey) const;
    void Clear() { fRoot = Key(); }
    // Applies one change that concerns this hive's root; false when it fails.
    bool Apply(const Registry::Change& change);

private:
    Key fRoot;
};

// --- the .reg text ("Windows Registry Editor Version 5.00") ---

// The text the registry editor writes for `key` (named `path`, the full name
// with its root) and everything below it, header first, lines ending in CR LF,
// long hex data continued on the next line as the editor does. UTF-8; the
// editor's file is this text in UTF-16LE with a byte-order mark.
std::string RegExportText(const std::string& path, const TRegHive::Key& key);
// The text of a whole hive: every key of the root that has values or no
// sub-keys (a key with sub-keys is implied by them), root name first.
std::string RegHiveText(TRegRoot root, const TRegHive& hive);
// The value line(s) of one value, without the final line end.
std::string RegValueLine(const TRegValue& v);

// The bytes of an export file: byte-order mark and UTF-16LE.
std::string RegEncodeUtf16File(const std::string& utf8Text);
// The text of a .reg file: UTF-16LE (with or without byte-order mark), UTF-8
// (with or without one), or, when it is not valid UTF-8 and `ansiFallback`
// allows it, the ANSI code page. Without the fallback (the store's own hives,
// always written in UTF-8) the bytes stay as they are: a line that is not
// valid UTF-8 is then one damaged line, not a reason to misread the rest.
std::string RegDecodeFile(const std::string& bytes, bool ansiFallback = true);

// The limits of the Windows registry: 255 characters per key name, 512 levels.
inline constexpr size_t kRegMaxKeyNameChars = 255;
inline constexpr size_t kRegMaxKeyDepth = 512;
// Whether a sub-key path keeps within those limits and holds no line break
// (which could not be written as one key line).
bool RegSubKeyAcceptable(const std::string& subKey);

struct TRegParseResult {
    std::vector<Registry::Change> changes;
    std::vector<int> changeLines;   // the 1-based line of each change
    bool headerOk = false;      // "Windows Registry Editor Version 5.00" or "REGEDIT4"
    int badLines = 0;           // lines that could not be understood
    int firstBadLine = 0;       // 1-based, 0 when none
    std::string firstBadText;   // shown as text: control characters and bytes that are not UTF-8 replaced
    std::string firstBadWhy;    // what is wrong with it, when more than "not understood"
};
// Parses .reg text: "[KEY]", "[-KEY]", "\"name\"=...", "@=...", "\"name\"=-",
// with "\" line continuations. With `stopAtError` the parse ends at the first
// line it cannot understand; otherwise such lines are skipped.
TRegParseResult ParseRegText(const std::string& text, bool stopAtError);

}  // namespace tresorio
