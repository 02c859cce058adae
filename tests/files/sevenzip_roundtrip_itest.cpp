// Round trips between our 7z engine and the reference tool 7zz: our archives
// tested and extracted by 7zz, 7zz's archives (every method it writes, solid
// or not) extracted by us, byte for byte with modes and times; and the
// archives that must be refused: damaged, truncated, escaping the target.
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "files/archive.h"
#include "files/sevenzip_header.h"
#include "files/sevenzip_header_check.h"
#include "framework/progress.h"
#include "files/sevenzip_reader.h"
#include "files/sevenzip_writer.h"
#include "files/unpack_verdict.h"
#include "support/sevenzip_events.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

int Shell(const std::string& cmd) {
    int rc = std::system(("LC_ALL=C.UTF-8 " + cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void Write(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

std::string Random(size_t n, unsigned rngStart) {
    std::mt19937 rng(rngStart);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// A fixed time with a fraction below the second, as 7z keeps 100 ns.
const auto kTime = fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1717581600)) +
                                                       std::chrono::nanoseconds(123456700));

// The fixture installation: Czech names and blanks, empty files, a deep tree,
// executables (x86 filter), incompressible and compressible data below and
// above the size packed in memory, modes.
void BuildTree(const fs::path& root) {
    Write(root / "Účetnictví" / "příjmy 2024 – žluťoučký kůň.txt", "Příliš žluťoučký kůň úpěl ďábelské ódy.\n");
    Write(root / "prázdný soubor.dat", "");
    Write(root / "a b" / "c d" / "e f.ini", "[Sekce]\nKlíč=Hodnota\n");
    fs::path deep = root;
    for (int i = 0; i < 40; ++i) deep /= "d" + std::to_string(i);
    Write(deep / "leaf.txt", "deep leaf\n");
    Write(root / "bin" / "Tool.exe", Read("/bin/ls"));
    Write(root / "bin" / "Module.dll", Read("/bin/bash").substr(0, 300000));
    Write(root / "big" / "random.bin", Random(6u << 20, 1));
    std::string text;
    for (int i = 0; text.size() < (6u << 20); ++i) text += "2024-06-05 receipt " + std::to_string(i * 7919 % 100003) + " total 12.50 CZK\n";
    Write(root / "big" / "journal.log", text);

    Write(root / "small" / "noise.bin", Random(100000, 2));
    Write(root / "ro.txt", "read only\n");
    fs::permissions(root / "ro.txt", fs::perms(0444));
    Write(root / "run.sh", "#!/bin/sh\necho hi\n");
    fs::permissions(root / "run.sh", fs::perms(0755));
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) fs::last_write_time(e.path(), kTime);
}

std::map<std::string, fs::path> Files(const fs::path& root) {
    std::map<std::string, fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = e.path();
    return out;
}

void ExpectSameTree(const fs::path& want, const fs::path& got, bool timesAndModes) {
    auto a = Files(want), b = Files(got);
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [rel, path] : a) {
        ASSERT_TRUE(b.count(rel)) << rel;
        EXPECT_EQ(fs::file_size(path), fs::file_size(b[rel])) << rel;
        EXPECT_TRUE(Read(path) == Read(b[rel])) << rel;
        if (timesAndModes) {
            EXPECT_EQ(fs::status(path).permissions(), fs::status(b[rel]).permissions()) << rel;
            EXPECT_EQ(fs::last_write_time(path), fs::last_write_time(b[rel])) << rel;
        }
    }
}

std::vector<SevenZipSource> Sources(const fs::path& root) {
    std::vector<SevenZipSource> out;
    for (const auto& [rel, path] : Files(root)) out.push_back({path.string(), rel});
    return out;
}

using NoEvents = test::AcceptAllEvents;

int Pack(const std::string& archive, const std::vector<SevenZipSource>& sources, SevenZipStatus& st) {
    NoEvents ev;
    return SevenZipWriter().Write(archive, sources, ev, st);
}

