// Files that hold the shop's data are not for every user of the computer:
// an archive (the backup file, its inner parts) is its owner's alone, the
// log its owner's and the owner's group's, whatever the umask allows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/sevenzip_writer.h"
#include "framework/cached_file.h"
#include "support/sevenzip_events.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(FileModes, ArchiveIsTheOwnersAndTheLogTheOwnersGroupsToo) {
    test::TempTree t;
    t.File("src/config.xml", "<heslo/>");
    // A permissive umask: the modes are the program's, not the session's.
    const mode_t old = ::umask(0);
    test::AcceptAllEvents ev;
    SevenZipStatus st;
    EXPECT_EQ(SevenZipWriter().Write(t.Path("zaloha.7z"), {{t.Path("src/config.xml"), "config.xml", ""}}, ev, st), 1);
    // Written again over an older one that others could read.
    ::chmod(t.Path("zaloha.7z").c_str(), 0644);
    EXPECT_EQ(SevenZipWriter().Write(t.Path("zaloha.7z"), {{t.Path("src/config.xml"), "config.xml", ""}}, ev, st), 1);
    {
        TCachedFileWithBak log;
        log.SetFileNameCached(t.Path("log/tresorio.log"));
        log.WriteLn("řádek");
    }
    ::umask(old);
    EXPECT_EQ(ModeOf(t.Path("zaloha.7z")), 0600u);
    EXPECT_EQ(ModeOf(t.Path("log/tresorio.log")), 0640u);
}

}  // namespace
}  // namespace tresorio
