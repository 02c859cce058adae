// Deleting in a folder whose permissions keep its files: the second attempt
// at a file clears the file's own read-only bit and nothing else. The folder
// is not ours to make writable.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "framework/delete_files.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The super-user may delete anywhere: the test acts as the user nobody,
// who owns the folder, for its own lifetime.
class ActAsOwner {
public:
    explicit ActAsOwner(const std::string& root, const std::string& folder) {
        if (::geteuid() != 0) return;
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) return;
        ::chmod(root.c_str(), 0755);
        for (const auto& e : fs::recursive_directory_iterator(folder))
            ::chown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid);
        ::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid);
        fSwitched = ::seteuid(nobody->pw_uid) == 0;
    }
    ~ActAsOwner() {
        if (fSwitched) (void)::seteuid(0);
    }
    bool Usable() const { return fSwitched || ::geteuid() != 0; }

private:
    bool fSwitched = false;
};

TEST(DeleteFilesModeTest, SecondAttemptLeavesTheFolderReadOnly) {
    test::TempTree t;
    t.File("ro/a.txt", "kept");
    t.File("ro/b.txt", "kept");
    t.Mode("ro/b.txt", 0444);
    t.Mode("ro", 0555);
    ActAsOwner owner(t.Root(), t.Path("ro"));
    if (!owner.Usable() || !fs::exists(t.Path("ro/a.txt")))
        GTEST_SKIP() << "needs the user nobody to reach the temporary folder as the folder's owner";
    TDeleteFilesEx del;
    EXPECT_FALSE(del.DeleteFilesEx(t.Path("ro/"), "*.*"));
    EXPECT_EQ(del.DeletedCount, 0);
    EXPECT_TRUE(fs::exists(t.Path("ro/a.txt")));
    EXPECT_TRUE(fs::exists(t.Path("ro/b.txt")));
    EXPECT_EQ(ModeOf(t.Path("ro")), mode_t(0555));
    // The file that failed twice lost its own read-only bit, nothing more.
    EXPECT_EQ(ModeOf(t.Path("ro/b.txt")), mode_t(0644));
}

}  // namespace
}  // namespace tresorio
