#include "app/startup.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <memory>

#include "app/instance_objects.h"
#include "files/temp_dir.h"
#include "framework/app_closing.h"
#include "framework/cmdline.h"
#include "framework/dialogs.h"
#include "framework/err.h"
#include "framework/log.h"
#include "framework/settings_locale.h"
#include "framework/log_time.h"
#include "framework/log_win.h"
#include "framework/progress.h"
#include "framework/progress_form.h"
#include "framework/settings.h"
#include "framework/settings_defaults.h"
#include "framework/settings_registry.h"
#include "framework/xml_path_options.h"
#include "platform/system_info.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// Set before the shutdown does any work and cleared by StartupCheck and ResetFrameworkShutdown.
bool gShutdownDone = false;
// Taken at the top of StartupCheck, because the cleaning of the temporary folder needs it long
// before step 8 looks for another copy.
bool gOtherWasRunning = false;

// Each step of the framework start catches and logs its own failure, so the
// next one still runs.
template <typename F>
void Step(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        // Logging has its own guard: the first steps run before the log is set up, and an
        // exception from here would leave Step and cut the start short.
        try {
            GlobalLogException(e, std::string("StartupCheck ") + what, 0);
        } catch (...) {
        }
    } catch (...) {
    }
}

std::string DateTimeText(int64_t unixMs) {
    return FormatDateTimeQV("DD.MM.YYYY HH:NN:SS", UnixMsToDateTime(unixMs));
}

void WriteStartLines(const TStartupOptions& options) {
    const TStandardFolders& f = StandardFolders();
    std::string line = f.ProgramFile;
    if (!options.Version.empty()) line += " verze " + options.Version;
    TFileInfo info;
    // When the program file cannot be queried, the line simply goes without its date and size.
    if (FsGetInfo(f.ProgramFile, info)) {
        line += ", " + DateTimeText(info.mtimeMs);
        line += ", " + std::to_string(info.size) + "b";
    }
    std::string params = CmdLineQV().GetCommandLineParamsOnly();
    if (!Trim(params).empty()) line += ", parametry: " + params;
    GlobalLog(nullptr, 0, line);

    uint64_t avail = 0, total = 0;
    std::string freeText = FsDiskFree(f.UserDataDir, avail, total) ? FormatDiskSize(avail) : "?";
    std::string datDir = "DatDir:     " + f.UserDataDir + " [volných %FREE%]";
    // The marker is part of the text built just above, so find always succeeds; replace would
    // throw on npos.
    datDir.replace(datDir.find("%FREE%"), 6, freeText);
    GlobalLog(nullptr, 0, "AppDir:     " + f.ProgramDir);
    GlobalLog(nullptr, 0, datDir);
    GlobalLog(nullptr, 0, "CurrentDir: " + f.CallDir);
    GlobalLog(nullptr, 0, "TmpDatDir:  " + TempDir());
}

// The fatal-exit text when the user data folder's drive has less room than
// [General] MinimumDiskSpace asks for; "" when there is room (or no check).
std::string FreeSpaceShortage() {
    int64_t minimum = ReadIniInt64("General", "MinimumDiskSpace", 0);
    // Zero or a negative setting turns the check off. This also protects the casts below, where a
    // negative value would become a huge unsigned minimum.
    if (minimum <= 0) return "";
    std::string dir = UserDataDir();
    uint64_t avail = 0, total = 0;
    if (!FsDiskFree(dir, avail, total)) return "";  // cannot tell: no reason to stop
    if (avail >= static_cast<uint64_t>(minimum)) return "";
    std::string drive = FsVolumeOf(dir);
    if (drive.empty()) drive = dir;
    std::string text = LowDiskSpaceText(drive, avail, static_cast<uint64_t>(minimum));
    GlobalLog(nullptr, 145, drive + " (" + FormatDiskSize(avail) + ", min. " + FormatDiskSize(minimum) + ")");
    return text;
}

