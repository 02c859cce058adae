// The process's command line: split into values (value 0 the program, the
// arguments from value 1) and asked about switches ("/name" or "-name", names
// without regard to case) and values ("/name:value" or "/name=value").
#pragma once
#include <memory>
#include <string>

#include "framework/values_to_data.h"

namespace tresorio {

enum TGetCmdType { gctFull, gctSwitch, gctSwitchWithValue };
enum TGetCmdOpt : unsigned { clCaseSensitive = 1 };
enum TCmdGetParOpt : unsigned {
    cgpoIgnorePrefixParams = 1,  // values beginning with "-" or "/" are passed over
    cgpoTextQualIfNeed = 2,      // the result in double quotes when it needs them
};

// True when a value is a switch (begins with "-" or "/").
bool IsCmdSwitchText(const std::string& value);
// `value` in double quotes (inner quotes doubled) when it holds a blank or a
// double quote or is empty after trimming.
std::string CmdQuoteIfNeeded(const std::string& value);

// A command line split at blanks, with double quotes around values that hold
// blanks.
class TCommandParams : public TValuesToData {
public:
    explicit TCommandParams(const std::string& params = "");
    void SetParams(const std::string& params);
    // Keeps values 0 .. fromIndex-1 and appends the split of `params`.
    void SetParamsEx(const std::string& params, int fromIndex);
    void AddParam(const std::string& param);  // one value, not split
    std::string GetParamDef(int index, unsigned opts, const std::string& def) const;
    int GetParamCountEx(bool ignorePrefixParams) const;
    // Values from `fromIndex` joined by blanks, quoted where needed.
    std::string GetParams(int fromIndex) const;
};

// One decoded value.
struct TCmdPar {
    std::string OriginalValue, CmdName, CmdValue;
    void Clear();
    // False when `par` is not of the kind `type` asks for.
    bool Decode(const std::string& par, TDataCellOpts cellOpts, TGetCmdType type);
    bool MatchCmd(const std::string& name, unsigned options = 0) const;
};

class TCmdLineQV {
public:
    explicit TCmdLineQV(const std::string& commandLine = "");

    // The whole command line, program first.
    void SetCommandLine(const std::string& commandLine);
    // The program path followed by `params`.
    void SetCmdParams(const std::string& params);

    int ParamCountQV(bool ignorePrefixParams = false) const;
    std::string ParamStrQV(int index, bool ignorePrefixParams = false) const;
    std::string GetCommandLineParamsOnly() const;
    std::string GetCommandLineFull() const;

    bool GetCmdValueEx(const std::string& valueName, std::string& res) const;
    std::string GetCmdValue(const std::string& valueName, const std::string& defaultValue = "") const;
    int GetCmdValueI(const std::string& valueName, int defaultValue) const;
    bool IsThereValue(const std::string& valueName) const;
    bool IsThereSwitch(const std::string& switchName) const;
    bool IsThereSwitchHelp() const;

    // Index of the first value (from 1) that decodes as `type` and is named
    // `name`, with its value; -1 when there is none.
    int FindCmd(const std::string& name, std::string& value, unsigned options, TGetCmdType type) const;

    const TCommandParams& Params() const { return fParamsStrint; }

private:
    TCommandParams fParamsStrint;
};

// Process-wide state: the parser, made on first use from the process's
// command line (a test may reset it to its own).
TCmdLineQV& CmdLineQV();
// Forgets it (tests); the next CmdLineQV() reads the process's command line
// again, or `commandLine` when given.
void ResetCmdLineQV();
void ResetCmdLineQV(const std::string& commandLine);

}  // namespace tresorio
