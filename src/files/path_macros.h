// Path macros: %NAME% placeholders in file and folder names that come from
// settings, configuration files or the command line, replaced before the
// name is used. Names compare without case; unknown macros stay as written.
//
// Groups, in the order of replacement (each skipped when no "%" is left):
//  1. program and date: APPNAME, APPNAMENOEXT, DATEDB (yymmdd), DATEDB2
//     (yyyymmdd), TIMEDB (hhnnss), TIMEDB2 (hhnnsszzz), DATEDOW (1 = Monday),
//     DATEDOWN, DATEDOWNL (day names), DATEDOM, DATEDOY, DATEWOM, DATEWOY,
//     DATETIMEDB, DATETIMEDB2, DATESH, DATELO, TIMESH, TIMELO (the locale's
//     formats), APPVERSION, TMPDIR, WINDIR and SYSDIR (/etc/), APPDATA,
//     COMMONAPPDATA, LOCALAPPDATA, DESKTOPDIR, USERDOCDIR, MYPICTURES,
//     LOCALCOMPUTERNAME, APPININAME, APPININAMENOPATH, APPINIPATH;
//  2. the product's own extension (SetPathMacroExtension; none by default);
//  3. framework folders: APPDIR, CALLDIR, TMPDIR, LIBDIR, TMPDATDIR, USRDATDIR,
//     INIDATDIR, LOCALDATADIR, BAKDATDIR, EXPDATDIR, IMPDATDIR, SETDATDIR,
//     TEMPLATESDATDIR, TRANSFORMDATDIR;
//  4. the environment as it was when the program started;
//  5. the command-line arguments PARAMSTR1, PARAMSTR2, ... (PARAMSTR1 to
//     PARAMSTR9 always, empty when the argument is missing).
// A value holding a macro of a later group is expanded again by that group.
// Folder values are absolute and end with "/".
#pragma once
#include <functional>
#include <string>

#include "framework/settings_locale.h"

namespace tresorio {

void ExpandPathMacros(std::string& text);
inline std::string PathMacrosExpanded(std::string text) {
    ExpandPathMacros(text);
    return text;
}

// ExpandPathMacros; a result without a folder part is placed in `folder`
// (when given); the result is then made absolute against `folder`, else the
// current folder (useCurrentFolder) or the program folder.
std::string ExpandFileNameMacros(const std::string& name, const std::string& folder = "",
                                 bool useCurrentFolder = false);
// The same for `folder` joined with `name`, relative names taken against `base`.
std::string ExpandFileNameInFolder(const std::string& folder, const std::string& name,
                                   const std::string& base = "", bool useCurrentFolder = false);

// Process-wide state: the extension, the program's version, the captured
// environment and the moment below are set once by start-up (the moment by
// tests) and read by every expansion.
// The product's extension point, run between groups 1 and 3.
void SetPathMacroExtension(std::function<void(std::string&)> extension);
// Captures the environment for group 4 (done on first use when start-up did not).
void CapturePathMacroEnvironment();
// The program's version for APPVERSION ("" = the running program's file
// version, or the build's version where the program carries none).
void SetPathMacroAppVersion(const std::string& version);
// Tests: a fixed moment instead of the clock (nullptr = the clock).
void SetPathMacroNow(std::function<TDateTimeParts()> now);
// Tests: forgets the captured environment, the extension, the version and the moment.
void ResetPathMacros();

}  // namespace tresorio
