// A folder tree for one test: a fresh folder under the system's temporary
// folder, filled with files and folders by relative names, removed again
// (permissions and read-only attributes taken back first) when the object
// goes away.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/file_system.h"
#include "platform/last_error.h"
#include "platform/path.h"

namespace tresorio::test {

// A UTF-8 name as the C++ library's path (which takes a narrow name in the
// ANSI code page on Windows).
inline std::filesystem::path Utf8Path(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// The whole content of a file ("" when it cannot be read).
inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes `text` to `file`, making the missing parent folders.
inline void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}
inline std::string ReadText(const std::string& file) { return ReadText(Utf8Path(file)); }
inline void WriteText(const std::string& file, const std::string& text) { WriteText(Utf8Path(file), text); }

// Hides the entry `path` the system's way: on Windows its hidden attribute is
// set; on POSIX the entry's name, which must start with ".", hides it.
void MarkHidden(const std::string& path);

// Whether a read-only file keeps this process from writing it: always on
// Windows, where the attribute binds administrators too; on POSIX for every
// user but the super-user.
bool ReadOnlyBindsThisUser();

class TempTree {
public:
    // A folder that cannot be made is told, with the folder and the
    // system's reason, as an exception the test reports: an abort would end
    // the program before its buffered output, leaving a failure without a word.
    TempTree() {
        const std::string base = FsSystemTempDir();
        fRoot = FsMakeTempDir(base, "tresorio-tree-");
        if (fRoot.empty()) {
            const int error = GetLastErrorQV();
            throw std::runtime_error("no test folder in " + base + ": " + SystemErrorMessage(error));
        }
    }
    ~TempTree() {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 fRoot, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink(ec)) Open(it->path());
        }
        Open(fRoot);
        std::filesystem::remove_all(fRoot, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root folder, absolute, with a trailing delimiter.
    std::string Root() const { return fRoot + kPathDelimiter; }
    // `rel` ("a/b", "/" between its parts) below the root, written the
    // system's way.
    std::string Path(const std::string& rel) const { return Root() + SlashesToNative(rel); }

    // A file with `content`; missing parent folders are made.
    void File(const std::string& rel, const std::string& content = "x") const { WriteText(Path(rel), content); }
    void Dir(const std::string& rel) const { std::filesystem::create_directories(Utf8Path(Path(rel))); }
    // A file or folder hidden the system's way (see MarkHidden).
    void Hidden(const std::string& rel) const { MarkHidden(Path(rel)); }
    // A symbolic link at `rel` pointing to `target` (as written).
    void Link(const std::string& rel, const std::string& target) const {
        std::filesystem::create_symlink(target, Path(rel));
    }
    void Mode(const std::string& rel, unsigned mode) const {
        std::error_code ec;
        std::filesystem::permissions(Path(rel), static_cast<std::filesystem::perms>(mode), ec);
    }

private:
    // Writable for its owner again (on Windows: the read-only attribute
    // taken away), so that it can be removed.
    static void Open(const std::filesystem::path& entry) {
        std::error_code ec;
        std::filesystem::permissions(entry, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec,
                                     ec);
    }

    std::string fRoot;
};

}  // namespace tresorio::test
