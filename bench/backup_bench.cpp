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
//   backup_bench pack-lzma2 PROGRAM_FOLDER DATA_FOLDER TARGET.7z
//       the pack above with the settings ini's LZMA2Blocks set.
//   backup_bench verify BACKUP.7z
//       checks the file as /verify does; exit 0 when sound.
//   backup_bench compare ROOT WORKDIR
//       ROOT holds prog/ and data/ (../shared/bench/make-dataset.py): runs the
//       pack above and `7zz a -t7z -m0=LZMA -mx=3 -ms=off -mmt=2` on each
//       folder and then on the two results; then the unpack above of our file
//       and `7zz x` of 7-Zip's outer file and of both of its inner archives,
//       each into empty folders. Prints the times, ratios, sizes and peak
//       memory of both.
//   backup_bench table ROOT WORKDIR [RUNS]
//       RUNS rounds (3 unless given), each step of a round right after the
//       other so that the ratios of a round share the machine's load: our
//       backup with LZMA and with LZMA2 blocks, 7-Zip's three steps with
//       LZMA -mx=3 and with LZMA2 -mx=3 -mmt=2, the floor (reading every
//       file; `xz -3 -T2` of the files one after the other); our restore
//       against `7zz x` of 7-Zip's backup and both its parts; our /verify
//       against `7zz t` of the same three; and the one-stream floor: the
//       data folder alone packed, unpacked and tested as the backup's data
//       part (archive_bench beside this program), whose database is one
//       LZMA stream on one core. Prints a Markdown table of each figure and
//       ratio (median, min, max over the rounds), CPU time, peak memory,
//       sizes and the load average before each round.
#include <algorithm>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/backup_job.h"
#include "app/backup_rules.h"
#include "app/go_command.h"
#include "app/korvi_tresorio.h"
#include "app/restore_job.h"
#include "app/verify_job.h"
#include "bench_child.h"
#include "framework/folders.h"
#include "framework/settings.h"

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

