// The error text table: loading the built-in tables and their override files,
// and template lookup.
#include "framework/error_texts.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

#include "framework/builtin_resources.h"
#include "framework/err.h"
#include "framework/log.h"
#include "framework/text_decode.h"
#include "platform/path.h"
#include "platform/command_line.h"
#include "platform/file_system.h"
#include "platform/read_file.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// Every program of the product shares one name for its override files, so the
// window and the command-line front end read the same texts.
constexpr const char* kProgramName = "tresorio";
// At most this much of a resource is read, as with the Windows resource copy.
constexpr size_t kMaxResourceBytes = 1 << 20;

// The table is replaced whole (start-up, tests) and read without a lock by the
// lookups; a shared pointer swapped atomically keeps a reader's copy alive.
std::mutex gReplaceMutex;
std::shared_ptr<const TErrorTextMap> gTable;

std::shared_ptr<const TErrorTextMap> CurrentTable() { return std::atomic_load(&gTable); }

void ReplaceTable(std::shared_ptr<const TErrorTextMap> table) {
    std::lock_guard lock(gReplaceMutex);
    std::atomic_store(&gTable, std::move(table));
}

std::string ReadEmbedded(const std::string& name) { return std::string(BuiltInResourceText(name)); }

// The resource text ends at its first NUL character.
std::string ResourceText(std::string raw) {
    if (raw.size() > kMaxResourceBytes) raw.resize(kMaxResourceBytes);
    size_t nul = raw.find('\0');
    if (nul != std::string::npos) raw.resize(nul);
    return raw;
}

// False when the file does not exist or cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes) {
    int sysError = 0;
    return ReadWholeFile(path, bytes, sysError);
}

void LoadSource(const TResourceReader& read, const std::string& resource, const std::string& overridePath,
                bool logResourceFailure, TErrorTextMap& table) {
    try {
        std::string text = ResourceText(read(resource));
        if (!Trim(text).empty()) ParseErrorTexts(text, table);
    } catch (const std::exception& e) {
        if (logResourceFailure && !FsFileExists(overridePath))
            GlobalLog(nullptr, 4, std::string("ERRRES:") + ExceptionClassName(e) + " " + e.what());
    }
    try {
        std::string bytes;
        if (ReadFileBytes(overridePath, bytes)) ParseErrorTexts(DecodeTextBytes(bytes), table);
    } catch (const std::exception&) {
        // An unreadable override file leaves the built-in texts in place.
    }
}

}  // namespace

void ParseErrorTexts(const std::string& text, TErrorTextMap& table) {
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (end == std::string::npos)
            pos = text.size() + 1;
        else
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);

        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.rfind("//", 0) == 0) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        int code = ErrorStrToCode(line.substr(0, eq), 2);
        std::string value = line.substr(eq + 1);
        if (value.empty())
            table.erase(code);
        else
            table[code] = value;
    }
}

void LoadErrorTextsFrom(const std::string& programDir, const std::string& programName,
                        const TResourceReader& readResource) {
    TResourceReader read = readResource ? readResource : TResourceReader(ReadEmbedded);
    auto table = std::make_shared<TErrorTextMap>();
    LoadSource(read, "QVERRORS", programDir + "QVerrors.ini", true, *table);
    LoadSource(read, "QVAPPERRORS", programDir + programName + ".errors.ini", false, *table);
    ReplaceTable(std::move(table));
}

void LoadErrorTexts() {
    LoadErrorTextsFrom(FolderOfPath(ExecutablePath()), kProgramName);
}

void ClearErrorTexts() { ReplaceTable(nullptr); }

TErrorTextMap ErrorTextTableSnapshot() {
    auto table = CurrentTable();
    return table ? *table : TErrorTextMap{};
}

std::string GetErrorTemplate(int code, const std::string& extra) {
    auto table = CurrentTable();
    const std::string* found = nullptr;
    if (table) {
        auto it = table->find(code);
        if (it == table->end() && code > 9999999) it = table->find(code / 100 * 100);
        if (it != table->end()) found = &it->second;
    }
    if (!found) return extra.empty() ? "Neznámá chyba %s" : "%s";
    return TextUnescape(*found);
}

}  // namespace tresorio
