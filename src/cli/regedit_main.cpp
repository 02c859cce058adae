// tresorio-regedit: the registry editor's command line on the program's own
// registry store, for platforms that have no registry editor.
//
//   tresorio-regedit /s /e FILE KEY   export KEY with its subtree into FILE
//   tresorio-regedit /s FILE          import FILE
//
// Switches begin with "/" or "-" and compare without case (an argument that
// begins with "/" and is no known switch is a path); "/s" (silent) is
// accepted and changes nothing, as nothing here asks questions. Exit code 0
// when done, 1 when the key is missing or the file cannot be read or written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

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

// Writes beside the target first, so a killed export never leaves half a file.
bool WriteFileWhole(const std::string& file, const std::string& bytes) {
    std::string tmp = file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) std::filesystem::remove(tmp, ec);
    return !ec;
}

int Export(const std::string& file, const std::string& key) {
    std::string bytes;
    if (!RegExportKey(GetRegistry(), key, bytes)) {
        std::fprintf(stderr, "Klíč registru %s nelze otevřít\n", key.c_str());
        return 1;
    }
    if (!WriteFileWhole(file, bytes)) {
        std::fprintf(stderr, "Soubor %s nelze zapsat\n", file.c_str());
        return 1;
    }
    return 0;
}

int Import(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Soubor %s nelze otevřít\n", file.c_str());
        return 1;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    TRegImportResult r = RegImportFile(GetRegistry(), ss.str());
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

int main(int argc, char** argv) {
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
}