void HandleStartWait() {
    std::string value;
    if (!CmdLineQV().GetCmdValueEx("startwait", value)) return;
    TStartWait wait = ParseStartWait(value, ProgramName());
    if (wait.Capped)
        GlobalLog(nullptr, 0,
                  "StartupWaiting: zadáno " + Trim(value.substr(0, value.find(';'))) + " s, čeká se nejvýše " +
                      std::to_string(static_cast<int>(kStartWaitMaxSeconds)) + " s");
    GlobalLog(nullptr, 0, "StartupWaiting miliseconds: " + std::to_string(wait.Ms));
    if (wait.Ask) {
        // The dialogs are not installed yet: the question takes its default
        // answer (OK) at once and is logged as automatic.
        MsgBoxOC(nullptr, wait.Question, true);
        return;
    }
    SleepUnlessClosing(wait.Ms);
}

}  // namespace

std::string FormatDiskSize(uint64_t bytes) {
    static const char* const kUnits[] = {"B", "kB", "MB", "GB"};
    double v = static_cast<double>(bytes);
    int unit = 0;
    // Stops at GB, the last unit: 1536 bytes become 1.5 kB after one division, while 2 TB stay
    // 2048 GB rather than running past the table.
    while (v >= 1024.0 && unit < 3) {
        v /= 1024.0;
        ++unit;
    }
    return FormatFixed(v, 2) + " " + kUnits[unit];
}

std::string LowDiskSpaceText(const std::string& drive, uint64_t freeBytes, uint64_t minimumBytes) {
    return fmt::format("Nedostatek místa na disku {} ({}, min. {})", drive, FormatDiskSize(freeBytes),
                       FormatDiskSize(minimumBytes));
}

