#include "files/sevenzip_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "files/sevenzip_header.h"
#include "files/sevenzip_header_check.h"
#include "files/sevenzip_lzma2_blocks.h"
#include "files/sevenzip_paths.h"
#include "files/sevenzip_input.h"
#include "files/sevenzip_version.h"
#include "platform/last_error.h"
#include "platform/atomic_file.h"
#include "platform/file_mode.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/read_file.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "platform/utf8_locale.h"

namespace tresorio {
namespace {

struct ArchiveFree {
    void operator()(archive* a) const {
        if (a) archive_read_free(a);
    }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// Items packed as one LZMA2 stream of at least this size are decoded in
// blocks on every core when their stream is cut in blocks.
constexpr uint64_t kBlocksFrom = 16u << 20;

// The latest time a file is given: 9999-12-31 23:59:59 UTC. Later stored
// times (a damaged or hostile archive) are clamped to it.
constexpr int64_t kLatestFileTime = 253402300799;

// The method id a libarchive message names ("Unknown codec ID: 40109",
// "Unexpected codec ID: a"); false when it names none.
bool MethodIdOf(const std::string& msg, uint64_t& id) {
    const size_t at = FindText(msg, "ID: ");
    if (at == std::string::npos) return false;
    size_t pos = at + 4;
    if (msg.compare(pos, 2, "0x") == 0 || msg.compare(pos, 2, "0X") == 0) pos += 2;
    id = 0;
    size_t digits = 0;
    for (; pos < msg.size() && std::isxdigit(static_cast<unsigned char>(msg[pos])) && digits < 16; ++pos, ++digits)
        id = id << 4 | static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(msg[pos]))
                                                 ? msg[pos] - '0'
                                                 : std::tolower(static_cast<unsigned char>(msg[pos])) - 'a' + 10);
    return digits > 0;
}

// A libarchive failure recorded in `status` (unless one is recorded): a
// method or an encryption this reader lacks, named where the message lets
// it be, else a CRC or data error.
void FailOnLibrary(SevenZipStatus& status, const char* msg, const std::string& file) {
    if (status.Failed()) return;
    const std::string m = msg ? msg : "damaged archive";
    uint64_t id = 0;
    const bool namesMethod = ContainsText(m, "codec") && MethodIdOf(m, id);
    const std::string name = namesMethod ? SevenZipMethodName(id) : "";
    const bool encrypted = ContainsText(m, "encrypt") || ContainsText(m, "passphrase") || ContainsText(m, "crypto") ||
                           name == "7zAES";
    if (encrypted || ContainsText(m, "codec") || ContainsText(m, "unsupported") || ContainsText(m, "not supported")) {
        status.Fail(szeUnsupportedMethod, 0, file, m);
        status.encrypted = encrypted;
        if (!encrypted) status.method = !name.empty() ? name : namesMethod ? fmt::format("{:#x}", id) : "";
        return;
    }
    const bool crc = ContainsText(m, "CRC") || ContainsText(m, "checksum");
    status.Fail(crc ? szeCrcError : szeDataError, 0, file, m);
}

// An open archive and what reads it (freed after the archive).
struct TOpenArchive {
    std::unique_ptr<TSevenZipInput> source;
    ArchivePtr a;
    archive* get() const { return a.get(); }
    explicit operator bool() const { return a != nullptr; }
};

// `archivePath` opened as a 7z archive; empty with the library's reason in
// `why` ("" when out of memory).
TOpenArchive OpenSevenZip(const TArchiveSpan& archivePath, std::string& why) {
    TOpenArchive opened;
    ArchivePtr a(archive_read_new());
    if (!a) return opened;
    archive_read_support_format_7zip(a.get());
    opened.source = std::make_unique<TSevenZipInput>(archivePath);
    if (!opened.source->Open(why)) return {};
    if (opened.source->OpenArchive(a.get()) != ARCHIVE_OK) {
        const char* msg = archive_error_string(a.get());
        why = msg ? msg : "not a 7z archive";
        return {};
    }
    opened.a = std::move(a);
    return opened;
}

std::string LinkValueOf(archive_entry* e) {
    const char* value = archive_entry_symlink_utf8(e);
    if (!value) value = archive_entry_symlink(e);
    return SevenZipNameFromUtf8(value ? value : "");
}

SevenZipItemKind KindOfEntry(archive_entry* e) {
    switch (archive_entry_filetype(e)) {
        case AE_IFREG: return SevenZipItemKind::File;
        case AE_IFDIR: return SevenZipItemKind::Dir;
        case AE_IFLNK: return SevenZipItemKind::Link;
        // Attributes with the POSIX permission bits but no file type (0644,
        // as some 7z writers store them): 7-Zip takes an item that is no
        // folder for a file, and so do we.
        case 0: return SevenZipItemKind::File;
        default: return SevenZipItemKind::Other;
    }
}

// A folder's stored time: its cleaned relative name, seconds and nanoseconds.
struct TFolderTime {
    std::string rel;
    int64_t sec = 0;
    uint32_t nsec = 0;
};

// The time stored for a folder item `rel`, when it has one.
bool FolderTimeOf(archive_entry* e, const std::string& rel, TFolderTime& time) {
    if (rel.empty() || !archive_entry_mtime_is_set(e)) return false;
    time.rel = rel;
    time.sec = std::clamp<int64_t>(archive_entry_mtime(e), -kLatestFileTime, kLatestFileTime);
    const long nsec = archive_entry_mtime_nsec(e);
    time.nsec = static_cast<uint32_t>(nsec >= 0 && nsec < 1000000000 ? nsec : 0);
    return true;
}

// The folders get their stored times once everything in them is written,
// as 7-Zip gives them; a time that cannot be set leaves the folder's own,
// as 7-Zip leaves it.
void ApplyFolderTimes(const std::string& dest, const std::vector<TFolderTime>& times) {
    for (const TFolderTime& t : times) FsSetFileTime(JoinPath(dest, SlashesToNative(t.rel)), t.sec, t.nsec);
}

// Every step below the target folder is taken relative to open folder
// handles and never through a symbolic link: a folder that somebody swaps
// for a link while a large file is written keeps the writes where they were
// checked to go.
class ExtractSession {
public:
    ExtractSession(const std::string& destDir, SevenZipExtractEvents& events, SevenZipStatus& status,
                   std::atomic<bool>& cancel, const SevenZipReaderHooks& hooks, bool testOnly, bool writeBehind)
        : fDest(destDir), fEvents(events), fStatus(status), fCancel(cancel), fHooks(hooks), fTestOnly(testOnly),
          fWriteBehind(writeBehind) {
        while (fDest.size() > 1 && IsPathDelimiter(fDest.back())) fDest.pop_back();
    }
    int Run(const TArchiveSpan& archivePath);

private:
    TOpenArchive OpenArchive(const TArchiveSpan& archivePath);
    int ExtractEntry(archive* a, archive_entry* e);
    const TDirHandle* FolderOf(const std::string& rel, const std::string& name);
    // The path an item `rel` ("a/b") is unpacked to.
    std::string TargetOf(const std::string& rel) const { return JoinPath(fDest, SlashesToNative(rel)); }
    int ExtractFile(archive* a, archive_entry* e, const TDirHandle& dir, const std::string& leaf,
                    const std::string& target, const std::string& name);
    // Reads the item's data (its CRC checked) into `out`, or nowhere.
    int CopyData(archive* a, TAtomicFile* out, const std::string& target, const std::string& name);
    // The same for an item whose LZMA2 stream is cut in blocks, decoded on
    // every core; 2 when it is not (nothing done).
    int DecodeInBlocks(archive* a, TAtomicFile* out, const std::string& target, const std::string& name);
    // Opens the archive afresh at the item after the current one: the
    // library, which did not read the current item, would decode it to
    // skip it.
    bool ReopenAfterCurrent(TOpenArchive& opened, const TArchiveSpan& archivePath);
    int TestEntry(archive* a, archive_entry* e, const std::string& name);
    int AllFilesDealtWith(const TArchiveSpan& archivePath);
    int ExtractLink(archive_entry* e, const TDirHandle& dir, const std::string& leaf, const std::string& target,
                    const std::string& name);
    bool Progress(archive* a, const std::string& file, uint64_t doneFile, bool force);
    bool ProgressAt(uint64_t position, const std::string& file, uint64_t doneFile, bool force);
    int Cancelled() {
        fStatus.Fail(szeUserCanceled, 0, "", "cancelled");
        return -1;
    }

