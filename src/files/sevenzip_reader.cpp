#include "files/sevenzip_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <vector>
#include <algorithm>

#include "files/sevenzip_header.h"
#include "files/sevenzip_paths.h"
#include "platform/text.h"
#include "platform/utf8_locale.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;

struct ArchiveFree {
    void operator()(archive* a) const {
        if (a) archive_read_free(a);
    }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A hidden name beside `target` to write it under first. The target's own
// name is shortened so that the added parts keep within the 255 bytes a file
// name may have: a name the archive could hold must also come back.
std::string TempNameBeside(const std::string& target, const std::string& suffix) {
    fs::path t(target);
    std::string base = t.filename().string();
    constexpr size_t kKeep = 200;
    if (base.size() > kKeep) {
        size_t cut = kKeep;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        base.resize(cut);
    }
    return (t.parent_path() / ("." + base + suffix)).string();
}

// A file being written under a temporary name; removed unless committed.
class TempOutput {
public:
    ~TempOutput() { Discard(); }
    bool Create(const std::string& target, int& sysError) {
        thread_local std::mt19937 rng{std::random_device{}()};
        for (int attempt = 0; attempt < 20; ++attempt) {
            fName = TempNameBeside(target, ".tmp" + std::to_string(rng() % 1000000));
            fFile.reset(std::fopen(fName.c_str(), "wbx"));
            if (fFile) {
                std::setvbuf(fFile.get(), nullptr, _IOFBF, 1u << 20);
                return true;
            }
            if (errno != EEXIST) break;
        }
        sysError = errno ? errno : EIO;
        fName.clear();
        return false;
    }
    bool Write(const void* data, size_t size, int& sysError) {
        if (size && std::fwrite(data, 1, size, fFile.get()) != size) {
            sysError = errno ? errno : EIO;
            return false;
        }
        return true;
    }
    bool Close(int& sysError) {
        std::FILE* f = fFile.release();
        if (f && std::fclose(f) != 0) {
            sysError = errno ? errno : EIO;
            return false;
        }
        return true;
    }
    const std::string& Name() const { return fName; }
    void Commit() { fName.clear(); }
    void Discard() {
        fFile.reset();
        if (!fName.empty()) {
            std::error_code ec;
            fs::remove(fName, ec);
            fName.clear();
        }
    }

private:
    FilePtr fFile;
    std::string fName;
};

// The library's error number for a libarchive failure message.
int ClassifyArchiveError(const char* msg) {
    std::string m = msg ? msg : "";
    if (ContainsText(m, "CRC") || ContainsText(m, "checksum")) return szeCrcError;
    if (ContainsText(m, "unsupported") || ContainsText(m, "encrypt") || ContainsText(m, "passphrase"))
        return szeUnsupportedMethod;
    return szeDataError;
}

class ExtractSession {
public:
    ExtractSession(const std::string& destDir, SevenZipExtractEvents& events, SevenZipStatus& status,
                   std::atomic<bool>& cancel)
        : fDest(destDir), fEvents(events), fStatus(status), fCancel(cancel) {
        while (fDest.size() > 1 && (fDest.back() == '/' || fDest.back() == '\\')) fDest.pop_back();
    }
    int Run(const std::string& archivePath);

private:
    bool ParentsAreRealFolders(const std::string& target);
    int ExtractFile(archive* a, archive_entry* e, const std::string& target, const std::string& name);
    int ExtractLink(archive_entry* e, const std::string& target, const std::string& name);
    bool Progress(archive* a, const std::string& file, uint64_t doneFile, bool force);
    int Cancelled() {
        fStatus.Fail(szeUserCanceled, 0, "", "cancelled");
        return -1;
    }

