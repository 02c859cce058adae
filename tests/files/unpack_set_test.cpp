// Several archives unpacked at once: what a disk that fills under one of
// them tells the operator, and archives read where they lie inside another.
#include "files/unpack_set.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>

#include "files/sevenzip_header_check.h"
#include "framework/services.h"
#include "support/tree_snapshot.h"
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
    EXPECT_EQ(UnpackArchivesAtOnce(jobs, err, "Příprava zálohy", nullptr), TOpResult::orFailed);
    EXPECT_EQ(jobs[0].result, 0);
    EXPECT_EQ(jobs[0].verdict.cause, TUnpackCause::ucNoRoom);
    EXPECT_EQ(jobs[0].verdict.file, full);
    EXPECT_EQ(UnpackVerdictLine(jobs[0].verdict, "část zálohy KorviData"),
              "Chyba: na disku není dost místa pro rozbalení zálohy: " + full + ".");
    EXPECT_EQ(err.XLastErrorExtraText(),
              tree.Path("KorviData.7z") + ": na disku není dost místa pro rozbalení zálohy: " + full + ".");
    EXPECT_FALSE(fs::exists(full));
}

// Bytes no coder shrinks.
std::string Noise(size_t size, unsigned variant) {
    std::mt19937 gen(variant);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    return bytes;
}

void FlipByteAt(const std::string& file, uint64_t offset) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(static_cast<std::streamoff>(offset));
    const char c = static_cast<char>(f.get());
    f.seekp(static_cast<std::streamoff>(offset));
    f.put(static_cast<char>(c ^ 0x55));
}

