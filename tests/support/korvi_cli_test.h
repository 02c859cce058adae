// A test of the real tresorio-cli (or the window program) on a Korvi
// installation of its own whose services run: starts the program with the
// installation's environment, reads what it wrote, and looks at the
// services and archives from outside with sv and 7zz.
//
//   class BackupCliTest : public test::KorviCliTest {};
//   TEST_F(BackupCliTest, X) { EXPECT_EQ(Run({"/backup", "/filename:" + f}, "run"), 0) << Out("run"); }
#pragma once
#include <sys/types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/korvi_installation.h"
#include "support/spawn_child.h"

extern char** environ;

namespace tresorio::test {

class KorviCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(inst.Made()) << inst.Failure();
        ASSERT_TRUE(inst.Start()) << inst.Failure();
        std::filesystem::create_directories(inst.BackupDir());
    }

    // Starts tresorio-cli (or `program`) with the installation's environment;
    // output to NAME.out / NAME.err.
    pid_t Start(const std::vector<std::string>& args, const std::string& name,
                const std::string& program = "tresorio-cli") {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            if (v.rfind("TRESORIO_", 0) != 0 && v.rfind("TMPDIR=", 0) != 0) env.push_back(v);
        }
        for (const std::string& v : inst.Environment()) env.push_back(v);
        env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<std::string> argv{std::string(TRESORIO_BINARY_DIR) + "/bin/" + program};
        argv.insert(argv.end(), args.begin(), args.end());
        return SpawnToFiles(argv, env, Path(name + ".out"), Path(name + ".err"));
    }
    static int Wait(pid_t pid) { return WaitExitCode(pid); }
    int Run(const std::vector<std::string>& args, const std::string& name) { return Wait(Start(args, name)); }
    // A file of the installation's temporary folder.
    std::string Path(const std::string& name) const { return inst.Root() + "tmp/" + name; }
    std::string Out(const std::string& name) const { return ReadText(Path(name + ".out")); }
    std::string Err(const std::string& name) const { return ReadText(Path(name + ".err")); }
    bool OutHas(const std::string& name, const std::string& text) const {
        return Out(name).find(text) != std::string::npos;
    }

    // "run" or "down" of a service, as sv tells it.
    std::string ServiceState(const std::string& service) const {
        std::string out;
        KorviInstallation::Run({"/usr/bin/sv", "status", inst.ServiceDir() + service}, &out);
        return out.substr(0, out.find(':'));
    }
    // The names 7zz lists in `archive` ("Path = " lines), the archive's own first line left out.
    static std::vector<std::string> Names7zz(const std::string& archive) {
        std::string out;
        if (KorviInstallation::Run({"/usr/bin/7zz", "l", "-slt", archive}, &out) != 0) return {"(7zz failed)"};
        std::vector<std::string> names;
        size_t pos = out.find("----------");
        for (size_t p; (p = out.find("\nPath = ", pos)) != std::string::npos; pos = p + 1) {
            size_t end = out.find('\n', p + 1);
            names.push_back(out.substr(p + 8, end - p - 8));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool Has(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // Unpacks `archive` into `dir` with 7zz.
    static bool Unpack(const std::string& archive, const std::string& dir) {
        return KorviInstallation::Run({"/usr/bin/7zz", "x", "-y", "-o" + dir, archive}) == 0;
    }

    KorviInstallation inst;
};

}  // namespace tresorio::test