    std::string fDest;
    SevenZipExtractEvents& fEvents;
    SevenZipStatus& fStatus;
    std::atomic<bool>& fCancel;
    std::set<std::string> fCheckedDirs;
    std::chrono::steady_clock::time_point fLastReport{};
};

bool ExtractSession::Progress(archive* a, const std::string& file, uint64_t doneFile, bool force) {
    auto now = std::chrono::steady_clock::now();
    if (!force && now - fLastReport < std::chrono::milliseconds(50)) return !fCancel;
    fLastReport = now;
    int64_t pos = archive_filter_bytes(a, -1);
    if (!fEvents.OnProgress(file, pos > 0 ? static_cast<uint64_t>(pos) : 0, doneFile)) fCancel = true;
    return !fCancel;
}

// Every folder between the target folder and the item must be a real folder
// (or not exist yet): a symbolic link there would carry the write elsewhere.
bool ExtractSession::ParentsAreRealFolders(const std::string& target) {
    fs::path rel = fs::path(target).lexically_relative(fDest).parent_path();
    fs::path cur = fDest;
    for (const auto& part : rel) {
        cur /= part;
        std::string key = cur.string();
        if (fCheckedDirs.count(key)) continue;
        std::error_code ec;
        auto st = fs::symlink_status(cur, ec);
        if (!ec && fs::is_symlink(st)) return false;
        if (!ec && fs::exists(st) && !fs::is_directory(st)) return false;
        if (!ec && fs::is_directory(st)) fCheckedDirs.insert(key);
    }
    return true;
}

int ExtractSession::ExtractFile(archive* a, archive_entry* e, const std::string& target, const std::string& name) {
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (ec) {
        fStatus.Fail(szeCouldNotCreateFile, ec.value(), target, "cannot create the folder");
        return 0;
    }
    TempOutput out;
    int sysErr = 0;
    if (!out.Create(target, sysErr)) {
        fStatus.Fail(szeCouldNotCreateFile, sysErr, target, "cannot create the file");
        return 0;
    }
    uint64_t doneFile = 0;
    for (;;) {
        const void* buf = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int r = archive_read_data_block(a, &buf, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        // libarchive reports a CRC mismatch of the file's data as a mere
        // warning; the data is wrong all the same, so it must not replace
        // the file on disk.
        if (r != ARCHIVE_OK) {
            const char* msg = archive_error_string(a);
            fStatus.Fail(ClassifyArchiveError(msg), 0, name, msg ? msg : "damaged archive");
            return 0;
        }
        if (offset >= 0 && static_cast<uint64_t>(offset) > doneFile) {
            // A hole: 7z has none, but a reader may hand out sparse blocks.
            std::vector<char> zeros(static_cast<size_t>(std::min<uint64_t>(offset - doneFile, 1u << 20)));
            while (doneFile < static_cast<uint64_t>(offset)) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(offset - doneFile, zeros.size()));
                if (!out.Write(zeros.data(), n, sysErr)) {
                    fStatus.Fail(szeCouldNotCreateFile, sysErr, target, "write failed");
                    return 0;
                }
                doneFile += n;
            }
        }
        if (!out.Write(buf, size, sysErr)) {
            fStatus.Fail(szeCouldNotCreateFile, sysErr, target, "write failed");
            return 0;
        }
        doneFile += size;
        if (!Progress(a, target, doneFile, false)) return Cancelled();
    }
    if (!out.Close(sysErr)) {
        fStatus.Fail(szeCouldNotCreateFile, sysErr, target, "write failed");
        return 0;
    }
    if (unsigned perm = archive_entry_perm(e) & 0777) {
        // Set-id bits are not restored: an archive should not be able to hand
        // out privileges.
        fs::permissions(out.Name(), static_cast<fs::perms>(perm), ec);
    }
    if (archive_entry_mtime_is_set(e)) {
        auto since = std::chrono::seconds(archive_entry_mtime(e)) + std::chrono::nanoseconds(archive_entry_mtime_nsec(e));
        auto sys = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
        fs::last_write_time(out.Name(), std::chrono::file_clock::from_sys(sys), ec);
    }
    fs::rename(out.Name(), target, ec);
    if (ec) {
        fStatus.Fail(szeCouldNotCreateFile, ec.value(), target, "cannot replace the file");
        return 0;
    }
    out.Commit();
    return 1;
}

int ExtractSession::ExtractLink(archive_entry* e, const std::string& target, const std::string& name) {
    const char* value = archive_entry_symlink_utf8(e);
    if (!value) value = archive_entry_symlink(e);
    std::string linkValue = SevenZipNameFromUtf8(value ? value : "");
    std::string why;
    if (!SevenZipLinkStaysInside(name, linkValue, why)) {
        fStatus.Fail(szeDataError, 0, name, why);
        return 0;
    }
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    std::string tmp = TempNameBeside(target, ".tmplink");
    fs::remove(tmp, ec);
    fs::create_symlink(linkValue, tmp, ec);
    if (!ec) fs::rename(tmp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        fStatus.Fail(szeCouldNotCreateFile, ec.value(), target, "cannot create the link");
        return 0;
    }
    return 1;
}