    std::string fDest;
    SevenZipExtractEvents& fEvents;
    SevenZipStatus& fStatus;
    std::atomic<bool>& fCancel;
    const SevenZipReaderHooks& fHooks;
    const bool fTestOnly;  // read every item, write nothing
    const bool fWriteBehind;  // hand each file on to the disk while it is written
    TDirHandle fRoot;
    std::string fOpenRel;                // the folder held open in fOpen (relative to the target)
    TDirHandle fOpen;
    std::set<std::string> fCleanedDirs;  // folders whose leftovers are gone
    SevenZipItemCheck fItems;
    std::chrono::steady_clock::time_point fLastReport{};
    uint64_t fLastPosition = 0;  // the archive bytes last reported: positions never go back
    std::string fArchiveFile;    // the file that holds the archive
    std::map<size_t, SevenZipLzma2Item> fBlockItems;  // by their place among the items
    std::vector<std::optional<uint32_t>> fAttribs;    // Windows attributes, by the same places
    size_t fEntry = 0;           // the place of the current item
    bool fReopen = false;        // the current item was decoded here, not by the library
    size_t fFilesListed = 0;     // the archive's files so far
    size_t fFilesDone = 0;       // of them written, tested or left out by the caller
    std::vector<TFolderTime> fFolderTimes;  // of the folders unpacked, set at the end
};

bool ExtractSession::Progress(archive* a, const std::string& file, uint64_t doneFile, bool force) {
    const int64_t pos = archive_filter_bytes(a, -1);
    return ProgressAt(pos > 0 ? static_cast<uint64_t>(pos) : 0, file, doneFile, force);
}

bool ExtractSession::ProgressAt(uint64_t position, const std::string& file, uint64_t doneFile, bool force) {
    auto now = std::chrono::steady_clock::now();
    if (!force && now - fLastReport < std::chrono::milliseconds(50)) return !fCancel;
    fLastReport = now;
    fLastPosition = std::max(fLastPosition, position);
    if (!fEvents.OnProgress(file, fLastPosition, doneFile)) fCancel = true;
    return !fCancel;
}

int ExtractSession::DecodeInBlocks(archive* a, TAtomicFile* out, const std::string& target, const std::string& name) {
    const auto found = fBlockItems.find(fEntry);
    if (found == fBlockItems.end() || found->second.name != name) return 2;
    TLzma2Blocks blocks;
    blocks.path = fArchiveFile;
    blocks.item = found->second;
    blocks.target = target;
    if (out) {
        blocks.sink = [&](const uint8_t* data, size_t size, int& sysError) {
            if (fHooks.writeFault && (sysError = fHooks.writeFault(target)) != 0) return false;
            if (!out->Write(data, size, sysError)) return false;
            if (fHooks.afterBlock) fHooks.afterBlock(target);
            return true;
        };
    }
    const int64_t start = std::max<int64_t>(0, archive_filter_bytes(a, -1));
    const SevenZipLzma2Item& item = blocks.item;
    blocks.progress = [&](uint64_t done) {
        const long double share = item.unpackSize ? static_cast<long double>(done) / item.unpackSize : 1;
        return ProgressAt(static_cast<uint64_t>(start) + static_cast<uint64_t>(share * item.packSize), target, done,
                          false);
    };
    SevenZipStatus status;
    const int result = DecodeLzma2Blocks(blocks, status);
    if (result == 2) return 2;
    fReopen = true;
    if (result == -1) return Cancelled();
    if (result == 0) fStatus.Fail(status.errCode, status.lastError, status.file, status.detail);
    // The blocks' supervisor reports now and then, so a short item can end
    // before a stop was asked: the events are asked once more before it
    // replaces anything.
    if (result == 1 && !ProgressAt(static_cast<uint64_t>(start) + item.packSize, target, item.unpackSize, true))
        return Cancelled();
    return result;
}

bool ExtractSession::ReopenAfterCurrent(TOpenArchive& opened, const TArchiveSpan& archivePath) {
    fReopen = false;
    std::string why;
    opened = OpenSevenZip(archivePath, why);
    for (size_t i = 0; opened && i <= fEntry; ++i) {
        archive_entry* e = nullptr;
        if (archive_read_next_header(opened.get(), &e) < ARCHIVE_WARN) break;
        if (i == fEntry) return true;
    }
    const char* msg = opened ? archive_error_string(opened.get()) : nullptr;
    fStatus.Fail(szeDataError, 0, archivePath.Name(), msg ? msg : why.empty() ? "damaged archive" : why);
    return false;
}

// The open folder `rel` below the target (made when missing), or nullptr
// with the failure recorded. A link or a file on the way refuses the item.
const TDirHandle* ExtractSession::FolderOf(const std::string& rel, const std::string& name) {
    if (fOpen.Valid() && fOpenRel == rel) return &fOpen;
    int err = 0;
    fOpen = fRoot.OpenPath(rel, true, err);
    fOpenRel = rel;
    if (!fOpen.Valid()) {
        fOpenRel.clear();
        if (err == kErrLinkRefused || err == kErrNotFolder)
            fStatus.Refuse(name, "a folder on the way is a symbolic link or a file");
        else
            fStatus.Fail(szeCouldNotCreateFile, err, TargetOf(rel), "cannot create the folder");
        return nullptr;
    }
    // What a killed restore left here goes before anything new is written.
    if (fCleanedDirs.insert(rel).second) fOpen.RemoveLeftovers("");
    return &fOpen;
}

int ExtractSession::CopyData(archive* a, TAtomicFile* out, const std::string& target, const std::string& name) {
    if (const int inBlocks = DecodeInBlocks(a, out, target, name); inBlocks != 2) return inBlocks;
    uint64_t doneFile = 0;
    int sysErr = 0;
    std::vector<char> zeros;
    for (;;) {
        const void* buf = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int r = archive_read_data_block(a, &buf, &size, &offset);
        if (r == ARCHIVE_EOF) return 1;
        // libarchive reports a CRC mismatch of the file's data as a mere
        // warning; the data is wrong all the same, so it must not replace
        // the file on disk.
        if (r != ARCHIVE_OK) {
            FailOnLibrary(fStatus, archive_error_string(a), name);
            return 0;
        }
        // A hole: 7z has none, but a reader may hand out sparse blocks.
        while (out && offset >= 0 && static_cast<uint64_t>(offset) > doneFile) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(offset - doneFile, 1u << 20));
            zeros.assign(n, 0);
            if (!out->Write(zeros.data(), n, sysErr)) break;
            doneFile += n;
        }
        if (out && !sysErr && fHooks.writeFault) sysErr = fHooks.writeFault(target);
        if (out && (sysErr || !out->Write(buf, size, sysErr))) {
            fStatus.Fail(szeCouldNotCreateFile, sysErr, target, "write failed");
            return 0;
        }
        doneFile += size;
        if (fHooks.afterBlock) fHooks.afterBlock(target);
        if (!Progress(a, target, doneFile, false)) return Cancelled();
    }
}

