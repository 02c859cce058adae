// How our 7z writer fails: a source that disappears or shrinks while it is
// packed, a target that cannot be replaced, cancel. In every case no partial
// archive is left and an existing archive keeps its content.
#include "files/sevenzip_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "files/sevenzip_reader.h"
#include "support/faulty_file_source.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

struct Events : SevenZipWriteEvents, SevenZipExtractEvents {
    void OnTotal(uint64_t t) override { total = t; }
    bool OnProgress(const std::string&, uint64_t, uint64_t) override { return ++calls < cancelAt || cancelAt == 0; }
    bool OnDoExtract(const std::string&) override { return true; }
    bool OnOverwrite(const std::string&) override { return true; }
    uint64_t total = 0;
    int calls = 0, cancelAt = 0;
};

std::string Read(const std::string& p) {
    std::ifstream f(test::Utf8Path(p), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class SevenZipWriterTest : public ::testing::Test {
protected:
    // Only the archive named `name` (or nothing) is in the output folder.
    void ExpectOnly(const std::string& name) {
        for (const auto& e : fs::directory_iterator(out.Root())) EXPECT_EQ(e.path().filename().string(), name);
    }
    TempTree src, out;
    Events ev;
    SevenZipStatus st;
};

TEST_F(SevenZipWriterTest, WritesInListOrderWithStoredNames) {
    std::vector<SevenZipSource> sources;
    for (int i = 0; i < 300; ++i) {
        src.File("f" + std::to_string(i), std::string(static_cast<size_t>(i * 37), char('a' + i % 26)));
        sources.push_back({src.Path("f" + std::to_string(i)), "dir/" + std::to_string(299 - i) + ".txt"});
    }
    SevenZipWriterOptions opt;
    opt.windowFiles = 4;       // workers far ahead are held back
    opt.bufferLimit = 1 << 12;  // and so is their output
    ASSERT_EQ(SevenZipWriter(opt).Write(out.Path("x.7z"), sources, ev, st), 1) << st.detail;
    ASSERT_EQ(SevenZipReader().Extract(out.Path("x.7z"), out.Path("x"), ev, st), 1) << st.detail;
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(Read(out.Path("x/dir/" + std::to_string(299 - i) + ".txt")), Read(sources[i].path)) << i;
}

// A name near the file system's limit of 255 bytes (125 Czech letters of two
// bytes each): whatever temporary name unpacking uses must still fit.
TEST_F(SevenZipWriterTest, LongestNamesComeBack) {
    std::string name;
    for (int i = 0; i < 125; ++i) name += "ž";  // 250 bytes
    src.File(name, "long name");
    std::vector<SevenZipSource> sources = {{src.Path(name), "d/" + name}};
    ASSERT_EQ(SevenZipWriter().Write(out.Path("x.7z"), sources, ev, st), 1) << st.detail;
    ASSERT_EQ(SevenZipReader().Extract(out.Path("x.7z"), out.Path("x"), ev, st), 1) << st.detail;
    EXPECT_EQ(Read(out.Path("x/d/" + name)), "long name");
    // And once more over the file now there.
    ASSERT_EQ(SevenZipReader().Extract(out.Path("x.7z"), out.Path("x"), ev, st), 1) << st.detail;
    EXPECT_EQ(Read(out.Path("x/d/" + name)), "long name");
}

// Names that are not UTF-8 (Czech names in code page 1250 copied from an old
// system): each must come back as it was, not as one shared replacement name
// under which one file would overwrite the other.
TEST_F(SevenZipWriterTest, NamesThatAreNotUtf8ComeBackAsTheyWere) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps names in UTF-16: a name that is not UTF-8 cannot be made there";
#endif
    const std::string u = "x\xFA.txt", c = "x\xE8.txt";
    src.File(u, "one");
    src.File(c, "two");
    std::vector<SevenZipSource> sources = {{src.Path(u), u}, {src.Path(c), "d\xFA/" + c}};
    ASSERT_EQ(SevenZipWriter().Write(out.Path("x.7z"), sources, ev, st), 1) << st.detail;
    ASSERT_EQ(SevenZipReader().Extract(out.Path("x.7z"), out.Path("x"), ev, st), 1) << st.detail;
    EXPECT_EQ(Read(out.Path("x/" + u)), "one");
    EXPECT_EQ(Read(out.Path("x/d\xFA/" + c)), "two");
}

TEST_F(SevenZipWriterTest, VanishedSourceFailsAndKeepsThePreviousArchive) {
    src.File("a", std::string(100000, 'a'));
    std::ofstream(out.Path("x.7z")) << "previous";
    std::vector<SevenZipSource> sources = {{src.Path("a"), "a"}, {src.Path("gone"), "gone"}};
    EXPECT_EQ(SevenZipWriter().Write(out.Path("x.7z"), sources, ev, st), 0);
    EXPECT_NE(st.lastError, 0);
    EXPECT_TRUE(st.sourceFailed);
    EXPECT_EQ(st.file, src.Path("gone"));
    EXPECT_EQ(Read(out.Path("x.7z")), "previous");
    ExpectOnly("x.7z");
}

// A file that fails while it is packed: shorter than its size (it shrank
// after it was listed; also in the middle of packing it in LZMA2 blocks),
// gone, unreadable or locked when opened. The archive is not written, the
// previous one stays.
TEST_F(SevenZipWriterTest, SourceThatFailsWhilePackedIsAnError) {
    struct Case {
        const char* what;
        std::function<void(test::FaultyFileSource&, const std::string&)> fault;
        int errCode;
        int sysError;
        size_t bSize = 10000;
        size_t blockSize = 0;  // LZMA2 blocks of this size; 0 = LZMA
    } cases[] = {
        {"shrunk", [](auto& s, const std::string& p) { s.shrinking[p] = 5000; }, szeDataError, 0},
        {"shrunk among its blocks", [](auto& s, const std::string& p) { s.shrinking[p] = 700000; }, szeDataError, 0,
         1u << 20, 128u << 10},
        {"shrunk to nothing", [](auto& s, const std::string& p) { s.shrinking[p] = 0; }, szeDataError, 0},
        {"gone", [](auto& s, const std::string& p) { s.vanishing.insert(p); }, szeCouldNotCreateFile, ENOENT},
        {"unreadable", [](auto& s, const std::string& p) { s.unreadable.insert(p); }, szeCouldNotCreateFile, EACCES},
        {"locked", [](auto& s, const std::string& p) { s.locked.insert(p); }, szeCouldNotCreateFile, EBUSY},
    };
    src.File("a", std::string(3u << 20, 'a'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        src.File("b", std::string(c.bSize, 'b'));
        std::ofstream(out.Path("x.7z")) << "previous";
        test::FaultyFileSource source;
        c.fault(source, src.Path("b"));
        SevenZipWriterOptions opt;
        opt.source = &source;
        opt.lzma2BlockSize = c.blockSize;
        SevenZipStatus s;
        EXPECT_EQ(SevenZipWriter(opt).Write(out.Path("x.7z"), {{src.Path("a"), "a"}, {src.Path("b"), "b"}}, ev, s), 0);
        EXPECT_EQ(s.errCode, c.errCode);
        EXPECT_EQ(s.lastError, c.sysError);
        EXPECT_EQ(s.file, src.Path("b"));
        EXPECT_EQ(Read(out.Path("x.7z")), "previous");
        ExpectOnly("x.7z");
    }
}

TEST_F(SevenZipWriterTest, TargetThatCannotBeReplaced) {
    src.File("a", "a");
    fs::create_directories(out.Path("x.7z"));
    EXPECT_EQ(SevenZipWriter().Write(out.Path("x.7z"), {{src.Path("a"), "a"}}, ev, st), 0);
    EXPECT_NE(st.lastError, 0);
    EXPECT_FALSE(st.sourceFailed);
    EXPECT_TRUE(fs::is_directory(out.Path("x.7z")));
    ExpectOnly("x.7z");
}

TEST_F(SevenZipWriterTest, CancelLeavesNothing) {
    std::vector<SevenZipSource> sources;
    for (int i = 0; i < 30; ++i) {
        src.File("f" + std::to_string(i), std::string(400000, char('a' + i % 26)));
        sources.push_back({src.Path("f" + std::to_string(i)), "f" + std::to_string(i)});
    }
    ev.cancelAt = 2;
    SevenZipWriterOptions opt;
    opt.progressIntervalMs = 0;
    EXPECT_EQ(SevenZipWriter(opt).Write(out.Path("x.7z"), sources, ev, st), -1);
    EXPECT_EQ(st.errCode, szeUserCanceled);
    ExpectOnly("");
}

TEST_F(SevenZipWriterTest, EmptyListIsError10) {
    EXPECT_EQ(SevenZipWriter().Write(out.Path("x.7z"), {}, ev, st), 0);
    EXPECT_EQ(st.errCode, szeNoFilesToAdd);
    ExpectOnly("");
}

TEST_F(SevenZipWriterTest, SelfExtractorModuleInFront) {
    src.File("a", "payload");
    src.File("module.sfx", "MODULE-BYTES");
    SevenZipWriterOptions opt;
    opt.sfxModule = src.Path("module.sfx");
    ASSERT_EQ(SevenZipWriter(opt).Write(out.Path("x.exe"), {{src.Path("a"), "a"}}, ev, st), 1);
    EXPECT_EQ(Read(out.Path("x.exe")).substr(0, 12), "MODULE-BYTES");
    opt.sfxModule = src.Path("missing.sfx");
    SevenZipStatus s2;
    EXPECT_EQ(SevenZipWriter(opt).Write(out.Path("y.exe"), {{src.Path("a"), "a"}}, ev, s2), 0);
    EXPECT_EQ(s2.errCode, szeSfxModuleNotFound);
}

}  // namespace
}  // namespace tresorio

