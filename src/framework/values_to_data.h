// The framework's general splitter: a text of values separated by one
// character, with a quoting character ("text qualifier") around values that
// hold the separator. The command line uses it with blanks and double quotes
// (cmdline.h); the base class defaults to commas and apostrophes.
#pragma once
#include <string>
#include <vector>

namespace tresorio {

// Flags of one value.
enum TDataCellOpt : unsigned {
    dcoOldHasTextQual = 1,  // the value was written inside text qualifiers
};
using TDataCellOpts = unsigned;

enum TValuesToDataOption : unsigned {
    vtdDontProcessQualifier = 1,          // keep qualifiers as written
    vtdDontEraseBefore = 2,               // ProcessText appends instead of replacing
    vtdNullWithoutQuoteAsNullString = 4,  // an unquoted NULL becomes ""
    vtdSkipEmptyNoTextQualCells = 8,      // unquoted empty values are dropped
};

enum TToTextFieldStyle : unsigned {
    ttfsTrim = 1,              // values are trimmed when added
    ttfsConvertCRLF = 2,       // CR LF in a value becomes CR when added
    ttfsNoTxtQOnSpace = 4,     // joining: a blank alone needs no qualifiers
    ttfsTxtQAlways = 8,        // joining: every value in qualifiers
    ttfsTxtQNever = 16,        // joining: no value in qualifiers
    ttfsTxtQAsOriginal = 32,   // joining: qualifiers where the value had them
};

class TValuesToDataBase {
public:
    TValuesToDataBase() = default;
    virtual ~TValuesToDataBase() = default;

    char ValuesSeparator = ',';
    char TextQualifier = '\'';
    unsigned DataOptions = 0;  // TValuesToDataOption bits

    // Splits `text` into values (replacing the list unless vtdDontEraseBefore).
    void ProcessText(const std::string& text);
    // Appends one value: NULL handling, unquoting, dropping of empty cells.
    void AddValue(const std::string& value);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(Data().size()); }
    // True until a non-empty text was processed.
    bool IsEmpty() const { return fIsEmpty; }
    // Value `index`, "" when out of range.
    std::string Value(int index) const;
    TDataCellOpts CellOpts(int index) const;

    // The storage in use: the list's own unless redirected (nullptr restores it).
    std::vector<std::string>& DataLink() { return fDataLink ? *fDataLink : intData; }
    void SetDataLink(std::vector<std::string>* link) { fDataLink = link; }

    // Values of the form name=value (name compared without case).
    bool TryGetValueWithName(const std::string& name, std::string& value) const;
    std::string ValueStrDef(const std::string& name, const std::string& def) const;
    // The first of `names` that is present.
    std::string ValueStrDefMulti(const std::vector<std::string>& names, const std::string& def) const;
    int ValueIntDef(const std::string& name, int def) const;
    // Value `index`, `def` when out of range.
    std::string GetValueEx(int index, const std::string& def) const;

    // The values joined by the separator, in qualifiers where needed.
    std::string GetSepText() const;
    void FillStrings(std::vector<std::string>& out) const;
    std::vector<std::string> FillStrArray() const;

protected:
    // Applied to each value as it is added (TValuesToData's text styles).
    virtual std::string AdjustValue(const std::string& value) const { return value; }
    // Qualifier decision when joining.
    virtual bool NeedsQualifier(const std::string& value, TDataCellOpts opts) const;
    std::string Quote(const std::string& value) const;
    // Removes the outer qualifiers of a value that begins with one; doubled
    // qualifiers inside become one. False (value untouched) when the trimmed
    // value does not both begin and end with a qualifier.
    static bool Unquote(std::string& value, char qualifier);
    const std::vector<std::string>& Data() const { return fDataLink ? *fDataLink : intData; }

    bool fIsEmpty = true;
    std::vector<TDataCellOpts> fDataCellOpts;
    std::vector<std::string> intData;
    std::vector<std::string>* fDataLink = nullptr;
};

// The splitter with text styles for the values.
class TValuesToData : public TValuesToDataBase {
public:
    unsigned ToTextFieldStyles = 0;  // TToTextFieldStyle bits

protected:
    std::string AdjustValue(const std::string& value) const override;
    bool NeedsQualifier(const std::string& value, TDataCellOpts opts) const override;
};

}  // namespace tresorio
