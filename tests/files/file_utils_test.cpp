/*
 * Runs the file helpers on real files: a test that touches the disk builds its own TempTree, acts
 * on paths inside it and then looks at the disk through std::filesystem, not through the helpers
 * alone. Two pieces of state outlive a test, the number format and the last log lines. The size
 * test therefore puts the format back when it is done, and tests that search the log clear its
 * lines before the call they check.
 */
#include "files/file_utils.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "files/file_utils_stream.h"
#include "framework/log.h"
#include "framework/settings_locale.h"
#include "support/log_lines.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;
namespace fs = std::filesystem;

using test::LogHas;

// The value in the largest unit, with the decimal separator of the
// program's locale; the database report's form counts GB and up from the
// whole megabytes.
TEST(FileUtilsTest, FormatByteSize) {
    // `exact` is the result without the third argument, `wholeMegabytes` the result with it set to
    // true. Below 1024 the text is the plain byte count with no bracket. PB is the last unit, so
    // 2^60 bytes stay 1024,00 PB (1024 * 2^50).
    struct Case {
        int localeId;
        int64_t bytes;
        const char* exact;
        const char* wholeMegabytes;
    } cases[] = {
        {1029, 0, "0 B", "0 B"},
        {1029, 1023, "1023 B", "1023 B"},
        {1029, 1024, "1,00 kB (1024 B)", "1,00 kB (1024 B)"},
        {1033, 1536, "1.50 kB (1536 B)", "1.50 kB (1536 B)"},
        {1029, 1536, "1,50 kB (1536 B)", "1,50 kB (1536 B)"},
        {1029, 1048576 + 524288, "1,50 MB (1572864 B)", "1,50 MB (1572864 B)"},
        // 1030 MB less one byte: 1.0059 GB exactly, 1029 whole MB = 1.0049 GB.
        {1029, 1030LL * 1048576 - 1, "1,01 GB (1080033279 B)", "1,00 GB (1080033279 B)"},
        {1033, 1030LL * 1048576 - 1, "1.01 GB (1080033279 B)", "1.00 GB (1080033279 B)"},
        {1029, 5368709120LL, "5,00 GB (5368709120 B)", "5,00 GB (5368709120 B)"},
        {1029, 1099511627776LL, "1,00 TB (1099511627776 B)", "1,00 TB (1099511627776 B)"},
        {1029, 2251799813685248LL, "2,00 PB (2251799813685248 B)", "2,00 PB (2251799813685248 B)"},
        {1029, 1152921504606846976LL, "1024,00 PB (1152921504606846976 B)", "1024,00 PB (1152921504606846976 B)"},
    };
    for (const auto& c : cases) {
        SetFormatSettingsQV(FormatSettingsForLocale(c.localeId));
        EXPECT_EQ(FormatByteSize(kByteSizeFormat, c.bytes), c.exact) << c.localeId << " " << c.bytes;
        EXPECT_EQ(FormatByteSize(kByteSizeFormat, c.bytes, true), c.wholeMegabytes) << c.localeId << " " << c.bytes;
    }
    // The two checks below need the default format back: the second expects a decimal comma.
    ResetFormatSettingsQV();
    // Under 1024 bytes the caller's format is not used at all.
    EXPECT_EQ(FormatByteSize("whatever %s", 1023), "1023 B");
    // A format may leave out the byte count and put the unit first: 2048 / 1024 gives 2,0 with
    // unit kB.
    EXPECT_EQ(FormatByteSize("%s/%.1f", 2048), "kB/2,0");
}

TEST(FileUtilsTest, DeleteFolderTreeRemovesReadOnlyFilesToo) {
    TempTree t;
    t.File("tree/a.txt");
    t.File("tree/sub/ro.txt");
    t.File("tree/sub/deeper/.hidden");
    t.Hidden("tree/sub/deeper/.hidden");
    // An ASSERT, because with the flag not set the deletion below would prove nothing about
    // read-only files.
    ASSERT_TRUE(FsSetReadOnly(t.Path("tree/sub/ro.txt"), true));
    // With false the folder is emptied but stays; the second call, with true, also removes the
    // folder itself.
    DeleteFolderTree(t.Path("tree"), false);
    EXPECT_TRUE(fs::exists(t.Path("tree")));
    EXPECT_TRUE(fs::is_empty(t.Path("tree")));
    DeleteFolderTree(t.Path("tree"), true);
    EXPECT_FALSE(fs::exists(t.Path("tree")));
}

