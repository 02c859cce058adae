// A program folder of its own for one test: a fresh temporary folder with the
// program "tresorio" in "Prog/", whose settings ini, user data folder and
// default backup folder all live there. Forgets the folders and the
// application defaults again at the end.
#pragma once
#include <filesystem>
#include <string>

#include "framework/folders.h"
#include "framework/settings_defaults.h"
#include "support/temp_tree.h"

namespace tresorio::test {

class ProgramFolder {
public:
    ProgramFolder() {
        std::filesystem::create_directories(fTree.Path("Prog"));
        ResetStandardFolders();
        ApplicationQVDefaults().Clear();
        InitStandardFolders({Prog() + "tresorio", "tresorio", fTree.Path(""), fTree.Path("")});
    }
    ~ProgramFolder() {
        ResetStandardFolders();
        ApplicationQVDefaults().Clear();
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    std::string Prog() const { return fTree.Path("Prog") + "/"; }
    std::string IniText() const { return ReadText(StandardFolders().SettingsIniFile); }
    TempTree& Tree() { return fTree; }

private:
    TempTree fTree;
};

}  // namespace tresorio::test
