// The single-instance mutex and the shared block as named kernel objects:
// "Global\..." for one per machine, "Local\..." for one per session. Their
// security descriptor lets every user's copy (another session's too) open
// them, the shared block only to read unless it is the program's own account
// or an administrator. A process that dies releases its handles, so a killed
// copy never keeps the next one from starting. Nothing fails open: an object
// that can be neither created nor opened is an error.
#include "platform/instance_lock.h"
#include "platform/shared_block.h"
#include "platform/system_info.h"
#include "platform/win32/wide.h"

#include <sddl.h>

#include <atomic>

namespace tresorio {
namespace {

std::string SafeName(const std::string& name) {
    std::string out;
    for (char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '_';
        out += keep ? c : '_';
    }
    return out;
}

// The SDDL text of the process's own account ("" when it cannot be read).
std::wstring OwnAccountSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
    TWinHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buf(size, '\0');
    if (size == 0 || !GetTokenInformation(token, TokenUser, buf.data(), size, &size)) return L"";
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text)) return L"";
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

// The security of the objects. A null DACL would also let anyone change the
// object's security, which these descriptors do not. The mutex: everyone may
// use it (another user's copy must learn that it is there). The shared
// block: the program's own account, the system and the administrators may
// write it, everyone else may only read it, so that another user cannot
// forge the first copy's user and time.
class ObjectSecurity {
public:
    explicit ObjectSecurity(bool everyoneWrites) {
        std::wstring sddl = everyoneWrites ? L"D:(A;;GRGWGX;;;WD)" : L"D:(A;;GR;;;WD)";
        const std::wstring own = everyoneWrites ? L"" : OwnAccountSid();
        if (!own.empty()) sddl += L"(A;;GA;;;" + own + L")";
        sddl += L"(A;;GA;;;SY)(A;;GA;;;BA)";
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &fSd, nullptr);
        fAttributes.nLength = sizeof fAttributes;
        fAttributes.lpSecurityDescriptor = fSd;
        fAttributes.bInheritHandle = FALSE;
    }
    ~ObjectSecurity() { LocalFree(fSd); }
    SECURITY_ATTRIBUTES* Get() { return fSd ? &fAttributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR fSd = nullptr;
    SECURITY_ATTRIBUTES fAttributes{};
};

std::string Failure(const char* what, const std::string& name, DWORD code) {
    return std::string(what) + " " + name + ": " + WindowsErrorText(code) + " (" + std::to_string(code) + ")";
}

class WinInstanceLock : public InstanceLock {
public:
    WinInstanceLock(TWinHandle h, std::string name, bool existed)
        : fHandle(std::move(h)), fName(std::move(name)), fExisted(existed) {}
    bool ExistedBefore() const override { return fExisted; }
    const std::string& Path() const override { return fName; }

private:
    TWinHandle fHandle;
    std::string fName;
    bool fExisted;
};

class WinSharedBlock : public SharedBlock {
public:
    WinSharedBlock(TWinHandle mapping, void* view, bool created, bool writable)
        : fMapping(std::move(mapping)), fView(static_cast<char*>(view)), fCreated(created), fWritable(writable) {}
    ~WinSharedBlock() override { UnmapViewOfFile(fView); }
    bool Created() const override { return fCreated; }
    std::string ReadText() const override {
        size_t n = 0;
        while (n < kSize && fView[n]) ++n;
        return std::string(fView, n);
    }
    bool WriteText(const std::string& text) override {
        if (!fWritable) return false;
        const size_t n = text.size() < kSize ? text.size() : kSize;
        memcpy(fView, text.data(), n);
        memset(fView + n, 0, kSize - n);
        return true;
    }

private:
    TWinHandle fMapping;
    char* fView;
    bool fCreated, fWritable;
};

}  // namespace

namespace {
std::atomic<bool> gNamesFromEnvironment{false};
}  // namespace

void SetInstanceNamesFromEnvironment(bool on) { gNamesFromEnvironment = on; }

// The object namespace of a scope. In test programs TRESORIO_LOCK_DIR adds
// its text to every name, so that a test's objects are its own.
std::string InstanceObjectDir(TInstanceScope scope) {
    return scope == TInstanceScope::isGlobal ? "Global\\" : "Local\\";
}

std::string InstanceObjectPath(TInstanceScope scope, const std::string& prefix, const std::string& name,
                               const std::string& extension) {
    const std::string over = gNamesFromEnvironment ? EnvironmentValue("TRESORIO_LOCK_DIR") : std::string();
    std::string object = InstanceObjectDir(scope) + prefix + SafeName(name) + SafeName(extension);
    if (!over.empty()) object += "_" + SafeName(over);
    return object;
}

std::unique_ptr<InstanceLock> InstanceLock::Acquire(TInstanceScope scope, const std::string& name,
                                                    std::string* error) {
    const char* prefix = scope == TInstanceScope::isGlobal ? "MUTEX_QVAPP_GLOBAL_" : "MUTEX_QVAPP_LOCAL_";
    const std::string object = InstanceObjectPath(scope, prefix, name, "");
    const std::wstring w = Wide(object);
    ObjectSecurity security(true);
    TWinHandle h(CreateMutexW(security.Get(), FALSE, w.c_str()));
    DWORD code = GetLastError();
    bool existed = h.Valid() && code == ERROR_ALREADY_EXISTS;
    if (!h.Valid() && code == ERROR_ACCESS_DENIED) {
        // Made by another user with fewer rights for us: opening it is enough
        // to know it is there.
        h = TWinHandle(OpenMutexW(SYNCHRONIZE, FALSE, w.c_str()));
        code = GetLastError();
        existed = h.Valid();
    }
    if (!h.Valid()) {
        if (error) *error = Failure("cannot create the mutex", object, code);
        return nullptr;
    }
    return std::make_unique<WinInstanceLock>(std::move(h), object, existed);
}

std::unique_ptr<SharedBlock> SharedBlock::Open(TInstanceScope scope, const std::string& name, std::string* error) {
    const char* prefix = scope == TInstanceScope::isGlobal ? "SHAREDMEM_QVAPP_GLOBAL_" : "SHAREDMEM_QVAPP_LOCAL_";
    const std::string object = InstanceObjectPath(scope, prefix, name, "");
    const std::wstring w = Wide(object);
    ObjectSecurity security(false);
    TWinHandle h(CreateFileMappingW(INVALID_HANDLE_VALUE, security.Get(), PAGE_READWRITE, 0, kSize, w.c_str()));
    DWORD code = GetLastError();
    bool created = h.Valid() && code != ERROR_ALREADY_EXISTS, writable = h.Valid();
    if (!h.Valid() && code == ERROR_ACCESS_DENIED) {
        h = TWinHandle(OpenFileMappingW(FILE_MAP_READ, FALSE, w.c_str()));
        code = GetLastError();
        created = false;
        writable = false;
    }
    if (!h.Valid()) {
        if (error) *error = Failure("cannot create the shared memory", object, code);
        return nullptr;
    }
    void* view = MapViewOfFile(h.Get(), writable ? FILE_MAP_WRITE | FILE_MAP_READ : FILE_MAP_READ, 0, 0, kSize);
    if (!view) {
        if (error) *error = Failure("cannot map the shared memory", object, GetLastError());
        return nullptr;
    }
    // A new mapping starts zeroed.
    return std::make_unique<WinSharedBlock>(std::move(h), view, created, writable);
}

}  // namespace tresorio