int Unpack(const std::string& archive, const std::string& dest, SevenZipStatus& st) {
    NoEvents ev;
    return SevenZipReader().Extract(archive, dest, ev, st);
}

class SevenZipRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tree = new TempTree;
        BuildTree(tree->Path("src"));
    }
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }
    static inline TempTree* tree = nullptr;
    TempTree work;
};

TEST_F(SevenZipRoundTrip, OursIsTestedAndExtractedBy7zz) {
    SevenZipStatus st;
    std::string archive = work.Path("ours.7z");
    ASSERT_EQ(Pack(archive, Sources(tree->Path("src")), st), 1) << st.detail;
    EXPECT_EQ(Shell("7zz t " + Quote(archive)), 0);
    ASSERT_EQ(Shell("7zz x -y -o" + Quote(work.Path("x")) + " " + Quote(archive)), 0);
    ExpectSameTree(tree->Path("src"), work.Path("x"), true);

    // Incompressible data is stored, executables go through the x86 filter.
    std::string listing = work.Path("list.txt");
    ASSERT_EQ(std::system(("LC_ALL=C.UTF-8 7zz l -slt " + Quote(archive) + " > " + Quote(listing)).c_str()), 0);
    std::string text = Read(listing);
    auto methodOf = [&](const std::string& path) {
        size_t p = text.find("Path = " + path + "\n");
        if (p == std::string::npos) return std::string("?");
        size_t m = text.find("Method = ", p);
        return text.substr(m + 9, text.find('\n', m) - m - 9);
    };
    EXPECT_EQ(methodOf("big/random.bin"), "Copy");
    EXPECT_EQ(methodOf("small/noise.bin"), "Copy");
    EXPECT_EQ(methodOf("bin/Tool.exe").rfind("BCJ LZMA:", 0), 0u) << methodOf("bin/Tool.exe");
    EXPECT_EQ(methodOf("big/journal.log").rfind("LZMA:", 0), 0u) << methodOf("big/journal.log");
}

