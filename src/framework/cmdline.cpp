/*
 * Splits a command line into values and answers questions about its positional arguments, switches
 * and named values. Splitting is left to the base class, set up for blanks and double quotes; each
 * query then walks the values and decodes them one at a time, so nothing is cached and a changed
 * command line takes effect at once. Value 0 is the program, which is why searches start at 1 and
 * counts subtract it. Quoting and unquoting mirror each other, so that values joined back into a
 * line can be split again. One parser is shared by the process, created on first use under a
 * mutex.
 */
#include "framework/cmdline.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "platform/command_line.h"
#include "platform/text.h"

namespace tresorio {
namespace {

constexpr char kQuote = '"';

std::mutex gCmdLineMutex;
std::unique_ptr<TCmdLineQV> gCmdLine;

// Both signs are accepted on every platform, so an argument that is an absolute POSIX path also
// counts as a switch.
bool IsSwitchChar(char c) { return c == '-' || c == '/'; }

// Value 0 is the program itself: on POSIX its path begins with "/", which
// must not make it count as a switch.
bool IsSwitchValue(const TCommandParams& params, int index) {
    return index > 0 && IsCmdSwitchText(params.Value(index));
}

// A value that begins with a double quote loses its outer quotes.
std::string UnquoteCmdValue(const std::string& value) {
    if (value.empty() || value.front() != kQuote) return value;
    std::string t = Trim(value);
    // A lone quote or a missing closing quote leaves the value exactly as it came, blanks
    // included.
    if (t.size() < 2 || t.back() != kQuote) return value;
    std::string out;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        out += t[i];
        // A doubled inner quote stands for one, so its second half is skipped. The test on i + 2
        // keeps the closing quote from being taken as half of a pair. The text "a ""b""" gives a
        // "b".
        if (t[i] == kQuote && i + 2 < t.size() && t[i + 1] == kQuote) ++i;
    }
    return out;
}

}  // namespace

bool IsCmdSwitchText(const std::string& value) { return !value.empty() && IsSwitchChar(value.front()); }

std::string CmdQuoteIfNeeded(const std::string& value) {
    // An empty or blank value must be quoted too, or it would vanish when the joined line is split
    // again.
    if (value.find_first_of(" \"") == std::string::npos && !Trim(value).empty()) return value;
    std::string out(1, kQuote);
    for (char c : value) {
        // Inner quotes are doubled, the form that UnquoteCmdValue reads back: a "b" becomes "a
        // ""b""".
        if (c == kQuote) out += kQuote;
        out += c;
    }
    out += kQuote;
    return out;
}

// ---- TCommandParams

TCommandParams::TCommandParams(const std::string& params) {
    ValuesSeparator = ' ';
    TextQualifier = kQuote;
    DataOptions = vtdSkipEmptyNoTextQualCells;
    ToTextFieldStyles = 0;
    if (!params.empty()) ProcessText(params);
}

// Clears first, so no value of the previous line survives. Any reference or index into the old
// values is stale afterwards.
void TCommandParams::SetParams(const std::string& params) {
    Clear();
    ProcessText(params);
}

void TCommandParams::SetParamsEx(const std::string& params, int fromIndex) {
    if (fromIndex <= 0) {
        SetParams(params);
        return;
    }
    while (Count() > fromIndex) Delete(Count() - 1);
    // Without this flag the kept values would be at risk when the new text is processed. The
    // caller's options are put back afterwards, so a later SetParams is not affected.
    unsigned saved = DataOptions;
    DataOptions |= vtdDontEraseBefore;
    ProcessText(params);
    DataOptions = saved;
}

void TCommandParams::AddParam(const std::string& param) { AddValue(param); }

std::string TCommandParams::GetParamDef(int index, unsigned opts, const std::string& def) const {
    if (index < 0) return def;
    int found = -1;
    if (opts & cgpoIgnorePrefixParams) {
        // Counts only the values that are not switches, with the program as number 0. For prog -v
        // in.txt /x out.txt, index 2 skips values 1 and 3 and finds value 4, out.txt.
        int n = -1;
        for (int i = 0; i < Count(); ++i) {
            if (IsSwitchValue(*this, i)) continue;
            if (++n == index) {
                found = i;
                break;
            }
        }
    } else if (index < Count()) {
        found = index;
    }
    if (found < 0) return def;
    std::string value = Value(found);
    return (opts & cgpoTextQualIfNeed) ? CmdQuoteIfNeeded(value) : value;
}

// The program is included in both counts; ParamCountQV takes it off.
int TCommandParams::GetParamCountEx(bool ignorePrefixParams) const {
    if (!ignorePrefixParams) return Count();
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (!IsSwitchValue(*this, i)) ++n;
    return n;
}

std::string TCommandParams::GetParams(int fromIndex) const {
    std::string out;
    int start = std::max(fromIndex, 0);
    for (int i = start; i < Count(); ++i) {
        // The blank goes between values only, so the result has none in front. A start beyond the
        // last value gives an empty text.
        if (i > start) out += ' ';
        out += GetParamDef(i, cgpoTextQualIfNeed, "");
    }
    return out;
}

// ---- TCmdPar

void TCmdPar::Clear() {
    OriginalValue.clear();
    CmdName.clear();
    CmdValue.clear();
}

