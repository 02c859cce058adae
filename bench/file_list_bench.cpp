// Times TFileList on a tree of 100000 files: the backup's own use (every file
// below the root, recursively, with the default exclusions) once the tree is
// in the cache.
//
//   file_list_bench [FOLDER]
//
// Without FOLDER a tree of 100000 small files (10 x 100 folders of 100 files,
// some of them .log files and a log folder, so the exclusions have work to do)
// is made in a temporary folder and removed afterwards.
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <algorithm>

#include "files/file_list.h"
#include "framework/name_mask.h"

namespace fs = std::filesystem;
using namespace tresorio;

namespace {

std::string MakeTree() {
    fs::path root = fs::temp_directory_path() / ("tresorio-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 100; ++b) {
            fs::path dir = root / (a == 0 && b == 0 ? std::string("log") : "d" + std::to_string(a)) /
                           ("s" + std::to_string(b));
            fs::create_directories(dir);
            for (int f = 0; f < 100; ++f) {
                const char* ext = f % 10 == 0 ? ".log" : ".dat";
                std::ofstream(dir / ("file" + std::to_string(f) + ext)) << f;
            }
        }
    }
    return root.string();
}

struct Timing {
    double wallMs, cpuMs;
};

double CpuMs() { return std::clock() * 1000.0 / CLOCKS_PER_SEC; }

Timing Run(const std::string& root, const std::string& excludes, size_t& count) {
    TFileList list;
    list.RootDir = root;
    list.IncludeList() = SplitMaskText("*.*", true);
    list.ExcludeList() = SplitMaskText(excludes, true);
    list.PrepareOpts = pflRecurseDir;
    std::vector<std::string> files;
    const double c0 = CpuMs();
    auto t0 = std::chrono::steady_clock::now();
    list.PrepareFileList(&files);
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = CpuMs();
    count = files.size();
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), c1 - c0};
}

}  // namespace

int main(int argc, char** argv) {
    const bool made = argc < 2;
    std::string root;
    if (made) {
        std::printf("making a tree of 100000 files...\n");
        root = MakeTree();
    } else {
        root = argv[1];
    }
    const std::string kExcludes = "*.log;*.sql;*.err;*.7z;.\\log\\*.*;.\\backup\\*.*;*.FDBBAK;";
    size_t count = 0;
    Run(root, "", count);  // warms the cache
    // The best of five runs: on a busy machine the others wait for a core.
    Timing all{1e18, 1e18}, excl{1e18, 1e18};
    size_t countAll = 0, countExcl = 0;
    for (int i = 0; i < 5; ++i) {
        Timing a = Run(root, "", countAll);
        Timing e = Run(root, kExcludes, countExcl);
        all = {std::min(all.wallMs, a.wallMs), std::min(all.cpuMs, a.cpuMs)};
        excl = {std::min(excl.wallMs, e.wallMs), std::min(excl.cpuMs, e.cpuMs)};
    }
    std::printf("tree: %s\n", root.c_str());
    std::printf("*.* recursive:                  %zu files, %.1f ms wall, %.1f ms CPU\n", countAll, all.wallMs,
                all.cpuMs);
    std::printf("*.* recursive, backup excludes: %zu files, %.1f ms wall, %.1f ms CPU\n", countExcl, excl.wallMs,
                excl.cpuMs);
    if (countAll)
        std::printf("per 100000 files (*.*):         %.1f ms wall, %.1f ms CPU\n", all.wallMs * 100000.0 / countAll,
                    all.cpuMs * 100000.0 / countAll);
    if (made) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return 0;
}
