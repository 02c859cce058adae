/*
 * Turns the text output of isql, gstat and gfix into values the database checks can decide on, and
 * builds the Czech reasons shown when a check fails. The parsers recognise lines by how they begin
 * and pass over the others, so banners and extra messages do no harm. Nothing here runs a tool or
 * keeps state between calls.
 */
#include "db/firebird_check_text.h"

#include <charconv>

#include "db/firebird_tool_text.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// The whole trimmed text must be a number: "42 " gives 42, while "42x" and "" give false. A failed
// read may still have changed `value`, so callers use it only on true.
bool ReadCount(const std::string& text, long& value) {
    const std::string t = Trim(text);
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    return !t.empty() && ec == std::errc() && ptr == t.data() + t.size();
}

}  // namespace

TFbCheckCounts ParseFbCheckCounts(const std::vector<std::string>& lines) {
    TFbCheckCounts counts;
    for (const std::string& line : FbOutputLines(lines)) {
        long value = 0;
        // The offsets 9 and 7 are the lengths of the markers, so "TABLES=42" leaves "42" to read.
        // A marker that is missing or unreadable leaves its count at the initial value, and a
        // repeated one overwrites it.
        if (line.rfind("INACTIVE=", 0) == 0 && ReadCount(line.substr(9), value)) counts.inactiveIndices = value;
        if (line.rfind("TABLES=", 0) == 0 && ReadCount(line.substr(7), value)) counts.userTables = value;
    }
    return counts;
}

// An empty result means no shutdown or maintenance attribute was seen, which says something only
// when `headerRead` is true; callers must test that first.
std::string ParseGStatShutdownState(const std::vector<std::string>& lines, bool& headerRead) {
    headerRead = false;
    std::string state;
    for (const std::string& line : FbOutputLines(lines)) {
        if (line.rfind("Database header page information", 0) == 0) headerRead = true;
        if (line.rfind("Attributes", 0) != 0) continue;
        // "force write, full shutdown": the attributes are listed by commas.
        const std::string list = line.substr(10) + ",";
        // The comma appended above closes the last item too. "Attributes force write, full
        // shutdown" is split into "force write" and "full shutdown", and the second becomes the
        // state.
        for (size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
            const std::string attribute = Trim(list.substr(start, comma - start));
            if (ContainsText(attribute, "shutdown") || ContainsText(attribute, "maintenance")) state = attribute;
        }
    }
    return state;
}

// The "Number of" lines count only after the summary heading; the same words earlier in the output
// are ignored.
TGFixValidation ParseGFixValidation(const std::vector<std::string>& lines) {
    TGFixValidation result;
    for (const std::string& line : FbOutputLines(lines)) {
        if (line.rfind("Summary of validation errors", 0) == 0) {
            result.errorsFound = true;
        } else if (result.errorsFound && line.rfind("Number of ", 0) == 0) {
            // "Number of data page errors\t: 1" reads "Number of data page errors : 1".
            std::string tidy;
            for (char c : line) tidy += c == '\t' ? ' ' : c;
            const size_t colon = tidy.find(':');
            if (colon != std::string::npos) tidy = Trim(tidy.substr(0, colon)) + " : " + Trim(tidy.substr(colon + 1));
            result.summary.push_back(tidy);
        }
    }
    return result;
}

// Picks the one line worth showing from a tool's output, or "" when there is none. A "Statement
// failed" line gives way to the line after it, unless that is blank or absent.
std::string FbToolErrorLine(const std::vector<std::string>& lines) {
    const std::vector<std::string> all = FbOutputLines(lines);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].empty()) continue;
        // isql: "Statement failed, SQLSTATE = HY000" then the reason.
        if (all[i].rfind("Statement failed", 0) == 0 && i + 1 < all.size() && !all[i + 1].empty()) return all[i + 1];
        // The tools put the main message first, its details below with "-".
        return all[i];
    }
    return {};
}

std::string FbShutdownReason(const std::string& state) {
    return "databáze není online, hlavička hlásí stav \"" + state + "\" (gstat -h)";
}

std::string FbNoConnectionReason(const std::string& toolError) {
    // Without a tool message the colon is left out too, so the reason does not end in a dangling
    // ": ".
    return "k databázi se nelze připojit (isql)" + (toolError.empty() ? std::string() : ": " + toolError);
}

std::string FbInactiveIndicesReason(long count) {
    return "databáze má neaktivní indexy: " + std::to_string(count);
}

std::string FbTableCountReason(long restored, long live) {
    return "počet uživatelských tabulek " + std::to_string(restored) + " nesouhlasí s aktuální databází (" +
           std::to_string(live) + ")";
}

std::string FbRestoredRejectedText(const std::string& reason, const std::string& keptAs) {
    return "Databáze obnovená programem GBak neprošla kontrolou: " + reason + ". Nebyla nasazena, je uložena jako " +
           keptAs + "; aktuální databáze zůstala beze změny.";
}

}  // namespace tresorio
