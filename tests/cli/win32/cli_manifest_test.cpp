// tresorio-cli.exe carries the manifest that makes Windows ask for
// administrator rights when it starts (Wine runs every program with them, so
// the request itself is read here, not its effect).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Manifest(const std::wstring& exe) {
    HMODULE m = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!m) return "";
    std::string text;
    if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)))
        if (HGLOBAL g = LoadResource(m, r))
            text.assign(static_cast<const char*>(LockResource(g)), SizeofResource(m, r));
    FreeLibrary(m);
    return text;
}

TEST(CliManifestTest, AsksForAdministratorRights) {
    const std::string exe = std::string(TRESORIO_BINARY_DIR) + "/bin/tresorio-cli.exe";
    const std::string manifest = Manifest(std::wstring(exe.begin(), exe.end()));
    ASSERT_FALSE(manifest.empty()) << exe;
    EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos) << manifest;
}

}  // namespace
