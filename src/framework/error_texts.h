// The process-wide error text table and its loader. The usual entry points
// (LoadErrorTexts, GetErrorTemplate, FormatErrorText) are in framework/err.h;
// this header adds the pieces the loader is built from, for tests and tools.
#pragma once
#include <functional>
#include <map>
#include <string>

namespace tresorio {

// Process-wide state: the table (err.h's LoadErrorTexts fills it at framework start; a test may
// load its own); readers share the table, a load replaces it whole.
// Code -> template, as stored (escapes not yet decoded).
using TErrorTextMap = std::map<int, std::string>;

// Parses one text in the error text form ("[ERRORSTRINGS]", ";" and "//"
// comments, "code=text" lines) into `table`: keys go through ErrorStrToCode
// with the default 2, a non-empty value replaces or adds the entry, an empty
// value removes it. Lines without "=" are skipped.
void ParseErrorTexts(const std::string& text, TErrorTextMap& table);

// Reads a built-in resource by name; the default reads the embedded tables.
using TResourceReader = std::function<std::string(const std::string& name)>;

// LoadErrorTexts for an explicit program folder (ending with "/") and program
// name; `readResource` replaces the embedded tables (tests).
void LoadErrorTextsFrom(const std::string& programDir, const std::string& programName,
                        const TResourceReader& readResource = {});

// The whole table (a copy), for tests and diagnostics.
TErrorTextMap ErrorTextTableSnapshot();

}  // namespace tresorio
