// The system's registry through the Reg...W calls. A view picks the 32- or
// 64-bit branch of a key (KEY_WOW64_32KEY / KEY_WOW64_64KEY), the default
// being the 32-bit one (below); texts are UTF-8 here and UTF-16 in the
// registry.
// The platform's headers come first: the registry's names (HKEY_..., REG_SZ)
// are macros of <windows.h>.
#include "platform/file_registry.h"
#include "platform/registry.h"
#include "platform/registry_export.h"
#include "platform/system_info.h"

#include <memory>

#include "platform/win32/wide.h"

namespace tresorio {
namespace {

// The roots follow the system's order (HKEY_CLASSES_ROOT = 0x80000000, then
// one up per root), and the enum's names are macros once <windows.h> is in.
HKEY RootKey(TRegRoot root) {
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u + static_cast<unsigned>(root)));
}

// The view rule (docs/windows.md): Korvi is a 32-bit product whose 32-bit
// installer writes its uninstall entry and its keys under
// HKEY_LOCAL_MACHINE\SOFTWARE into the 32-bit view, and Tresorio was a 32-bit
// program that read them there as its own view. So "the process's own view"
// is the 32-bit one on every build; keys that Windows does not split (the
// services' keys, HKEY_CURRENT_USER\Software) are the same in both views.
REGSAM ViewFlag(TRegView view) { return view == TRegView::rv64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

struct KeyCloser {
    void operator()(HKEY k) const { RegCloseKey(k); }
};
using TKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

TKey OpenKey(TRegRoot root, const std::string& subKey, REGSAM access, TRegView view) {
    HKEY k = nullptr;
    const LONG rc = RegOpenKeyExW(RootKey(root), Wide(subKey).c_str(), 0, access | ViewFlag(view), &k);
    SetLastError(static_cast<DWORD>(rc));
    return TKey(rc == ERROR_SUCCESS ? k : nullptr);
}

bool Done(LONG rc) {
    SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
}

// Text values travel as UTF-16 with their terminating zero (two for a list).
std::vector<uint8_t> ToStored(const TRegValue& v) {
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ && v.type != REG_MULTI_SZ) return v.data;
    std::wstring w;
    if (v.type == REG_MULTI_SZ) {
        for (const std::string& s : v.AsMultiString()) w += Wide(s) + L'\0';
        w += L'\0';
    } else {
        w = Wide(v.AsString()) + L'\0';
    }
    const auto* p = reinterpret_cast<const uint8_t*>(w.data());
    return std::vector<uint8_t>(p, p + w.size() * sizeof(wchar_t));
}

