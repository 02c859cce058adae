// FileRegistry: the registry kept in files, for platforms without one. One
// hive file per root ("HKEY_LOCAL_MACHINE.reg", ...) in .reg text form
// (UTF-8). Every change takes an advisory lock on the hive's lock file, reads
// the hive afresh, applies the change, writes a temporary file and renames it
// over the hive, so a crash never leaves a torn hive and another process can
// change the same hive at the same time without losing either change. Reads
// take the lock shared and reuse the parsed hive while the file is unchanged.
//
// A hive file damaged on disk is reported once (RegistryReport) and read
// without its damaged lines; before the first change rewrites it, the damaged
// file is kept beside it as "<hive>.damaged" (the previous damaged versions as
// "<hive>.damaged.1" to ".4", newest first).
#pragma once
#include <memory>
#include <string>

#include "platform/registry.h"

namespace tresorio {

// $TRESORIO_REGISTRY_DIR when set, else /var/lib/tresorio/registry.
std::string DefaultRegistryDirectory();

class FileRegistry : public Registry {
public:
    explicit FileRegistry(std::string dir);
    ~FileRegistry() override;
    const std::string& Directory() const { return fDir; }
    // The hive file of a root.
    std::string HiveFile(TRegRoot root) const;
    // Whether the root's hive file as it is now has damaged lines (what is
    // read from it is then not all it held).
    bool HiveDamaged(TRegRoot root);

    bool KeyExists(TRegRoot root, const std::string& subKey, TRegView view = TRegView::rvDefault) override;
    bool CreateKey(TRegRoot root, const std::string& subKey, TRegView view = TRegView::rvDefault) override;
    bool DeleteKey(TRegRoot root, const std::string& subKey, TRegView view = TRegView::rvDefault) override;
    bool ReadValue(TRegRoot root, const std::string& subKey, const std::string& name, TRegValue& value,
                   TRegView view = TRegView::rvDefault) override;
    bool WriteValue(TRegRoot root, const std::string& subKey, const TRegValue& value,
                    TRegView view = TRegView::rvDefault) override;
    bool DeleteValue(TRegRoot root, const std::string& subKey, const std::string& name,
                     TRegView view = TRegView::rvDefault) override;
    bool EnumSubKeys(TRegRoot root, const std::string& subKey, std::vector<std::string>& names,
                     TRegView view = TRegView::rvDefault) override;
    bool EnumValues(TRegRoot root, const std::string& subKey, std::vector<TRegValue>& values,
                    TRegView view = TRegView::rvDefault) override;
    std::string StoredKeyName(TRegRoot root, const std::string& subKey,
                              TRegView view = TRegView::rvDefault) override;
    bool Apply(const std::vector<Change>& changes, TRegView view = TRegView::rvDefault) override;

    struct Impl;  // the store's state; defined by the implementation

private:
    std::string fDir;
    std::unique_ptr<Impl> fImpl;
};

}  // namespace tresorio