int ExtractSession::ExtractFile(archive* a, archive_entry* e, const TDirHandle& dir, const std::string& leaf,
                                const std::string& target, const std::string& name) {
    TAtomicFile out(64u << 10);
    out.WriteBehind(fWriteBehind);
    int sysErr = 0;
    if (!out.Create(dir, leaf, sysErr)) {
        fStatus.Fail(szeCouldNotCreateFile, sysErr, target, "cannot create the file");
        return 0;
    }
    int res = CopyData(a, &out, target, name);
    if (res != 1) return res;
    // Set-id bits are not restored (an archive should not hand out
    // privileges), and the file is never more open than the umask allows.
    if (unsigned perm = archive_entry_perm(e) & kModeAccessBits) out.SetMode(TAtomicFile::WithUmask(perm));
    if (archive_entry_mtime_is_set(e)) {
        int64_t sec = std::clamp<int64_t>(archive_entry_mtime(e), -kLatestFileTime, kLatestFileTime);
        long nsec = archive_entry_mtime_nsec(e);
        out.SetTime(sec, static_cast<uint32_t>(nsec >= 0 && nsec < 1000000000 ? nsec : 0));
    }
    if (fEntry < fAttribs.size() && fAttribs[fEntry]) out.SetAttributes(*fAttribs[fEntry] & (faHidden | faSysFile));
    if (!out.Commit(false, true, sysErr)) {
        fStatus.Fail(szeCouldNotCreateFile, sysErr, target, "cannot replace the file");
        return 0;
    }
    return 1;
}