// Starts from cleared fields, so one object can be reused for value after value. After a false
// result OriginalValue may be set, but the name and value are empty.
bool TCmdPar::Decode(const std::string& par, TDataCellOpts cellOpts, TGetCmdType type) {
    Clear();
    if (par.empty()) return false;
    OriginalValue = par;
    switch (type) {
        case gctFull:
            CmdName = par;
            return true;
        // The whole text after the sign is the name: /log:x decodes here as "log:x" and so does
        // not match a search for the switch "log".
        case gctSwitch:
            if (!IsSwitchChar(par.front())) return false;
            CmdName = par.substr(1);
            return true;
        case gctSwitchWithValue: {
            if (!IsSwitchChar(par.front())) return false;
            std::string rest = par.substr(1);
            // An equals sign is preferred over a colon wherever it stands, and only the first one
            // divides: -a=b:c gives the name a and the value b:c. With nothing after the divider
            // the value is empty but still counts as given.
            size_t divider = rest.find('=');
            if (divider == std::string::npos) divider = rest.find(':');
            if (divider == std::string::npos) return false;
            CmdName = rest.substr(0, divider);
            CmdValue = rest.substr(divider + 1);
            if (!(cellOpts & dcoOldHasTextQual)) CmdValue = UnquoteCmdValue(CmdValue);
            return true;
        }
    }
    return false;
}

bool TCmdPar::MatchCmd(const std::string& name, unsigned options) const {
    return (options & clCaseSensitive) ? CmdName == name : SameText(CmdName, name);
}

// ---- TCmdLineQV

TCmdLineQV::TCmdLineQV(const std::string& commandLine) : fParamsStrint(commandLine) {}

void TCmdLineQV::SetCommandLine(const std::string& commandLine) { fParamsStrint.SetParams(commandLine); }

void TCmdLineQV::SetCmdParams(const std::string& params) {
    // The program is copied before SetParams clears the values, and quoted so that a path with
    // blanks stays a single value. With no values yet, the path of the running executable is used.
    std::string program = fParamsStrint.Count() > 0 ? fParamsStrint.Value(0) : ExecutablePath();
    fParamsStrint.SetParams(CmdQuoteIfNeeded(program) + " " + params);
}

int TCmdLineQV::ParamCountQV(bool ignorePrefixParams) const {
    return fParamsStrint.GetParamCountEx(ignorePrefixParams) - 1;
}

std::string TCmdLineQV::ParamStrQV(int index, bool ignorePrefixParams) const {
    return fParamsStrint.GetParamDef(index, ignorePrefixParams ? unsigned{cgpoIgnorePrefixParams} : 0u, "");
}

std::string TCmdLineQV::GetCommandLineParamsOnly() const { return fParamsStrint.GetParams(1); }

std::string TCmdLineQV::GetCommandLineFull() const { return fParamsStrint.GetParams(0); }

// The first match wins, so a repeated name keeps its earliest value. The output is emptied up
// front, and callers test for a result above 0 because value 0 is not searched.
int TCmdLineQV::FindCmd(const std::string& name, std::string& value, unsigned options, TGetCmdType type) const {
    value.clear();
    if (name.empty()) return -1;
    TCmdPar par;
    for (int i = 1; i < fParamsStrint.Count(); ++i) {
        if (par.Decode(fParamsStrint.Value(i), fParamsStrint.CellOpts(i), type) && par.MatchCmd(name, options)) {
            value = par.CmdValue;
            return i;
        }
    }
    return -1;
}

bool TCmdLineQV::GetCmdValueEx(const std::string& valueName, std::string& res) const {
    return FindCmd(valueName, res, 0, gctSwitchWithValue) > 0;
}

std::string TCmdLineQV::GetCmdValue(const std::string& valueName, const std::string& defaultValue) const {
    std::string value;
    // The default replaces a missing value only; one given as "/name:" returns the empty text.
    return GetCmdValueEx(valueName, value) ? value : defaultValue;
}

int TCmdLineQV::GetCmdValueI(const std::string& valueName, int defaultValue) const {
    std::string value;
    if (!GetCmdValueEx(valueName, value)) return defaultValue;
    std::string t = Trim(value);
    // from_chars does not accept a leading plus, so it is stepped over.
    const char* first = t.data() + (!t.empty() && t.front() == '+' ? 1 : 0);
    const char* last = t.data() + t.size();
    int n = 0;
    auto [end, ec] = std::from_chars(first, last, n);
    // The number must fill the whole trimmed text and fit an int: "12x", an empty value or an
    // overflow gives the default.
    return ec == std::errc() && end == last && first != last ? n : defaultValue;
}

bool TCmdLineQV::IsThereValue(const std::string& valueName) const {
    std::string value;
    return FindCmd(valueName, value, 0, gctSwitchWithValue) > 0;
}

bool TCmdLineQV::IsThereSwitch(const std::string& switchName) const {
    std::string value;
    return FindCmd(switchName, value, 0, gctSwitch) > 0;
}

bool TCmdLineQV::IsThereSwitchHelp() const {
    return IsThereSwitch("?") || IsThereSwitch("h") || IsThereSwitch("help");
}

// ---- the process-wide parser

TCmdLineQV& CmdLineQV() {
    // The lock covers creating and replacing the parser, not its use. The returned reference ends
    // with the next reset, so do not keep it across one.
    std::lock_guard lock(gCmdLineMutex);
    if (!gCmdLine) gCmdLine = std::make_unique<TCmdLineQV>(ProcessCommandLine());
    return *gCmdLine;
}

void ResetCmdLineQV() {
    std::lock_guard lock(gCmdLineMutex);
    gCmdLine.reset();
}

void ResetCmdLineQV(const std::string& commandLine) {
    std::lock_guard lock(gCmdLineMutex);
    gCmdLine = std::make_unique<TCmdLineQV>(commandLine);
}

}  // namespace tresorio
