// The Windows form of the service installer's stand-in of the tests
// (tests/support/instsvc_standin.h), copied as instsvc.exe into Firebird\bin\
// and Firebird\30\ of a program folder: records each run as its folder's
// name and its arguments ("bin stop -n KorviInstance") in the program
// folder's instsvc.log and exits with the number in instsvc.exit beside it
// (0 without one). It touches no service: the tests that use it read the
// services from a scripted service manager.
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "support/temp_tree.h"

using namespace tresorio;

int main() {
    const std::vector<std::string> args = ProcessArguments();
    const std::string tools = FolderOfPath(ExecutablePath());  // <program folder>Firebird\<generation>\ .
    const std::string firebird = FolderOfPath(tools.substr(0, tools.size() - 1));
    std::string line = NameOfPath(tools.substr(0, tools.size() - 1));
    for (size_t i = 1; i < args.size(); ++i) line += " " + args[i];
    if (!FsAppendToFile(FolderOfPath(firebird.substr(0, firebird.size() - 1)) + "instsvc.log", line + "\n")) return 99;
    const std::string code = test::ReadText(tools + "instsvc.exit");
    return code.empty() ? 0 : std::stoi(code);
}