int ExtractSession::ExtractLink(archive_entry* e, const TDirHandle& dir, const std::string& leaf,
                                const std::string& target, const std::string& /*name*/) {
    const std::string linkValue = LinkValueOf(e);  // checked to stay inside
    int sysErr = 0;
    if (!dir.MakeLink(linkValue, leaf, sysErr)) {
        fStatus.Fail(szeCouldNotCreateFile, sysErr, target, "cannot create the link");
        return 0;
    }
    return 1;
}

TOpenArchive ExtractSession::OpenArchive(const TArchiveSpan& archivePath) {
    // A symbolic link to an archive is that archive, for reading.
    TReadFile file;
    TReadInfo info;
    int openErr = 0;
    if (!file.Open(archivePath.path, openErr) || !file.Info(info, openErr) || !info.regular) {
        fStatus.Fail(szeFileNotFound, 0, archivePath.Name(), openErr ? SystemErrorMessage(openErr) : "not a file");
        return {};
    }
    file.Close();
    if (!archivePath.Whole() && (archivePath.offset > info.size || archivePath.size > info.size - archivePath.offset)) {
        fStatus.Fail(szeDataError, 0, archivePath.Name(), "the archive reaches beyond the end of its file");
        return {};
    }
    const uint64_t total = archivePath.Whole() ? info.size : archivePath.size;
    // The headers' CRCs, every one of them, before the library reads a header.
    std::string headerWhy;
    if (!SevenZipVersionSound(archivePath, headerWhy)) {
        fStatus.Fail(szeCrcError, 0, archivePath.Name(), headerWhy);
        return {};
    }
    if (!SevenZipHeadersSound(archivePath, headerWhy)) {
        const bool malformed = headerWhy.rfind(kMalformedHeader, 0) == 0;
        fStatus.Fail(malformed ? szeDataError : szeCrcError, 0, archivePath.Name(), headerWhy);
        return {};
    }
    int err = 0;
    if (!fTestOnly) fRoot = TDirHandle::Open(fDest, err);
    if (!fTestOnly && !fRoot.Valid() && FsCreateDirs(fDest)) fRoot = TDirHandle::Open(fDest, err);
    if (!fTestOnly && !fRoot.Valid()) {
        fStatus.Fail(szeCouldNotCreateFile, err, fDest, "cannot open the target folder");
        return {};
    }
    std::vector<SevenZipLzma2Item> inBlocks;
    if (SevenZipLzma2Items(archivePath, kBlocksFrom, inBlocks))
        for (SevenZipLzma2Item& item : inBlocks) fBlockItems[item.entry] = std::move(item);
    // Hidden and system come from the header itself (the library passes on only read-only).
    if (!fTestOnly) SevenZipItemAttributes(archivePath, fAttribs);
    fArchiveFile = archivePath.path;
    std::string why;
    TOpenArchive a = OpenSevenZip(archivePath, why);
    if (!a) {
        fStatus.Fail(szeFileNotFound, why.empty() ? kErrOutOfMemory : 0, archivePath.Name(),
                     why.empty() ? "out of memory" : why);
        return {};
    }
    fEvents.OnTotal(total);
    return a;
}

