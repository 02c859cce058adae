// What the checks of a database read and say: the fixed SQL of the check
// (no outside input ever goes into it), the readers of gstat -h, isql and
// gfix output, and the Czech reasons a database fails a check for.
//
// gfix exits 0 also when its validation finds errors, so its verdict is read
// from its output ("Summary of validation errors" and the counts below it).
#pragma once
#include <string>
#include <vector>

namespace tresorio {

// The isql script of the check: one line "INACTIVE=<n>" (indices set
// inactive) and one "TABLES=<n>" (relations without the system flag).
inline const char* const kFbCheckSql =
    "SET HEADING OFF;\n"
    "SELECT 'INACTIVE=' || COUNT(*) FROM RDB$INDICES WHERE COALESCE(RDB$INDEX_INACTIVE, 0) <> 0;\n"
    "SELECT 'TABLES=' || COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;\n";

// The counts the script reports; -1 when its line is missing.
struct TFbCheckCounts {
    long inactiveIndices = -1;
    long userTables = -1;
    bool Read() const { return inactiveIndices >= 0 && userTables >= 0; }
};
TFbCheckCounts ParseFbCheckCounts(const std::vector<std::string>& lines);

// The shutdown state in gstat -h output ("full shutdown", "single-user
// maintenance", "multi-user maintenance" in the Attributes line); "" when
// the database is online. `headerRead` says whether a header was there.
std::string ParseGStatShutdownState(const std::vector<std::string>& lines, bool& headerRead);

// gfix -v -full -n's verdict: the lines of its error summary ("Number of
// data page errors : 1"), none for a sound database.
struct TGFixValidation {
    bool errorsFound = false;
    std::vector<std::string> summary;
};
TGFixValidation ParseGFixValidation(const std::vector<std::string>& lines);

// The main message of a tool that failed: its first line (after isql's
// "Statement failed", the reason below it), trimmed; "" when none.
std::string FbToolErrorLine(const std::vector<std::string>& lines);

// The reasons a restored database is not swapped in.
std::string FbShutdownReason(const std::string& state);
inline const char* const kFbHeaderUnreadReason = "hlavičku databáze nelze přečíst (gstat -h)";
std::string FbNoConnectionReason(const std::string& toolError);
std::string FbInactiveIndicesReason(long count);
std::string FbTableCountReason(long restored, long live);
// The error of a restored database that failed its check: kept as
// `keptAs`, the live database untouched.
std::string FbRestoredRejectedText(const std::string& reason, const std::string& keptAs);

}  // namespace tresorio
