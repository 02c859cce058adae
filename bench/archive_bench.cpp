// Benchmark of the archive engine against 7zz on the same tree, in one run.
//
//   archive_bench pack ROOT ARCHIVE [BLOCK_MIB]   pack every file below ROOT
//       (large files in LZMA2 blocks of BLOCK_MIB MiB; 0 or none: LZMA)
//   archive_bench unpack ARCHIVE DIR     unpack into DIR
//   archive_bench test ARCHIVE           read and check every item, as /verify does
//   archive_bench compare ROOT WORKDIR   ROOT holds prog/ and data/ (as made by
//       ../shared/bench/make-dataset.py): packs both with our engine and with
//       `7zz a -t7z -m0=LZMA -mx=3 -ms=off -mmt=2`, packs the two results into
//       an outer archive each way, extracts all three each way, and prints wall
//       times, peak memory, sizes and the ratios ours / 7zz.
//   archive_bench blocks ROOT WORKDIR    packs ROOT (a database folder, say)
//       as one LZMA stream per file and in LZMA2 blocks of 2, 4, 8 and 16
//       MiB, unpacks each, and prints times, peak memory and the sizes
//       against LZMA's: the figures the block size is chosen by.
//
// Every measured step runs in a child process of its own, so peak memory is
// that step's alone (wait4 reports the child's maximum resident size).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_child.h"
#include "files/archive.h"
#include "files/sevenzip_reader.h"
#include "framework/err.h"

using namespace tresorio;
namespace fs = std::filesystem;

using namespace bench;