// A test of one item: its data read through (so its CRC is checked), a link
// checked to stay inside; 1 sound, 0 damaged, -1 cancelled.
int ExtractSession::TestEntry(archive* a, archive_entry* e, const std::string& name) {
    if (KindOfEntry(e) != SevenZipItemKind::File) return 1;
    ++fFilesDone;
    int res = CopyData(a, nullptr, name, name);
    if (res != 1) return res;
    return Progress(a, name, static_cast<uint64_t>(archive_entry_size(e)), false) ? 1 : Cancelled();
}

// One item of the archive: 1 done or skipped, 0 failed, -1 cancelled. The
// item check comes first, the same for a test and an unpacking.
int ExtractSession::ExtractEntry(archive* a, archive_entry* e) {
    const char* raw = archive_entry_pathname_utf8(e);
    if (!raw) raw = archive_entry_pathname(e);
    std::string name = SevenZipNameFromUtf8(raw ? raw : "");
    const SevenZipItemKind kind = KindOfEntry(e);
    std::string rel, why;
    if (!fItems.Check(name, kind, kind == SevenZipItemKind::Link ? LinkValueOf(e) : "", rel, why)) {
        fStatus.Refuse(name, why);
        return 0;
    }
    // Devices, fifos and sockets are never restored, and never left out
    // without a word either.
    if (kind == SevenZipItemKind::Other) {
        fStatus.Refuse(name, "není soubor, složka ani symbolický odkaz");
        return 0;
    }
    if (kind == SevenZipItemKind::File) ++fFilesListed;
    if (fTestOnly) return TestEntry(a, e, name);
    const std::string target = TargetOf(rel);
    if (kind == SevenZipItemKind::Dir) {
        if (TFolderTime time; FolderTimeOf(e, rel, time)) fFolderTimes.push_back(std::move(time));
        return rel.empty() || FolderOf(rel, name) ? 1 : 0;
    }
    size_t slash = rel.rfind('/');
    const std::string relDir = slash == std::string::npos ? "" : rel.substr(0, slash);
    const std::string leaf = rel.substr(slash == std::string::npos ? 0 : slash + 1);
    const TDirHandle* dir = FolderOf(relDir, name);
    if (!dir) return 0;
    // A file the caller leaves out counts as dealt with.
    if (!fEvents.OnDoExtract(target)) return ++fFilesDone, 1;
    if (fCancel) return Cancelled();
    const TFileKind present = dir->KindOf(leaf);
    if (present == TFileKind::fkDir) {
        fStatus.Fail(szeCouldNotCreateFile, kErrIsFolder, target, "a folder is in the way");
        return 0;
    }
    if (present != TFileKind::fkNone) {
        bool overwrite = fEvents.OnOverwrite(target);
        if (fCancel) return Cancelled();
        if (!overwrite) return ++fFilesDone, 1;
    }
    int res = kind == SevenZipItemKind::Link ? ExtractLink(e, *dir, leaf, target, name)
                                             : ExtractFile(a, e, *dir, leaf, target, name);
    if (res != 1) return res;
    if (kind == SevenZipItemKind::File) ++fFilesDone;
    return Progress(a, target, static_cast<uint64_t>(archive_entry_size(e)), false) ? 1 : Cancelled();
}