int ExtractSession::Run(const std::string& archivePath) {
    fStatus.Clear();
    std::error_code ec;
    if (!fs::is_regular_file(archivePath, ec)) {
        fStatus.Fail(szeFileNotFound, 0, archivePath, "archive not found");
        return 0;
    }
    uint64_t archiveSize = fs::file_size(archivePath, ec);
    ArchivePtr a(archive_read_new());
    if (!a) {
        fStatus.Fail(szeFileNotFound, ENOMEM, archivePath, "out of memory");
        return 0;
    }
    archive_read_support_format_7zip(a.get());
    if (archive_read_open_filename(a.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
        const char* msg = archive_error_string(a.get());
        fStatus.Fail(szeFileNotFound, 0, archivePath, msg ? msg : "not a 7z archive");
        return 0;
    }
    fEvents.OnTotal(archiveSize);
    if (!Progress(a.get(), "", 0, true)) return Cancelled();

    for (;;) {
        if (fCancel) return Cancelled();
        archive_entry* e = nullptr;
        int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            const char* msg = archive_error_string(a.get());
            // A file that libarchive takes for no 7z archive at all fails here
            // on its first header.
            fStatus.Fail(ClassifyArchiveError(msg), 0, archivePath, msg ? msg : "damaged archive");
            return 0;
        }
        const char* raw = archive_entry_pathname_utf8(e);
        if (!raw) raw = archive_entry_pathname(e);
        std::string name = SevenZipNameFromUtf8(raw ? raw : "");
        std::string target, why;
        if (!SevenZipTargetPath(fDest, name, target, why)) {
            fStatus.Fail(szeDataError, 0, name, why);
            return 0;
        }
        if (!ParentsAreRealFolders(target)) {
            fStatus.Fail(szeDataError, 0, name, "a folder on the way is a symbolic link or a file");
            return 0;
        }
        const auto type = archive_entry_filetype(e);
        if (type == AE_IFDIR) {
            fs::create_directories(target, ec);
            if (ec && !fs::is_directory(target)) {
                fStatus.Fail(szeCouldNotCreateFile, ec.value(), target, "cannot create the folder");
                return 0;
            }
            continue;
        }
        if (type != AE_IFREG && type != AE_IFLNK) continue;  // devices, fifos: never restored
        if (!fEvents.OnDoExtract(target)) continue;
        if (fCancel) return Cancelled();
        auto st = fs::symlink_status(target, ec);
        if (!ec && fs::exists(st)) {
            if (fs::is_directory(st)) {
                fStatus.Fail(szeCouldNotCreateFile, EISDIR, target, "a folder is in the way");
                return 0;
            }
            bool overwrite = fEvents.OnOverwrite(target);
            if (fCancel) return Cancelled();
            if (!overwrite) continue;
        }
        int res = type == AE_IFLNK ? ExtractLink(e, target, name) : ExtractFile(a.get(), e, target, name);
        if (res != 1) return res;
        if (!Progress(a.get(), target, static_cast<uint64_t>(archive_entry_size(e)), false)) return Cancelled();
    }
    return 1;
}

}  // namespace

int SevenZipReader::Extract(const std::string& archivePath, const std::string& destDir, SevenZipExtractEvents& events,
                            SevenZipStatus& status) {
    fCancel = false;
    // 7z names are UTF-16; libarchive converts them through the thread's
    // locale, which must be UTF-8 for names beyond ASCII to survive.
    ScopedUtf8Locale utf8;
    try {
        ExtractSession session(destDir, events, status, fCancel);
        return session.Run(archivePath);
    } catch (const std::bad_alloc&) {
        status.Fail(szeDataError, ENOMEM, archivePath, "out of memory");
    } catch (const std::exception& e) {
        status.Fail(szeDataError, 0, archivePath, e.what());
    }
    return 0;
}

std::string SevenZipReader::LibraryVersion() { return archive_version_details(); }

}  // namespace tresorio
