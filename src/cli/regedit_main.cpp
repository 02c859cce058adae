// tresorio-regedit: the registry editor's command line on the program's own
// registry store, for platforms that have no registry editor.
//
//   tresorio-regedit /s /e FILE KEY   export KEY with its subtree into FILE
//   tresorio-regedit /s FILE          import FILE
//
// Switches begin with "/" or "-" and compare without case (an argument that
// begins with "/" and is no known switch is a path); "/s" (silent) is
// accepted and changes nothing, as nothing here asks questions. Exit code 0
// when done, 1 when the key is missing, the file cannot be read or written,
// or the key's hive is damaged (the export then holds what could be read).
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_registry.h"
#include "platform/last_error.h"
#include "platform/read_file.h"
#include "platform/registry.h"
#include "platform/registry_export.h"
#include "platform/text.h"

namespace {

using namespace tresorio;

int Usage() {
    std::fprintf(stderr,
                 "Použití: tresorio-regedit /s /e SOUBOR KLÍČ   (export klíče)\n"
                 "         tresorio-regedit /s SOUBOR           (import souboru)\n");
    return 1;
}

// Whether the hive the key lives in has damaged lines: the export then holds
// only what could be read.
bool ExportedFromDamagedHive(const std::string& key) {
    auto* files = dynamic_cast<FileRegistry*>(&GetRegistry());
    TRegRoot root;
    std::string subKey;
    ParseRegPath(key, root, subKey);
    return files && files->HiveDamaged(root);
}

int Export(const std::string& file, const std::string& key) {
    std::string bytes;
    if (!RegExportKey(GetRegistry(), key, bytes)) {
        std::fprintf(stderr, "Klíč registru %s nelze otevřít\n", key.c_str());
        return 1;
    }
    // Written beside the target first, so a killed export never leaves half
    // a file; what a killed export of the same file left there goes first.
    TAtomicFile::RemoveLeftoversOf(file);
    int err = 0;
    if (!FsWriteFileWhole(file, bytes, err)) {
        std::fprintf(stderr, "Soubor %s nelze zapsat: %s\n", file.c_str(), SystemErrorMessage(err).c_str());
        return 1;
    }
    if (ExportedFromDamagedHive(key)) {
        std::fprintf(stderr, "Klíč registru %s exportován jen zčásti: soubor registru je poškozený\n", key.c_str());
        return 1;
    }
    return 0;
}

int Import(const std::string& file) {
    std::string bytes;
    int err = 0;
    if (!ReadWholeFile(file, bytes, err)) {
        std::fprintf(stderr, "Soubor %s nelze otevřít\n", file.c_str());
        return 1;
    }
    TRegImportResult r = RegImportFile(GetRegistry(), bytes);
    if (!r.headerOk) {
        std::fprintf(stderr, "Soubor %s není soubor registru\n", file.c_str());
        return 1;
    }
    if (r.badLines)
        std::fprintf(stderr, "Soubor %s: %d nesrozumitelných řádků vynecháno (první na řádku %d)\n", file.c_str(),
                     r.badLines, r.firstBadLine);
    return r.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) try {
    bool exportMode = false;
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.size() >= 2 && (a[0] == '/' || a[0] == '-')) {
            std::string sw = a.substr(1);
            if (SameText(sw, "e")) {
                exportMode = true;
                continue;
            }
            if (SameText(sw, "s")) continue;
            if (SameText(sw, "?") || SameText(sw, "h") || a[0] == '-') return Usage();
            // Anything else beginning with "/" is a path of this system.
        }
        params.push_back(a);
    }
    if (exportMode) return params.size() == 2 ? Export(params[0], params[1]) : Usage();
    return params.size() == 1 ? Import(params[0]) : Usage();
} catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tresorio-regedit: nedostatek paměti\n");
    return 1;
} catch (const std::exception& e) {
    std::fprintf(stderr, "tresorio-regedit: %s\n", e.what());
    return 1;
}
