// The registry: keys under a few roots, each key holding named, typed values
// and sub-keys. Key and value names compare without case and keep the case
// they were created with. Value data is kept in the Windows form (strings as
// UTF-16LE with their terminating zero, numbers little-endian), so every value
// exports byte for byte like the Windows registry editor writes it.
//
// The 32- and 64-bit views are accepted everywhere; a platform with one store
// serves both from it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tresorio {

enum class TRegRoot {
    HKEY_CLASSES_ROOT,
    HKEY_CURRENT_USER,
    HKEY_LOCAL_MACHINE,
    HKEY_USERS,
    HKEY_PERFORMANCE_DATA,
    HKEY_CURRENT_CONFIG,
    HKEY_DYN_DATA,
};

// 0 the process's own view, 1 the 32-bit view, 2 the 64-bit view.
enum class TRegView { rvDefault = 0, rv32 = 1, rv64 = 2 };

// The Windows value types (their numbers are those of the .reg "hex(n)" form).
enum TRegType : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_DWORD_BIG_ENDIAN = 5,
    REG_LINK = 6,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

struct TRegValue {
    std::string name;  // "" = the key's default value
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;

    static TRegValue String(const std::string& name, const std::string& text, uint32_t type = REG_SZ);
    static TRegValue ExpandString(const std::string& name, const std::string& text);
    static TRegValue MultiString(const std::string& name, const std::vector<std::string>& texts);
    static TRegValue Dword(const std::string& name, uint32_t v);
    static TRegValue Qword(const std::string& name, uint64_t v);
    static TRegValue Binary(const std::string& name, std::vector<uint8_t> bytes, uint32_t type = REG_BINARY);

    bool IsText() const { return type == REG_SZ || type == REG_EXPAND_SZ; }
    // The text of a string value (UTF-8, up to the first zero); numbers in
    // decimal; other types "".
    std::string AsString() const;
    std::vector<std::string> AsMultiString() const;
    // A DWORD or QWORD value, or a text holding a decimal number.
    bool AsInteger(uint64_t& v) const;
    bool operator==(const TRegValue& o) const = default;
};

// The full root name ("HKEY_LOCAL_MACHINE").
std::string RegRootName(TRegRoot root);
// A root by its full or short name ("HKLM", "HKCU", ...), without case.
bool RegRootFromName(const std::string& name, TRegRoot& root);

// Splits a full key path: "/" counts as "\", the first element names the root
// when it is one; otherwise the whole path is a sub-key of `defaultRoot`.
// The sub-key comes back without leading or trailing "\" and without empty
// elements.
void ParseRegPath(const std::string& path, TRegRoot& root, std::string& subKey,
                  TRegRoot defaultRoot = TRegRoot::HKEY_CURRENT_USER);
// The elements of a sub-key path ("A\\B" -> {"A", "B"}).
std::vector<std::string> SplitRegSubKey(const std::string& subKey);

class Registry {
public:
    virtual ~Registry() = default;

    virtual bool KeyExists(TRegRoot root, const std::string& subKey, TRegView view = TRegView::rvDefault) = 0;
    // Creates the key and its missing parents; true when it exists afterwards.
    virtual bool CreateKey(TRegRoot root, const std::string& subKey, TRegView view = TRegView::rvDefault) = 0;
    // Deletes the key with everything below it; a missing key counts as deleted.
    virtual bool DeleteKey(TRegRoot root, const std::string& subKey, TRegView view = TRegView::rvDefault) = 0;
    // False when the key or the value is missing or the store cannot be read.
    virtual bool ReadValue(TRegRoot root, const std::string& subKey, const std::string& name, TRegValue& value,
                           TRegView view = TRegView::rvDefault) = 0;
    // Creates the key when missing; replaces a value of the same name (keeping
    // its place among the key's values).
    virtual bool WriteValue(TRegRoot root, const std::string& subKey, const TRegValue& value,
                            TRegView view = TRegView::rvDefault) = 0;
    // A missing value counts as deleted; a missing key is a failure.
    virtual bool DeleteValue(TRegRoot root, const std::string& subKey, const std::string& name,
                             TRegView view = TRegView::rvDefault) = 0;
    // Names of the direct sub-keys (sorted without case) / the values in their
    // order. False when the key is missing.
    virtual bool EnumSubKeys(TRegRoot root, const std::string& subKey, std::vector<std::string>& names,
                             TRegView view = TRegView::rvDefault) = 0;
    virtual bool EnumValues(TRegRoot root, const std::string& subKey, std::vector<TRegValue>& values,
                            TRegView view = TRegView::rvDefault) = 0;
    // The key's name as stored (the case it was created with), "" when missing.
    virtual std::string StoredKeyName(TRegRoot root, const std::string& subKey,
                                      TRegView view = TRegView::rvDefault) = 0;

    // One change of a batch: a key created or deleted, a value written or deleted.
    struct Change {
        enum Kind { ckCreateKey, ckDeleteKey, ckWriteValue, ckDeleteValue } kind = ckCreateKey;
        TRegRoot root = TRegRoot::HKEY_CURRENT_USER;
        std::string subKey;
        TRegValue value;  // the value written, or (name only) the value deleted
    };
    // Applies the changes in order, all of one root under one lock where the
    // store has locks. False when any change failed (the others still apply).
    virtual bool Apply(const std::vector<Change>& changes, TRegView view = TRegView::rvDefault);

    // Shorthands: a string value ("" and false when missing) and writes.
    bool ReadString(TRegRoot root, const std::string& subKey, const std::string& name, std::string& text,
                    TRegView view = TRegView::rvDefault);
    bool WriteString(TRegRoot root, const std::string& subKey, const std::string& name, const std::string& text,
                     TRegView view = TRegView::rvDefault);
    bool WriteDword(TRegRoot root, const std::string& subKey, const std::string& name, uint32_t v,
                    TRegView view = TRegView::rvDefault);
};

// The registry the program uses: set once at start-up (or by a test); until
// then the platform's own store (CreateDefaultRegistry). The reference stays
// valid for the life of the process however SetRegistry changes the store
// afterwards (an installed store excepted: its owner keeps it alive while it
// is installed).
Registry& GetRegistry();
// Process-wide state: the installed store, the default one and the report
// hook; set at framework start (InitRegistryFromSettings) or by a test's
// TScopedServices, before any action runs.
// Installs `registry` (not owned); nullptr goes back to the default store.
void SetRegistry(Registry* registry);
// The store SetRegistry installed, nullptr when the default one serves.
Registry* InstalledRegistry();
// The platform's own store: on POSIX a FileRegistry in DefaultRegistryDirectory(),
// on Windows the system's registry.
std::unique_ptr<Registry> CreateDefaultRegistry();
// The store the settings name: on POSIX a FileRegistry in `dir`; on Windows
// the system's registry (which has no folder).
std::unique_ptr<Registry> CreateRegistryStore(const std::string& dir);

// Where problems of the store are reported (a damaged hive file). Start-up
// points it at the log; the default writes to stderr.
using TRegistryReport = std::function<void(const std::string& text)>;
void SetRegistryReport(TRegistryReport report);
void RegistryReport(const std::string& text);

}  // namespace tresorio
