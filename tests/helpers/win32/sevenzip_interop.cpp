// The archive engine on Windows, driven from a script that checks it against
// Debian's 7zz (tests/files/win32/sevenzip_7zz_test.sh):
//   tree DIR            make a small tree with Czech names, spaces, a
//                       read-only and a hidden file
//   pack DIR ARCHIVE    pack the files below DIR with the archive writer
//   unpack ARCHIVE DIR  unpack with the archive reader
//   attrs FILE          print the file's attributes as Windows sees them:
//                       "R" read-only, "H" hidden, "-" neither
// Names come through the wide command line, so every letter arrives.
#include <windows.h>

#include <string>
#include <vector>

#include "files/sevenzip_reader.h"
#include "files/sevenzip_writer.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/dir_walk.h"
#include "platform/file_system.h"
#include "platform/win32/wide.h"

namespace {

using namespace tresorio;

struct NoEvents : SevenZipWriteEvents, SevenZipExtractEvents {
    void OnTotal(uint64_t) override {}
    bool OnProgress(const std::string&, uint64_t, uint64_t) override { return true; }
    bool OnDoExtract(const std::string&) override { return true; }
    bool OnOverwrite(const std::string&) override { return true; }
};

int MakeTree(const std::string& dir) {
    const std::string folder = dir + "\\Účetnictví s mezerou";
    std::string text;
    for (int i = 0; i < 200; ++i) text += "Faktura č. " + std::to_string(i) + ": žluťoučký kůň\r\n";
    bool ok = FsCreateDirs(folder) && FsWriteFileReplacing(folder + "\\faktura č. 1.txt", text) &&
              FsWriteFileReplacing(folder + "\\jen ke čtení.txt", "nelze měnit") &&
              FsWriteFileReplacing(dir + "\\skrytý soubor.txt", "skrytý") &&
              FsWriteFileReplacing(dir + "\\prázdný.txt", "") && FsSetReadOnly(folder + "\\jen ke čtení.txt", true);
    ok = ok && SetFileAttributesW(WidePath(dir + "\\skrytý soubor.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    return ok ? 0 : 1;
}

void Collect(const std::string& root, const std::string& rel, std::vector<SevenZipSource>& out) {
    TDirReader r(rel.empty() ? root : root + "\\" + rel);
    std::string name;
    TDirEntryKind kind;
    while (r.Next(name, kind)) {
        const std::string sub = rel.empty() ? name : rel + "/" + name;
        if (kind == TDirEntryKind::dekDir)
            Collect(root, sub, out);
        else
            out.push_back({root + "\\" + sub, sub, ""});
    }
}

}  // namespace

int main() {
    const std::vector<std::string> args = ProcessArguments();
    const std::string action = args.size() > 1 ? args[1] : "";
    NoEvents events;
    SevenZipStatus status;
    if (action == "tree" && args.size() == 3) return MakeTree(args[2]);
    if (action == "pack" && args.size() == 4) {
        std::vector<SevenZipSource> sources;
        Collect(args[2], "", sources);
        if (SevenZipWriter().Write(args[3], sources, events, status) == 1) return 0;
    } else if (action == "attrs" && args.size() == 3) {
        const DWORD a = GetFileAttributesW(WidePath(args[2]).c_str());
        if (a == INVALID_FILE_ATTRIBUTES) return 1;
        std::string text = std::string(a & FILE_ATTRIBUTE_READONLY ? "R" : "") + (a & FILE_ATTRIBUTE_HIDDEN ? "H" : "");
        WriteStdText(TStdStream::ssOut, (text.empty() ? "-" : text) + "\n");
        return 0;
    } else if (action == "unpack" && args.size() == 4) {
        if (SevenZipReader().Extract(args[2], args[3], events, status) == 1) return 0;
    } else {
        WriteStdText(TStdStream::ssErr, "usage: sevenzip_interop tree DIR | pack DIR ARCHIVE | unpack ARCHIVE DIR | attrs FILE\n");
        return 2;
    }
    WriteStdText(TStdStream::ssErr, "failed: " + std::string(SevenZipErrorText(status.errCode)) + " " + status.file +
                                        " " + status.detail + " (" + std::to_string(status.lastError) + ")\n");
    return 1;
}
