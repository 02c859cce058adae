// Why a backup file could not be read, told apart so that the operator
// reads "damaged" only when the backup itself is damaged: a missing file, a
// folder, a file we may not read, a file that is no 7z archive, a disk
// without room, a cancel and a write that the system refused are the
// computer's or the operator's doing, and the backup may well be sound.
#pragma once
#include <cstdint>
#include <string>

#include "files/sevenzip_status.h"

namespace tresorio {

enum class TUnpackCause {
    ucNone,         // read completely
    ucNotFound,     // no such file
    ucNotAFile,     // a folder or another kind of entry
    ucNotReadable,  // the system refuses to let us read it
    ucNotSevenZip,  // no 7z archive at all (an empty file, a text)
    ucNotABackup,   // a 7z archive without the parts of a backup
    ucNoRoom,       // the folder it is unpacked into has no room for it
    ucWriteFailed,  // the system refused to write a file of it
    ucCancelled,    // the operator stopped it
    ucDamaged,      // the archive's data or header is wrong
    ucUnsupportedMethod,  // packed by a method this program cannot read (`method` names it)
    ucEncrypted,          // encrypted in a way this program cannot read
};

struct TUnpackVerdict {
    TUnpackCause cause = TUnpackCause::ucNone;
    int sysError = 0;   // the system's reason, when it gave one
    std::string file;   // the file or folder concerned (no room: the folder)
    uint64_t need = 0;  // no room: the bytes needed and those free
    uint64_t free = 0;
    std::string method;  // ucUnsupportedMethod: the method's name, "" when unknown
    bool Ok() const { return cause == TUnpackCause::ucNone; }
};

// The file a restore or a check is to read, before anything is unpacked: it
// exists, is a plain file (a symbolic link to one is that file), can be
// opened for reading and starts with the 7z signature.
TUnpackVerdict CheckBackupSource(const std::string& path);

// What a failed unpack's status means; `archive` is the file that was read
// (a system error on it is a read failure, on any other file a write one).
TUnpackVerdict VerdictOfStatus(const SevenZipStatus& status, const std::string& archive);

// Whether `folder` has room for `need` bytes; ucNoRoom with the figures when
// it has not. A folder whose free space cannot be told passes.
TUnpackVerdict CheckRoom(const std::string& folder, uint64_t need);

// The text of a file that could not be unpacked because its disk filled
// (error 2's text, without the leading "Chyba:").
std::string NoRoomToUnpackText(const std::string& file);

// The operator's line for a verdict about `what`: "soubor <name>" for the
// backup file, "část zálohy KorviBin" for one of its parts. "" for ucNone.
std::string UnpackVerdictLine(const TUnpackVerdict& verdict, const std::string& what);

}  // namespace tresorio
