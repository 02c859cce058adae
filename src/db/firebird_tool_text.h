// What the Firebird tool driver writes and reads as text: the tools' command
// lines (and their log form, where the password shows as "***"), the output of
// gstat -h and gbak -z, the size format and the report of a gbak round trip.
//
// The credentials travel in the tool's environment (ISC_USER, ISC_PASSWORD),
// which every Firebird tool honours, also with -se; the command line a tool
// runs with never holds them. The log form keeps the traditional
// "-user NAME -password \"***\"" text so the log reads as before.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tresorio {

// Error codes of the driver.
inline constexpr int kErrFbFileMissing = 103;  // short display name / own text
inline constexpr int kErrFbResult = 105;       // the tool failed, the file steps of the restore
inline constexpr int kErrFbNotRunning = 112;   // "(nebo neběží) " + service
inline constexpr int kErrFbFolder = 115;       // tool folder, gfix found errors, isql failed
inline constexpr int kErrFbExitCode = 116;     // non-zero exit code
inline constexpr int kErrFbConvert = 167;      // conversion to the current on-disk structure

enum class TFbTool { ftGBak, ftGFix, ftISql, ftGStat };

// The tool's file name in the tool folder ("gbak"; "gbak.exe" on Windows).
std::string FbToolFileName(TFbTool tool);
// "Start gbak " and the like.
std::string FbToolStartLine(TFbTool tool, const std::string& logParams);
// Error 116's text for an exit code; error 105's text.
std::string FbToolExitCodeText(TFbTool tool, uint32_t exitCode);
std::string FbToolFailedText(TFbTool tool);
// The log line of a run the operator cut short.
std::string FbToolCancelledText(TFbTool tool);
// Error 115's text when the tool folder is not found.
std::string FbFolderNotFoundText(const std::string& serverService);

// In double quotes, an embedded double quote doubled.
std::string FbQuoted(const std::string& text);
// Quoted only when the text is blank or holds a blank or a double quote.
std::string FbQuotedIfNeeded(const std::string& text);
// The database argument of gfix and isql: "server:file" or "file", quoted.
std::string FbDatabaseArgument(const std::string& serverText, const std::string& fileName);
// "-se host/port:service_mgr " with a server, else "".
std::string FbServiceManagerSwitch(const std::string& serverText);
// `text` with every occurrence of `password` (any case) replaced by "***".
std::string MaskPassword(const std::string& text, const std::string& password);

// A tool's parameters twice: as run (no credentials) and as logged.
struct TFbParams {
    std::string Run;
    std::string Log;
};
// switches + credentials (log form only) + rest, e.g. gbak
// "-v -t -l -g" + " -user U -password \"***\"" + " \"db\" \"fbk\"".
TFbParams FbParamsWithCredentials(const std::string& switches, const std::string& user, const std::string& rest);

// gbak switches by the tool's version (below 3.0 with -k).
std::string GBakBackupSwitches(bool gbak30OrLater, bool ignore);
std::string GBakRestoreSwitches(bool gbak30OrLater);

// A tool's output as trimmed lines: the runner splits at CR LF only, POSIX
// tools end their lines with LF.
std::vector<std::string> FbOutputLines(const std::vector<std::string>& lines);

// The version gbak -z reports ("gbak:gbak version LI-V3.0.11.33637 Firebird
// 3.0" -> "3.0.11.33637"); "" when no line tells.
std::string ParseGBakVersionOutput(const std::vector<std::string>& lines);

// The ODS version in gstat -h output: the last of "ODS version 12.0" and
// "Wrong ODS version ... encountered 13" lines; false when none reads.
bool ParseGStatODSVersion(const std::vector<std::string>& lines, double& version);

// The size format of the report: "%.2f %s (%d B)" from 1 kB, "N B" below.
std::string FbSizeText(int64_t bytes);

// The round trip's report: its text and the log lines before it. Sizes of -1
// are unknown.
struct TGBakReport {
    std::string Text;
    std::vector<std::string> LogLines;
};
TGBakReport GBakReport(int64_t before, int64_t after, const std::string& previousDatabaseShortName);

}  // namespace tresorio
