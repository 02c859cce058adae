/*
 * Keeps a registry in text files, one hive file per root, all in one directory. Reads go through
 * WithHive, which parses a hive again only when the file's identity differs from the cached one.
 * Changes go through MutateHive, which takes a lock file, reads the hive afresh, applies the
 * change and renames a new file over the old. The mutex in Impl guards the cache and the set of
 * reported damage, so callbacks given to these two must not call back into the same FileRegistry.
 */
#include "platform/file_registry.h"
#include "platform/last_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/atomic_file.h"
#include "platform/posix/unique_fd.h"
#include "platform/registry_hive.h"

namespace tresorio {

namespace {

// The identity of one version of a hive file: every change renames a new file
// into place, so a new version always has a new inode.
struct FileId {
    // The all-zero identity stands for no loaded version. WithHive sets it when a file is absent
    // or unreadable, so that a file found later is parsed.
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator<(const FileId& o) const {
        return std::tie(dev, ino, size, mtimeNs) < std::tie(o.dev, o.ino, o.size, o.mtimeNs);
    }
    bool operator==(const FileId& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
    }
};

FileId IdOf(const struct stat& st) {
    FileId id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
    id.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

// Reads to the end of the file. A read interrupted by a signal is repeated; after another error
// out may hold a part of the content, so callers must not use it.
bool ReadAll(int fd, std::string& out) {
    out.clear();
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, size_t(n));
    }
}

bool MakeDirs(const std::string& dir) {
    if (dir.empty()) return false;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // The search starts before the last character, so a trailing slash is not taken for the
    // parent's end: "/a/b/" gives the parent "/a".
    size_t slash = dir.find_last_of('/', dir.size() > 1 ? dir.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0) MakeDirs(dir.substr(0, slash));
    // The parent's result needs no check, since mkdir fails when the parent is absent. EEXIST
    // covers another process that made the folder after the stat.
    return ::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

// A key name with a line break could not be written as one key line; one
// beyond the registry's limits is refused as the registry refuses it.
bool BadKeyPath(const std::string& subKey) { return !RegSubKeyAcceptable(subKey); }

}  // namespace

std::string DefaultRegistryDirectory() {
    const char* env = std::getenv("TRESORIO_REGISTRY_DIR");
    if (env && *env) return env;
    return "/var/lib/tresorio/registry";
}

struct FileRegistry::Impl {
    struct Cached {
        FileId id;
        TRegHive hive;
        bool damaged = false;
    };
    std::mutex mutex;
    std::map<TRegRoot, Cached> cache;
    std::set<std::pair<std::string, FileId>> reported;  // damaged versions already reported
};

// Trailing slashes are dropped, so "/data/reg//" becomes "/data/reg", while a lone "/" stays.
FileRegistry::FileRegistry(std::string dir) : fDir(std::move(dir)), fImpl(std::make_unique<Impl>()) {
    while (fDir.size() > 1 && fDir.back() == '/') fDir.pop_back();
}

FileRegistry::~FileRegistry() = default;

std::string FileRegistry::HiveFile(TRegRoot root) const { return fDir + "/" + RegRootName(root) + ".reg"; }

namespace {

// Reads and parses one version of a hive file. Damage is reported once per
// version; the hive holds every line that could be read, also those after a
// damaged one (a line that is not UTF-8, a key under another root).
void ParseHive(TRegRoot root, const std::string& file, const std::string& bytes, const FileId& id,
               TRegHive& hive, bool& damaged, std::set<std::pair<std::string, FileId>>& reported) {
    hive.Clear();
    damaged = false;
    // An empty file counts as an empty hive, not as a damaged one, although it has no header.
    if (bytes.empty()) return;
    TRegParseResult r = ParseRegText(RegDecodeFile(bytes, false), false);
    int wrongRootLine = 0;
    std::string wrongRoot;
    for (size_t i = 0; i < r.changes.size(); ++i) {
        const Registry::Change& c = r.changes[i];
        if (c.root != root) {
            // Only the first key under a foreign root is remembered for the report; 0 means that
            // none was found. Such changes are left out of the hive.
            if (!wrongRootLine) {
                wrongRootLine = r.changeLines[i];
                wrongRoot = RegRootName(c.root);
            }
            continue;
        }
        hive.Apply(c);
    }
    damaged = !r.headerOk || r.badLines || wrongRootLine;
    // The insert fails when this file version was reported before, which keeps repeated reads from
    // filling the log.
    if (!damaged || !reported.insert({file, id}).second) return;
    int line = r.firstBadLine;
    std::string text = r.firstBadText;
    if (!line || (wrongRootLine && wrongRootLine < line)) {
        line = wrongRootLine;
        text = "klíč pod " + wrongRoot;
    } else if (!r.firstBadWhy.empty()) {
        text += " - " + r.firstBadWhy;
    }
    // Whether a copy is kept is told when the first change makes one.
    RegistryReport("Poškozený soubor registru " + file + " (řádek " + std::to_string(line) + ": " + text +
                   "), poškozené řádky vynechány");
}

// Keeps the damaged version beside the hive before the first change rewrites
// it: "<hive>.damaged" is the newest, older ones move up to ".damaged.<n>".
// The log tells what was done: the copy saved (and what stood under its name
// moved up, a link among them never followed), or why it could not be.
bool KeepDamagedCopy(const std::string& file, const std::string& bytes) {
    constexpr int kOlderKept = 4;
    const std::string keep = file + ".damaged";
    struct stat st;
    // Looked up before the renames below, which move the link away. lstat examines the link itself
    // rather than its target.
    const bool linkThere = ::lstat(keep.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    // Goes from the oldest to the newest so that no copy is overwritten before it has moved:
    // ".damaged.3" becomes ".damaged.4", and at last ".damaged" becomes ".damaged.1". The previous
    // ".damaged.4" is lost. A rename of a missing copy fails harmlessly.
    for (int n = kOlderKept; n >= 1; --n) {
        std::string from = n == 1 ? keep : keep + "." + std::to_string(n - 1);
        (void)::rename(from.c_str(), (keep + "." + std::to_string(n)).c_str());
    }
    int err = 0;
    // On failure the caller gives up the change, so the damaged hive remains the only copy and
    // stays untouched.
    if (!FsWriteFileWhole(keep, bytes, err)) {
        RegistryReport("Původní poškozený soubor registru " + file + " nelze uložit jako " + keep + ": " +
                       SystemErrorMessage(err) + "; soubor nebyl změněn");
        return false;
    }
    RegistryReport("Původní poškozený soubor registru " + file + " uložen jako " + keep +
                   (linkThere ? " (symbolický odkaz, který tam byl, přesunut jako " + keep + ".1, nesledován)" : ""));
    return true;
}

}  // namespace

namespace {

// Runs `fn` on the current content of the hive (read-only).
template <class Fn>
auto WithHive(FileRegistry::Impl& impl, TRegRoot root, const std::string& file, Fn fn) {
    // The lock is held while fn runs, because fn sees the cached hive itself. It must copy out
    // what it needs and keep no pointers into the hive.
    std::lock_guard<std::mutex> lock(impl.mutex);
    FileRegistry::Impl::Cached& c = impl.cache[root];
    // No file lock is needed for reading: writers replace the file by a rename, so an open
    // descriptor keeps showing one complete version.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // A hive that does not exist or cannot be opened reads as empty, so lookups simply find
    // nothing.
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
        c.hive.Clear();
        c.id = FileId();
        return fn(static_cast<const TRegHive&>(c.hive));
    }
    // The identity comes from the open descriptor, not from the path, so it belongs to the same
    // version as the bytes read below.
    FileId id = IdOf(st);
    if (!(id == c.id)) {
        std::string bytes;
        if (ReadAll(fd.Get(), bytes)) {
            ParseHive(root, file, bytes, id, c.hive, c.damaged, impl.reported);
            c.id = id;
        } else {
            // After a failed read the old content is dropped too, and the zero identity makes the
            // next call try again.
            c.hive.Clear();
            c.id = FileId();
        }
    }
    return fn(static_cast<const TRegHive&>(c.hive));
}

}  // namespace

// Changes the hive under the exclusive lock: read afresh, change, write a
// temporary file, rename it over the hive.
static bool MutateHive(FileRegistry::Impl& impl, const std::string& dir, TRegRoot root, const std::string& file,
                       const std::function<bool(TRegHive&)>& fn) {
    // The mutex is taken before the file lock and held to the end, as the cache and the reported
    // set are used throughout.
    std::lock_guard<std::mutex> guard(impl.mutex);
    if (!MakeDirs(dir)) return false;
    // The lock has its own file because the hive is replaced by each rewrite: a lock on the hive
    // would stay with the old inode, and the next writer would lock a different one.
    std::string lockName = dir + "/" + RegRootName(root) + ".lock";
    UniqueFd lockFd(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lockFd.Valid()) return false;
    while (::flock(lockFd.Get(), LOCK_EX) != 0)
        if (errno != EINTR) return false;

    // Works on a fresh local hive, not the cached one, so a change that fails halfway leaves the
    // cache as it was, and changes by other processes are included.
    TRegHive hive;
    bool damaged = false;
    std::string bytes;
    FileId id;
    {
        UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st;
        if (fd.Valid()) {
            if (::fstat(fd.Get(), &st) != 0 || !ReadAll(fd.Get(), bytes)) return false;  // never overwrite unread
            id = IdOf(st);
            ParseHive(root, file, bytes, id, hive, damaged, impl.reported);
        } else if (errno != ENOENT) {
            return false;
        }
    }
    // Changes are detected by comparing the text before and after, so fn need not tell whether it
    // altered anything.
    std::string before = RegHiveText(root, hive);
    bool ok = fn(hive);
    std::string after = RegHiveText(root, hive);
    // Without a difference the file is left alone, even a damaged one, and no copy is made. A
    // missing or empty file is still written, which gives it a proper text form.
    if (after == before && !bytes.empty()) return ok;

    // The copy must be stored before the rewrite, since the new text lacks the lines that could
    // not be parsed.
    if (damaged && !KeepDamagedCopy(file, bytes)) return false;
    // Written under a temporary name (what a killed writer left goes first),
    // flushed and renamed over the hive.
    TAtomicFile::RemoveLeftoversOf(file);
    TAtomicFile out(0);
    out.SetMode(TAtomicFile::WithUmask(0644));
    int err = 0;
    if (!out.Create(file, err) || !out.Write(after.data(), after.size(), err) || !out.Commit(true, true, err))
        return false;
    struct stat st;
    FileRegistry::Impl::Cached& c = impl.cache[root];
    // The cache takes over the hive just written together with the new file's identity, so the
    // next read need not parse it. If stat fails, the zero identity forces a new parse.
    if (::stat(file.c_str(), &st) == 0) {
        c.id = IdOf(st);
        c.hive = std::move(hive);
        c.damaged = false;
    } else {
        c.id = FileId();
    }
    // The result of fn is passed on even though the file was written: a false here can go with
    // changes that were saved.
    return ok;
}

bool FileRegistry::HiveDamaged(TRegRoot root) {
    bool damaged = false;
    // Called only to refresh the cached damage flag. WithHive releases the mutex on return, and
    // only then may it be locked again below, as std::mutex is not recursive.
    WithHive(*fImpl, root, HiveFile(root), [&](const TRegHive&) { return true; });
    std::lock_guard<std::mutex> lock(fImpl->mutex);
    damaged = fImpl->cache[root].damaged;
    return damaged;
}

bool FileRegistry::KeyExists(TRegRoot root, const std::string& subKey, TRegView) {
    return WithHive(*fImpl, root, HiveFile(root), [&](const TRegHive& h) { return h.FindKey(subKey) != nullptr; });
}

bool FileRegistry::CreateKey(TRegRoot root, const std::string& subKey, TRegView) {
    if (BadKeyPath(subKey)) return false;
    return MutateHive(*fImpl, fDir, root, HiveFile(root), [&](TRegHive& h) {
        h.CreateKey(subKey);
        return true;
    });
}

bool FileRegistry::DeleteKey(TRegRoot root, const std::string& subKey, TRegView) {
    // A missing key counts as deleted. Asking first also avoids creating the directory, the lock
    // file and a hive just to delete nothing.
    if (!KeyExists(root, subKey)) return true;
    return MutateHive(*fImpl, fDir, root, HiveFile(root), [&](TRegHive& h) {
        h.DeleteKey(subKey);
        return true;
    });
}

bool FileRegistry::ReadValue(TRegRoot root, const std::string& subKey, const std::string& name, TRegValue& value,
                             TRegView) {
    return WithHive(*fImpl, root, HiveFile(root), [&](const TRegHive& h) {
        const TRegHive::Key* k = h.FindKey(subKey);
        const TRegValue* v = k ? k->FindValue(name) : nullptr;
        // When the key or the value is missing, the caller's value stays unchanged.
        if (!v) return false;
        value = *v;
        return true;
    });
}

bool FileRegistry::WriteValue(TRegRoot root, const std::string& subKey, const TRegValue& value, TRegView) {
    if (BadKeyPath(subKey)) return false;
    return MutateHive(*fImpl, fDir, root, HiveFile(root), [&](TRegHive& h) {
        // Creates the key when it is missing, so a value can be written without a CreateKey
        // beforehand.
        h.CreateKey(subKey).SetValue(value);
        return true;
    });
}

// A missing key is a failure, while a missing value under an existing key is a success; neither
// case rewrites the hive.
bool FileRegistry::DeleteValue(TRegRoot root, const std::string& subKey, const std::string& name, TRegView) {
    bool keyFound = false, valueFound = false;
    WithHive(*fImpl, root, HiveFile(root), [&](const TRegHive& h) {
        const TRegHive::Key* k = h.FindKey(subKey);
        keyFound = k != nullptr;
        valueFound = k && k->FindValue(name);
        return true;
    });
    if (!keyFound) return false;
    if (!valueFound) return true;
    return MutateHive(*fImpl, fDir, root, HiveFile(root), [&](TRegHive& h) {
        TRegHive::Key* k = h.FindKey(subKey);
        // Looked up again because another process may have removed the key between the read above
        // and the locked rewrite.
        if (!k) return false;
        k->RemoveValue(name);
        return true;
    });
}

bool FileRegistry::EnumSubKeys(TRegRoot root, const std::string& subKey, std::vector<std::string>& names,
                               TRegView) {
    names.clear();
    return WithHive(*fImpl, root, HiveFile(root), [&](const TRegHive& h) {
        const TRegHive::Key* k = h.FindKey(subKey);
        if (!k) return false;
        // Returns each key's stored name rather than the map's lookup key.
        for (const auto& [upper, sub] : k->subKeys) names.push_back(sub->name);
        return true;
    });
}

bool FileRegistry::EnumValues(TRegRoot root, const std::string& subKey, std::vector<TRegValue>& values,
                              TRegView) {
    values.clear();
    return WithHive(*fImpl, root, HiveFile(root), [&](const TRegHive& h) {
        const TRegHive::Key* k = h.FindKey(subKey);
        if (!k) return false;
        // Copies the whole list, so the caller may use it after the lock is released.
        values = k->values;
        return true;
    });
}

// Returns the root name and the path as stored, joined by a backslash. An empty stored path gives
// the root name alone, and a missing key gives an empty string.
std::string FileRegistry::StoredKeyName(TRegRoot root, const std::string& subKey, TRegView) {
    return WithHive(*fImpl, root, HiveFile(root), [&](const TRegHive& h) {
        if (!h.FindKey(subKey)) return std::string();
        std::string stored = h.StoredPath(subKey);
        return RegRootName(root) + (stored.empty() ? "" : "\\" + stored);
    });
}

bool FileRegistry::Apply(const std::vector<Change>& changes, TRegView) {
    // One locked rewrite per root, the changes of that root in their order.
    std::vector<TRegRoot> roots;
    // All paths are checked before the first write, so one bad path leaves every hive unchanged.
    for (const Change& c : changes)
        if (BadKeyPath(c.subKey)) return false;
    for (const Change& c : changes) {
        bool seen = false;
        for (TRegRoot r : roots) seen = seen || r == c.root;
        if (!seen) roots.push_back(c.root);
    }
    bool ok = true;
    for (TRegRoot root : roots) {
        // Each root is a separate rewrite. MutateHive stands before the && so that a failure in
        // one root does not keep the later ones from being written; roots already written are not
        // rolled back.
        ok = MutateHive(*fImpl, fDir, root, HiveFile(root), [&](TRegHive& h) {
                 // In the same way each change of the root is tried even after one has failed, and
                 // the result is true only when all succeeded.
                 bool all = true;
                 for (const Change& c : changes)
                     if (c.root == root) all = h.Apply(c) && all;
                 return all;
             }) && ok;
    }
    return ok;
}

}  // namespace tresorio
