/*
 * Looks up an error number's text by position in a fixed table, so the table must keep the order
 * of the SevenZipError values.
 */
#include "files/sevenzip_status.h"

namespace tresorio {

const char* SevenZipErrorText(int code) {
    static const char* const kTexts[] = {
        "Success",
        "File not found",
        "Data Error",
        "CRC Error",
        "Unsupported Method",
        "Index out of Range",
        "User canceled operation",
        "File is not an 7z SFX archive",
        "SFXModule error ( Not found )",
        "Could not create SFX",
        "No files to add",
        "Could not create file",
    };
    // The limit follows the table's length: with 12 texts, 11 is the last valid code.
    if (code < 0 || code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return "";
    return kTexts[code];
}

}  // namespace tresorio
