// The least installation discovery accepts, for tests of the window and its
// Go command: a program folder "inst/" with korvi.ini (data folder "Data"),
// named by the uninstall entry in an in-memory registry, and the program's
// temporary folder in the test's own folder.
#pragma once
#include <string>

#include "app/discovery.h"
#include "files/temp_dir.h"
#include "platform/registry.h"
#include "support/memory_registry.h"
#include "support/program_folder.h"

namespace tresorio::test {

class DiscoverableInstallation {
public:
    explicit DiscoverableInstallation(ProgramFolder& folder) : fDir(folder.Tree().Path("inst")) {
        folder.Tree().File("inst/korvi.ini", "[Korvi]\nUserDataDirectory=Data\n");
        reg.registry.WriteString(TRegRoot::HKEY_LOCAL_MACHINE, kKorviUninstallKey, "InstallLocation", fDir);
        ResetTempDir();
        InitTempDir({folder.Tree().Path("tmp"), "", ""});
    }
    ~DiscoverableInstallation() { ResetTempDir(); }
    DiscoverableInstallation(const DiscoverableInstallation&) = delete;
    DiscoverableInstallation& operator=(const DiscoverableInstallation&) = delete;

    // The program folder as the uninstall entry names it (no trailing delimiter).
    const std::string& Dir() const { return fDir; }
    ScopedMemoryRegistry reg;

private:
    std::string fDir;
};

}  // namespace tresorio::test