// A file above the size: one LZMA stream by default, LZMA2 blocks
// compressed on several cores when asked (the lines repeat across the block
// borders). 7zz tests and extracts both, bsdtar and our reader extract both,
// all to the same bytes.
TEST_F(SevenZipRoundTrip, LargeFileInBlocks) {
    std::string pages;
    for (int i = 0; pages.size() < (26u << 20); ++i)
        pages += "page " + std::to_string(i % 4099) + " item " + std::to_string(i * 104729 % 1000003) + " ok\n";
    Write(work.Path("src/pages.fdb"), pages);
    Write(work.Path("src/after.txt"), "after the large one\n");
    const bool haveBsdtar = Shell("command -v bsdtar") == 0;
    if (!haveBsdtar) std::fprintf(stderr, "bsdtar missing: its reading is not checked\n");
    struct Case {
        size_t blockSize;
        const char* method;
    } cases[] = {{0, "Method = LZMA:"}, {8u << 20, "Method = LZMA2:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockSize);
        SevenZipWriterOptions options;
        options.lzma2BlockSize = c.blockSize;
        NoEvents ev;
        SevenZipStatus st;
        const std::string archive = work.Path("large.7z");
        ASSERT_EQ(SevenZipWriter(options).Write(archive, Sources(work.Path("src")), ev, st), 1) << st.detail;
        EXPECT_EQ(Shell("7zz t " + Quote(archive)), 0);
        std::string listing = work.Path("list.txt");
        ASSERT_EQ(std::system(("LC_ALL=C.UTF-8 7zz l -slt " + Quote(archive) + " > " + Quote(listing)).c_str()), 0);
        const std::string list = Read(listing);
        const size_t at = list.find("Path = pages.fdb");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(list.find("Method = ", at), list.find(c.method, at));
        for (const char* reader : {"ours", "7zz", "bsdtar"}) {
            const std::string x = work.Path(std::string("x-") + reader);
            std::filesystem::remove_all(x);
            std::filesystem::create_directories(x);
            if (std::string(reader) == "ours") ASSERT_EQ(Unpack(archive, x, st), 1) << st.detail;
            if (std::string(reader) == "7zz") ASSERT_EQ(Shell("7zz x -y -o" + Quote(x) + " " + Quote(archive)), 0);
            if (std::string(reader) == "bsdtar" && !haveBsdtar) continue;
            if (std::string(reader) == "bsdtar") ASSERT_EQ(Shell("bsdtar -xf " + Quote(archive) + " -C " + Quote(x)), 0);
            ExpectSameTree(work.Path("src"), x, false);
        }
    }
}

// A large item in LZMA2 blocks is decoded block by block on every core, with
// the reader's checks: a changed byte in a block fails the item (a damaged
// block, or the CRC of the whole) and leaves the old file in place, both
// when unpacking and when testing; a stop in the middle leaves it too; the
// items after it are unpacked as before.
TEST_F(SevenZipRoundTrip, BlocksDecodedOnEveryCoreKeepTheChecks) {
    std::string pages;
    for (int i = 0; pages.size() < (17u << 20); ++i)
        pages += "row " + std::to_string(i % 7919) + " sum " + std::to_string(i * 7907 % 100003) + "\n";
    Write(work.Path("src/a.txt"), "before the large one\n");
    Write(work.Path("src/pages.fdb"), pages);
    Write(work.Path("src/z.txt"), "after the large one\n");
    SevenZipWriterOptions options;
    options.lzma2BlockSize = 2u << 20;
    NoEvents ev;
    SevenZipStatus st;
    const std::string good = work.Path("blocks.7z");
    ASSERT_EQ(SevenZipWriter(options).Write(good, Sources(work.Path("src")), ev, st), 1) << st.detail;
    std::vector<SevenZipLzma2Item> items;
    ASSERT_TRUE(SevenZipLzma2Items(good, 0, items));
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].name, "pages.fdb");
    const SevenZipLzma2Item item = items[0];

    const fs::path whole = work.Path("x-whole");
    ASSERT_EQ(Unpack(good, whole.string(), st), 1) << st.detail;
    ExpectSameTree(work.Path("src"), whole, false);
    ASSERT_EQ(SevenZipReader().Test(good, ev, st), 1) << st.detail;

    struct StopAt : NoEvents {
        bool OnProgress(const std::string&, uint64_t, uint64_t done) override { return done < (4u << 20); }
    };
    const std::string bytes = Read(good);
    struct Case {
        const char* name;
        uint64_t flipAt;  // 0: nothing changed
        bool stop;
        int result;
    } cases[] = {
        {"a byte changed in a middle block", item.offset + item.packSize / 2, false, 0},
        {"a byte changed in the last block", item.offset + item.packSize - 40, false, 0},
        {"stopped among the blocks", 0, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = bytes;
        if (c.flipAt) data[c.flipAt] = static_cast<char>(data[c.flipAt] ^ 0x04);
        Write(work.Path("bad.7z"), data);
        TempTree dest;
        Write(dest.Path("pages.fdb"), "previous good content");
        StopAt stopAt;
        NoEvents none;
        SevenZipExtractEvents& events = c.stop ? static_cast<SevenZipExtractEvents&>(stopAt) : none;
        SevenZipStatus s;
        EXPECT_EQ(SevenZipReader().Extract(work.Path("bad.7z"), dest.Root(), events, s), c.result);
        EXPECT_EQ(s.errCode, c.stop ? szeUserCanceled : s.errCode == szeCrcError ? szeCrcError : szeDataError)
            << s.detail;
        EXPECT_EQ(Read(dest.Path("pages.fdb")), "previous good content");
        EXPECT_FALSE(fs::exists(dest.Path("z.txt")));
        if (c.stop) continue;
        EXPECT_EQ(s.file, "pages.fdb");
        // The log names the block that would not decode.
        EXPECT_NE(s.detail.find("LZMA2 block"), std::string::npos) << s.detail;
        EXPECT_EQ(SevenZipReader().Test(work.Path("bad.7z"), none, s), 0);
    }
}

