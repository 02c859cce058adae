// Named single-instance objects: a lock that tells whether another process
// holds the same name, and a small block of text shared under a name. "Global"
// objects are one per machine (every user's copies see them), "local" ones one
// per user. A process that dies releases what it held, so a killed copy never
// keeps the next one from starting.
#pragma once
#include <memory>
#include <string>

namespace tresorio {

enum class TInstanceScope { isLocal, isGlobal };

// The folder of the named objects of a scope. TRESORIO_LOCK_DIR overrides it
// (tests). Otherwise global: "tresorio" in /run/lock (else /var/lock, /tmp),
// made when missing; local: XDG_RUNTIME_DIR when it is the user's own, else
// the global folder (the names then carry the user id). Objects are made only
// in a real folder no other user can write into (the group may where the
// super-user owns it); otherwise Acquire and Open fail and say why.
std::string InstanceObjectDir(TInstanceScope scope);
// The file behind a named object: folder + prefix + name (+ user id for a local
// object in a shared folder) + extension. Characters other than letters,
// digits, ".", "-" and "_" in the name become "_".
std::string InstanceObjectPath(TInstanceScope scope, const std::string& prefix, const std::string& name,
                               const std::string& extension);

// On Windows, whether TRESORIO_LOCK_DIR's text is added to the names of the
// kernel objects, so that test programs running side by side each have their
// own. Off unless a test program turns it on: a shipped program's single
// instance holds whatever its environment says. (POSIX always takes the
// folder, which its tests and the demo name.)
void SetInstanceNamesFromEnvironment(bool on);

// Held from Acquire until destroyed. Several processes hold it at once; each
// learns whether another one held it when it arrived.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // nullptr (with `error` set) when the lock file cannot be made or opened.
    static std::unique_ptr<InstanceLock> Acquire(TInstanceScope scope, const std::string& name,
                                                 std::string* error = nullptr);
    // True when another process held the lock when this one acquired it.
    virtual bool ExistedBefore() const = 0;
    virtual const std::string& Path() const = 0;
};

}  // namespace tresorio
