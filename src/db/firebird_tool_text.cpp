#include "db/firebird_tool_text.h"

#include <charconv>

#include "files/file_utils.h"
#include "framework/version_number.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {
namespace {

struct ToolNames {
    const char* file;   // file name in the tool folder
    const char* start;  // the word of the "Start" line
    const char* title;  // in error 116
    const char* exe;    // in error 105
};

// gstat is returned after the switch, so every path yields a full set of names, even for a value
// outside the enumeration.
ToolNames Names(TFbTool tool) {
    switch (tool) {
        case TFbTool::ftGBak: return {"gbak", "gbak", "GBak", "GBak"};
        case TFbTool::ftGFix: return {"gfix", "gfix", "GFix", "GFix.exe"};
        case TFbTool::ftISql: return {"isql", "isql", "isql", "isql.exe"};
        case TFbTool::ftGStat: break;
    }
    return {"gstat", "gstat", "GStat", "GStat.exe"};
}

// A decimal number with "." or "," as the separator.
bool ReadDecimal(const std::string& text, double& value) {
    std::string t = Trim(text);
    // from_chars accepts only "." whatever the locale, so "12,0" is turned into "12.0" first.
    for (char& c : t)
        if (c == ',') c = '.';
    if (t.empty()) return false;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The number must fill the whole text: "12.0" passes, "12.0 x" does not. In the second case
    // value has already been overwritten, so callers must go by the result.
    return ec == std::errc() && ptr == t.data() + t.size();
}

// The runner splits a tool's output at CR LF only; POSIX tools end their
// lines with LF. Every line trimmed.
std::vector<std::string> SplitAtLineFeeds(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const std::string& text : lines) {
        size_t start = 0;
        for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
            result.push_back(Trim(text.substr(start, lf - start)));
            start = lf + 1;
        }
        // The rest after the last line feed is always added, so "a\nb\n" gives "a", "b" and an
        // empty line, and a text without a line feed gives one line.
        result.push_back(Trim(text.substr(start)));
    }
    return result;
}

}  // namespace

std::vector<std::string> FbOutputLines(const std::vector<std::string>& lines) { return SplitAtLineFeeds(lines); }

std::string FbToolFileName(TFbTool tool) { return ExecutableFileName(Names(tool).file); }

std::string FbToolStartLine(TFbTool tool, const std::string& logParams) {
    return std::string("Start ") + Names(tool).start + " " + logParams;
}

std::string FbToolExitCodeText(TFbTool tool, uint32_t exitCode) {
    return std::string("Firebird ") + Names(tool).title + " vrátil chybu č. " + std::to_string(exitCode) +
           "\r\nZkontrolujte log Firebird";
}

std::string FbToolFailedText(TFbTool tool) {
    return std::string(Names(tool).exe) + " vrátil chybný výsledek nebo neexistuje.";
}

std::string FbToolCancelledText(TFbTool tool) {
    return std::string(Names(tool).exe) + " nebyl dokončen: přerušeno uživatelem.";
}

std::string FbFolderNotFoundText(const std::string& serverService) {
    return "Nenalezena složka Firebird (je služba " + serverService + " nainstalovaná?)";
}

std::string FbQuoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string FbQuotedIfNeeded(const std::string& text) {
    // A blank text needs the quotes too, or the argument would vanish from the command line and
    // the following ones would shift.
    const bool needed = Trim(text).empty() || text.find_first_of(" \"") != std::string::npos;
    return needed ? FbQuoted(text) : text;
}

std::string FbDatabaseArgument(const std::string& serverText, const std::string& fileName) {
    // The quotes enclose server and file together, so a blank in the path does not split the
    // argument.
    return FbQuoted(serverText.empty() ? fileName : serverText + ":" + fileName);
}

std::string FbServiceManagerSwitch(const std::string& serverText) {
    // The trailing blank lets the caller put the next parameter straight after it; without a
    // server nothing is added.
    return serverText.empty() ? std::string() : "-se " + serverText + ":service_mgr ";
}