TEST(FileUtilsTest, DeleteFilesByMaskLeavesSubFoldersAlone) {
    TempTree t;
    t.File("a.7z");
    t.File("b.7Z");
    t.File("c.txt");
    // A folder whose own name fits the mask: neither it nor the matching file inside may go.
    t.File("d.7z/inside.7z");
    EXPECT_TRUE(DeleteFilesByMask(t.Root(), "*.7z", false));
    EXPECT_FALSE(fs::exists(t.Path("a.7z")));
    // The mask ignores case, also where the file system does not.
    EXPECT_FALSE(fs::exists(t.Path("b.7Z")));
    EXPECT_TRUE(fs::exists(t.Path("c.txt")));
    EXPECT_TRUE(fs::exists(t.Path("d.7z/inside.7z")));
}

TEST(FileUtilsTest, DeleteFileCheckedAndClearRO) {
    TempTree t;
    // A file that is not there counts as deleted.
    EXPECT_TRUE(DeleteFileChecked(t.Path("never-was")));
    t.File("ro");
    ASSERT_TRUE(FsSetReadOnly(t.Path("ro"), true));
    EXPECT_TRUE(DeleteFileClearRO(t.Path("ro"), true));
    EXPECT_FALSE(fs::exists(t.Path("ro")));
    t.Dir("dir");
    // A folder is not a file: the call reports failure.
    EXPECT_FALSE(DeleteFileChecked(t.Path("dir")));
}

TEST(FileUtilsTest, CopyFileCheckedTakesTheSourceNameAndMakesTheFolder) {
    TempTree t;
    t.File("src.txt", "abc");
    // The trailing delimiter marks the target as a folder, so the source's name is added to it.
    // The folder is missing and the last argument is false, so the copy fails; the same call with
    // true makes both levels.
    EXPECT_FALSE(CopyFileChecked(t.Path("src.txt"), t.Path("new\\dir\\"), false, false));
    EXPECT_TRUE(CopyFileChecked(t.Path("src.txt"), t.Path("new\\dir\\"), false, true));
    EXPECT_EQ(fs::file_size(t.Path("new/dir/src.txt")), 3u);
    // The third argument set to true refuses a target that already exists; with false the next
    // call copies over it.
    EXPECT_FALSE(CopyFileChecked(t.Path("src.txt"), t.Path("new/dir/src.txt"), true, false));
    EXPECT_TRUE(CopyFileChecked(t.Path("src.txt"), t.Path("new/dir/src.txt"), false, false));
    EXPECT_FALSE(CopyFileChecked(t.Path("missing"), t.Path("x"), false, false));
}

TEST(FileUtilsTest, CheckDirWritableCreatesTheFolderAndLeavesNoTestFile) {
    TempTree t;
    GlobalLogClearLastLines();
    EXPECT_TRUE(CheckDirWritable(t.Path("made/here"), true));
    EXPECT_TRUE(fs::is_directory(t.Path("made/here")));
    EXPECT_TRUE(fs::is_empty(t.Path("made/here")));
    EXPECT_TRUE(LogHas("CDTR 1 " + t.Path("made/here/tmp.tmp")));
    // A name already taken is passed over.
    t.File("made/here/tmp.tmp", "someone's");
    EXPECT_TRUE(CheckDirWritable(t.Path("made/here"), true));
    EXPECT_TRUE(LogHas("CDTR 1 " + t.Path("made/here/tmp.001.tmp")));
    // The check removes only the file it made itself, never the one that was in its way.
    EXPECT_TRUE(fs::exists(t.Path("made/here/tmp.tmp")));
    EXPECT_FALSE(fs::exists(t.Path("made/here/tmp.001.tmp")));
}

TEST(FileUtilsTest, CheckDirWritableFailsWhereNothingCanBeCreated) {
    TempTree t;
    // A plain file where the parent folder should be stops the creation for every user, so the
    // test does not depend on permissions.
    t.File("file", "");
    GlobalLogClearLastLines();
    EXPECT_FALSE(CheckDirWritable(t.Path("file/sub"), true));
    EXPECT_TRUE(LogHas("CreateDirIfNotExists: Direcory: \"" + t.Path("file/sub") + "\" cannot create!"));
    EXPECT_TRUE(LogHas("CDTR 0 "));
}

TEST(FileUtilsTest, CreateDirIfNotExists) {
    TempTree t;
    // An empty or blank path leaves nothing to create and counts as success.
    EXPECT_TRUE(CreateDirIfNotExists("", true));
    EXPECT_TRUE(CreateDirIfNotExists("   ", true));
    EXPECT_TRUE(CreateDirIfNotExists(t.Path("a\\b\\c"), true));
    EXPECT_TRUE(fs::is_directory(t.Path("a/b/c")));
}

