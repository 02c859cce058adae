// The Windows form of the Firebird tool stand-ins of the tests
// (tests/support/firebird_tool_standins.h), copied as gbak.exe, gfix.exe,
// isql.exe and gstat.exe: records its arguments and the credentials of its
// environment in calls.log beside it, exits with <tool>.exit, and does the
// tool's work on plain files (gbak copies its next-to-last argument to its
// last; isql with -o keeps its input, without it prints isql.out, by default
// the counts of a whole database; gstat prints gstat.out, by default the
// header of an online database).
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/read_file.h"
#include "platform/system_info.h"

namespace {

using namespace tresorio;

std::string Content(const std::string& file) {
    TReadFile in;
    int err = 0;
    std::string text;
    if (!in.Open(file, err)) return text;
    char buf[4096];
    for (int64_t n; (n = in.Read(buf, sizeof buf, err)) > 0;) text.append(buf, static_cast<size_t>(n));
    return text;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

int main() {
    const std::vector<std::string> args = ProcessArguments();
    const std::string self = ExecutablePath();
    const std::string dir = FolderOfPath(self);
    std::string tool = NameOfPath(self);
    if (tool.size() > 4 && tool.compare(tool.size() - 4, 4, ".exe") == 0) tool.resize(tool.size() - 4);

    std::string line = tool;
    for (size_t i = 1; i < args.size(); ++i) line += " [" + args[i] + "]";
    line += " env=" + EnvironmentValue("ISC_USER") + "/" + EnvironmentValue("ISC_PASSWORD") + "\n";
    if (!FsAppendToFile(dir + "calls.log", line)) return 99;
    const std::string exitText = Trimmed(Content(dir + tool + ".exit"));
    const int code = exitText.empty() ? 0 : std::stoi(exitText);

    if (tool == "gbak") {
        if (args.size() > 1 && args[1] == "-z") {
            const std::string version = Trimmed(Content(dir + "gbak.version"));
            WriteStdText(TStdStream::ssOut,
                         "gbak:gbak version LI-V" + (version.empty() ? "3.0.11.33637" : version) + " Firebird\n");
            return 0;
        }
        if (args.size() > 2 && code == 0 && args.back().rfind("\\\\", 0) != 0)
            FsCopyFile(args[args.size() - 2], args.back(), false);
    } else if (tool == "isql") {
        bool out = false;
        for (size_t i = 1; i < args.size(); ++i) out = out || args[i] == "-o";
        for (size_t i = 1; out && i + 1 < args.size(); ++i)
            if (args[i] == "-i") FsCopyFile(args[i + 1], dir + "isql.in", false);
        if (!out)
            WriteStdText(TStdStream::ssOut,
                         FsExists(dir + "isql.out") ? Content(dir + "isql.out") : "\nINACTIVE=0\n\nTABLES=4\n");
    } else if (tool == "gstat") {
        WriteStdText(TStdStream::ssOut, FsExists(dir + "gstat.out")
                                            ? Content(dir + "gstat.out")
                                            : "Database header page information:\n\tAttributes\t\tforce write\n");
    }
    return code;
}
