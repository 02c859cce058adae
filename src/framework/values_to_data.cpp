/*
 * Splits a text into values and joins them again. ProcessText cuts at separators outside
 * qualifiers and hands each raw piece to AddValue, which unquotes it, adjusts it and stores it
 * with its flags. The values and their flags sit in two parallel lists matched by index, and the
 * values may live in a vector owned by the caller. GetSepText goes the other way, asking the
 * virtual NeedsQualifier about each value.
 */
#include "framework/values_to_data.h"

#include <charconv>

#include "platform/text.h"

namespace tresorio {

void TValuesToDataBase::ProcessText(const std::string& text) {
    if (!(DataOptions & vtdDontEraseBefore)) Clear();
    if (!text.empty()) fIsEmpty = false;
    bool inside = false;
    std::string current;
    for (char c : text) {
        if (inside) {
            // Qualifiers stay in the piece so that AddValue can tell a quoted value from a plain
            // one. A doubled qualifier closes and reopens the quoted stretch at once, so
            // separators after it are still protected.
            current += c;
            if (c == TextQualifier) inside = false;
        } else if (c == TextQualifier) {
            current += c;
            inside = true;
        } else if (c == ValuesSeparator) {
            AddValue(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last piece has no separator behind it. "a," therefore yields "a" and an empty value, and
    // an empty text yields one empty value unless vtdSkipEmptyNoTextQualCells drops it.
    AddValue(current);
}

bool TValuesToDataBase::Unquote(std::string& value, char qualifier) {
    std::string t = Trim(value);
    if (t.size() < 2 || t.front() != qualifier || t.back() != qualifier) return false;
    std::string out;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        out += t[i];
        // Steps over the second of two qualifiers: 'a''b' becomes a'b. The bound i + 2 keeps the
        // closing qualifier from being taken as half of a pair.
        if (t[i] == qualifier && i + 2 < t.size() && t[i + 1] == qualifier) ++i;
    }
    value = out;
    return true;
}

void TValuesToDataBase::AddValue(const std::string& value) {
    std::string v = value;
    TDataCellOpts opts = 0;
    // Tested before unquoting, so a NULL inside qualifiers stays the text NULL.
    if ((DataOptions & vtdNullWithoutQuoteAsNullString) && v == "NULL") v.clear();
    if (!(DataOptions & vtdDontProcessQualifier) && !v.empty() && v.front() == TextQualifier) {
        opts |= dcoOldHasTextQual;
        Unquote(v, TextQualifier);
    }
    // A value written as two qualifiers is empty but flagged, and is kept. The test runs before
    // AdjustValue, so a value that becomes empty by trimming is still added.
    if ((DataOptions & vtdSkipEmptyNoTextQualCells) && v.empty() && !(opts & dcoOldHasTextQual)) return;
    // Both lists grow together; CellOpts finds a value's flags by the same index.
    DataLink().push_back(AdjustValue(v));
    fDataCellOpts.push_back(opts);
}

void TValuesToDataBase::Delete(int index) {
    auto& data = DataLink();
    if (index < 0 || index >= static_cast<int>(data.size())) return;
    data.erase(data.begin() + index);
    // The flag list can be shorter than the values when SetDataLink supplied a vector that was
    // already filled.
    if (index < static_cast<int>(fDataCellOpts.size())) fDataCellOpts.erase(fDataCellOpts.begin() + index);
}

void TValuesToDataBase::Clear() {
    DataLink().clear();
    fDataCellOpts.clear();
}

std::string TValuesToDataBase::Value(int index) const { return GetValueEx(index, ""); }

TDataCellOpts TValuesToDataBase::CellOpts(int index) const {
    if (index < 0 || index >= static_cast<int>(fDataCellOpts.size())) return 0;
    return fDataCellOpts[index];
}

std::string TValuesToDataBase::GetValueEx(int index, const std::string& def) const {
    const auto& data = Data();
    if (index < 0 || index >= static_cast<int>(data.size())) return def;
    return data[index];
}

// The first match wins. The name part is trimmed but the value is not: "Size = 5" gives " 5". When
// nothing matches, `value` is cleared.
bool TValuesToDataBase::TryGetValueWithName(const std::string& name, std::string& value) const {
    for (const auto& v : Data()) {
        size_t eq = v.find('=');
        if (eq != std::string::npos && SameText(Trim(v.substr(0, eq)), name)) {
            value = v.substr(eq + 1);
            return true;
        }
    }
    value.clear();
    return false;
}

std::string TValuesToDataBase::ValueStrDef(const std::string& name, const std::string& def) const {
    std::string value;
    return TryGetValueWithName(name, value) ? value : def;
}

std::string TValuesToDataBase::ValueStrDefMulti(const std::vector<std::string>& names,
                                                const std::string& def) const {
    std::string value;
    for (const auto& name : names)
        if (TryGetValueWithName(name, value)) return value;
    return def;
}

int TValuesToDataBase::ValueIntDef(const std::string& name, int def) const {
    std::string value;
    if (!TryGetValueWithName(name, value)) return def;
    std::string t = Trim(value);
    int n = 0;
    // from_chars accepts a minus but no plus, so a leading plus is skipped here. The whole trimmed
    // text must be used up: "+5" gives 5, while "5x" or a number too large for int gives `def`.
    const char* first = t.data() + (!t.empty() && t.front() == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, t.data() + t.size(), n);
    return ec == std::errc() && end == t.data() + t.size() && first != end ? n : def;
}

bool TValuesToDataBase::NeedsQualifier(const std::string& value, TDataCellOpts) const {
    return value.find_first_of(std::string{ValuesSeparator, TextQualifier, '\r', '\n'}) != std::string::npos;
}

std::string TValuesToDataBase::Quote(const std::string& value) const {
    std::string out(1, TextQualifier);
    for (char c : value) {
        // Doubling inner qualifiers is what Unquote reverses.
        if (c == TextQualifier) out += c;
        out += c;
    }
    out += TextQualifier;
    return out;
}

std::string TValuesToDataBase::GetSepText() const {
    std::string out;
    const auto& data = Data();
    for (size_t i = 0; i < data.size(); ++i) {
        // The separator goes before each value but the first, so an empty list and a list holding
        // one empty value both join to "".
        if (i) out += ValuesSeparator;
        out += NeedsQualifier(data[i], CellOpts(static_cast<int>(i))) ? Quote(data[i]) : data[i];
    }
    return out;
}

void TValuesToDataBase::FillStrings(std::vector<std::string>& out) const {
    const auto& data = Data();
    out.insert(out.end(), data.begin(), data.end());
}

std::vector<std::string> TValuesToDataBase::FillStrArray() const { return Data(); }

std::string TValuesToData::AdjustValue(const std::string& value) const {
    std::string v = (ToTextFieldStyles & ttfsTrim) ? Trim(value) : value;
    if (ToTextFieldStyles & ttfsConvertCRLF)
        for (size_t pos; (pos = v.find("\r\n")) != std::string::npos;) v.erase(pos + 1, 1);
    return v;
}

// The styles are tested in order of precedence: never, always, as original. The blank exemption
// applies only while the separator is a blank; line ends and qualifiers still force quoting then.
bool TValuesToData::NeedsQualifier(const std::string& value, TDataCellOpts opts) const {
    if (ToTextFieldStyles & ttfsTxtQNever) return false;
    if (ToTextFieldStyles & ttfsTxtQAlways) return true;
    if (ToTextFieldStyles & ttfsTxtQAsOriginal) return (opts & dcoOldHasTextQual) != 0;
    if ((ToTextFieldStyles & ttfsNoTxtQOnSpace) && ValuesSeparator == ' ')
        return value.find_first_of(std::string{TextQualifier, '\r', '\n'}) != std::string::npos;
    return TValuesToDataBase::NeedsQualifier(value, opts);
}

}  // namespace tresorio
