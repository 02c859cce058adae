// Times the gbak round trip of TFirebirdSys (backup, restore to a new file,
// swap, rotation) on a demo installation's database against a plain
// "gbak -b" + "gbak -c" of the same file through the same server; then the
// pieces that prove the database: the check of a restored file before the
// swap, the portable gbak backup (BinBackup) and the read-only validation of
// a copy (gfix -v -full -n), each on its own.
//
//   scripts/demo/korvi-demo.sh create /tmp/bench-demo --size-mb 100
//   scripts/demo/korvi-demo.sh start /tmp/bench-demo
//   build/bench/gbak_bench /tmp/bench-demo
//   scripts/demo/korvi-demo.sh stop /tmp/bench-demo
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/firebird_sys.h"
#include "files/file_utils.h"
#include "platform/file_registry.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/service_manager.h"

using namespace tresorio;

namespace {

// KEY=VALUE lines of demo.conf (values as the shell quoted them: plain here).
std::map<std::string, std::string> ReadConf(const std::string& file) {
    std::map<std::string, std::string> conf;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        conf[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return conf;
}

double Seconds(const std::function<bool()>& run, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gbak_bench DEMO_DIR (made and started by scripts/demo/korvi-demo.sh)\n");
        return 2;
    }
    const std::string demo = std::string(argv[1]) + "/";
    auto conf = ReadConf(demo + "demo.conf");
    const std::string db = conf["DB_FILE"], port = conf["FB_PORT"];
    const std::string tools = demo + "Korvi/Firebird/30/";
    auto services = CreateRunitServiceManager(demo + "service/");
    SetServiceManager(services.get());
    FileRegistry registry(demo + "registry/");
    SetRegistry(&registry);

    TErr err;
    TFirebirdSys fb(&err);
    fb.InitFirebird("FirebirdServerKorviInstance", "FirebirdGuardianKorviInstance", false);
    fb.FirebirdBinPath = tools;
    fb.InitFromData(conf["FB_USER"], conf["FB_PASSWORD"], "127.0.0.1/" + port);
    fb.FirebirdSysOpts = fsoSilent | fsoDontStopFB;
    std::printf("database %s, %s\n", db.c_str(), FormatByteSize(kByteSizeFormat, FileSizeOf(db, 0)).c_str());

    // The plain tools first, on copies beside the database.
    const std::string fbk = db + ".bench.fbk", copy = db + ".bench.fdb";
    const std::string env = "ISC_USER=" + conf["FB_USER"] + " ISC_PASSWORD='" + conf["FB_PASSWORD"] + "' ";
    const std::string se = " -se 127.0.0.1/" + port + ":service_mgr ";
    bool ok = false;
    const double plain = Seconds(
        [&] {
            return std::system((env + tools + "gbak" + se + "-b -g '" + db + "' '" + fbk + "'").c_str()) == 0 &&
                   std::system((env + tools + "gbak" + se + "-c '" + fbk + "' '" + copy + "'").c_str()) == 0;
        },
        ok);
    if (!ok) std::printf("plain gbak failed\n");
    std::string problem;
    const double check = Seconds(
        [&] {
            problem = fb.RestoredDatabaseProblem(copy, db);
            return problem.empty();
        },
        ok);
    if (!ok) std::printf("the check failed: %s\n", problem.c_str());
    std::vector<std::string> found;
    const double validate = Seconds([&] { return fb.ValidateReadOnly(copy, found) == 1; }, ok);
    if (!ok) std::printf("the validation failed\n");
    FsDeleteFile(fbk);
    const double portable = Seconds([&] { return fb.BinBackup(db, fbk); }, ok);
    if (!ok) std::printf("BinBackup failed: %s\n", err.EStr().c_str());
    std::printf("check before the swap:   %.2f s\nportable gbak -b:        %.2f s (%s)\ngfix -v -full -n:        %.2f s\n",
                check, portable, FormatByteSize(kByteSizeFormat, FileSizeOf(fbk, 0)).c_str(), validate);
    FsDeleteFile(fbk);
    FsDeleteFile(copy);
    std::string report;
    const double ours = Seconds([&] { return fb.GBakProc(db, report); }, ok);
    if (!ok) std::printf("GBakProc failed: %s\n", err.EStr().c_str());
    std::printf("plain gbak -b + gbak -c: %.2f s\nGBakProc round trip:     %.2f s (ratio %.2f)\n", plain, ours,
                ours / plain);
    SetRegistry(nullptr);
    SetServiceManager(nullptr);
    return ok ? 0 : 1;
}
