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
// (with or without one), or, when it is not valid UTF-8, the ANSI code page.
std::string RegDecodeFile(const std::string& bytes);

struct TRegParseResult {
    std::vector<Registry::Change> changes;
    bool headerOk = false;      // "Windows Registry Editor Version 5.00" or "REGEDIT4"
    int badLines = 0;           // lines that could not be understood
    int firstBadLine = 0;       // 1-based, 0 when none
    std::string firstBadText;
};
// Parses .reg text: "[KEY]", "[-KEY]", "\"name\"=...", "@=...", "\"name\"=-",
// with "\" line continuations. With `stopAtError` the parse ends at the first
// line it cannot understand; otherwise such lines are skipped.
TRegParseResult ParseRegText(const std::string& text, bool stopAtError);

}  // namespace tresorio
