// Benchmark of the backup's packing and the restore's unpacking against what
// 7-Zip needs for the same, in one run.
//
//   backup_bench pack PROGRAM_FOLDER DATA_FOLDER TARGET.7z
//       packs as the backup procedure does (both inner archives in the working
//       folder, then the outer file, the default exclusions), without
//       services, registry exports or GBAK; exit 0 when the file is complete.
//   backup_bench unpack BACKUP.7z PROGRAM_FOLDER DATA_FOLDER
//       unpacks as the restore procedure does (the outer file into the
//       working folder, both parts staged at once, moved into place, the
//       uninstaller files left out, the ini file corrected), without services
//       or questions; exit 0 when complete.
//   backup_bench compare ROOT WORKDIR
//       ROOT holds prog/ and data/ (../shared/bench/make-dataset.py): runs the
//       pack above and `7zz a -t7z -m0=LZMA -mx=3 -ms=off -mmt=2` on each
//       folder and then on the two results; then the unpack above of our file
//       and `7zz x` of 7-Zip's outer file and of both of its inner archives,
//       each into empty folders. Prints the times, ratios, sizes and peak
//       memory of both.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/backup_job.h"
#include "app/backup_rules.h"
#include "app/go_command.h"
#include "app/korvi_tresorio.h"
#include "app/restore_job.h"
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
    bool done = TBackupJob(presenter, TActionRequest{}).PackBackup(fs::absolute(target).string(), false) ==
                TOpResult::orDone;
    fs::remove_all(BackupTempDir());
    return done ? 0 : 1;
}

int Unpack(const std::string& backup, const std::string& program, const std::string& data) {
    StderrView view;
    TKorviTresorio presenter(view);
    presenter.KorviDirName = IncludeTrailingDelimiter(fs::absolute(program).lexically_normal().string());
    presenter.KorviDirDATAName = IncludeTrailingDelimiter(fs::absolute(data).lexically_normal().string());
    fs::create_directories(presenter.KorviDirName);
    fs::create_directories(presenter.KorviDirDATAName);
    fs::create_directories(BackupTempDir());
    bool done = TRestoreJob(presenter, TActionRequest{}).RestoreBackupParts(fs::absolute(backup).string()) ==
                TOpResult::orDone;
    fs::remove_all(BackupTempDir());
    return done ? 0 : 1;
}

void PrintRow(const char* name, const Measure& m, uint64_t bytes) {
    std::printf("%-12s %9.2f %9.1f %12llu%s\n", name, m.seconds, m.peakKb / 1024.0,
                static_cast<unsigned long long>(bytes), m.rc ? "  FAILED" : "");
}

// Adds one step's figures to `total`.
void AddStep(Measure& total, const Measure& m) {
    total.seconds += m.seconds;
    total.peakKb = std::max(total.peakKb, m.peakKb);
    total.rc = total.rc > 0 ? total.rc : m.rc;
}

// Restores our file and 7-Zip's into empty folders; prints the figures.
bool CompareUnpack(const std::string& self, const std::string& ours, const std::string& ref,
                   const std::string& work) {
    const std::string oursTo = work + "/restored-ours", refTo = work + "/restored-7zz";
    fs::remove_all(oursTo);
    fs::remove_all(refTo);
    std::printf("ours unpack...\n");
    std::fflush(stdout);
    Measure o = RunChild({self, "unpack", ours, oursTo + "/prog", oursTo + "/data"});
    std::printf("7zz x...\n");
    std::fflush(stdout);
    Measure r;
    r.rc = 0;
    AddStep(r, RunChild({"7zz", "x", "-y", "-o" + refTo + "/inner", ref}));
    AddStep(r, RunChild({"7zz", "x", "-y", "-o" + refTo + "/prog", refTo + "/inner/" + kBackupBinArchive}));
    AddStep(r, RunChild({"7zz", "x", "-y", "-o" + refTo + "/data", refTo + "/inner/" + kBackupDataArchive}));
    std::printf("%-12s %9s %9s\n", "restore", "seconds", "peak MB");
    PrintRow("ours", o, 0);
    PrintRow("7zz", r, 0);
    std::printf("restore time ratio %.3f\n", r.seconds > 0 ? o.seconds / r.seconds : 0);
    fs::remove_all(oursTo);
    fs::remove_all(refTo);
    return o.rc == 0 && r.rc == 0;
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
    r.rc = 0;
    auto step = [&](const std::string& dir, const std::string& archive) {
        auto argv = sevenZip;
        argv.push_back(archive);
        argv.push_back(".");
        AddStep(r, RunChild(argv, dir));
    };
    step(root + "/prog", ref + "/inner/" + kBackupBinArchive);
    step(root + "/data", ref + "/inner/" + kBackupDataArchive);
    step(ref + "/inner", ref + "/backup.7z");
    uint64_t os = SizeOf(ours), rs = SizeOf(ref + "/backup.7z");
    std::printf("%-12s %9s %9s %12s\n", "backup", "seconds", "peak MB", "bytes");
    PrintRow("ours", o, os);
    PrintRow("7zz", r, rs);
    std::printf("time ratio %.3f, size ratio %.4f\n", r.seconds > 0 ? o.seconds / r.seconds : 0,
                rs ? static_cast<double>(os) / static_cast<double>(rs) : 0);
    if (o.rc != 0 || r.rc != 0) return 1;
    return CompareUnpack(self, ours, ref + "/backup.7z", work) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "pack" && argc == 5) return Pack(argv[2], argv[3], argv[4]);
    if (cmd == "unpack" && argc == 5) return Unpack(argv[2], argv[3], argv[4]);
    if (cmd == "compare" && argc == 4) {
        std::string self = fs::canonical("/proc/self/exe").string();
        return Compare(self, fs::absolute(argv[2]).string(), fs::absolute(argv[3]).string());
    }
    std::fprintf(stderr, "usage: backup_bench pack PROGRAM_FOLDER DATA_FOLDER TARGET.7z | unpack BACKUP.7z PROGRAM_FOLDER "
                 "DATA_FOLDER | compare ROOT WORKDIR\n");
    return 2;
}
