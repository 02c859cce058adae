// The walk's attribute filters on Windows read the system's own attributes:
// hidden and system are what Windows says of the file, not its name.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "files/file_processor.h"
#include "platform/file_system.h"
#include "platform/win32/wide.h"
#include "support/temp_tree.h"

namespace tresorio {
namespace {

using test::TempTree;

// SetFileAttributesW replaces the whole attribute set, so the present attributes are read first
// and the new bits joined to them. A failed assertion leaves only this helper, and the calling
// test runs on.
void AddAttributes(const std::string& path, DWORD attributes) {
    const std::wstring w = WidePath(path);
    ASSERT_TRUE(SetFileAttributesW(w.c_str(), GetFileAttributesW(w.c_str()) | attributes)) << path;
}

// The walk hands each entry to the callback, which must be set before ProcessFiles. The names are
// sorted because a folder listing promises no order, and the expected lists can then be compared
// whole.
std::vector<std::string> Walk(const TempTree& t, int exclude, int hasOneOf) {
    TFileProcessor p;
    std::vector<std::string> names;
    p.FilesProcFile().SetPathAndMask(t.Root(), "*.*");
    p.FilesProcFile().ExcludeAttrib = exclude;
    p.FilesProcFile().HasOneOfAttrib = hasOneOf;
    p.FileProcObj = [&](TFilesProcFile& s) { names.push_back(s.FileName()); };
    p.ProcessFiles();
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileProcessorWindowsTest, AttributeFiltersReadTheSystemsAttributes) {
    TempTree t;
    for (const char* name : {"obyčejný.txt", "skrytý.txt", "systémový.dat", "jen ke čtení.txt", "skrytý systémový.sys"})
        t.File(name);
    // Each file must exist before its attributes are set. "obyčejný.txt" gets none of them and
    // stands for the plain file.
    AddAttributes(t.Path("skrytý.txt"), FILE_ATTRIBUTE_HIDDEN);
    AddAttributes(t.Path("systémový.dat"), FILE_ATTRIBUTE_SYSTEM);
    AddAttributes(t.Path("skrytý systémový.sys"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(FsSetReadOnly(t.Path("jen ke čtení.txt"), true));
    // The expected names are in byte order, not Czech order: "skrytý systémový.sys" comes before
    // "skrytý.txt" because a blank sorts before a dot. That file carries both bits, so excluding
    // either one drops it, and asking for hidden alone drops it too, since its system bit was not
    // asked for.
    struct Case {
        int exclude, hasOneOf;
        std::vector<std::string> files;
    } cases[] = {
        {waDirectory, waAnyAttrib,
         {"jen ke čtení.txt", "obyčejný.txt", "skrytý systémový.sys", "skrytý.txt", "systémový.dat"}},
        {waDirectory | waHidden, waAnyAttrib, {"jen ke čtení.txt", "obyčejný.txt", "systémový.dat"}},
        {waDirectory | waSystem, waAnyAttrib, {"jen ke čtení.txt", "obyčejný.txt", "skrytý.txt"}},
        // As the system's listing: a hidden or system entry only when its
        // every such bit is asked for.
        {waDirectory, waHidden, {"skrytý.txt"}},
        {waDirectory, waSystem, {"systémový.dat"}},
        {waDirectory, waHidden | waSystem, {"skrytý systémový.sys", "skrytý.txt", "systémový.dat"}},
        {waDirectory, waReadOnly, {"jen ke čtení.txt"}},
        {waDirectory | waHidden | waSystem | waReadOnly, waAnyAttrib, {"obyčejný.txt"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Walk(t, c.exclude, c.hasOneOf), c.files) << c.exclude << "/" << c.hasOneOf;
}

}  // namespace
}  // namespace tresorio