TEST(FileUtilsTest, OpenTestsAndSizes) {
    TempTree t;
    t.File("f", "12345");
    EXPECT_TRUE(CanReadFile(t.Path("f")));
    EXPECT_TRUE(CanReadExclusive(t.Path("f")));
    EXPECT_TRUE(CanWriteFile(t.Path("f")));
    // A file that does not exist yet counts as writable.
    EXPECT_TRUE(CanWriteFile(t.Path("not-there")));
    {
        // A stream open in this same process is enough to refuse exclusive reading and writing,
        // while plain reading still works. The block closes it again.
        std::ifstream held(t.Path("f"));
        EXPECT_TRUE(CanReadFile(t.Path("f")));
        EXPECT_FALSE(CanReadExclusive(t.Path("f")));
        EXPECT_FALSE(CanWriteFile(t.Path("f")));
    }
    EXPECT_EQ(FileSizeOf(t.Path("f"), -1), 5);
    // -7 shows that the caller's own default comes back for a missing file, not a fixed -1.
    EXPECT_EQ(FileSizeOf(t.Path("none"), -7), -7);
}

TEST(FileUtilsTest, DiskSpaceChecksAndMacros) {
    TempTree t;
    uint64_t free = 0;
    ASSERT_TRUE(DiskFreeBytes(t.Root(), true, free));
    EXPECT_TRUE(CheckDiskSpace(t.Root(), true, 1));
    GlobalLogClearLastLines();
    // No disk has this much free, so the refusal and its log lines are certain.
    EXPECT_FALSE(CheckDiskSpace(t.Root(), true, INT64_MAX));
    EXPECT_TRUE(LogHas("[145]"));
    // 2^63 - 1 bytes are just under 8192 PB and round up to 8192,00. The comma comes from the
    // default format, so a test that left another locale set would break this line.
    EXPECT_TRUE(LogHas(", min. 8192,00 PB (9223372036854775807 B)"));
    EXPECT_EQ(FillDiskMacros(t.Root(), ""), "");
    std::string filled = FillDiskMacros(t.Root(), "%disk% has %FREE%, %Disk%");
    // No percent sign left means that all three macros were replaced, whatever their case.
    EXPECT_EQ(filled.find('%'), std::string::npos) << filled;
    EXPECT_EQ(filled.rfind(FsVolumeOf(t.Root()) + " has ", 0), 0u) << filled;
    // " B), " is the end of a size with its byte count in brackets, which needs at least 1024 free
    // bytes.
    EXPECT_NE(filled.find(" B), " + FsVolumeOf(t.Root())), std::string::npos) << filled;
}

TEST(FileUtilsTest, BytesStreamFileEncodings) {
    TempTree t;
    t.File("bom8", "\xEF\xBB\xBFPř");
    t.File("plain8", "Př");
    t.File("ansi", "P\xF8");  // ř in windows-1250
    // The length is given because the text holds a zero byte, where a plain C string would end.
    // After the mark FF FE, 50 00 is P and 59 01 is U+0159, ř.
    t.File("u16le", std::string("\xFF\xFEP\0\x59\x01", 6));
    struct Case {
        const char* file;
        TTextEncoding source;
    } cases[] = {{"bom8", TTextEncoding::teUtf8},
                 {"plain8", TTextEncoding::teUtf8},
                 {"ansi", TTextEncoding::teAnsi1250},
                 {"u16le", TTextEncoding::teUtf16LE}};
    // Whatever the source, the buffer must hold the same UTF-8 text without a mark. The file
    // "plain8" is known by its valid UTF-8 alone; the byte F8 in "ansi" can never occur in UTF-8.
    for (const auto& c : cases) {
        TBytesStreamFile s(t.Path(c.file), TTextEncoding::teUtf8, true);
        ASSERT_TRUE(s.Loaded()) << c.file;
        EXPECT_EQ(s.SourceEncoding(), c.source) << c.file;
        EXPECT_EQ(s.BufferEncoding(), TTextEncoding::teUtf8);
        EXPECT_EQ(s.Bytes(), "Př") << c.file;
    }
    // With false the converted buffer starts with a UTF-8 mark, though the source file had none.
    TBytesStreamFile withBom(t.Path("ansi"), TTextEncoding::teUtf8, false);
    EXPECT_EQ(withBom.Bytes(), "\xEF\xBB\xBFPř");
    // Without a target encoding nothing is converted: the bytes stay as read and the buffer keeps
    // the detected encoding.
    TBytesStreamFile raw(t.Path("ansi"));
    EXPECT_EQ(raw.Bytes(), "P\xF8");
    EXPECT_EQ(raw.BufferEncoding(), TTextEncoding::teAnsi1250);
    TBytesStreamFile missing(t.Path("missing"));
    EXPECT_FALSE(missing.Loaded());
}

}  // namespace
}  // namespace tresorio