namespace tresorio {
namespace {

// However many threads pack and whatever memory they may hold, the archive
// is the same bytes, and every share of the budget taken is given back, on
// success as on failure.
TEST_F(SevenZipWriterTest, SameBytesWhateverTheThreadsAndTheBudget) {
    std::string big;
    for (int i = 0; i < 1200000; ++i) big += static_cast<char>('a' + (i * 7 + i / 1000) % 23);
    src.File("big", big);                           // LZMA2 blocks
    src.File("mid", big.substr(0, 600000));         // one stream, read block by block
    for (int i = 0; i < 20; ++i) src.File("s" + std::to_string(i), big.substr(i * 1000, 3000 + i));
    std::vector<SevenZipSource> sources = {{src.Path("s0"), "s0"}, {src.Path("big"), "big"}, {src.Path("mid"), "mid"}};
    for (int i = 1; i < 20; ++i) sources.push_back({src.Path("s" + std::to_string(i)), "s" + std::to_string(i)});
    struct Case {
        unsigned threads;
        uint64_t budget;
    } cases[] = {{1, 1u << 30}, {4, 1u << 30}, {4, 1}, {8, 3u << 20}};
    std::string first;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, budget " + std::to_string(c.budget));
        TPackMemory memory(c.budget);
        SevenZipWriterOptions opt;
        opt.threads = c.threads;
        opt.lzma2BlockSize = 128u << 10;
        opt.memory = &memory;
        opt.bufferLimit = 1 << 16;
        ASSERT_EQ(SevenZipWriter(opt).Write(out.Path("x.7z"), sources, ev, st), 1) << st.detail;
        EXPECT_EQ(memory.Used(), 0u);
        const std::string bytes = Read(out.Path("x.7z"));
        if (first.empty()) first = bytes;
        EXPECT_TRUE(bytes == first);
    }
    test::FaultyFileSource faulty;
    faulty.shrinking[src.Path("big")] = 700000;
    TPackMemory memory(3u << 20);
    SevenZipWriterOptions opt;
    opt.threads = 4;
    opt.lzma2BlockSize = 128u << 10;
    opt.memory = &memory;
    opt.source = &faulty;
    EXPECT_EQ(SevenZipWriter(opt).Write(out.Path("y.7z"), sources, ev, st), 0);
    EXPECT_EQ(memory.Used(), 0u);
}

}  // namespace
}  // namespace tresorio
