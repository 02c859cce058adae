/*
 * Finds the installed guide and hands it to an opener, turning either failure into a pane line and
 * a false result.
 */
#include "app/guide.h"

#include "app/korvi_tresorio.h"
#include "framework/err.h"
#include "framework/folders.h"
#include "platform/file_system.h"
#include "platform/open_document.h"
#include "platform/path.h"

namespace tresorio {

std::string GuideFile() { return ProgramDir() + "navod" + kPathDelimiter + "navod.html"; }

bool OpenGuide(TKorviTresorio& window, const TDocumentOpener& open) {
    const std::string file = GuideFile();
    if (!FsFileExists(file)) {
        window.AddLogLine("Návod nebyl nalezen: " + file);
        return false;
    }
    int sysError = 0;
    // An empty `open` selects the system's handler; the error number is read only after a failed
    // opening.
    if (open ? open(file, sysError) : OpenWithSystemHandler(file, sysError)) return true;
    window.AddLogLine("Návod " + file + " nelze otevřít: " + SysErrorText(sysError));
    return false;
}

}  // namespace tresorio
