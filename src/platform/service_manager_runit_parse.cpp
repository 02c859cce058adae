/*
 * Turns runit's text and bytes into service states and command lines, without running a tool or
 * opening a file. Two readers fill the same SvStatusInfo, one from the line sv prints, the other
 * from the binary status record; SettledRunitState then holds back a running state that is still
 * too young. A run script goes line by line through ShellWords, CommandWords and SkipWrappers,
 * which take away quoting, redirections, assignments and wrappers until the program and its
 * arguments remain. No state is kept between calls.
 */
#include "platform/service_manager_runit_parse.h"

#include <cctype>
#include <vector>

#include "platform/service_manager.h"
#include "platform/text.h"

namespace tresorio {
namespace {

bool Has(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

std::string_view FirstLine(std::string_view text) {
    size_t end = text.find('\n');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

// Splits one shell line into words: blanks separate, quotes group, a
// backslash escapes the next character; "#" at the start of a word ends it.
std::vector<std::string> ShellWords(std::string_view line) {
    std::vector<std::string> words;
    std::string cur;
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            if (inWord) words.push_back(cur), cur.clear(), inWord = false;
        } else if (c == '#' && !inWord) {
            break;
        } else if (c == '\'') {
            // The word begins at the quote itself, so '' still yields an empty word. A quote left
            // open runs to the end of the line.
            inWord = true;
            for (++i; i < line.size() && line[i] != '\''; ++i) cur += line[i];
        } else if (c == '"') {
            inWord = true;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                cur += line[i];
            }
        } else if (c == '\\' && i + 1 < line.size()) {
            inWord = true;
            cur += line[++i];
        } else if (c == ';' || c == '&' || c == '|') {
            // A command list: only the first command counts.
            if (c == '&' && !cur.empty() && (cur.back() == '>' || cur.back() == '<')) {
                cur += c;  // "2>&1"
                continue;
            }
            break;
        } else {
            inWord = true;
            cur += c;
        }
    }
    if (inWord) words.push_back(cur);
    return words;
}

bool IsRedirection(const std::string& w) {
    size_t i = 0;
    while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i]))) ++i;
    return i < w.size() && (w[i] == '<' || w[i] == '>');
}

// A redirection operator whose target is the next word ("2>" "file").
bool RedirectionTakesNext(const std::string& w) {
    // "2>" ends in its operator and needs the next word, while "2>&1" and ">file" already hold
    // their target.
    return IsRedirection(w) && (w.back() == '<' || w.back() == '>');
}

bool IsAssignment(const std::string& w) {
    size_t eq = w.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    // Only letters, digits and "_" may stand before the "=", so an option such as "--port=80"
    // remains an argument.
    for (size_t i = 0; i < eq; ++i) {
        unsigned char c = static_cast<unsigned char>(w[i]);
        if (!(std::isalnum(c) || c == '_')) return false;
    }
    return true;
}

// The words of the command itself: redirections and leading assignments gone.
std::vector<std::string> CommandWords(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (IsRedirection(words[i])) {
            if (RedirectionTakesNext(words[i])) ++i;
            continue;
        }
        // Applies only before the first word kept: in "env A=1 prog" the assignment stays in the
        // list, and SkipWrappers steps over it.
        if (out.empty() && IsAssignment(words[i])) continue;
        out.push_back(words[i]);
    }
    return out;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Skips "exec" options and the wrappers that only set up the environment