// Lists of unusual shape: only empty files, empty files around and between
// data (the empty-stream bit vectors cross byte borders), sizes on the
// borders where the writer changes its way of packing.
TEST_F(SevenZipRoundTrip, ShapesOfFileListsAreReadBackBy7zz) {
    const uint64_t k = 1024;
    const std::vector<std::vector<uint64_t>> shapes = {
        {0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 7, 0},
        {1, 0},
        {256 * k - 1, 256 * k, 256 * k + 1},
        {4096 * k - 1, 4096 * k, 4096 * k + 1, 0},
        {8192 * k, 0, 1},
    };
    int n = 0;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(n);
        TempTree w;
        for (size_t i = 0; i < shape.size(); ++i) {
            // Half compressible, half noise, so both LZMA and Copy are met.
            std::string data = Random(static_cast<size_t>(shape[i] / 2), static_cast<unsigned>(i));
            data += std::string(static_cast<size_t>(shape[i] - data.size()), 'x');
            Write(w.Path("src/f" + std::to_string(i)), data);
        }
        SevenZipStatus st;
        ASSERT_EQ(Pack(w.Path("a.7z"), Sources(w.Path("src")), st), 1) << st.detail;
        EXPECT_EQ(Shell("7zz t " + Quote(w.Path("a.7z"))), 0);
        ASSERT_EQ(Shell("7zz x -y -o" + Quote(w.Path("x")) + " " + Quote(w.Path("a.7z"))), 0);
        ExpectSameTree(w.Path("src"), w.Path("x"), false);
        ASSERT_EQ(Unpack(w.Path("a.7z"), w.Path("y"), st), 1) << st.detail;
        ExpectSameTree(w.Path("src"), w.Path("y"), false);
        ++n;
    }
}

// Names in an old code page (not UTF-8) keep their bytes both ways, the way
// 7zz keeps them.
TEST_F(SevenZipRoundTrip, NamesThatAreNotUtf8KeepTheirBytes) {
    Write(work.Path("src/x\xFA.txt"), "one");
    Write(work.Path("src/d\xE8/x\xE8.txt"), "two");
    SevenZipStatus st;
    ASSERT_EQ(Pack(work.Path("ours.7z"), Sources(work.Path("src")), st), 1) << st.detail;
    ASSERT_EQ(Shell("7zz x -y -o" + Quote(work.Path("x")) + " " + Quote(work.Path("ours.7z"))), 0);
    ExpectSameTree(work.Path("src"), work.Path("x"), false);
    ASSERT_EQ(Shell("cd " + Quote(work.Path("src")) + " && 7zz a -t7z " + Quote(work.Path("ref.7z")) + " ."), 0);
    ASSERT_EQ(Unpack(work.Path("ref.7z"), work.Path("y"), st), 1) << st.detail;
    ExpectSameTree(work.Path("src"), work.Path("y"), false);
}

TEST_F(SevenZipRoundTrip, EveryMethodOf7zzIsExtractedByUs) {
    const char* switches[] = {
        "-m0=LZMA -ms=off",
        "-m0=LZMA -ms=on",
        "-m0=LZMA2 -ms=on",
        "-m0=LZMA2 -ms=off -mhc=off",
        // PPMd without the x86 filter: libarchive before 3.8 truncates some
        // PPMd+BCJ streams (fixed upstream in its pull request 3522).
        "-m0=PPMd -mf=off -ms=on",
        "-m0=BZip2 -ms=off",
        "-m0=Deflate -ms=on",
        "-m0=BCJ -m1=LZMA -ms=on",
        "-mf=BCJ2 -m0=LZMA2 -ms=on",
        "-mx=0",
    };
    for (const char* sw : switches) {
        SCOPED_TRACE(sw);
        TempTree w;
        std::string archive = w.Path("ref.7z");
        ASSERT_EQ(Shell("cd " + Quote(tree->Path("src")) + " && 7zz a -t7z " + sw + " " + Quote(archive) + " ."), 0);
        SevenZipStatus st;
        ASSERT_EQ(Unpack(archive, w.Path("x"), st), 1) << st.file << ": " << st.detail;
        ExpectSameTree(tree->Path("src"), w.Path("x"), true);
    }
}