// Every file the archive lists was written, tested or left out by the
// caller: an archive whose files all went nowhere is no unpacking.
int ExtractSession::AllFilesDealtWith(const TArchiveSpan& archivePath) {
    if (fFilesListed > 0 && fFilesDone == 0) {
        fStatus.Fail(szeDataError, 0, archivePath.Name(), "none of the archive's files was read");
        return 0;
    }
    ApplyFolderTimes(fDest, fFolderTimes);
    return 1;
}

int ExtractSession::Run(const TArchiveSpan& archivePath) {
    fStatus.Clear();
    TOpenArchive a = OpenArchive(archivePath);
    if (!a) return 0;
    if (!Progress(a.get(), "", 0, true)) return Cancelled();
    for (fEntry = 0;; ++fEntry) {
        if (fCancel) return Cancelled();
        archive_entry* e = nullptr;
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) return AllFilesDealtWith(archivePath);
        if (r < ARCHIVE_WARN) {
            // A file that libarchive takes for no 7z archive at all fails here
            // on its first header.
            FailOnLibrary(fStatus, archive_error_string(a.get()), archivePath.Name());
            return 0;
        }
        int res = ExtractEntry(a.get(), e);
        if (res != 1) return res;
        if (fReopen && !ReopenAfterCurrent(a, archivePath)) return 0;
    }
}

}  // namespace

int SevenZipReader::Extract(const TArchiveSpan& archivePath, const std::string& destDir, SevenZipExtractEvents& events,
                            SevenZipStatus& status) {
    return Run(archivePath, destDir, events, status, false);
}

int SevenZipReader::Test(const TArchiveSpan& archivePath, SevenZipExtractEvents& events, SevenZipStatus& status) {
    // Names are still checked against a folder: an item that would leave
    // any target folder makes the archive unsound.
    return Run(archivePath, "/", events, status, true);
}

