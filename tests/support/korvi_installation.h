// A real Korvi installation for integration tests, made by the same generator
// as the demo (scripts/demo/korvi-demo.sh) in a fresh temporary folder of its
// own: program folder with PE version sources and the product's Firebird,
// data folder with config.xml and a real Firebird database, the registry
// hive folder, and runit services (the Korvi services, the database server's
// stand-in and a Firebird server on a free port of its own), so tests run in
// parallel without meeting.
//
//   test::KorviInstallation inst(test::KorviInstallationOptions().Version("4.1.0.3").Clients("ORM_1,POKLADNA1"));
//   ASSERT_TRUE(inst.Made()) << inst.Failure();
//   ASSERT_TRUE(inst.Start()) << inst.Failure();      // every service runs
//   inst.Environment();    // TRESORIO_* and TMPDIR for tresorio-cli
//   inst.RunCli({"/backup", "/filename:" + inst.BackupDir() + "x.7z"}, &out);
//   inst.ProgramDir(), inst.DataDir(), inst.DatabaseFile(), inst.Password() ...
//   // the destructor stops the services (also when the test failed) and
//   // removes the folder; a test process that dies leaves the services to a
//   // watcher that stops them once it notices.
//
// Tests that use it link tresorio_test_support and carry the integration
// label (*_itest.cpp). Making an installation takes about two seconds,
// starting one about one.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "support/temp_tree.h"

namespace tresorio::test {

struct KorviInstallationOptions {
    std::string version = "5.2.1.7";      // of the PE version sources
    std::string clients = "ORM_1,ORM_2";  // LoggedClients while the database server runs
    std::string dataForm = "relative";    // UserDataDirectory: relative, absolute, program (empty)
    int sizeMb = 1;                       // about how large the database grows
    std::string firebird;                 // "30" or "bin": the instance's folder; "" = by version

    KorviInstallationOptions& Version(std::string v) { version = std::move(v); return *this; }
    KorviInstallationOptions& Clients(std::string v) { clients = std::move(v); return *this; }
    KorviInstallationOptions& DataForm(std::string v) { dataForm = std::move(v); return *this; }
    KorviInstallationOptions& SizeMb(int v) { sizeMb = v; return *this; }
    KorviInstallationOptions& Firebird(std::string v) { firebird = std::move(v); return *this; }
};

class KorviInstallation {
public:
    explicit KorviInstallation(KorviInstallationOptions options = {});
    ~KorviInstallation();
    KorviInstallation(const KorviInstallation&) = delete;
    KorviInstallation& operator=(const KorviInstallation&) = delete;

    bool Made() const { return fMade; }
    // What went wrong in the last step (the generator's messages).
    const std::string& Failure() const { return fFailure; }

    // Starts every service and waits until each has run for a second and
    // Firebird answers; Stop stops them all and their supervisor.
    bool Start();
    bool Stop();

    // Folders, absolute, with a trailing "/".
    std::string Root() const { return fTree.Root() + "demo/"; }
    std::string ProgramDir() const { return Root() + "Korvi/"; }
    std::string DataDir() const;
    std::string ServiceDir() const { return Root() + "service/"; }
    std::string RegistryDir() const { return Root() + "registry/"; }
    std::string BackupDir() const { return Root() + "Zalohy/"; }
    std::string DatabaseFile() const { return Setting("DB_FILE"); }
    std::string ConfigXml() const { return DataDir() + "Data/Server/config.xml"; }

    int Port() const { return fPort; }
    const std::string& Version() const { return fOptions.version; }
    std::string User() const { return Setting("FB_USER"); }
    std::string Password() const { return Setting("FB_PASSWORD"); }
    // A value of the demo's settings file (demo.conf), "" when missing.
    std::string Setting(const std::string& name) const;

    // Moves the data folder to `dir` (absolute; the services stopped) and
    // points korvi.ini's UserDataDirectory and the demo's settings at it, as
    // an installation that keeps its data elsewhere.
    bool MoveDataDir(const std::string& dir);

    // The environment for tresorio and tresorio-cli: KEY=VALUE entries.
    std::vector<std::string> Environment() const;

    // Runs tresorio-cli of the build with Environment(); as Run.
    int RunCli(const std::vector<std::string>& args, std::string* output = nullptr) const;

    // Runs a program (argv[0] a path) with this process's environment, where
    // `extraEnv` (KEY=VALUE) replaces or adds entries; its standard output and
    // error go to `output`. The exit code, or -1 when it could not run.
    static int Run(const std::vector<std::string>& argv, std::string* output = nullptr,
                   const std::vector<std::string>& extraEnv = {});

    // The generator, scripts/demo/korvi-demo.sh of the source tree.
    static std::string Generator();

private:
    bool Generate(const std::vector<std::string>& args);

    KorviInstallationOptions fOptions;
    TempTree fTree;
    int fPort = 0;
    bool fMade = false;
    bool fStarted = false;
    std::string fFailure;
};

// A TCP port of 127.0.0.1 that nothing listens on now.
int FreeLocalPort();

}  // namespace tresorio::test
