// The version resource of one executable and the version text the program
// shows and compares.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_version_info.h"

namespace tresorio {

class TFileVerQV {
public:
    // Loads the version resource of the file (of the running program when the
    // name is empty); a file without one gives an object without data.
    explicit TFileVerQV(const std::string& fileNameOrEmpty);

    bool HasData() const { return !FBuffer.empty(); }
    // The fixed record, read the first time it is asked for (at most 52
    // bytes); all zero when the resource has none.
    const TVS_FIXEDFILEINFO& VS_FIXEDFILEINFO();
    bool VS_FIXEDFILEINFOValid();
    // A string of the resource, trimmed; "" when missing. Unless
    // `fParametrIsFullInfoPath`, `queryValue` names a string of the
    // translation's "\StringFileInfo\<translation>\" block.
    std::string GetFileVersInfo(const std::string& queryValue, bool fParametrIsFullInfoPath);
    // The language half of the translation; `fLCIdDefault` when there is
    // none, the user's default locale when that is 0 too.
    uint32_t GetLocaleInfo(uint32_t fLCIdDefault);
    // The translation as 8 hex digits, language first: the first entry of
    // "\VarFileInfo\Translation", else the user's locale and the ANSI code page.
    std::string Translation() const;

private:
    TVS_FIXEDFILEINFO fVS_FIXEDFILEINFO;
    bool fFixedRead = false;
    std::vector<uint8_t> FBuffer;
};

// The version of a file: the file version of a valid fixed record as four
// numbers ("2.1.0.5"), else (and always with `stringOnly`) its "FileVersion"
// string; "" when the file has neither.
std::string FileVersionText(const std::string& fileName, bool stringOnly);

}  // namespace tresorio