namespace {

int Pack(const std::string& root, const std::string& archive, size_t blockMib = 0) {
    TErr err;
    TArchive a;
    a.Lzma2BlockSize = blockMib << 20;
    a.FileList().RootDir = root;
    a.FileList().IncludeList() = {"*.*"};
    a.MakeBackupOptions = mbRecurseDir;
    a.CommonBackupOptions = cbNoInteract;
    int r = MakeBackupErr(a, err, archive);
    if (r != 1) std::fprintf(stderr, "pack failed (%d): %s\n", r, err.XLastErrorExtraText().c_str());
    return r == 1 ? 0 : 1;
}

// Takes every item and never stops.
struct QuietEvents : SevenZipExtractEvents {
    void OnTotal(uint64_t) override {}
    bool OnProgress(const std::string&, uint64_t, uint64_t) override { return true; }
    bool OnDoExtract(const std::string&) override { return true; }
    bool OnOverwrite(const std::string&) override { return true; }
};

int Test(const std::string& archive) {
    SevenZipReader reader;
    QuietEvents events;
    SevenZipStatus status;
    const int r = reader.Test(archive, events, status);
    if (r != 1) std::fprintf(stderr, "test failed (%d): %s\n", r, status.detail.c_str());
    return r == 1 ? 0 : 1;
}

int Unpack(const std::string& archive, const std::string& dir) {
    TErr err;
    TArchive a;
    a.CommonBackupOptions = cbNoInteract;
    int r = RestoreBackupErr(a, err, archive, dir);
    if (r != 1) std::fprintf(stderr, "unpack failed (%d): %s\n", r, err.XLastErrorExtraText().c_str());
    return r == 1 ? 0 : 1;
}

struct Row {
    std::string step;
    Measure ours, ref;
    uint64_t oursSize = 0, refSize = 0;
};

void Print(const std::vector<Row>& rows) {
    std::printf("%-14s %9s %9s %7s %9s %9s %12s %12s %7s\n", "step", "ours s", "7zz s", "ratio", "ours MB", "7zz MB",
                "ours bytes", "7zz bytes", "size");
    double ot = 0, rt = 0, ox = 0, rx = 0;
    for (const auto& r : rows) {
        std::printf("%-14s %9.2f %9.2f %7.3f %9.1f %9.1f %12llu %12llu %7.4f%s\n", r.step.c_str(), r.ours.seconds,
                    r.ref.seconds, r.ref.seconds > 0 ? r.ours.seconds / r.ref.seconds : 0, r.ours.peakKb / 1024.0,
                    r.ref.peakKb / 1024.0, static_cast<unsigned long long>(r.oursSize),
                    static_cast<unsigned long long>(r.refSize),
                    r.refSize ? static_cast<double>(r.oursSize) / static_cast<double>(r.refSize) : 0,
                    (r.ours.rc || r.ref.rc) ? "  FAILED" : "");
        if (r.step.rfind("pack", 0) == 0) {
            ot += r.ours.seconds;
            rt += r.ref.seconds;
        } else {
            ox += r.ours.seconds;
            rx += r.ref.seconds;
        }
    }
    std::printf("%-14s %9.2f %9.2f %7.3f\n", "pack all", ot, rt, rt > 0 ? ot / rt : 0);
    std::printf("%-14s %9.2f %9.2f %7.3f\n", "unpack all", ox, rx, rx > 0 ? ox / rx : 0);
}

int Compare(const std::string& self, const std::string& root, const std::string& work) {
    const std::string ours = work + "/ours", ref = work + "/ref";
    fs::remove_all(ours);
    fs::remove_all(ref);
    fs::create_directories(ours + "/inner");
    fs::create_directories(ref + "/inner");
    const std::vector<std::string> sevenZip = {"7zz", "a", "-t7z", "-m0=LZMA", "-mx=3", "-ms=off", "-mmt=2"};
    auto refPack = [&](const std::string& dir, const std::string& archive) {
        auto argv = sevenZip;
        argv.push_back(archive);
        argv.push_back(".");
        return RunChild(argv, dir);
    };
    std::vector<Row> rows;
    struct Part {
        const char* step;
        std::string dir;
        const char* name;
    } parts[] = {{"pack prog", root + "/prog", "KorviBin.7z"}, {"pack data", root + "/data", "KorviData.7z"}};
    for (const auto& p : parts) {
        Row r;
        r.step = p.step;
        std::printf("%s...\n", p.step);
        std::fflush(stdout);
        r.ours = RunChild({self, "pack", p.dir, ours + "/inner/" + p.name});
        r.ref = refPack(p.dir, ref + "/inner/" + p.name);
        r.oursSize = SizeOf(ours + "/inner/" + p.name);
        r.refSize = SizeOf(ref + "/inner/" + p.name);
        rows.push_back(r);
    }
    {
        Row r;
        r.step = "pack outer";
        std::printf("%s...\n", r.step.c_str());
        std::fflush(stdout);
        r.ours = RunChild({self, "pack", ours + "/inner", ours + "/backup.7z"});
        r.ref = refPack(ref + "/inner", ref + "/backup.7z");
        r.oursSize = SizeOf(ours + "/backup.7z");
        r.refSize = SizeOf(ref + "/backup.7z");
        rows.push_back(r);
    }
    // Extraction, as a restore does it: the outer archive, then both inner ones.
    struct Step {
        const char* step;
        std::string archive, dir;
    };
    auto unpackSteps = [&](const std::string& base) {
        return std::vector<Step>{{"unpack outer", base + "/backup.7z", base + "/x"},
                                 {"unpack data", base + "/x/KorviData.7z", base + "/x/data"},
                                 {"unpack prog", base + "/x/KorviBin.7z", base + "/x/prog"}};
    };
    auto o = unpackSteps(ours), f = unpackSteps(ref);
    for (size_t i = 0; i < o.size(); ++i) {
        Row r;
        r.step = o[i].step;
        std::printf("%s...\n", o[i].step);
        std::fflush(stdout);
        r.ours = RunChild({self, "unpack", o[i].archive, o[i].dir});
        fs::create_directories(f[i].dir);
        r.ref = RunChild({"7zz", "x", "-y", "-o" + f[i].dir, f[i].archive});
        rows.push_back(r);
    }
    Print(rows);
    // The restored trees must equal the source.
    int diff = std::system(("diff -r " + root + "/prog " + ours + "/x/prog >/dev/null && diff -r " + root + "/data " +
                            ours + "/x/data >/dev/null")
                               .c_str());
    std::printf("our round trip %s\n", diff == 0 ? "identical" : "DIFFERS");
    return diff == 0 ? 0 : 1;
}

int Blocks(const std::string& self, const std::string& root, const std::string& work) {
    fs::create_directories(work);
    std::printf("%-8s %9s %9s %9s %9s %12s %7s\n", "block", "pack s", "pack MB", "unpack s", "unpack MB", "bytes",
                "size");
    uint64_t lzma = 0;
    bool ok = true;
    for (int mib : {0, 2, 4, 8, 16}) {
        const std::string archive = work + "/blocks.7z", dir = work + "/blocks-x";
        fs::remove(archive);
        fs::remove_all(dir);
        const Measure pack = RunChild({self, "pack", root, archive, std::to_string(mib)});
        const Measure unpack = RunChild({self, "unpack", archive, dir});
        const uint64_t bytes = SizeOf(archive);
        if (mib == 0) lzma = bytes;
        ok = ok && pack.rc == 0 && unpack.rc == 0;
        std::printf("%-8s %9.2f %9.1f %9.2f %9.1f %12llu %7.4f%s\n", mib ? (std::to_string(mib) + " MiB").c_str() : "LZMA",
                    pack.seconds, pack.peakKb / 1024.0, unpack.seconds, unpack.peakKb / 1024.0,
                    static_cast<unsigned long long>(bytes), lzma ? static_cast<double>(bytes) / lzma : 0,
                    pack.rc || unpack.rc ? "  FAILED" : "");
        std::fflush(stdout);
    }
    fs::remove_all(work + "/blocks-x");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "pack" && argc == 4) return Pack(argv[2], argv[3]);
    if (cmd == "pack" && argc == 5) return Pack(argv[2], argv[3], std::strtoul(argv[4], nullptr, 10));
    if (cmd == "unpack" && argc == 4) return Unpack(argv[2], argv[3]);
    if (cmd == "test" && argc == 3) return Test(argv[2]);
    if (cmd == "compare" && argc == 4) {
        std::string self = fs::canonical("/proc/self/exe").string();
        return Compare(self, fs::absolute(argv[2]).string(), fs::absolute(argv[3]).string());
    }
    if (cmd == "blocks" && argc == 4) {
        std::string self = fs::canonical("/proc/self/exe").string();
        return Blocks(self, fs::absolute(argv[2]).string(), fs::absolute(argv[3]).string());
    }
    std::fprintf(stderr, "usage: archive_bench pack ROOT ARCHIVE [BLOCK_MIB] | unpack ARCHIVE DIR | test ARCHIVE | compare ROOT "
                 "WORKDIR | blocks ROOT WORKDIR\n");
    return 2;
}
