// Loading the log's settings: section "General" of the settings ini, then the
// command-line switches.
#include <cstdlib>

#include "framework/folders.h"
#include "framework/log_file.h"
#include "framework/settings.h"
#include "framework/settings_defaults.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {
namespace {

constexpr const char* kSection = "General";

// Accepts a text only if all of it is a number: " 512 " gives 512, while "12k" and a blank text
// return false and leave `value` as it was.
bool ParseInt(const std::string& text, int& value) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    if (!end || *end != '\0') return false;
    value = static_cast<int>(v);
    return true;
}

// Folder and name of the log file from a location text: a folder part
// (relative to the program folder unless absolute) and/or a file name.
void ApplyLocation(const std::string& location, std::string& folder, std::string& stem) {
    // Parts missing from the text keep the caller's values: "logs/" changes only the folder,
    // "run1.log" only the stem, and "logs/run1" both. A blank text changes nothing.
    const std::string loc = ToNativePath(Trim(location));
    if (loc.empty()) return;
    const std::string dirPart = FolderOfPath(loc);
    std::string filePart = NameOfPath(loc);
    if (!dirPart.empty()) folder = ResolveRelativeDir(dirPart, ProgramDir());
    if (!filePart.empty()) {
        if (EndsText(".log", filePart)) filePart.erase(filePart.size() - 4);
        // A bare ".log" is empty once its ending is cut off, and the earlier stem is then kept.
        if (!filePart.empty()) stem = filePart;
    }
}

// Stem "Tresorio" with suffix " a " gives "Tresorio.a.log"; a blank suffix adds no second dot and
// gives "Tresorio.log".
std::string LogFileNameFrom(const std::string& folder, const std::string& stem, const std::string& suffix) {
    return IncludeTrailingDelimiter(folder) + stem + (Trim(suffix).empty() ? "" : "." + Trim(suffix)) + ".log";
}

}  // namespace

// Reads the ini first and the command line after it, so that switches win. `initLogPreferences`
// covers name, display, cache, options and clean-up age, while `initLogSettings` covers the file
// level and the debug switches. It can be called again with either flag.
void TLogQVFile::LoadSettings(const std::string& iniFile, bool initLogSettings, bool initLogPreferences) {
    TApplicationQVDefaults& defs = ApplicationQVDefaults();
    defs.TestClearedAndIfNotClear();
    std::string folder = CustomDirPlace(defs.LogFileDefaultLocation, defs.LogFileDefaultOverride);
    std::string stem = ProgramName();
    std::string suffix = defs.DefLogFileNameSuffix;
    if (initLogPreferences) {
        ApplyLocation(ReadIniString(kSection, "LogLocation", "", iniFile), folder, stem);
        suffix = ReadIniString(kSection, "LogFileNameSuffix", defs.DefLogFileNameSuffix, iniFile);
        SetLogFileName(LogFileNameFrom(folder, stem, suffix));
        int dll = ReadIniInteger(kSection, "DisplayLogLines", -1, iniFile);
        // The default of -1 and other values outside 0 to 5 leave the current display setting
        // alone.
        if (dll >= 0 && dll <= 5) SetDisplayLogLines(static_cast<TDisplayLogLines>(dll));
        SetLogCacheSizeEx(ReadIniInteger(kSection, "LogFileCacheWriteLen", defs.DefaultLogCacheSize, iniFile), false);
        AutodeleteOlderThan = ReadIniInteger(kSection, "LogAutodeleteOlderThan", 14, iniFile);
        TLogOptions opts = fLogOptions | defs.DefaultLogToFileOptions;
        const struct {
            const char* key;
            TLogOption bit;
        } flags[] = {{"AutoDeleteOtherAppLogs", loAutoDeleteOtherAppLogs},
                     {"LogStringsNoDisplay", loLogStringsNoDisplay},
                     {"WriteErrFiles", loWriteErrFiles}};
        for (const auto& f : flags)
            if (ReadIniBool(kSection, f.key, (defs.DefaultLogToFileOptions & f.bit) != 0, iniFile)) opts |= f.bit;
        SetLogOptions(opts);
        ApplyWriterNames();  // the error file follows WriteErrFiles
        WriteTimeInterval = ReadIniInteger(kSection, "WriteTimeInterval", defs.DefaultLogWriteTimeInterval, iniFile);
        SetLastLogLinesCount(ReadIniInteger(kSection, "LastLogLinesCount", defs.DefaultLastLogLinesCount, iniFile));
        GeneralLogCacheSize = ReadIniInteger(kSection, "GeneralLogCacheSize", -1, iniFile);
        // Passes the effective cache size on to the writers; when that is 0 or less, it also stops
        // the timer and writes what is waiting.
        ApplyCacheSize();
        GeneralLogLevel = ReadIniInteger(kSection, "GeneralLogLevel", -1, iniFile);
    }
    if (initLogSettings) {
        int level = ReadIniInteger(kSection, "LogToFileLevel", defs.DefaultLogToFileLevel, iniFile);
        // Limited before the cast, which would otherwise wrap: 300 would become 44 and -5 would
        // become 251, instead of 255 and 0.
        SetLogToFileLevel(static_cast<uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level));
    }
    if (initLogPreferences) {
        std::string name, sfx, cache;
        if (LogSwitch("logfilename", &name) && !Trim(name).empty()) {
            LogSwitch("logsuffix", &sfx);
            // Starts from the folder and stem found above, so with "LogLocation" set to "logs/"
            // the value "run1" gives "run1.log" in that same folder. The ini's suffix is not
            // carried over: without "logsuffix" the name has none.
            std::string f = folder, s = stem;
            ApplyLocation(name, f, s);
            SetLogFileName(LogFileNameFrom(f, s, sfx));
        }
        int size = -1;
        // A value that is negative or not a plain number is ignored and the size from the ini
        // stays; 0 is accepted.
        if (LogSwitch("logcachesize", &cache) && ParseInt(cache, size) && size >= 0) SetLogCacheSizeEx(size, true);
    }
    if (initLogSettings) {
        // "debug" takes precedence over "debugstd", so level 3 is set only when "debug" is absent.
        if (LogSwitch("debug")) {
            TLogQVBase::DebugForcedParanoic();
            LogOnce(fDebugLogLogged, "-debug, LOG Debug Forced");
        } else if (LogSwitch("debugstd")) {
            SetLogToFileLevel(3);
            LogOnce(fDebugStdLogged, "-debug, LOG LEVEL 3");
        }
        // Tested on its own and last, so level 0 is set even when a debug switch was given as
        // well. The note is logged before the level drops to 0.
        if (LogSwitch("nodebug")) {
            LogOnce(fNoDebugLogged, "-nodebug, LOG DISABLED");
            SetLogToFileLevel(0);
        }
    }
    // Set whichever flags were passed, even when both are false.
    fFirstLogSetDone = true;
}

bool TLogQVFile::SaveIniLogSettings(const std::string& iniFile) {
    // Only the file level is stored; the other keys that LoadSettings reads are not written here.
    return WriteIniValue(kSection, "LogToFileLevel", static_cast<int>(LogToFileLevel()), iniFile);
}

}  // namespace tresorio
