/*
 * Builds and reads registry values in their byte form, takes key paths apart and holds the
 * process-wide choice of store. The TRegValue factories all end in Binary, and the As... readers
 * go back from those bytes to text, lists or numbers. The Registry shorthands and the default
 * Apply go through the virtual methods, so a store has to supply only those. One mutex guards the
 * installed store, the default store, the retired ones and the report hook.
 */
#include "platform/registry.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/text.h"

namespace tresorio {

namespace {

// The low byte goes first whatever the byte order of the machine: U+0158 becomes 58 01. No
// terminator is added here; the callers append it to the text.
std::vector<uint8_t> Utf16Bytes(const std::u16string& s) {
    std::vector<uint8_t> out;
    out.reserve(s.size() * 2);
    for (char16_t c : s) {
        out.push_back(uint8_t(c & 0xFF));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

// The low `width` bytes of n, least significant first (DWORD, QWORD).
std::vector<uint8_t> LittleEndianBytes(uint64_t n, int width) {
    std::vector<uint8_t> out;
    // 258 with width 4 gives 02 01 00 00.
    for (int i = 0; i < width; ++i) out.push_back(uint8_t(n >> (8 * i)));
    return out;
}

// An odd last byte is dropped, so 5 bytes give 2 units. Zero terminators stay in the result; the
// readers cut at them.
std::u16string Utf16Units(const std::vector<uint8_t>& data) {
    std::u16string s;
    s.reserve(data.size() / 2);
    for (size_t i = 0; i + 1 < data.size(); i += 2) s.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    return s;
}

// shortName is null for a root without an abbreviation, so it has to be tested before it is
// compared.
struct RootName {
    TRegRoot root;
    const char* full;
    const char* shortName;
};
const RootName kRoots[] = {
    {TRegRoot::HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
    {TRegRoot::HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {TRegRoot::HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
    {TRegRoot::HKEY_USERS, "HKEY_USERS", "HKU"},
    {TRegRoot::HKEY_PERFORMANCE_DATA, "HKEY_PERFORMANCE_DATA", nullptr},
    {TRegRoot::HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "HKCC"},
    {TRegRoot::HKEY_DYN_DATA, "HKEY_DYN_DATA", nullptr},
};

std::mutex gRegistryMutex;
// Not owned; while it is null the default store serves.
Registry* gRegistry = nullptr;
std::unique_ptr<Registry> gDefaultRegistry;
// Default stores replaced by SetRegistry(nullptr): kept until the process
// ends, because a caller on another thread may still hold the reference
// GetRegistry gave it.
std::vector<std::unique_ptr<Registry>> gRetiredRegistries;
TRegistryReport gReport;

}  // namespace

TRegValue TRegValue::String(const std::string& name, const std::string& text, uint32_t type) {
    // The terminator is part of the data: "A" is stored as 41 00 00 00 and an empty text as two
    // zero bytes.
    return Binary(name, Utf16Bytes(Utf8ToUtf16(text) + u'\0'), type);
}

TRegValue TRegValue::ExpandString(const std::string& name, const std::string& text) {
    return String(name, text, REG_EXPAND_SZ);
}

// Each text gets its own zero and one more closes the list: {"A", "B"} becomes the units A 0 B 0
// 0, 10 bytes. An empty text inside the list would read back as its end.
TRegValue TRegValue::MultiString(const std::string& name, const std::vector<std::string>& texts) {
    std::u16string all;
    for (const std::string& t : texts) all += Utf8ToUtf16(t) + u'\0';
    all += u'\0';
    return Binary(name, Utf16Bytes(all), REG_MULTI_SZ);
}

TRegValue TRegValue::Dword(const std::string& name, uint32_t n) {
    return Binary(name, LittleEndianBytes(n, 4), REG_DWORD);
}

TRegValue TRegValue::Qword(const std::string& name, uint64_t n) {
    return Binary(name, LittleEndianBytes(n, 8), REG_QWORD);
}

// The bytes are taken as they are, without a check that their number fits the type; AsInteger
// makes that check when it reads.
TRegValue TRegValue::Binary(const std::string& name, std::vector<uint8_t> bytes, uint32_t type) {
    TRegValue v;
    v.name = name;
    v.type = type;
    v.data = std::move(bytes);
    return v;
}

std::string TRegValue::AsString() const {
    // A list yields only its first text here. AsInteger calls back only for text types, which this
    // branch answers, so the two cannot recurse endlessly.
    if (IsText() || type == REG_MULTI_SZ || type == REG_LINK) {
        std::u16string s = Utf16Units(data);
        size_t z = s.find(u'\0');
        if (z != std::u16string::npos) s.resize(z);
        return Utf16ToUtf8(s);
    }
    uint64_t n = 0;
    if (AsInteger(n)) return std::to_string(n);
    return "";
}

// The type is not checked. Units A 0 B 0 0 give "A" at 0 and "B" at 2, then the zero at 4 ends the
// loop; when the last zero is missing, the rest of the data is the last text.
std::vector<std::string> TRegValue::AsMultiString() const {
    std::vector<std::string> out;
    std::u16string s = Utf16Units(data);
    size_t pos = 0;
    while (pos < s.size()) {
        size_t z = s.find(u'\0', pos);
        if (z == std::u16string::npos) z = s.size();
        if (z == pos) break;  // the empty string that ends the list
        out.push_back(Utf16ToUtf8(s.substr(pos, z - pos)));
        pos = z + 1;
    }
    return out;
}

// Use v only when the result is true: the text "12a" sets it to 12 and still fails, because the
// number must fill the whole trimmed text.
bool TRegValue::AsInteger(uint64_t& v) const {
    if ((type == REG_DWORD && data.size() == 4) || (type == REG_QWORD && data.size() == 8)) {
        v = 0;
        for (size_t i = 0; i < data.size(); ++i) v |= uint64_t(data[i]) << (8 * i);
        return true;
    }
    if (IsText()) {
        std::string t = Trim(AsString());
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        return !t.empty() && ec == std::errc() && p == t.data() + t.size();
    }
    return false;
}

std::string RegRootName(TRegRoot root) {
    for (const RootName& r : kRoots)
        if (r.root == root) return r.full;
    return "";
}

// An unknown name leaves `root` untouched; ParseRegPath relies on this to keep its default.
bool RegRootFromName(const std::string& name, TRegRoot& root) {
    for (const RootName& r : kRoots)
        if (SameText(name, r.full) || (r.shortName && SameText(name, r.shortName))) {
            root = r.root;
            return true;
        }
    return false;
}

std::vector<std::string> SplitRegSubKey(const std::string& subKey) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= subKey.size()) {
        size_t e = subKey.find_first_of("\\/", pos);
        if (e == std::string::npos) e = subKey.size();
        // Empty elements are dropped, so "\A//B\" gives {"A", "B"}.
        if (e > pos) parts.push_back(subKey.substr(pos, e - pos));
        pos = e + 1;
    }
    return parts;
}

// "HKLM/Software/X" gives HKEY_LOCAL_MACHINE and "Software\X"; "Software/X" keeps defaultRoot and
// the same sub-key.
void ParseRegPath(const std::string& path, TRegRoot& root, std::string& subKey, TRegRoot defaultRoot) {
    std::vector<std::string> parts = SplitRegSubKey(path);
    size_t first = 0;
    root = defaultRoot;
    if (!parts.empty() && RegRootFromName(parts[0], root)) first = 1;
    subKey.clear();
    for (size_t i = first; i < parts.size(); ++i) {
        if (!subKey.empty()) subKey += '\\';
        subKey += parts[i];
    }
}

bool Registry::Apply(const std::vector<Change>& changes, TRegView view) {
    // In each case below the call stands before "&& ok", so a change is still tried after an
    // earlier one has failed.
    bool ok = true;
    for (const Change& c : changes) {
        switch (c.kind) {
            case Change::ckCreateKey: ok = CreateKey(c.root, c.subKey, view) && ok; break;
            case Change::ckDeleteKey: ok = DeleteKey(c.root, c.subKey, view) && ok; break;
            case Change::ckWriteValue: ok = WriteValue(c.root, c.subKey, c.value, view) && ok; break;
            case Change::ckDeleteValue: ok = DeleteValue(c.root, c.subKey, c.value.name, view) && ok; break;
        }
    }
    return ok;
}

bool Registry::ReadString(TRegRoot root, const std::string& subKey, const std::string& name, std::string& text,
                          TRegView view) {
    TRegValue v;
    text.clear();
    if (!ReadValue(root, subKey, name, v, view)) return false;
    text = v.AsString();
    return true;
}

bool Registry::WriteString(TRegRoot root, const std::string& subKey, const std::string& name,
                           const std::string& text, TRegView view) {
    return WriteValue(root, subKey, TRegValue::String(name, text), view);
}

bool Registry::WriteDword(TRegRoot root, const std::string& subKey, const std::string& name, uint32_t v,
                          TRegView view) {
    return WriteValue(root, subKey, TRegValue::Dword(name, v), view);
}

Registry* InstalledRegistry() {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    return gRegistry;
}

Registry& GetRegistry() {
    // The lock also covers creation, so two threads cannot make two default stores.
    // CreateDefaultRegistry must not call GetRegistry or RegistryReport itself, since the mutex is
    // not recursive.
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    if (gRegistry) return *gRegistry;
    if (!gDefaultRegistry) gDefaultRegistry = CreateDefaultRegistry();
    return *gDefaultRegistry;
}

void SetRegistry(Registry* registry) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    // Installing a store leaves an existing default in place; only nullptr retires it.
    gRegistry = registry;
    // The environment may name another folder now: the next call makes a new store.
    if (!registry && gDefaultRegistry) gRetiredRegistries.push_back(std::move(gDefaultRegistry));
}

void SetRegistryReport(TRegistryReport report) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    gReport = std::move(report);
}

void RegistryReport(const std::string& text) {
    TRegistryReport report;
    {
        // The hook is copied under the lock and called after it is released, so a hook may use
        // GetRegistry or SetRegistryReport without locking itself out.
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        report = gReport;
    }
    if (report)
        report(text);
    else
        std::fprintf(stderr, "registry: %s\n", text.c_str());
}

}  // namespace tresorio