// of the real program.
size_t SkipWrappers(const std::vector<std::string>& w) {
    // Ends as the index of the real program. For "exec chpst -u app env A=1 /opt/x/server" it
    // moves from 1 (chpst) over "-u" and "app" to 4 (env), then over "A=1" to 6. An option with a
    // separate argument advances it by two, so on a cut-off line it can pass the end; the caller
    // must compare with >=.
    size_t i = 0;
    if (i < w.size() && w[i] == "exec") {
        ++i;
        while (i < w.size() && (w[i] == "-c" || w[i] == "-l" || w[i] == "-a")) i += w[i] == "-a" ? 2 : 1;
    }
    for (bool again = true; again && i < w.size();) {
        again = false;
        std::string prog = BaseName(w[i]);
        if (prog == "chpst") {
            static const std::string withArg = "uUbe/CnlLmdopfcrt";
            // Only a bare two-character option takes the next word; "-uapp" carries its argument
            // itself.
            for (++i; i < w.size() && w[i].size() > 1 && w[i][0] == '-'; ++i)
                if (w[i].size() == 2 && withArg.find(w[i][1]) != std::string::npos) ++i;
            again = true;
        } else if (prog == "env") {
            for (++i; i < w.size(); ++i) {
                if (w[i] == "-u") ++i;
                else if (!(IsAssignment(w[i]) || w[i] == "-" || w[i] == "-i" || w[i].rfind("-u", 0) == 0)) break;
            }
            again = true;
        }
    }
    return i;
}

std::string QuoteIfBlank(const std::string& w) {
    return w.find_first_of(" \t") == std::string::npos ? w : "\"" + w + "\"";
}

}  // namespace

SvAnswer ClassifySvFailure(std::string_view output) {
    std::string_view line = FirstLine(output);
    if (Has(line, "access denied") || Has(line, "permission denied")) return SvAnswer::AccessDenied;
    if (Has(line, "runsv not running") || Has(line, "unable to open supervise/ok: file does not exist"))
        return SvAnswer::NotSupervised;
    if (Has(line, "unable to change to service directory: file does not exist")) return SvAnswer::Missing;
    return SvAnswer::Unknown;
}

SvStatusInfo ParseSvStatus(std::string_view output, std::string_view servicePath) {
    SvStatusInfo info;
    std::string_view line = FirstLine(output);
    std::string_view kind;
    for (std::string_view k : {"run", "down", "finish"}) {
        // The second substr would throw if it started beyond the end of the line; the first
        // comparison, made before it, shows that the line is long enough.
        if (line.substr(0, k.size()) == k && line.substr(k.size(), 2) == ": ") {
            kind = k;
            break;
        }
    }
    // `servicePath` must be spelled exactly as sv printed it. Any line that does not match is
    // classified as a failure, even when it begins with a state word.
    std::string prefix = std::string(kind) + ": " + std::string(servicePath) + ": ";
    if (kind.empty() || line.substr(0, prefix.size()) != prefix) {
        info.answer = ClassifySvFailure(output);
        return info;
    }
    std::string_view rest = line.substr(prefix.size());
    // Without this cut a ", paused" or ", want down" of the log part would be taken for the
    // service's own.
    if (size_t log = rest.find("; "); log != std::string_view::npos) rest = rest.substr(0, log);  // the log service
    if (rest.substr(0, 5) == "(pid ") {
        size_t i = 5;
        // The loop below stops once the value reaches 0x80000000, so a long run of digits cannot
        // overflow it; the check after the loop then fails and processId keeps its default.
        uint64_t pid = 0;
        while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])) && pid < 0x80000000u)
            pid = pid * 10 + static_cast<unsigned>(rest[i++] - '0');
        if (i < rest.size() && rest[i] == ')' && pid < 0x80000000u) info.processId = static_cast<uint32_t>(pid);
    }
    bool paused = Has(rest, ", paused");
    bool term = Has(rest, ", got TERM");
    bool wantDown = Has(rest, ", want down") || Has(rest, ", want exit");
    bool wantUp = Has(rest, ", want up");
    info.answer = SvAnswer::Ok;
    if (kind == "run") {
        // A service started once ("sv once") runs with "want down" but no TERM;
        // one wanted up again after its TERM runs on (runsv restarts it).
        info.state = term && wantDown ? kServiceStopPending : paused ? kServicePaused : kServiceRunning;
        info.runningWantedDown = wantDown && !term;
    } else if (kind == "finish") {
        // After the finish script runsv starts the service again unless it is wanted down, hence
        // start pending.
        info.state = wantDown ? kServiceStopPending : kServiceStartPending;
        info.processId = 0;  // the pid is the finish script's, not the service's
    } else {
        info.state = wantUp ? kServiceStartPending : kServiceStopped;
        info.processId = 0;
    }
    return info;
}

