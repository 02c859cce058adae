/*
 * Converts a path to a form an ANSI program can read, reporting an empty conversion result as an
 * error and a changed one in the log.
 */
#include "db/program_path.h"

#include "framework/log.h"
#include "platform/ansi_path.h"

namespace tresorio {

std::string ProgramPathRefusedText(const std::string& program, const std::string& path) {
    // The limit shown comes from the constant, so the text follows any change to it.
    return path + ": program " + program + " tuto cestu nepřečte (znak mimo znakovou sadu systému nebo více než " +
           std::to_string(kAnsiProgramPathMax) + " znaků) a svazek pro ni nemá krátký název 8.3";
}

// With a null `err` a refusal shows only as the returned "", so callers must test for it before
// running the program.
std::string PathForProgram(const std::string& program, const std::string& path, TErr* err, Sender sender) {
    const std::string handed = PathForAnsiProgram(path);
    if (handed.empty()) {
        if (err) err->AddError(sender, kErrProgramPath, ProgramPathRefusedText(program, path));
    } else if (handed != path) {
        GlobalLog(sender, 0, "Cesta " + path + " předána programu " + program + " jako " + handed);
    }
    return handed;
}

}  // namespace tresorio