int Pack(const std::string& program, const std::string& data, const std::string& target, bool lzma2 = false) {
    WriteIniValue("General", "LZMA2Blocks", lzma2);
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

int Verify(const std::string& backup) {
    StderrView view;
    TKorviTresorio presenter(view);
    fs::create_directories(BackupTempDir());
    const bool sound = TVerifyJob(presenter, fs::absolute(backup).string()).Run() == TOpResult::orDone;
    fs::remove_all(BackupTempDir());
    return sound ? 0 : 1;
}

void PrintRow(const char* name, const Measure& m, uint64_t bytes) {
    std::printf("%-12s %9.2f %9.1f %12llu%s\n", name, m.seconds, m.peakKb / 1024.0,
                static_cast<unsigned long long>(bytes), m.rc ? "  FAILED" : "");
}

// Adds one step's figures to `total`.
void AddStep(Measure& total, const Measure& m) {
    total.seconds += m.seconds;
    total.cpuSeconds += m.cpuSeconds;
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

// 7-Zip's method as the backup's own: LZMA at level 3, no solid blocks.
const std::vector<std::string> kSevenZipLzma = {"-m0=LZMA", "-mx=3", "-ms=off", "-mmt=2"};

// 7-Zip's three steps of a backup with `method`; the outer file in `ref`.
Measure SevenZipBackup(const std::string& root, const std::string& ref, const std::vector<std::string>& method) {
    fs::remove_all(ref);
    fs::create_directories(ref + "/inner");
    Measure r;
    r.rc = 0;
    auto step = [&](const std::string& dir, const std::string& archive) {
        std::vector<std::string> argv = {"7zz", "a", "-t7z"};
        argv.insert(argv.end(), method.begin(), method.end());
        argv.push_back(archive);
        argv.push_back(".");
        AddStep(r, RunChild(argv, dir));
    };
    step(root + "/prog", ref + "/inner/" + kBackupBinArchive);
    step(root + "/data", ref + "/inner/" + kBackupDataArchive);
    step(ref + "/inner", ref + "/backup.7z");
    return r;
}

int Compare(const std::string& self, const std::string& root, const std::string& work) {
    const std::string ours = work + "/ours.7z", ref = work + "/ref";
    fs::remove(ours);
    std::printf("ours...\n");
    std::fflush(stdout);
    Measure o = RunChild({self, "pack", root + "/prog", root + "/data", ours});
    std::printf("7zz...\n");
    std::fflush(stdout);
    Measure r = SevenZipBackup(root, ref, kSevenZipLzma);
    uint64_t os = SizeOf(ours), rs = SizeOf(ref + "/backup.7z");
    std::printf("%-12s %9s %9s %12s\n", "backup", "seconds", "peak MB", "bytes");
    PrintRow("ours", o, os);
    PrintRow("7zz", r, rs);
    std::printf("time ratio %.3f, size ratio %.4f\n", r.seconds > 0 ? o.seconds / r.seconds : 0,
                rs ? static_cast<double>(os) / static_cast<double>(rs) : 0);
    if (o.rc != 0 || r.rc != 0) return 1;
    return CompareUnpack(self, ours, ref + "/backup.7z", work) ? 0 : 1;
}

// The figures of one step over the rounds.
struct Series {
    std::vector<double> seconds, cpuSeconds;
    long peakKb = 0;
    bool failed = false;
    void Add(const Measure& m) {
        seconds.push_back(m.seconds);
        cpuSeconds.push_back(m.cpuSeconds);
        peakKb = std::max(peakKb, m.peakKb);
        failed = failed || m.rc != 0;
    }
};

// "median (min-max)" of `v`.
std::string Spread(std::vector<double> v, const char* format) {
    if (v.empty()) return "-";
    std::sort(v.begin(), v.end());
    const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    char buf[96];
    std::string f = std::string(format) + " (" + format + "–" + format + ")";
    std::snprintf(buf, sizeof buf, f.c_str(), median, v.front(), v.back());
    return buf;
}

double LoadAverage() {
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}


int Table(const std::string& self, const std::string& root, const std::string& work, int runs) {
    std::map<std::string, Series> s;
    std::map<std::string, std::vector<double>> ratio;
    std::vector<double> loads;
    std::map<std::string, uint64_t> size;
    const std::vector<std::string> lzma2 = {"-m0=LZMA2", "-mx=3", "-ms=off", "-mmt=2"};
    const std::string ours = work + "/ours.7z", ours2 = work + "/ours2.7z", ref = work + "/ref", ref2 = work + "/ref2";
    const std::string files = "cd '" + root + "' && find prog data -type f -print0 | sort -z | xargs -0 cat";
    const std::string parts = (fs::path(self).parent_path() / "archive_bench").string(), part = work + "/part.7z";
    // The backups are written straight into the work folder.
    fs::create_directories(work);
    for (int run = 0; run < runs; ++run) {
        loads.push_back(LoadAverage());
        std::printf("round %d of %d, load %.2f\n", run + 1, runs, loads.back());
        std::fflush(stdout);
        fs::remove(ours);
        fs::remove(ours2);
        std::map<std::string, Measure> m;
        m["backup ours"] = RunChild({self, "pack", root + "/prog", root + "/data", ours});
        m["backup 7zz LZMA"] = SevenZipBackup(root, ref, kSevenZipLzma);
        m["backup ours LZMA2"] = RunChild({self, "pack-lzma2", root + "/prog", root + "/data", ours2});
        m["backup 7zz LZMA2"] = SevenZipBackup(root, ref2, lzma2);
        m["floor read"] = RunChild({"sh", "-c", files + " > /dev/null"});
        m["floor xz -T2"] = RunChild({"sh", "-c", files + " | xz -3 -T2 -c > /dev/null"});
        fs::remove(part);
        m["floor data part pack"] = RunChild({parts, "pack", root + "/data", part});
        fs::remove_all(work + "/part-x");
        m["floor data part unpack"] = RunChild({parts, "unpack", part, work + "/part-x"});
        fs::remove_all(work + "/part-x");
        m["floor data part test"] = RunChild({parts, "test", part});
        const std::string oursTo = work + "/restored-ours", refTo = work + "/restored-7zz";
        fs::remove_all(oursTo);
        fs::remove_all(refTo);
        m["restore ours"] = RunChild({self, "unpack", ours, oursTo + "/prog", oursTo + "/data"});
        Measure x;
        x.rc = 0;
        AddStep(x, RunChild({"7zz", "x", "-y", "-o" + refTo + "/inner", ref + "/backup.7z"}));
        AddStep(x, RunChild({"7zz", "x", "-y", "-o" + refTo + "/prog", refTo + "/inner/" + kBackupBinArchive}));
        AddStep(x, RunChild({"7zz", "x", "-y", "-o" + refTo + "/data", refTo + "/inner/" + kBackupDataArchive}));
        m["restore 7zz"] = x;
        fs::remove_all(oursTo);
        m["restore ours LZMA2"] = RunChild({self, "unpack", ours2, oursTo + "/prog", oursTo + "/data"});
        fs::remove_all(oursTo);
        fs::remove_all(refTo);
        m["verify ours"] = RunChild({self, "verify", ours});
        Measure t;
        t.rc = 0;
        AddStep(t, RunChild({"7zz", "t", ref + "/backup.7z"}));
        AddStep(t, RunChild({"7zz", "t", ref + "/inner/" + kBackupBinArchive}));
        AddStep(t, RunChild({"7zz", "t", ref + "/inner/" + kBackupDataArchive}));
        m["verify 7zz t"] = t;
        for (const auto& [name, measure] : m) s[name].Add(measure);
        auto r = [&](const char* a, const char* b) {
            ratio[std::string(a) + " / " + b].push_back(m[b].seconds > 0 ? m[a].seconds / m[b].seconds : 0);
        };
        r("backup ours", "backup 7zz LZMA");
        r("backup ours", "backup 7zz LZMA2");
        r("backup ours LZMA2", "backup 7zz LZMA");
        r("backup ours LZMA2", "backup 7zz LZMA2");
        r("backup ours", "floor xz -T2");
        r("backup ours LZMA2", "floor xz -T2");
        r("restore ours", "restore 7zz");
        r("restore ours LZMA2", "restore 7zz");
        r("verify ours", "verify 7zz t");
        r("floor data part pack", "backup 7zz LZMA");
        r("floor data part unpack", "restore 7zz");
        r("floor data part test", "verify 7zz t");
        size["ours"] = SizeOf(ours);
        size["ours LZMA2"] = SizeOf(ours2);
        size["7zz LZMA"] = SizeOf(ref + "/backup.7z");
        size["7zz LZMA2"] = SizeOf(ref2 + "/backup.7z");
    }
    std::printf("\nload average before each round: %s\n\n", Spread(loads, "%.2f").c_str());
    std::printf("| step | seconds: median (min–max) | CPU s: median | peak RSS MB |\n|---|---|---|---|\n");
    for (const auto& [name, series] : s) {
        std::vector<double> cpu = series.cpuSeconds;
        std::sort(cpu.begin(), cpu.end());
        std::printf("| %s | %s%s | %.2f | %.0f |\n", name.c_str(), Spread(series.seconds, "%.2f").c_str(),
                    series.failed ? " FAILED" : "", cpu.empty() ? 0 : cpu[cpu.size() / 2], series.peakKb / 1024.0);
    }
    std::printf("\n| ratio | median (min–max) |\n|---|---|\n");
    for (const auto& [name, values] : ratio) std::printf("| %s | %s |\n", name.c_str(), Spread(values, "%.3f").c_str());
    std::printf("\n| archive | bytes | against 7zz LZMA |\n|---|---|---|\n");
    for (const auto& [name, bytes] : size)
        std::printf("| %s | %llu | %.4f |\n", name.c_str(), static_cast<unsigned long long>(bytes),
                    size["7zz LZMA"] ? static_cast<double>(bytes) / static_cast<double>(size["7zz LZMA"]) : 0);
    bool failed = false;
    for (const auto& [name, series] : s) failed = failed || series.failed;
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "pack" && argc == 5) return Pack(argv[2], argv[3], argv[4]);
    if (cmd == "pack-lzma2" && argc == 5) return Pack(argv[2], argv[3], argv[4], true);
    if (cmd == "unpack" && argc == 5) return Unpack(argv[2], argv[3], argv[4]);
    if (cmd == "verify" && argc == 3) return Verify(argv[2]);
    if (cmd == "table" && (argc == 4 || argc == 5)) {
        std::string self = fs::canonical("/proc/self/exe").string();
        return Table(self, fs::absolute(argv[2]).string(), fs::absolute(argv[3]).string(),
                     argc == 5 ? std::max(1, std::atoi(argv[4])) : 3);
    }
    if (cmd == "compare" && argc == 4) {
        std::string self = fs::canonical("/proc/self/exe").string();
        return Compare(self, fs::absolute(argv[2]).string(), fs::absolute(argv[3]).string());
    }
    std::fprintf(stderr, "usage: backup_bench pack|pack-lzma2 PROGRAM_FOLDER DATA_FOLDER TARGET.7z | unpack BACKUP.7z "
                 "PROGRAM_FOLDER DATA_FOLDER | verify BACKUP.7z | compare ROOT WORKDIR | table ROOT WORKDIR [RUNS]\n");
    return 2;
}