// Archives other 7z tools write: each read whole, or refused with its true
// cause, by a test and by an unpacking alike. The fixtures are made here by
// the tools themselves and by foreign_7z.py, which writes what a Python 7z
// library writes and headers that only look sound.
TEST_F(SevenZipRoundTrip, ForeignArchivesAreReadWholeOrRefusedByTheirCause) {
    const std::string src = work.Path("src");
    Write(src + "/a.txt", "alfa\n");
    Write(src + "/sub/b.bin", Random(20000, 3));
    Write(src + "/sub/empty.txt", "");
    const std::string gen = "python3 " + Quote(std::string(TRESORIO_SOURCE_DIR) + "/tests/files/foreign_7z.py");
    struct Case {
        const char* name;
        std::string make;  // run in the source folder; $A is the archive
        TUnpackCause cause;
        std::string method;  // the method the line names
    };
    const std::vector<Case> cases = {
        // Mode 0644 without S_IFREG: files all the same.
        {"mode without a file type", gen + " solid-mode . $A", TUnpackCause::ucNone},
        {"mode without a file type, wrong CRCs", gen + " solid-mode . $A --bad-crc", TUnpackCause::ucDamaged},
        // An LZMA header with an end marker, the root folder as an item "./".
        {"bsdtar", "bsdtar --format 7zip -cf $A .", TUnpackCause::ucNone},
        {"data that no item claims", gen + " unclaimed-data $A", TUnpackCause::ucDamaged},
        {"a name of no item", gen + " stray-name $A", TUnpackCause::ucDamaged},
        {"Deflate64", "7zz a -m0=Deflate64 $A .", TUnpackCause::ucUnsupportedMethod, "Deflate64"},
        {"ARM64", "7zz a -mf=ARM64 $A .", TUnpackCause::ucUnsupportedMethod, "ARM64"},
        {"RISC-V", "7zz a -mf=RISCV $A .", TUnpackCause::ucUnsupportedMethod, "RISCV"},
        {"encrypted", "7zz a -pheslo $A .", TUnpackCause::ucEncrypted},
        {"encrypted with its names", "7zz a -pheslo -mhe=on $A .", TUnpackCause::ucEncrypted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree w;
        const std::string archive = w.Path("foreign.7z");
        ASSERT_EQ(Shell("cd " + Quote(src) + " && A=" + Quote(archive) + " && " + c.make), 0);
        const int expected = c.cause == TUnpackCause::ucNone ? 1 : 0;
        NoEvents ev;
        SevenZipStatus tested, unpacked;
        EXPECT_EQ(SevenZipReader().Test(archive, ev, tested), expected) << tested.detail;
        EXPECT_EQ(Unpack(archive, w.Path("x"), unpacked), expected) << unpacked.detail;
        for (const SevenZipStatus* st : {&tested, &unpacked}) {
            const TUnpackVerdict v = VerdictOfStatus(*st, archive);
            EXPECT_EQ(v.cause, c.cause) << st->detail;
            if (c.cause == TUnpackCause::ucNone) continue;
            const std::string line = UnpackVerdictLine(v, "soubor x.7z");
            EXPECT_EQ(line.find("poškozen") != std::string::npos, c.cause == TUnpackCause::ucDamaged) << line;
            if (!c.method.empty()) EXPECT_NE(line.find(" " + c.method + ","), std::string::npos) << line;
        }
        if (expected == 1 && fs::is_directory(w.Path("x"))) ExpectSameTree(src, w.Path("x"), false);
    }
    // A fifo is never made, and never left out without a word: it is refused by its name.
    ASSERT_EQ(Shell("mkfifo " + Quote(src + "/pipe") + " && cd " + Quote(src) + " && 7zz a " +
                    Quote(work.Path("fifo.7z")) + " ."),
              0);
    NoEvents ev;
    SevenZipStatus tested, unpacked;
    EXPECT_EQ(SevenZipReader().Test(work.Path("fifo.7z"), ev, tested), 0);
    EXPECT_EQ(Unpack(work.Path("fifo.7z"), work.Path("fifo"), unpacked), 0);
    for (const SevenZipStatus* st : {&tested, &unpacked}) {
        EXPECT_TRUE(st->refused);
        EXPECT_EQ(st->file, "pipe");
    }
}

// Folders stored with their times get them as 7-Zip gives them: once
// everything in them is written, also over folders that were there.
TEST_F(SevenZipRoundTrip, FolderTimesAsSevenZipRestoresThem) {
    const fs::path src = work.Path("src");
    Write(src / "a" / "b" / "leaf.txt", "leaf\n");
    Write(src / "a" / "top.txt", "top\n");
    fs::create_directories(src / "empty");
    int n = 0;
    for (const char* dir : {"a/b", "a", "empty"})
        fs::last_write_time(src / dir, kTime - std::chrono::hours(24 * ++n));
    const std::string archive = work.Path("folders.7z");
    ASSERT_EQ(Shell("cd " + Quote(src.string()) + " && 7zz a " + Quote(archive) + " a empty"), 0);
    ASSERT_EQ(Shell("7zz x -o" + Quote(work.Path("by7zz")) + " " + Quote(archive)), 0);
    Write(work.Path("ours/a/old.txt"), "there before\n");  // a folder that is filled again
    SevenZipStatus st;
    ASSERT_EQ(Unpack(archive, work.Path("ours"), st), 1) << st.detail;
    for (const char* dir : {"a/b", "a", "empty"}) {
        SCOPED_TRACE(dir);
        EXPECT_EQ(fs::last_write_time(work.Path("ours/") + dir), fs::last_write_time(work.Path("by7zz/") + dir));
        EXPECT_EQ(fs::last_write_time(work.Path("ours/") + dir), fs::last_write_time(src / dir));
    }
}

TEST_F(SevenZipRoundTrip, ManyEntries) {
    Write(work.Path("one.txt"), "same content\n");
    std::vector<SevenZipSource> sources;
    for (int i = 0; i < 100000; ++i)
        sources.push_back({work.Path("one.txt"), "d" + std::to_string(i / 1000) + "/f" + std::to_string(i) + ".txt"});
    SevenZipStatus st;
    ASSERT_EQ(Pack(work.Path("many.7z"), sources, st), 1) << st.detail;
    EXPECT_EQ(Shell("7zz t " + Quote(work.Path("many.7z"))), 0);
    // Every entry is looked at; one in a thousand is written.
    struct EveryThousandth : NoEvents {
        int seen = 0;
        bool OnDoExtract(const std::string&) override { return seen++ % 1000 == 999; }
    } ev;
    ASSERT_EQ(SevenZipReader().Extract(work.Path("many.7z"), work.Path("x"), ev, st), 1) << st.detail;
    EXPECT_EQ(ev.seen, 100000);
    EXPECT_EQ(Read(work.Path("x/d99/f99999.txt")), "same content\n");
    EXPECT_EQ(Files(work.Path("x")).size(), 100u);
}

// Archives that must end in an error without writing outside the target or
// leaving a broken file in place of a good one.
TEST_F(SevenZipRoundTrip, BadArchivesAreRefused) {
    SevenZipStatus st;
    std::string good = work.Path("good.7z");
    ASSERT_EQ(Pack(good, {{tree->Path("src/big/journal.log"), "journal.log"}}, st), 1);
    const std::string bytes = Read(good);

    std::string flipped = bytes;
    flipped[5000] = static_cast<char>(flipped[5000] ^ 0x10);
    // A stored (Copy) stream has no coder that could notice a changed byte:
    // only the CRC does.
    std::string goodStored = work.Path("stored.7z");
    ASSERT_EQ(Pack(goodStored, {{tree->Path("src/small/noise.bin"), "journal.log"}}, st), 1);
    std::string flippedStored = Read(goodStored);
    flippedStored[1000] = static_cast<char>(flippedStored[1000] ^ 0x10);
    std::string badHeaderCrc = bytes;
    badHeaderCrc[bytes.size() - 3] = static_cast<char>(badHeaderCrc[bytes.size() - 3] ^ 0x01);
    // Inside the packed header: only the CRC of the unpacked header sees it.
    std::string badPackedHeader = bytes;
    badPackedHeader[bytes.size() - 40] = static_cast<char>(badPackedHeader[bytes.size() - 40] ^ 0x01);

    struct Case {
        const char* name;
        std::string data;
        int code = 0;  // the error number expected; 0 = any
    } cases[] = {
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"cut header", bytes.substr(0, bytes.size() - 10)},
        {"flipped data", flipped},
        {"flipped stored data", flippedStored, szeCrcError},
        {"flipped header", badHeaderCrc},
        {"flipped packed header", badPackedHeader, szeCrcError},
        {"zero length", ""},
        {"signature only", bytes.substr(0, 32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree dest;
        Write(dest.Path("journal.log"), "previous good content");
        Write(work.Path("bad.7z"), c.data);
        SevenZipStatus s;
        EXPECT_EQ(Unpack(work.Path("bad.7z"), dest.Root(), s), 0);
        EXPECT_NE(s.errCode, 0);
        if (c.code) {
            EXPECT_EQ(s.errCode, c.code) << s.detail;
        }
        EXPECT_TRUE(Read(dest.Path("journal.log")) == "previous good content");
        EXPECT_EQ(Files(dest.Path("")).size(), 1u);
    }
}

TEST_F(SevenZipRoundTrip, AbsurdSizesInTheHeader) {
    // A stored stream of 10 bytes whose header claims 2^60 bytes unpacked,
    // and one whose packed size reaches far past the end of the file.
    for (auto [pack, unpack] : {std::pair<uint64_t, uint64_t>{10, uint64_t{1} << 60},
                                std::pair<uint64_t, uint64_t>{uint64_t{1} << 50, 10}}) {
        std::string data = "0123456789";
        SevenZipFolder f;
        f.method = SevenZipMethod::Copy;
        f.packSize = pack;
        f.unpackSize = unpack;
        f.crc = 0;
        SevenZipItemInfo item;
        item.name = "huge.bin";
        item.hasStream = true;
        std::string header = BuildSevenZipHeader({item}, {f});
        // The header CRC is right, so the reader believes the header.
        uint32_t crc = lzma_crc32(reinterpret_cast<const uint8_t*>(header.data()), header.size(), 0);
        auto sig = BuildSevenZipSignatureHeader(data.size(), header.size(), crc);
        std::string archive(reinterpret_cast<const char*>(sig.data()), sig.size());
        archive += data + header;
        Write(work.Path("absurd.7z"), archive);
        TempTree dest;
        SevenZipStatus s;
        EXPECT_EQ(Unpack(work.Path("absurd.7z"), dest.Root(), s), 0);
        EXPECT_NE(s.errCode, 0);
        EXPECT_TRUE(Files(dest.Path("")).empty());
    }
}

TEST_F(SevenZipRoundTrip, ItemsLeavingTheTargetAreRefused) {
    Write(work.Path("payload.txt"), "payload");
    TempTree outside;
    const std::string escapes[] = {"../escaped.txt", "a/../../escaped.txt", outside.Path("escaped.txt")};
    for (const auto& name : escapes) {
        SCOPED_TRACE(name);
        SevenZipStatus st;
        ASSERT_EQ(Pack(work.Path("evil.7z"), {{work.Path("payload.txt"), "ok.txt"}, {work.Path("payload.txt"), name}}, st), 1);
        TempTree dest;
        SevenZipStatus s;
        EXPECT_EQ(Unpack(work.Path("evil.7z"), dest.Path("t"), s), 0);
        EXPECT_EQ(s.errCode, szeDataError);
        EXPECT_FALSE(fs::exists(dest.Path("escaped.txt")));
        EXPECT_FALSE(fs::exists(outside.Path("escaped.txt")));
    }

    // A symbolic link that points out of the target, stored by 7zz.
    TempTree linkTree;
    linkTree.File("in/file.txt", "x");
    linkTree.Link("in/inside", "file.txt");
    linkTree.Link("in/out", "../../../../../../../etc");
    ASSERT_EQ(Shell("cd " + Quote(linkTree.Path("in")) + " && 7zz a -snl " + Quote(work.Path("links.7z")) + " ."), 0);
    TempTree dest;
    SevenZipStatus s;
    EXPECT_EQ(Unpack(work.Path("links.7z"), dest.Root(), s), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest.Path("out"))));

    // Two links that each look harmless by their names: "y" is the target
    // itself, so "x" -> "y/.." is the target's parent.
    TempTree chain;
    fs::create_directories(chain.Path("in"));
    chain.Link("in/y", ".");
    chain.Link("in/x", "y/..");
    ASSERT_EQ(Shell("cd " + Quote(chain.Path("in")) + " && 7zz a -snl " + Quote(work.Path("chain.7z")) + " y x"), 0);
    TempTree dest2;
    SevenZipStatus s2;
    EXPECT_EQ(Unpack(work.Path("chain.7z"), dest2.Path("t"), s2), 0);
    EXPECT_EQ(s2.errCode, szeDataError);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest2.Path("t/x"))));
}