std::string BytesAt(const std::string& file, uint64_t offset, uint64_t size) {
    std::ifstream f(file, std::ios::binary);
    f.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(static_cast<size_t>(size), '\0');
    f.read(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
}

// Two archives packed into an outer one beside a text it compresses and an
// empty file: the outer file stores the archives as they are, and they are
// found where they lie, read from there to the same files, and a byte
// changed there is damage that the outer file's CRC confirms.
class InPlaceTest : public UnpackSetTest {
protected:
    void SetUp() override {
        tree.File("prog/Korvi.exe", Noise(200000, 1));
        tree.File("prog/sub/readme.txt", std::string(50000, 'r'));
        tree.File("data/db.fdb", std::string(300000, 'd') + Noise(100000, 2));
        test::AcceptAllEvents ev;
        SevenZipStatus st;
        ASSERT_EQ(SevenZipWriter().Write(tree.Path("KorviBin.7z"),
                                         {{tree.Path("prog/Korvi.exe"), "Korvi.exe", ""},
                                          {tree.Path("prog/sub/readme.txt"), "sub/readme.txt", ""}},
                                         ev, st), 1) << st.detail;
        ASSERT_EQ(SevenZipWriter().Write(tree.Path("KorviData.7z"), {{tree.Path("data/db.fdb"), "db.fdb", ""}}, ev, st), 1)
            << st.detail;
        tree.File("note.txt", std::string(100000, 'n'));
        tree.File("empty.txt", "");
        ASSERT_EQ(SevenZipWriter().Write(outer,
                                         {{tree.Path("note.txt"), "note.txt", ""},
                                          {tree.Path("empty.txt"), "empty.txt", ""},
                                          {tree.Path("KorviData.7z"), "KorviData.7z", ""},
                                          {tree.Path("KorviBin.7z"), "KorviBin.7z", ""}},
                                         ev, st), 1) << st.detail;
    }
    // The archive `name` where it lies in the outer file.
    TArchiveSpan Span(const std::vector<SevenZipStoredItem>& items, const std::string& name) {
        TArchiveSpan span(outer);
        for (const SevenZipStoredItem& item : items) {
            if (item.name != name) continue;
            span.offset = item.offset;
            span.size = item.size;
        }
        return span;
    }
    const std::string outer = tree.Path("backup.7z");
};

TEST_F(InPlaceTest, StoredArchivesAreFoundWhereTheyLie) {
    std::vector<SevenZipStoredItem> items;
    ASSERT_TRUE(SevenZipStoredItems(outer, items));
    std::vector<std::string> names;
    for (const SevenZipStoredItem& item : items) {
        names.push_back(item.name);
        EXPECT_EQ(BytesAt(outer, item.offset, item.size), test::ReadText(tree.Path(item.name))) << item.name;
        EXPECT_TRUE(item.crc.has_value()) << item.name;
        EXPECT_TRUE(SevenZipStoredItemSound(outer, item)) << item.name;
    }
    // The text is compressed and the empty file has no data: neither lies anywhere.
    EXPECT_EQ(names, (std::vector<std::string>{"KorviData.7z", "KorviBin.7z"}));
}

TEST_F(InPlaceTest, ArchivesWhereTheyLieUnpackAndTestLikeTheirFiles) {
    std::vector<SevenZipStoredItem> items;
    ASSERT_TRUE(SevenZipStoredItems(outer, items));
    for (bool testOnly : {false, true}) {
        std::vector<TUnpackJob> jobs{Job(outer, "out-data"), Job(outer, "out-prog")};
        jobs[0].archive = Span(items, "KorviData.7z");
        jobs[1].archive = Span(items, "KorviBin.7z");
        for (TUnpackJob& job : jobs) job.testOnly = testOnly;
        EXPECT_EQ(UnpackArchivesAtOnce(jobs, err, "Příprava zálohy", nullptr), TOpResult::orDone)
            << jobs[0].failure << jobs[1].failure;
        if (testOnly) continue;
        EXPECT_EQ(test::Snapshot(tree.Path("out-data")), test::Snapshot(tree.Path("data")));
        EXPECT_EQ(test::Snapshot(tree.Path("out-prog")), test::Snapshot(tree.Path("prog")));
        uint64_t bytes = 0;
        EXPECT_TRUE(SevenZipReader::UnpackedSize(jobs[1].archive, bytes));
        EXPECT_EQ(bytes, 250000u);
    }
}

// A changed byte at each place of an archive lying in the outer file: its
// header, its data. The archive fails as damaged wherever it is read from,
// and the outer file's CRC of it no longer matches.
TEST_F(InPlaceTest, ChangedByteWhereTheArchiveLiesIsDamage) {
    std::vector<SevenZipStoredItem> items;
    ASSERT_TRUE(SevenZipStoredItems(outer, items));
    const TArchiveSpan data = Span(items, "KorviData.7z");
    const std::string sound = test::ReadText(outer);
    for (uint64_t at : {uint64_t{40}, data.size / 2, data.size - 10}) {
        std::ofstream(outer, std::ios::binary | std::ios::trunc) << sound;
        FlipByteAt(outer, data.offset + at);
        std::vector<TUnpackJob> jobs{Job(outer, "out-data")};
        jobs[0].archive = data;
        jobs[0].testOnly = true;
        EXPECT_EQ(UnpackArchivesAtOnce(jobs, err, "Kontrola zálohy", nullptr), TOpResult::orFailed) << at;
        EXPECT_EQ(jobs[0].verdict.cause, TUnpackCause::ucDamaged) << at;
        std::vector<SevenZipStoredItem> after;
        ASSERT_TRUE(SevenZipStoredItems(outer, after)) << at;
        EXPECT_FALSE(SevenZipStoredItemSound(outer, after[0])) << at;
    }
}

// Forms that are not read in place: the caller unpacks the file as a whole.
TEST_F(InPlaceTest, FilesNotReadInPlace) {
    const std::string sound = test::ReadText(outer);
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"no 7z archive", [&] { test::WriteText(outer, "Toto není záloha.\r\n"); }},
        {"start header changed", [&] { FlipByteAt(outer, 14); }},
        {"archive header changed", [&] { FlipByteAt(outer, sound.size() - 3); }},
    };
    for (const Case& c : cases) {
        std::ofstream(outer, std::ios::binary | std::ios::trunc) << sound;
        c.make();
        std::vector<SevenZipStoredItem> items;
        EXPECT_FALSE(SevenZipStoredItems(outer, items)) << c.what;
    }
}

}  // namespace
}  // namespace tresorio
