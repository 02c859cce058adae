// The result of one 7z library operation: the library's error number (the
// numbers and texts the archive engine reports) and the system error of the
// last failed file read or write.
#pragma once
#include <cstdint>
#include <string>

namespace tresorio {

enum SevenZipError : int {
    szeSuccess = 0,
    szeFileNotFound = 1,       // the archive cannot be opened
    szeDataError = 2,
    szeCrcError = 3,
    szeUnsupportedMethod = 4,
    szeIndexOutOfRange = 5,
    szeUserCanceled = 6,
    szeNotSfxArchive = 7,
    szeSfxModuleNotFound = 8,
    szeCouldNotCreateSfx = 9,
    szeNoFilesToAdd = 10,
    szeCouldNotCreateFile = 11,
};

struct SevenZipStatus {
    int errCode = szeSuccess;  // SevenZipError
    int lastError = 0;         // system error number of a failed file access; 0 = none
    std::string file;          // the file concerned, when there is one
    std::string detail;        // a technical description for the log
    bool sourceFailed = false; // a file to be packed could not be opened or read
    bool refused = false;      // an archive item was refused (`detail` says why)
    // szeUnsupportedMethod: the method this reader lacks ("Deflate64"; ""
    // when unknown), or the archive is encrypted.
    std::string method;
    bool encrypted = false;

    void Clear() { *this = SevenZipStatus{}; }
    // Records a failure unless one is already recorded (the first cause counts).
    void Fail(int code, int sysError, const std::string& fileName, const std::string& text,
              bool isSource = false) {
        if (Failed()) return;
        errCode = code;
        lastError = sysError;
        file = fileName;
        detail = text;
        sourceFailed = isSource;
    }
    // An item of the archive that is not written: it would leave the target
    // folder or write through a link.
    void Refuse(const std::string& item, const std::string& why) {
        if (Failed()) return;
        Fail(szeDataError, 0, item, why);
        refused = true;
    }
    bool Failed() const { return errCode != szeSuccess || lastError != 0; }
};

// "Success", "File not found", ... for the numbers 0 to 11; "" for others.
const char* SevenZipErrorText(int code);

// The name 7-Zip gives the coder of method id `id` (0x040109 "Deflate64",
// 0x0A "ARM64"); "" for an id it has no name for.
std::string SevenZipMethodName(uint64_t id);

}  // namespace tresorio