int SevenZipReader::Run(const TArchiveSpan& archivePath, const std::string& destDir, SevenZipExtractEvents& events,
                        SevenZipStatus& status, bool testOnly) {
    fCancel = false;
    // 7z names are UTF-16; libarchive converts them through the thread's
    // locale, which must be UTF-8 for names beyond ASCII to survive.
    ScopedUtf8Locale utf8;
    try {
        ExtractSession session(destDir, events, status, fCancel, fHooks, testOnly, fWriteBehind);
        return session.Run(archivePath);
    } catch (const std::bad_alloc&) {
        status.Fail(szeDataError, kErrOutOfMemory, archivePath.Name(), "out of memory");
    } catch (const std::exception& e) {
        status.Fail(szeDataError, 0, archivePath.Name(), e.what());
    }
    return 0;
}

bool SevenZipReader::UnpackedSize(const TArchiveSpan& archivePath, uint64_t& bytes) {
    bytes = 0;
    ScopedUtf8Locale utf8;
    std::string why;
    TOpenArchive a = OpenSevenZip(archivePath, why);
    if (!a) return false;
    // The sizes come from the archive's header; skipping an item that has
    // not been read decodes nothing.
    for (;;) {
        archive_entry* e = nullptr;
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) return true;
        if (r < ARCHIVE_WARN) return false;
        if (archive_entry_size_is_set(e) && archive_entry_size(e) > 0) {
            // A header may claim absurd sizes: the sum stops at the largest.
            const uint64_t size = static_cast<uint64_t>(archive_entry_size(e));
            bytes = size > UINT64_MAX - bytes ? UINT64_MAX : bytes + size;
        }
        if (archive_read_data_skip(a.get()) < ARCHIVE_WARN) return false;
    }
}

namespace {

// Each item of `archivePath` as an unpacking would take it, its name
// checked and cleaned (`rel`), nothing decoded: `each(entry, kind, rel)`.
// False when it cannot be read as 7z or an item would be refused.
bool ForEachItem(const TArchiveSpan& archivePath,
                 const std::function<void(archive_entry*, SevenZipItemKind, const std::string&)>& each) {
    ScopedUtf8Locale utf8;
    std::string why;
    TOpenArchive a = OpenSevenZip(archivePath, why);
    if (!a) return false;
    SevenZipItemCheck check;
    for (;;) {
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) return true;
        if (r < ARCHIVE_WARN) return false;
        const char* raw = archive_entry_pathname_utf8(e);
        if (!raw) raw = archive_entry_pathname(e);
        const SevenZipItemKind kind = KindOfEntry(e);
        std::string rel;
        if (kind == SevenZipItemKind::Other ||
            !check.Check(SevenZipNameFromUtf8(raw ? raw : ""), kind,
                         kind == SevenZipItemKind::Link ? LinkValueOf(e) : "", rel, why))
            return false;
        each(e, kind, rel);
        if (archive_read_data_skip(a.get()) < ARCHIVE_WARN) return false;
    }
}

}  // namespace

bool SevenZipReader::ListItems(const TArchiveSpan& archivePath, std::map<std::string, SevenZipItemKind>& items) {
    items.clear();
    return ForEachItem(archivePath, [&](archive_entry*, SevenZipItemKind kind, const std::string& rel) {
        for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
            items[rel.substr(0, slash)] = SevenZipItemKind::Dir;
        if (!rel.empty()) items[rel] = kind;  // "" is the target folder itself
    });
}

bool SevenZipReader::RestoreFolderTimes(const TArchiveSpan& archivePath, const std::string& destDir) {
    std::vector<TFolderTime> times;
    const bool read = ForEachItem(archivePath, [&](archive_entry* e, SevenZipItemKind kind, const std::string& rel) {
        if (TFolderTime time; kind == SevenZipItemKind::Dir && FolderTimeOf(e, rel, time)) times.push_back(time);
    });
    if (!read) return false;
    std::string dest = destDir;
    while (dest.size() > 1 && IsPathDelimiter(dest.back())) dest.pop_back();
    ApplyFolderTimes(dest, times);
    return true;
}

std::string SevenZipReader::LibraryVersion() { return archive_version_details(); }

}  // namespace tresorio
