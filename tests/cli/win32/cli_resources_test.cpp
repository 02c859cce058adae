// The resources tresorio-cli.exe carries: the manifest that makes Windows ask
// for administrator rights when it starts (Wine runs every program with them,
// so the request itself is read here, not its effect), and the message table
// of the event source "Tresorio", which Event Viewer reads an entry's text
// from (Wine keeps no event log, so the table is read here as Event Viewer
// reads it).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "event_messages.h"  // made from the program's message table by the build
#include "files/path_macros.h"
#include "framework/file_ver.h"
#include "framework/folders.h"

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

std::wstring CliExe() {
    const std::string exe = std::string(TRESORIO_BINARY_DIR) + "/bin/tresorio-cli.exe";
    return std::wstring(exe.begin(), exe.end());
}

// The message `id` of the program's table with `text` as its one insertion
// string, as Event Viewer formats an entry; "" when the table has no such message.
std::wstring EventText(DWORD id, const std::wstring& text) {
    HMODULE m = LoadLibraryExW(CliExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!m) return L"";
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(text.c_str())};
    wchar_t* out = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                       FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                   m, id, 0, reinterpret_cast<wchar_t*>(&out), 0,
                                   reinterpret_cast<va_list*>(args));
    std::wstring formatted = n && out ? std::wstring(out, n) : L"";
    if (out) LocalFree(out);
    FreeLibrary(m);
    // The table's lines end with CR LF.
    while (!formatted.empty() && (formatted.back() == L'\n' || formatted.back() == L'\r')) formatted.pop_back();
    return formatted;
}

TEST(CliManifestTest, AsksForAdministratorRights) {
    const std::wstring exe = CliExe();
    const std::string manifest = Manifest(exe);
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos) << manifest;
}

// Each kind of entry the program writes finds its message, whose text is the
// entry's own, Czech included.
TEST(CliEventMessagesTest, EveryKindShowsTheEntrysText) {
    const std::wstring text = L"Zálohovat do souboru „C:\\Zálohy\\x.7z“: Dokončeno.";
    for (DWORD id : {MSG_TRESORIO_INFORMATION, MSG_TRESORIO_WARNING, MSG_TRESORIO_ERROR})
        EXPECT_EQ(EventText(id, text), text) << std::hex << id;
    EXPECT_EQ(EventText(0x40000009, text), L"") << "a message the table does not have";
}

// Both programs carry the project's version as their file version, and a
// program's %APPVERSION% reads it back from its own file.
TEST(CliVersionResourceTest, BothProgramsCarryTheProjectsVersion) {
    std::string fourParts = TRESORIO_VERSION;
    while (std::count(fourParts.begin(), fourParts.end(), '.') < 3) fourParts += ".0";
    for (const char* program : {"tresorio-cli.exe", "tresorio.exe"}) {
        SCOPED_TRACE(program);
        const std::string exe = std::string(TRESORIO_BINARY_DIR) + "/bin/" + program;
        EXPECT_EQ(tresorio::FileVersionText(exe, false), fourParts);
        tresorio::TFileVerQV ver(exe);
        EXPECT_EQ(ver.GetFileVersInfo("ProductVersion", false), TRESORIO_VERSION);
        EXPECT_EQ(ver.GetFileVersInfo("OriginalFilename", false), program);
        tresorio::InitStandardFolders({exe, "tresorio", "", ""});
        EXPECT_EQ(tresorio::PathMacrosExpanded("%APPVERSION%"), fourParts);
        tresorio::ResetStandardFolders();
    }
}

}  // namespace