std::string MaskPassword(const std::string& text, const std::string& password) {
    // An empty password would add nothing to from, so the loop below could not move past a match.
    if (password.empty()) return text;
    std::string out;
    size_t from = 0;
    for (size_t at = FindText(text, password); at != std::string::npos;
         at = FindText(std::string_view(text).substr(from), password)) {
        // at counts from from, not from the start of text. For "xABCyabc" and "abc" the first
        // match at 1 adds "x***" and moves from to 4; the next, again at 1, adds "y***" and moves
        // it to 8.
        out += text.substr(from, at) + "***";
        from += at + password.size();
    }
    return out + text.substr(from);
}

TFbParams FbParamsWithCredentials(const std::string& switches, const std::string& user, const std::string& rest) {
    const std::string tail = rest.empty() ? std::string() : " " + rest;
    // The password is not a parameter at all: the log form carries fixed asterisks, and the run
    // form gets neither user nor password.
    return {switches + tail, switches + " -user " + user + " -password \"***\"" + tail};
}

std::string GBakBackupSwitches(bool gbak30OrLater, bool ignore) {
    return std::string(gbak30OrLater ? "-v -t -l -g" : "-v -t -l -k -g") + (ignore ? " -ignore" : "");
}

std::string GBakRestoreSwitches(bool gbak30OrLater) { return gbak30OrLater ? "-c -v" : "-c -v -k"; }

std::string ParseGBakVersionOutput(const std::vector<std::string>& lines) {
    for (const std::string& line : SplitAtLineFeeds(lines)) {
        const size_t at = FindText(line, "version ");
        if (at == std::string::npos) continue;
        // 8 is the length of "version ". From "gbak version LI-V3.0.11.33637 Firebird 3.0" the
        // word up to the next blank is "LI-V3.0.11.33637", and the part after its last V is the
        // version.
        std::string word = line.substr(at + 8);
        word = word.substr(0, word.find(' '));
        const size_t v = word.rfind('V');  // "LI-V3.0.11.33637", "WI-V2.5.9.27139"
        const std::string version = v == std::string::npos ? word : word.substr(v + 1);
        // A word that does not read as a version is passed over and the search goes on; the first
        // readable one wins.
        if (VersionNumber(version) != 0) return version;
    }
    return {};
}

bool ParseGStatODSVersion(const std::vector<std::string>& lines, double& version) {
    bool result = false;
    for (const std::string& line : SplitAtLineFeeds(lines)) {
        // rfind with position 0 tests only the start of the line, so "Wrong ODS version" does not
        // match here and reaches the second branch.
        if (line.rfind("ODS version", 0) == 0) {
            // Each matching line replaces the result, so an unreadable later line turns an earlier
            // success into false.
            result = ReadDecimal(line.substr(11), version);
        } else if (line.rfind("Wrong ODS version", 0) == 0) {
            const size_t at = FindText(line, "encountered");
            // Reading starts after "encountered" (11 characters), which skips the expected version
            // named earlier in the line and takes the one found in the file.
            result = at != std::string::npos && ReadDecimal(line.substr(at + 11), version);
        }
    }
    return result;
}

std::string FbSizeText(int64_t bytes) { return FormatByteSize(kByteSizeFormat, bytes, true); }

TGBakReport GBakReport(int64_t before, int64_t after, const std::string& previousDatabaseShortName) {
    TGBakReport report;
    report.Text = "Dokončeno OK";
    if (before >= 0) report.LogLines.push_back("Fdb Size Before : " + FbSizeText(before));
    if (after >= 0) report.LogLines.push_back("Fdb Size After  : " + FbSizeText(after));
    if (before >= 0 && after >= 0) {
        // The freed size appears only when it is not negative: 1000 and 600 bytes give 400, equal
        // sizes give 0, and a database that grew has no such line.
        if (before >= after) report.LogLines.push_back("Fdb Freed Bytes : " + FbSizeText(before - after));
        report.Text += "\r\n\r\nVelikost databáze předtím:  " + FbSizeText(before) + "\r\n";
        if (before >= after) report.Text += "Uvolněno                          :  " + FbSizeText(before - after) + "\r\n";
        report.Text += "Velikost databáze nyní     : " + FbSizeText(after);
    }
    report.Text += "\r\n\r\nPůvodní databáze uložena : " + previousDatabaseShortName;
    return report;
}

}  // namespace tresorio