TRegValue FromStored(const std::string& name, DWORD type, const std::vector<uint8_t>& bytes) {
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return TRegValue::Binary(name, bytes, type);
    std::wstring w(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    if (type == REG_MULTI_SZ) {
        std::vector<std::string> texts;
        size_t start = 0;
        while (start < w.size()) {
            const size_t end = w.find(L'\0', start);
            const std::wstring part = w.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
            if (part.empty()) break;
            texts.push_back(Narrow(part));
            if (end == std::wstring::npos) break;
            start = end + 1;
        }
        return TRegValue::MultiString(name, texts);
    }
    const size_t zero = w.find(L'\0');
    if (zero != std::wstring::npos) w.resize(zero);
    return TRegValue::String(name, Narrow(w), type);
}

class WinRegistry final : public Registry {
public:
    bool KeyExists(TRegRoot root, const std::string& subKey, TRegView view) override {
        return OpenKey(root, subKey, KEY_READ, view) != nullptr;
    }
    bool CreateKey(TRegRoot root, const std::string& subKey, TRegView view) override {
        HKEY k = nullptr;
        const LONG rc = RegCreateKeyExW(RootKey(root), Wide(subKey).c_str(), 0, nullptr, 0, KEY_WRITE | ViewFlag(view),
                                        nullptr, &k, nullptr);
        if (rc == ERROR_SUCCESS) RegCloseKey(k);
        return Done(rc);
    }
    // The key's contents first, then the key itself, both in the view asked
    // for (RegDeleteTreeW alone would name the key in the process's view).
    bool DeleteKey(TRegRoot root, const std::string& subKey, TRegView view) override {
        TKey k = OpenKey(root, subKey, KEY_ALL_ACCESS, view);
        if (!k) return GetLastError() == ERROR_FILE_NOT_FOUND;  // a missing key counts as deleted
        const LONG rc = RegDeleteTreeW(k.get(), nullptr);
        if (rc != ERROR_SUCCESS) return Done(rc);
        k.reset();
        return Done(RegDeleteKeyExW(RootKey(root), Wide(subKey).c_str(), ViewFlag(view), 0));
    }
    bool ReadValue(TRegRoot root, const std::string& subKey, const std::string& name, TRegValue& value,
                   TRegView view) override {
        TKey k = OpenKey(root, subKey, KEY_QUERY_VALUE, view);
        if (!k) return false;
        const std::wstring w = Wide(name);
        DWORD type = 0, size = 0;
        LONG rc = RegQueryValueExW(k.get(), w.c_str(), nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS) return Done(rc);
        std::vector<uint8_t> bytes(size);
        rc = RegQueryValueExW(k.get(), w.c_str(), nullptr, &type, bytes.data(), &size);
        if (rc != ERROR_SUCCESS) return Done(rc);
        bytes.resize(size);
        value = FromStored(name, type, bytes);
        return true;
    }
    bool WriteValue(TRegRoot root, const std::string& subKey, const TRegValue& value, TRegView view) override {
        HKEY raw = nullptr;  // made when missing
        const LONG made = RegCreateKeyExW(RootKey(root), Wide(subKey).c_str(), 0, nullptr, 0,
                                          KEY_SET_VALUE | ViewFlag(view), nullptr, &raw, nullptr);
        if (made != ERROR_SUCCESS) return Done(made);
        TKey k(raw);
        const std::vector<uint8_t> bytes = ToStored(value);
        return Done(RegSetValueExW(k.get(), Wide(value.name).c_str(), 0, value.type, bytes.data(),
                                   static_cast<DWORD>(bytes.size())));
    }
    bool DeleteValue(TRegRoot root, const std::string& subKey, const std::string& name, TRegView view) override {
        TKey k = OpenKey(root, subKey, KEY_SET_VALUE, view);
        return k && Done(RegDeleteValueW(k.get(), Wide(name).c_str()));
    }
    bool EnumSubKeys(TRegRoot root, const std::string& subKey, std::vector<std::string>& names,
                     TRegView view) override {
        names.clear();
        TKey k = OpenKey(root, subKey, KEY_ENUMERATE_SUB_KEYS, view);
        if (!k) return false;
        wchar_t buf[256];
        for (DWORD i = 0;; ++i) {
            DWORD len = 256;
            const LONG rc = RegEnumKeyExW(k.get(), i, buf, &len, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) return true;
            if (rc != ERROR_SUCCESS) return Done(rc);
            names.push_back(Narrow(std::wstring_view(buf, len)));
        }
    }
    bool EnumValues(TRegRoot root, const std::string& subKey, std::vector<TRegValue>& values,
                    TRegView view) override {
        values.clear();
        TKey k = OpenKey(root, subKey, KEY_QUERY_VALUE, view);
        if (!k) return false;
        DWORD maxName = 0, maxData = 0;
        LONG rc = RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                   &maxData, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) return Done(rc);
        std::wstring name(maxName + 1, L'\0');
        std::vector<uint8_t> data(maxData + 2);
        for (DWORD i = 0;; ++i) {
            DWORD nameLen = maxName + 1, size = maxData + 2, type = 0;
            rc = RegEnumValueW(k.get(), i, name.data(), &nameLen, nullptr, &type, data.data(), &size);
            if (rc == ERROR_NO_MORE_ITEMS) return true;
            if (rc != ERROR_SUCCESS) return Done(rc);
            values.push_back(FromStored(Narrow(std::wstring_view(name.data(), nameLen)), type,
                                        std::vector<uint8_t>(data.begin(), data.begin() + size)));
        }
    }
    // The registry keeps a key's name as it was created; the path as asked
    // for names it (letter case aside).
    std::string StoredKeyName(TRegRoot root, const std::string& subKey, TRegView view) override {
        return KeyExists(root, subKey, view) ? subKey : std::string();
    }
};

}  // namespace

std::string DefaultRegistryDirectory() { return {}; }

std::unique_ptr<Registry> CreateDefaultRegistry() { return std::make_unique<WinRegistry>(); }
std::unique_ptr<Registry> CreateRegistryStore(const std::string&) { return std::make_unique<WinRegistry>(); }

std::string RegistryEditorProgram(const std::string&) { return SpecialFolder(TSpecialFolder::sfWindows) + "regedit.exe"; }

// The registry editor is the 64-bit one and exports the 64-bit view (a 32-bit
// editor cannot run on a 64-bit-only system): a key read in the 32-bit view
// is handed to it by its WOW6432Node name, which it also imports back into
// the 32-bit view.
std::string RegistryExportKeyName(const std::string& fullPath) { return RegKeyNameOf32BitView(fullPath); }

}  // namespace tresorio
