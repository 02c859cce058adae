/*
 * Sorts the ways an unpacking can fail into one cause each and words that cause for the operator.
 * CheckBackupSource judges a path by opening it and reading its first bytes, CheckRoom compares
 * free space with a need, and VerdictOfStatus translates the status a 7z reader ended with. Each
 * hands back a TUnpackVerdict, a default-made one when it found nothing wrong, and
 * UnpackVerdictLine turns it into a Czech sentence. No state is kept between the calls.
 */
#include "files/unpack_verdict.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/file_utils.h"
#include "framework/err.h"
#include "platform/last_error.h"
#include "platform/read_file.h"

namespace tresorio {
namespace {

constexpr unsigned char kSevenZipSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

TUnpackVerdict Verdict(TUnpackCause cause, const std::string& file, int sysError = 0) {
    TUnpackVerdict v;
    v.cause = cause;
    v.file = file;
    v.sysError = sysError;
    return v;
}

// The formatter takes a signed number, so a count above INT64_MAX is cut to it first; 2^63 would
// otherwise come out negative.
std::string Size(uint64_t bytes) {
    return FormatByteSize(kByteSizeFormat, static_cast<int64_t>(std::min<uint64_t>(bytes, INT64_MAX)));
}

// " (the system's reason)" when there is one.
std::string Reason(int sysError) { return sysError ? " (" + SysErrorText(sysError) + ")" : ""; }

}  // namespace

TUnpackVerdict CheckBackupSource(const std::string& path) {
    TReadFile file;
    int err = 0;
    if (!file.Open(path, err)) {
        // A path that leads through something other than a folder cannot name an existing file, so
        // it counts as not found.
        if (IsNotFoundError(err) || err == kErrNotFolder) return Verdict(TUnpackCause::ucNotFound, path);
        if (err == kErrIsFolder) return Verdict(TUnpackCause::ucNotAFile, path);
        return Verdict(TUnpackCause::ucNotReadable, path, err);
    }
    TReadInfo info;
    if (!file.Info(info, err)) return Verdict(TUnpackCause::ucNotReadable, path, err);
    // Asked before the first read, since reading a pipe or a device could wait for data.
    if (!info.regular) return Verdict(TUnpackCause::ucNotAFile, path);
    unsigned char head[sizeof kSevenZipSignature] = {};
    size_t got = 0;
    // One read may bring fewer bytes than asked, say 4 and then 2. A file of 3 bytes ends the loop
    // with got at 3 and is then no 7z archive.
    while (got < sizeof head) {
        const int64_t n = file.Read(head + got, sizeof head - got, err);
        if (n < 0) return Verdict(TUnpackCause::ucNotReadable, path, err);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < sizeof head || std::memcmp(head, kSevenZipSignature, sizeof head) != 0)
        return Verdict(TUnpackCause::ucNotSevenZip, path);
    return {};
}

TUnpackVerdict VerdictOfStatus(const SevenZipStatus& status, const std::string& archive) {
    if (!status.Failed()) return {};
    // Tested before the system error, so a cancelled run is reported as cancelled even when an
    // error was recorded too.
    if (status.errCode == szeUserCanceled) return Verdict(TUnpackCause::ucCancelled, "");
    // Not damaged: the backup may be sound, only not for this reader.
    if (status.errCode == szeUnsupportedMethod && status.lastError == 0) {
        TUnpackVerdict v = Verdict(status.encrypted ? TUnpackCause::ucEncrypted : TUnpackCause::ucUnsupportedMethod,
                                   status.file);
        v.method = status.method;
        return v;
    }
    if (status.lastError != 0) {
        if (IsNoRoomError(status.lastError)) return Verdict(TUnpackCause::ucNoRoom, status.file, status.lastError);
        // Told apart by comparing text: `archive` must be spelled as the status spells it, or a
        // failed read is reported as a failed write.
        if (status.file == archive) return Verdict(TUnpackCause::ucNotReadable, archive, status.lastError);
        return Verdict(TUnpackCause::ucWriteFailed, status.file, status.lastError);
    }
    return Verdict(TUnpackCause::ucDamaged, status.file);
}

TUnpackVerdict CheckRoom(const std::string& folder, uint64_t need) {
    uint64_t free = 0;
    // Free space that cannot be measured does not stop the unpacking, and an exact fit passes:
    // need 500 with 500 free is enough, 499 is not.
    if (!DiskFreeBytes(folder, true, free) || free >= need) return {};
    TUnpackVerdict v = Verdict(TUnpackCause::ucNoRoom, folder);
    // Never 0 here, because any free space covers a need of 0; UnpackVerdictLine shows the figures
    // only for a need other than 0.
    v.need = need;
    v.free = free;
    return v;
}

std::string NoRoomToUnpackText(const std::string& file) {
    return "na disku není dost místa pro rozbalení zálohy: " + file + ".";
}

std::string UnpackVerdictLine(const TUnpackVerdict& v, const std::string& what) {
    switch (v.cause) {
        case TUnpackCause::ucNone: return "";
        case TUnpackCause::ucNotFound: return "Chyba: " + what + " nebyl nalezen.";
        case TUnpackCause::ucNotAFile: return "Chyba: " + what + " není soubor zálohy, ale složka nebo jiný objekt.";
        case TUnpackCause::ucNotReadable: return "Chyba: " + what + " nelze číst" + Reason(v.sysError) + ".";
        case TUnpackCause::ucNotSevenZip: return "Chyba: " + what + " není archiv 7z.";
        case TUnpackCause::ucNotABackup:
            return "Chyba: " + what + " není záloha Korvi (chybí v něm " + v.file + ").";
        case TUnpackCause::ucNoRoom:
            // The folder as the operator knows it; the figures when they were measured first.
            if (v.need == 0) return "Chyba: " + NoRoomToUnpackText(v.file);
            return "Chyba: na disku není dost místa pro rozbalení zálohy: složka " + v.file + ", potřeba " +
                   Size(v.need) + ", volných " + Size(v.free) + ".";
        case TUnpackCause::ucWriteFailed:
            return "Chyba: " + what + " nelze rozbalit, soubor " + v.file + " nelze zapsat" + Reason(v.sysError) + ".";
        case TUnpackCause::ucCancelled: return "Přerušeno uživatelem.";
        case TUnpackCause::ucDamaged: return "Chyba: " + what + " nelze rozbalit (poškozen).";
        case TUnpackCause::ucUnsupportedMethod:
            return "Chyba: " + what + " nelze rozbalit: obsahuje data zabalená metodou" + (v.method.empty() ? "" : " " + v.method) +
                   ", kterou tento program neumí číst.";
        case TUnpackCause::ucEncrypted:
            return "Chyba: " + what + " nelze rozbalit: obsahuje zašifrovaná data a šifrování 7z tento program neumí číst.";
    }
    return "";
}

}  // namespace tresorio
