/*
 * Expands placeholders by running one scanner, ReplaceGroup, over the text several times, each
 * time with another group's lookup, so a value put in by one pass can still be expanded by a later
 * one. The settings behind the lookups sit in one process-wide State under a mutex: the Set
 * functions, the capture and the reset write it, the expansions read it. The clock and the
 * extension are copied out under the lock and called after its release, while the environment map
 * is read with the lock held. The file name functions expand first and make the result absolute
 * afterwards.
 */
#include "platform/dir_walk.h"
#include "files/path_macros.h"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "files/temp_dir.h"
#include "framework/cmdline.h"
#include "framework/file_ver.h"
#include "framework/folders.h"
#include "framework/path_names.h"
#include "platform/path.h"
#include "platform/system_info.h"
#include "platform/text.h"

#ifndef TRESORIO_VERSION
#define TRESORIO_VERSION ""
#endif

namespace tresorio {

namespace {

// The mutex guards every field and is not recursive: code holding it must not call another
// function here that locks it.
struct State {
    std::mutex mutex;
    // Without a value the environment has not been captured yet, which differs from a captured but
    // empty one.
    std::optional<std::map<std::string, std::string>> environment;  // by upper-case name
    std::function<void(std::string&)> extension;
    std::function<TDateTimeParts()> now;
    std::string version;
};

State& GetState() {
    // Built on the first call, so it is ready even when another unit's static initialisation gets
    // here first.
    static State s;
    return s;
}

// One group: a name's value, computed only when the macro occurs; nullopt for
// a name the group does not know.
using Lookup = std::function<std::optional<std::string>(const std::string& upperName)>;

// Replaces every "%NAME%" the group knows; text put in is not scanned again.
void ReplaceGroup(std::string& text, const Lookup& lookup) {
    size_t pos = 0;
    while (true) {
        size_t open = text.find('%', pos);
        if (open == std::string::npos) return;
        size_t close = text.find('%', open + 1);
        if (close == std::string::npos) return;
        std::string name = text.substr(open + 1, close - open - 1);
        std::optional<std::string> value;
        // Upper-casing here lets the lookups compare with upper-case literals and map keys
        // directly. The empty name of "%%" is never looked up and counts as unknown.
        if (!name.empty()) value = lookup(Utf8Upper(name));
        if (!value) {
            // In "a%b%APPDIR%" the first pair encloses "b"; the search resumes at the second "%",
            // which then opens APPDIR. Skipping past that sign would lose the macro.
            pos = close;  // the closing "%" may open the next macro
            continue;
        }
        text.replace(open, close - open + 1, *value);
        // Continuing behind the value guarantees an end: a variable A holding "%A%" would
        // otherwise be replaced by itself forever.
        pos = open + value->size();
    }
}

// The running program's file version; the build's version where the
// program carries no version resource (an ELF program on POSIX).
std::string ProgramFileVersion(const std::string& programFile) {
    const std::string version = FileVersionText(programFile, false);
    return Trim(version).empty() ? TRESORIO_VERSION : version;
}

void ProgramAndDateGroup(std::string& text) {
    State& st = GetState();
    std::function<TDateTimeParts()> nowFn;
    std::string version;
    {
        // Copies are taken so that the clock function runs without the lock and may itself use
        // functions that take it.
        std::lock_guard<std::mutex> lock(st.mutex);
        nowFn = st.now;
        version = st.version;
    }
    // The moment is read once, so a date and a time macro in the same text cannot fall on
    // different sides of midnight.
    const TDateTimeParts t = nowFn ? nowFn() : NowDateTimeParts();
    const TFormatSettingsQV& fs = FormatSettingsQV();
    auto f = [&](const char* picture) { return FormatDateTimeParts(picture, t, fs); };
    const TStandardFolders& folders = StandardFolders();
    ReplaceGroup(text, [&](const std::string& n) -> std::optional<std::string> {
        if (n == "APPNAME") return NameOfPath(folders.ProgramFile);
        if (n == "APPNAMENOEXT") {
            std::string name = NameOfPath(folders.ProgramFile);
            size_t dot = name.rfind('.');
            // Only the last extension goes: "tool.v2.exe" gives "tool.v2". A name whose only dot
            // is the first character stays whole.
            return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        }
        if (n == "DATEDB") return f("yymmdd");
        if (n == "DATEDB2") return f("yyyymmdd");
        if (n == "TIMEDB") return f("hhnnss");
        if (n == "TIMEDB2") return f("hhnnsszzz");
        if (n == "DATEDOW") return std::to_string(IsoDayOfWeek(t));
        if (n == "DATEDOWN") return f("ddd");
        if (n == "DATEDOWNL") return f("dddd");
        if (n == "DATEDOM") return std::to_string(t.day);
        if (n == "DATEDOY") return std::to_string(DayOfYear(t));
        if (n == "DATEWOM") return std::to_string(WeekOfMonth(t));
        if (n == "DATEWOY") return std::to_string(IsoWeekOfYear(t));
        if (n == "DATETIMEDB") return f("yymmdd\"_\"hhnnss");
        if (n == "DATETIMEDB2") return f("yyyymmdd\"_\"hhnnss\"_\"zzz");
        if (n == "DATESH") return FormatDateTimeParts(fs.ShortDateFormat, t, fs);
        if (n == "DATELO") return FormatDateTimeParts(fs.LongDateFormat, t, fs);
        if (n == "TIMESH") return FormatDateTimeParts(fs.ShortTimeFormat, t, fs);
        if (n == "TIMELO") return FormatDateTimeParts(fs.LongTimeFormat, t, fs);
        if (n == "APPVERSION") return version.empty() ? ProgramFileVersion(folders.ProgramFile) : version;
        if (n == "TMPDIR") return folders.SystemTempDir;
        if (n == "WINDIR") return SpecialFolder(TSpecialFolder::sfWindows);
        if (n == "SYSDIR") return SpecialFolder(TSpecialFolder::sfSystem);
        if (n == "APPDATA") return SpecialFolder(TSpecialFolder::sfAppData);
        if (n == "COMMONAPPDATA") return SpecialFolder(TSpecialFolder::sfCommonAppData);
        if (n == "LOCALAPPDATA") return SpecialFolder(TSpecialFolder::sfLocalAppData);
        if (n == "DESKTOPDIR") return SpecialFolder(TSpecialFolder::sfDesktop);
        if (n == "USERDOCDIR") return SpecialFolder(TSpecialFolder::sfDocuments);
        if (n == "MYPICTURES") return SpecialFolder(TSpecialFolder::sfPictures);
        if (n == "LOCALCOMPUTERNAME") return ComputerName();
        if (n == "APPININAME") return folders.SettingsIniFile;
        if (n == "APPININAMENOPATH") return NameOfPath(folders.SettingsIniFile);
        if (n == "APPINIPATH") return FolderOfPath(folders.SettingsIniFile);
        return std::nullopt;
    });
}

void FolderGroup(std::string& text) {
    const TStandardFolders& f = StandardFolders();
    ReplaceGroup(text, [&](const std::string& n) -> std::optional<std::string> {
        if (n == "APPDIR") return f.ProgramDir;
        if (n == "CALLDIR") return f.CallDir;
        // Group 1 already replaces a TMPDIR written in the text, with the same folder; this entry
        // serves one that an earlier value or the extension brought in.
        if (n == "TMPDIR") return f.SystemTempDir;
        if (n == "LIBDIR") return IncludeTrailingDelimiter(JoinPath(f.ProgramDir, "lib"));
        if (n == "TMPDATDIR") return TempDir();
        if (n == "USRDATDIR") return f.UserDataDir;
        if (n == "INIDATDIR") return FolderOfPath(f.SettingsIniFile);
        if (n == "LOCALDATADIR") return f.LocalDataDir;
        if (n == "BAKDATDIR") return f.DefaultBackupDir;
        if (n == "EXPDATDIR") return f.ExportDir;
        if (n == "IMPDATDIR") return f.ImportDir;
        if (n == "SETDATDIR") return f.SettingsDir;
        if (n == "TEMPLATESDATDIR") return f.TemplatesDir;
        if (n == "TRANSFORMDATDIR") return f.TransformDir;
        return std::nullopt;
    });
}

void EnvironmentGroup(std::string& text) {
    // Must come before the lock below, because the capture takes the same mutex and would deadlock
    // inside it.
    CapturePathMacroEnvironment();
    State& st = GetState();
    // Held for the whole replacement, since env refers to the shared map and a reset would destroy
    // it. The lookup therefore only reads the map.
    std::lock_guard<std::mutex> lock(st.mutex);
    const auto& env = *st.environment;
    ReplaceGroup(text, [&](const std::string& n) -> std::optional<std::string> {
        auto it = env.find(n);
        if (it == env.end()) return std::nullopt;
        return it->second;
    });
}

void CommandLineGroup(std::string& text) {
    TCmdLineQV& cmd = CmdLineQV();
    const int count = cmd.ParamCountQV();
    // With 3 arguments, PARAMSTR5 becomes empty and PARAMSTR12 stays as written; with 12 arguments
    // both give their argument.
    const int last = std::max(9, count);
    ReplaceGroup(text, [&](const std::string& n) -> std::optional<std::string> {
        if (n.size() <= 8 || n.compare(0, 8, "PARAMSTR") != 0) return std::nullopt;
        int index = 0;
        for (size_t i = 8; i < n.size(); ++i) {
            // The bound is tested before the next digit is added, so index can reach at most
            // 1000009 and never overflows an int.
            if (n[i] < '0' || n[i] > '9' || index > 100000) return std::nullopt;
            index = index * 10 + (n[i] - '0');
        }
        if (index < 1 || index > last) return std::nullopt;
        return index <= count ? cmd.ParamStrQV(index) : std::string();
    });
}

}  // namespace

// The order decides what nests: an environment value holding %PARAMSTR1% is expanded further, one
// holding %APPDIR% is not, because the folder group has already run.
void ExpandPathMacros(std::string& text) {
    if (text.find('%') == std::string::npos) return;
    ProgramAndDateGroup(text);
    if (text.find('%') == std::string::npos) return;
    std::function<void(std::string&)> extension;
    {
        State& st = GetState();
        std::lock_guard<std::mutex> lock(st.mutex);
        extension = st.extension;
    }
    // Calling an empty std::function would throw, hence the test. The text is checked for "%"
    // again afterwards, as the extension may have changed it.
    if (extension) extension(text);
    if (text.find('%') == std::string::npos) return;
    FolderGroup(text);
    if (text.find('%') == std::string::npos) return;
    EnvironmentGroup(text);
    if (text.find('%') == std::string::npos) return;
    CommandLineGroup(text);
}

std::string ExpandFileNameMacros(const std::string& name, const std::string& folder, bool useCurrentFolder) {
    std::string result = name;
    // Expansion comes before the path is resolved: "%APPDIR%x.ini" looks relative until its macro
    // has become an absolute folder.
    ExpandPathMacros(result);
    std::string base = folder;
    if (base.empty()) {
        std::string cwd;
        // The given folder wins, then the current folder if asked for and obtainable, then the
        // program folder. Macros in the given folder are not expanded here.
        base = (useCurrentFolder && DirCurrentFolder(cwd)) ? cwd : ProgramDir();
    }
    // A name without a folder part goes into the folder; any other relative
    // name is taken against it as well.
    return ResolveRelativeFile(result, base);
}

std::string ExpandFileNameInFolder(const std::string& folder, const std::string& name, const std::string& base,
                                   bool useCurrentFolder) {
    // The folder becomes part of the name, so its macros are expanded too, unlike those of base.
    // The name is appended as plain text and has to be relative when a folder is given.
    std::string joined = folder.empty() ? name : IncludeTrailingDelimiter(NormalizePath(folder)) + name;
    return ExpandFileNameMacros(joined, base, useCurrentFolder);
}

void SetPathMacroExtension(std::function<void(std::string&)> extension) {
    State& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.extension = std::move(extension);
}

void CapturePathMacroEnvironment() {
    State& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    // The first capture stays: later changes to the process environment are not seen until
    // ResetPathMacros drops it.
    if (st.environment) return;
    std::map<std::string, std::string> env;
    // emplace keeps the first entry when two names differ only in case, such as "Path" and "PATH"
    // on POSIX.
    for (const auto& [name, value] : EnvironmentVariables()) env.emplace(Utf8Upper(name), value);
    st.environment = std::move(env);
}

void SetPathMacroAppVersion(const std::string& version) {
    State& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.version = version;
}

void SetPathMacroNow(std::function<TDateTimeParts()> now) {
    State& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.now = std::move(now);
}

void ResetPathMacros() {
    State& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Back to "not captured", so the next expansion that reaches the environment group reads the
    // variables afresh.
    st.environment.reset();
    st.extension = nullptr;
    st.now = nullptr;
    st.version.clear();
}

}  // namespace tresorio
