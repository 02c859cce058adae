// Benchmark of the backup's packing against 7-Zip's three steps, in one run.
//
//   backup_bench pack PROGRAM_FOLDER DATA_FOLDER TARGET.7z
//       packs as the backup procedure does (both inner archives in the working
//       folder, then the outer file, the default exclusions), without
//       services, registry exports or GBAK; exit 0 when the file is complete.
//   backup_bench compare ROOT WORKDIR
//       ROOT holds prog/ and data/ (../shared/bench/make-dataset.py): runs the
//       pack above and `7zz a -t7z -m0=LZMA -mx=3 -ms=off -mmt=2` on each
//       folder and then on the two results, and prints both times, the ratio,
//       the sizes and the peak memory.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/backup_rules.h"
#include "app/go_command.h"
#include "app/korvi_tresorio.h"
#include "bench_child.h"
#include "framework/folders.h"

using namespace tresorio;
using namespace bench;
namespace fs = std::filesystem;

namespace {

// The procedure's log lines go to standard error.
class StderrView : public TKorviView {
public:
    void LogAddLine(const std::string& line) override {
        fText += line + "\n";
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::string LogText() const override { return fText; }
    void SetLogText(const std::string& text) override { fText = text; }
    void LogClear() override { fText.clear(); }

private:
    std::string fText;
};

int Pack(const std::string& program, const std::string& data, const std::string& target) {
    StderrView view;
    TKorviTresorio presenter(view);
    presenter.KorviDirName = IncludeTrailingDelimiter(fs::absolute(program).lexically_normal().string());
    presenter.KorviDirDATAName = IncludeTrailingDelimiter(fs::absolute(data).lexically_normal().string());
    fs::create_directories(BackupTempDir());
    bool done = presenter.PackBackup(fs::absolute(target).string(), false);
    fs::remove_all(BackupTempDir());
    return done ? 0 : 1;
}

int Compare(const std::string& self, const std::string& root, const std::string& work) {
    const std::string ours = work + "/ours.7z", ref = work + "/ref";
    fs::remove(ours);
    fs::remove_all(ref);
    fs::create_directories(ref + "/inner");
    std::printf("ours...\n");
    std::fflush(stdout);
    Measure o = RunChild({self, "pack", root + "/prog", root + "/data", ours});
    std::printf("7zz...\n");
    std::fflush(stdout);
    const std::vector<std::string> sevenZip = {"7zz", "a", "-t7z", "-m0=LZMA", "-mx=3", "-ms=off", "-mmt=2"};
    Measure r;
    auto step = [&](const std::string& dir, const std::string& archive) {
        auto argv = sevenZip;
        argv.push_back(archive);
        argv.push_back(".");
        Measure m = RunChild(argv, dir);
        r.seconds += m.seconds;
        r.peakKb = std::max(r.peakKb, m.peakKb);
        r.rc = r.rc > 0 ? r.rc : m.rc;
    };
    r.rc = 0;
    step(root + "/prog", ref + "/inner/" + kBackupBinArchive);
    step(root + "/data", ref + "/inner/" + kBackupDataArchive);
    step(ref + "/inner", ref + "/backup.7z");
    uint64_t os = SizeOf(ours), rs = SizeOf(ref + "/backup.7z");
    std::printf("%-8s %9s %9s %12s\n", "", "seconds", "peak MB", "bytes");
    std::printf("%-8s %9.2f %9.1f %12llu%s\n", "ours", o.seconds, o.peakKb / 1024.0,
                static_cast<unsigned long long>(os), o.rc ? "  FAILED" : "");
    std::printf("%-8s %9.2f %9.1f %12llu%s\n", "7zz", r.seconds, r.peakKb / 1024.0,
                static_cast<unsigned long long>(rs), r.rc ? "  FAILED" : "");
    std::printf("time ratio %.3f, size ratio %.4f\n", r.seconds > 0 ? o.seconds / r.seconds : 0,
                rs ? static_cast<double>(os) / static_cast<double>(rs) : 0);
    return o.rc == 0 && r.rc == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "pack" && argc == 5) return Pack(argv[2], argv[3], argv[4]);
    if (cmd == "compare" && argc == 4) {
        std::string self = fs::canonical("/proc/self/exe").string();
        return Compare(self, fs::absolute(argv[2]).string(), fs::absolute(argv[3]).string());
    }
    std::fprintf(stderr, "usage: backup_bench pack PROGRAM_FOLDER DATA_FOLDER TARGET.7z | compare ROOT WORKDIR\n");
    return 2;
}