SvStatusInfo ParseSuperviseStatus(std::string_view record) {
    SvStatusInfo info;
    if (record.size() != 20) return info;
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(record[i])); };
    // Little-endian, unlike the time label: the bytes 39 30 00 00 (hex) give 0x3039, which is
    // 12345.
    uint32_t pid = byte(12) | byte(13) << 8 | byte(14) << 16 | byte(15) << 24;
    bool paused = byte(16) != 0, wantUp = byte(17) == 'u', term = byte(18) != 0;
    info.answer = SvAnswer::Ok;
    // TAI64N label: 2^62 + 10 + Unix seconds, then nanoseconds, big-endian.
    uint64_t tai = 0;
    for (size_t i = 0; i < 8; ++i) tai = tai << 8 | byte(i);
    constexpr uint64_t kTaiUnixEpoch = (uint64_t{1} << 62) + 10;
    // A label at or before the Unix epoch leaves both time fields untouched, and the unsigned
    // subtraction cannot wrap. SettledRunitState takes a changedSec of 0 as an unknown time.
    if (tai > kTaiUnixEpoch) {
        info.changedSec = static_cast<int64_t>(tai - kTaiUnixEpoch);
        info.changedNsec = byte(8) << 24 | byte(9) << 16 | byte(10) << 8 | byte(11);
    }
    switch (byte(19)) {
        case 1:
            info.state = term && !wantUp ? kServiceStopPending : paused ? kServicePaused : kServiceRunning;
            info.runningWantedDown = !wantUp && !term;
            info.processId = pid < 0x80000000u ? pid : 0;
            break;
        case 2: info.state = wantUp ? kServiceStartPending : kServiceStopPending; break;
        case 0: info.state = wantUp ? kServiceStartPending : kServiceStopped; break;
        // An unknown state byte discards everything read so far, the Ok answer included.
        default: info = {};
    }
    return info;
}

int SettledRunitState(const SvStatusInfo& info, int64_t nowSec, uint32_t nowNsec) {
    if (info.state != kServiceRunning || info.changedSec == 0) return info.state;
    // The nanosecond difference can be negative, hence the signed casts: a change at 100 s 900 ms
    // seen at 101 s 200 ms gives 1000 - 700 = 300 ms. After the clock is set back the age is
    // negative, which also reports start pending.
    int64_t ageMs = (nowSec - info.changedSec) * 1000 +
                    (static_cast<int64_t>(nowNsec) - static_cast<int64_t>(info.changedNsec)) / 1000000;
    return ageMs < kRunitSettleMs ? kServiceStartPending : info.state;
}

std::string ParseRunScriptCommandLine(std::string_view script, const std::string& runFilePath) {
    // Without "#!" the run file is itself taken as the program, with no arguments.
    if (script.substr(0, 2) != "#!") return "\"" + runFilePath + "\"";
    std::vector<std::string> lastExec, lastCommand;
    size_t pos = 0;
    while (pos <= script.size()) {
        size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) end = script.size();
        std::string line = Trim(script.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> words = CommandWords(ShellWords(line));
        if (words.empty()) continue;
        size_t first = SkipWrappers(words);
        if (first >= words.size()) continue;  // "exec 2>&1" and the like
        std::vector<std::string> cmd(words.begin() + static_cast<std::ptrdiff_t>(first), words.end());
        if (words[0] == "exec") lastExec = cmd;
        else lastCommand = cmd;
    }
    // The last exec line wins even over plain commands after it, since exec replaces the shell. A
    // script with "cd /opt/x" and then "exec ./server -a 'my file'" yields "./server" in quotes,
    // then -a, then "my file" in double quotes.
    const std::vector<std::string>& cmd = lastExec.empty() ? lastCommand : lastExec;
    if (cmd.empty()) return "";
    std::string result = "\"" + cmd[0] + "\"";
    for (size_t i = 1; i < cmd.size(); ++i) result += " " + QuoteIfBlank(cmd[i]);
    return result;
}

}  // namespace tresorio
