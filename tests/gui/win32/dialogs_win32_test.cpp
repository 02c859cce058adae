// The Windows window's boxes: the system box's buttons, icon and default for
// each kind of box, and the choosers' filter with the texts the operator sees.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/dialog_text.h"
#include "framework/file_filter.h"
#include "gui/win32/dialogs_win32.h"

#include <commdlg.h>

namespace tresorio::win32ui {
namespace {

TEST(Win32DialogsTest, BoxTypeByKindButtonsAndDefault) {
    struct Case {
        TMsgBoxType type;
        TMsgBoxButtons buttons;
        bool defaultIsOk;
        UINT expected;
    } cases[] = {
        // A question whose default answer is No has No as its default button.
        {TMsgBoxType::mbtConfirmation, TMsgBoxButtons::mbbYesNo, false, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2},
        {TMsgBoxType::mbtConfirmation, TMsgBoxButtons::mbbYesNo, true, MB_YESNO | MB_ICONQUESTION},
        {TMsgBoxType::mbtError, TMsgBoxButtons::mbbOKCancel, false, MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON2},
        {TMsgBoxType::mbtError, TMsgBoxButtons::mbbYesNo, true, MB_YESNO | MB_ICONERROR},
        {TMsgBoxType::mbtInformation, TMsgBoxButtons::mbbOK, true, MB_OK | MB_ICONINFORMATION},
        // One button has no second default, whatever the answer.
        {TMsgBoxType::mbtError, TMsgBoxButtons::mbbOK, false, MB_OK | MB_ICONERROR},
    };
    for (const Case& c : cases) {
        TMessageBoxData box;
        box.type = c.type;
        box.buttons = c.buttons;
        box.defaultIsOk = c.defaultIsOk;
        EXPECT_EQ(MessageBoxType(box), c.expected | MB_TASKMODAL)
            << static_cast<int>(c.type) << " " << static_cast<int>(c.buttons) << " " << c.defaultIsOk;
    }
}

TEST(Win32DialogsTest, ChooserFilterShowsTheTextsAndPatterns) {
    TFileDialogRequest request;
    request.filter = BuildFileFilter("7z");
    const std::wstring filter = ChooserFilter(request);
    const std::wstring expected = std::wstring(L"Komprinovaná data 7zip (*.7z)") + L'\0' + L"*.7z" + L'\0' + L'\0';
    EXPECT_EQ(filter, expected);
    // Several: "all supported" first, each entry a text and its patterns.
    request.filter = BuildFileFilter("7z;zip");
    const std::wstring several = ChooserFilter(request);
    EXPECT_EQ(several.rfind(L"Všechny podporované formáty", 0), 0u);
    EXPECT_EQ(std::count(several.begin(), several.end(), L'\0'), 2 * 3 + 1);
}

// The backup's target chooser takes only a folder that exists and makes no
// test file in it; the open chooser's options stay its own.
TEST(Win32DialogsTest, ChooserFlagsOfEachRequest) {
    constexpr DWORD kAlways = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    TFileDialogRequest target;
    target.save = target.overwritePrompt = target.pathMustExist = true;
    EXPECT_EQ(FileChooserFlags(target), kAlways | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE);
    TFileDialogRequest plainSave;
    plainSave.save = true;
    EXPECT_EQ(FileChooserFlags(plainSave), kAlways);
    TFileDialogRequest open;
    open.mustExist = true;
    EXPECT_EQ(FileChooserFlags(open), kAlways | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
}

}  // namespace
}  // namespace tresorio::win32ui
