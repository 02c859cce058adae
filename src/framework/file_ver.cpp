/*
 * Loads the version resource of one file into a buffer when the object is built and answers later
 * questions from that buffer. The numeric block is decoded at the first request and kept, while
 * texts are looked up on each call under a language and code page key. The version text prefers
 * the numeric block and falls back to the stored string. The first numeric request changes the
 * object without a lock, so threads sharing one must synchronise.
 */
#include "framework/file_ver.h"

#include <fmt/format.h>

#include <cstring>

#include "platform/command_line.h"
#include "platform/text.h"

namespace tresorio {

TFileVerQV::TFileVerQV(const std::string& fileNameOrEmpty) {
    ReadFileVersionResource(fileNameOrEmpty.empty() ? ExecutablePath() : fileNameOrEmpty, FBuffer);
}

const TVS_FIXEDFILEINFO& TFileVerQV::VS_FIXEDFILEINFO() {
    if (!fFixedRead) {
        // Set before the query, so a missing block is not looked up again.
        fFixedRead = true;
        std::vector<uint8_t> value;
        if (QueryVersionValue(FBuffer, "\\", value)) {
            // Zero-filled and copied up to its own size: a short block leaves the remaining fields
            // 0, a longer one is cut.
            uint8_t raw[kVsFixedFileInfoSize] = {};
            if (!value.empty()) std::memcpy(raw, value.data(), std::min(value.size(), kVsFixedFileInfoSize));
            // Joins four bytes lowest first, whatever the host's byte order or alignment: 04 03 02
            // 01 gives 0x01020304.
            auto field = [&raw](int i) {
                const uint8_t* b = raw + 4 * i;
                return b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
            };
            fVS_FIXEDFILEINFO = {field(0), field(1), field(2),  field(3),  field(4),  field(5), field(6),
                                 field(7), field(8), field(9), field(10), field(11), field(12)};
        }
    }
    return fVS_FIXEDFILEINFO;
}

bool TFileVerQV::VS_FIXEDFILEINFOValid() { return VS_FIXEDFILEINFO().dwSignature == kVsFixedFileInfoSignature; }

// Builds the key from the first language and code page pair: bytes 05 04 E4 04 give "040504E4".
// Without a pair the user's locale and the ANSI code page stand in.
std::string TFileVerQV::Translation() const {
    std::vector<uint8_t> value;
    if (QueryVersionValue(FBuffer, "\\VarFileInfo\\Translation", value) && value.size() >= 4) {
        unsigned language = value[0] | (value[1] << 8), codePage = value[2] | (value[3] << 8);
        return fmt::format("{:04X}{:04X}", language, codePage);
    }
    return fmt::format("{:04X}{:04X}", UserDefaultLocaleId() & 0xFFFF, AnsiCodePageId() & 0xFFFF);
}

std::string TFileVerQV::GetFileVersInfo(const std::string& queryValue, bool fParametrIsFullInfoPath) {
    std::string path = fParametrIsFullInfoPath ? queryValue : "\\StringFileInfo\\" + Translation() + "\\" + queryValue;
    return Trim(QueryVersionString(FBuffer, path));
}

uint32_t TFileVerQV::GetLocaleInfo(uint32_t fLCIdDefault) {
    std::string translation = Translation();
    uint32_t language = 0;
    if (translation.size() == 8) language = uint32_t(std::stoul(translation.substr(0, 4), nullptr, 16));
    // Language 0 counts as not given, so the caller's default applies, then the user's locale.
    if (language == 0) language = fLCIdDefault;
    if (language == 0) language = UserDefaultLocaleId();
    return language;
}

std::string FileVersionText(const std::string& fileName, bool stringOnly) {
    TFileVerQV ver(fileName);
    std::string text;
    if (!stringOnly && ver.VS_FIXEDFILEINFOValid()) {
        const TVS_FIXEDFILEINFO& f = ver.VS_FIXEDFILEINFO();
        text = fmt::format("{}.{}.{}.{}", f.dwFileVersionMS >> 16, f.dwFileVersionMS & 0xFFFF,
                           f.dwFileVersionLS >> 16, f.dwFileVersionLS & 0xFFFF);
    }
    if (text.empty()) text = ver.GetFileVersInfo("FileVersion", false);
    return text;
}

}  // namespace tresorio
