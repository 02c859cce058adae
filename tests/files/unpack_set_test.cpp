// Several archives unpacked at once: what a disk that fills under one of
// them tells the operator.
#include "files/unpack_set.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "framework/services.h"
#include "support/sevenzip_events.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr int kDiskFull = 112;  // ERROR_DISK_FULL
#else
constexpr int kDiskFull = ENOSPC;
#endif


class UnpackSetTest : public ::testing::Test {
protected:
    // An archive `name` of one file `item` with `size` bytes.
    std::string Archive(const std::string& name, const std::string& item, size_t size) {
        tree.File("src/" + item, std::string(size, 'x'));
        test::AcceptAllEvents ev;
        SevenZipStatus st;
        const std::string path = tree.Path(name);
        EXPECT_EQ(SevenZipWriter().Write(path, {{tree.Path("src/" + item), item, ""}}, ev, st), 1) << st.detail;
        return path;
    }
    TUnpackJob Job(const std::string& archive, const std::string& dest) {
        TUnpackJob job;
        job.archive = archive;
        job.destDir = tree.Path(dest);
        return job;
    }

    TScopedServices services{{}};
    test::TempTree tree;
    TErr err;
};

// The staging's disk fills while the data part is unpacked: the part fails
// as "no room", naming the file it was writing, never as damaged.
TEST_F(UnpackSetTest, DiskThatFillsNamesTheFileAndIsNoDamage) {
    std::vector<TUnpackJob> jobs{Job(Archive("KorviData.7z", "db.fdb", 3000000), "data"),
                                 Job(Archive("KorviBin.7z", "Korvi.exe", 3000000), "prog")};
    const std::string full = tree.Path("data/db.fdb");
    jobs[0].hooks.writeFault = [&](const std::string& target) { return target == full ? kDiskFull : 0; };
    EXPECT_FALSE(UnpackArchivesAtOnce(jobs, err, "Příprava zálohy", nullptr));
    EXPECT_EQ(jobs[0].result, 0);
    EXPECT_EQ(jobs[0].verdict.cause, TUnpackCause::ucNoRoom);
    EXPECT_EQ(jobs[0].verdict.file, full);
    EXPECT_EQ(UnpackVerdictLine(jobs[0].verdict, "část zálohy KorviData"),
              "Chyba: na disku není dost místa pro rozbalení zálohy: " + full + ".");
    EXPECT_EQ(err.XLastErrorExtraText(),
              tree.Path("KorviData.7z") + ": na disku není dost místa pro rozbalení zálohy: " + full + ".");
    EXPECT_FALSE(fs::exists(full));
}

}  // namespace
}  // namespace tresorio