TStartWait ParseStartWait(const std::string& value, const std::string& programName) {
    TStartWait w;
    std::string parts[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t semi = i < 2 ? value.find(';', start) : std::string::npos;
        parts[i] = value.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    std::string secs = Trim(parts[0]);
    for (char& c : secs)
        if (c == ',') c = '.';
    char* end = nullptr;
    double s = secs.empty() ? 0.0 : std::strtod(secs.c_str(), &end);
    if (secs.empty() || !end || *end != '\0' || !std::isfinite(s) || s < 0) s = 0;
    // A wait longer than that is a mistyped value: the shop would see no
    // program for hours.
    if (s > kStartWaitMaxSeconds) {
        w.Capped = true;
        s = kStartWaitMaxSeconds;
    }
    w.Ms = static_cast<uint32_t>(std::llround(s * 1000.0));
    std::string modes = parts[1];
    for (size_t p = 0; p <= modes.size();) {
        size_t comma = modes.find(',', p);
        if (Trim(modes.substr(p, comma == std::string::npos ? std::string::npos : comma - p)) == "1") w.Ask = true;
        if (comma == std::string::npos) break;
        p = comma + 1;
    }
    w.Question = parts[2].empty() ? "Spustit aplikaci " + programName + "?" : parts[2];
    return w;
}

uint32_t ParseCloseWaitSeconds(const std::string& value) {
    std::string v = Trim(value);
    // Nine digits give at most 999999999, which fits 32 bits, so stoul cannot overflow. Leading
    // zeros count too: ten characters such as "0000000005" give 0.
    if (v.empty() || v.size() > 9) return 0;
    for (char c : v)
        if (c < '0' || c > '9') return 0;
    return static_cast<uint32_t>(std::stoul(v));
}

std::string CommandLineHelpText(const std::string& version) {
    const std::string heading = "Nápověda k příkazovému řádku Tresorio" + (version.empty() ? "" : " " + version);
    return heading + "\r\n\r\n/?\t\tNápověda\r\n/backup\tRežim zálohování (má "
           "přednost před /restore)\r\n/restore\t\tRežim obnovy\r\n/file:<filename>\tCílový/zdrojový "
           "soubor\r\n\t\t\r\n\t\t<filename> je název souboru včetně plné cesty\r\n";
}

void ApplyFolderOverridesFromEnvironment() {
    TApplicationQVDefaults& defs = ApplicationQVDefaults();
    defs.TestClearedAndIfNotClear();
    // An empty variable is treated like a missing one and leaves the default as it is.
    if (std::string v = EnvironmentValue("TRESORIO_USER_DATA_DIR"); !v.empty()) defs.UsrDatDirDefaultOverride = v;
    if (std::string v = EnvironmentValue("TRESORIO_INI_FILE"); !v.empty()) defs.IniFileDefaultOverride = v;
    if (std::string v = EnvironmentValue("TRESORIO_LOG_DIR"); !v.empty()) defs.LogFileDefaultOverride = v;
}

bool StartupCheck(const TStartupOptions& options) {
    gShutdownDone = false;
    gOtherWasRunning = OtherInstanceWasRunning();

    // 1. The front end's progress receiver.
    Step("progress", [&] {
        if (options.CreateProgress) options.CreateProgress();
    });

    // 2. Framework start. (Libraries are found through the normal search path
    // here; there is no "lib" folder to add.)
    Step("folders", [&] { InitStandardFolders(options.Folders); });
    // The date, time and number formats, once the settings ini is known.
    Step("locale", [] { InitLocaleFromSettings(); });
    Step("tempdir", [&] {
        InitTempDir();
        CleanTempDirAtStart(gOtherWasRunning);
    });
    Step("log", [] { SetGlobalLog(std::make_unique<TLogQVWin>()); });
    Step("errors", [] {
        SetAppErrorHandlers(true, AppErrorDialogHandler, AppInfoDialogHandler, ErrLogHandler);
        // Every error-style box is preceded by the system's exclamation sound.
        SetDialogLogHooks(GlobalLog, PlayExclamationSound);
    });

    // 3. Log settings and the XML path options.
    Step("logsettings", [] {
        if (auto* log = dynamic_cast<TLogQVFile*>(&GetLog())) log->LoadIniLogSettings(true, true);
    });
    // The registry store the settings name, its reports (a damaged hive) in
    // the log; a store installed before the start (a test's) stays.
    Step("registry", [] {
        if (InstalledRegistry())
            RouteRegistryReportsToLog();
        else
            InitRegistryFromSettings();
    });
    Step("qvxml", [] {
        SetXmlPathOptions(ReadXmlPathOptions(StandardFolders().UserDataDir + "Settings/qvxml.ini"));
    });

    // 4. The start lines.
    Step("startlines", [&] {
        WriteStartLines(options);
        GlobalLogSetInitInitialized(true);
    });

    // 5. Free space (ends the process when short).
    std::string shortage;
    Step("freespace", [&] { shortage = FreeSpaceShortage(); });
    if (!shortage.empty()) FatalAppExitQV(shortage);

    // 6. The start wait.
    Step("startwait", [] { HandleStartWait(); });

    // 7. The front end's dialogs.
    Step("dialogs", [&] {
        if (options.InstallDialogs) options.InstallDialogs();
    });

    // 8. Another copy running?
    std::string details;
    bool running = CheckAlreadyRunning(true, details);
    GlobalLog(nullptr, 0, std::string("GloMut ") + (running ? "1" : "0"));
    if (running) {
        MsgError(nullptr, 130, details, "", false, true);
        return false;
    }
    return true;
}

void FrameworkShutdown() {
    if (gShutdownDone) return;
    // Set first, so a repeated or nested call returns at once even when a part below failed.
    gShutdownDone = true;
    try {
        GlobalLogSetCacheSize(0);
    } catch (...) {
    }
    try {
        // Asked again here as well, because the stored flag is still false when StartupCheck never
        // ran.
        RemoveTempDirAtEnd(gOtherWasRunning || OtherInstanceWasRunning());
    } catch (...) {
    }
    try {
        std::string value;
        if (CmdLineQV().GetCmdValueEx("closewait", value)) {
            GlobalLog(nullptr, 0, "CloseWaiting seconds: " + value);
            // Widened before the multiplication: the largest accepted value times 1000 does not
            // fit 32 bits.
            SleepUnlessClosing(static_cast<uint64_t>(ParseCloseWaitSeconds(value)) * 1000);
        }
    } catch (...) {
    }
    SetApplicationTerminating(true);
    try {
        FreeProgressForms();
        UnregisterWinMessages();
    } catch (...) {
    }
    try {
        // The log is finished last, so the parts above can still write to it.
        GetLog().Done();
    } catch (...) {
    }
}

void ResetFrameworkShutdown() {
    // StartupCheck clears this flag too, but not the terminating state, so a new start after a
    // shutdown in the same process needs this call.
    gShutdownDone = false;
    SetApplicationTerminating(false);
}

}  // namespace tresorio