// A 5 GB file (sparse on disk, so it costs no space as a source): sizes and
// offsets beyond 32 bits, and progress positions scaled into the 32-bit range
// of the progress service. 7zz checks every byte through the CRC.
TEST_F(SevenZipRoundTrip, FiveGigabyteFile) {
    std::error_code ec;
    if (fs::space(work.Path(""), ec).available < (uint64_t{2} << 30)) GTEST_SKIP() << "not enough disk space";
    Write(work.Path("src/head.txt"), "before the big one\n");
    {
        std::ofstream(work.Path("src/huge.bin"), std::ios::binary) << "start";
        fs::resize_file(work.Path("src/huge.bin"), uint64_t{5} << 30);
    }
    struct Progress : TProgressReceiver {
        bool ShowPB(Sender, int position, TProgressAbort, const std::string&, int max) override {
            if (position < -20 || max < -2) bad = true;
            if (position >= 0) last = position;
            return true;
        }
        bool bad = false;
        int last = 0;
    } progress;
    SetProgressReceiver(&progress);
    TErr err;
    TArchive a;
    a.FileList().RootDir = work.Path("src");
    a.FileList().IncludeList() = {"*.*"};
    a.MakeBackupOptions = mbRecurseDir;
    int r = MakeBackupErr(a, err, work.Path("huge.7z"));
    SetProgressReceiver(nullptr);
    ASSERT_EQ(r, 1) << err.XLastErrorExtraText();
    EXPECT_FALSE(progress.bad);
    EXPECT_GT(progress.last, 0);
    EXPECT_LT(fs::file_size(work.Path("huge.7z")), uint64_t{20} << 20);
    EXPECT_EQ(Shell("7zz t " + Quote(work.Path("huge.7z"))), 0);
}

}  // namespace
}  // namespace tresorio
