#include "gui/win32/dialogs_win32.h"

#include <commdlg.h>
#include <shlobj.h>

#include <vector>

#include "framework/dialogs.h"
#include "gui/win32/controls.h"
#include "gui/win32/window_thread.h"
#include "platform/fatal_exit.h"
#include "platform/win32/wide.h"

namespace tresorio::win32ui {

// Puts the button set, the icon and the default button into one flag word; a type without its own
// case gets the information icon.
UINT MessageBoxType(const TMessageBoxData& box) {
    UINT type = MB_TASKMODAL;
    bool twoButtons = true;
    switch (box.buttons) {
    case TMsgBoxButtons::mbbOK: type |= MB_OK; twoButtons = false; break;
    case TMsgBoxButtons::mbbOKCancel: type |= MB_OKCANCEL; break;
    case TMsgBoxButtons::mbbYesNo: type |= MB_YESNO; break;
    }
    switch (box.type) {
    case TMsgBoxType::mbtConfirmation: type |= MB_ICONQUESTION; break;
    case TMsgBoxType::mbtError: type |= MB_ICONERROR; break;
    default: type |= MB_ICONINFORMATION; break;
    }
    // Makes Enter choose the second button: a Yes/No question with defaultIsOk false answers No. A
    // box with OK alone has no second button, so it is left out.
    if (twoButtons && !box.defaultIsOk) type |= MB_DEFBUTTON2;
    return type;
}

bool TWin32Messages::ShowMessageBox(const TMessageBoxData& box) {
    return RunOnWindowThread([&] {
        const int id = MessageBoxW(Owner(), Wide(box.text).c_str(), Wide(box.title).c_str(), MessageBoxType(box));
        // Cancel, No and a box that could not be shown (0) all come back as false.
        return id == IDOK || id == IDYES;
    });
}

int TWin32Messages::ShowPlatformBox(const void*, const std::string& text, const std::string& title, int,
                                   unsigned boxType) {
    // The caller gets the number of the pressed button as Win32 reports it, or 0 if the box
    // failed.
    return RunOnWindowThread(
        [&] { return MessageBoxW(Owner(), Wide(text).c_str(), Wide(title).c_str(), boxType | MB_TASKMODAL); });
}

void TWin32Messages::PlayErrorSound() { MessageBeep(MB_ICONEXCLAMATION); }

// ---- the input box: a small modal window of its own ----

namespace {

// Shared by InputBoxProc and RunInputBox: `done` ends the loop, `confirmed` tells OK from every
// other way out, and `value` keeps the text beyond the life of the edit.
struct TInputBox {
    TLabel prompt;
    TControl edit;
    TButton ok, cancel;
    bool done = false, confirmed = false;
    std::string value;
};

constexpr int kInputEdit = 10;

LRESULT CALLBACK InputBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Null while CreateWindowExW is still sending its first messages, because MakeInputWindow
    // stores the pointer only afterwards; hence the checks below.
    auto* box = reinterpret_cast<TInputBox*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_COMMAND:
        if (!box) break;
        if (LOWORD(wp) == IDOK) {
            box->value = box->edit.Text();
            box->confirmed = true;
            box->done = true;
        } else if (LOWORD(wp) == IDCANCEL) {
            box->done = true;
        }
        return 0;
    case WM_CLOSE:
        // Only marks the end. Passing WM_CLOSE on would destroy the window at once, before
        // RunInputBox has enabled the owner again.
        if (box) box->done = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND MakeInputWindow(HWND owner, const std::string& caption, TInputBox& box) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = InputBoxProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = L"TresorioInputBox";
    // From the second input box on this fails because the class is already registered; the first
    // registration goes on serving, so the result is not checked.
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME, wc.lpszClassName, Wide(caption).c_str(),
                                WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 10, 10, owner,
                                nullptr, wc.hInstance, nullptr);
    // The window keeps a bare pointer, so the box must outlive it.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&box));
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return hwnd;
}

void LayOutInputBox(HWND hwnd, TInputBox& box, HWND owner) {
    const int gap = Dpi(hwnd, 10);
    SIZE p = box.prompt.IdealSize(), b = box.cancel.IdealSize();
    // Both buttons take this size, the caption of Cancel or 80 designed pixels, whichever is
    // wider.
    b.cx = std::max<LONG>(b.cx, Dpi(hwnd, 80));
    const int width = std::max<int>(p.cx, Dpi(hwnd, 320));
    const int editH = LineHeight(hwnd) + Dpi(hwnd, 8);
    int y = gap;
    box.prompt.Place({gap, y, gap + width, y + p.cy});
    y += p.cy + gap / 2;
    box.edit.Place({gap, y, gap + width, y + editH});
    y += editH + gap;
    // The buttons are set from the right edge. At 96 dpi with a width of 320 and buttons of 80,
    // Cancel spans 250 to 330 and OK 165 to 245.
    box.cancel.Place({gap + width - b.cx, y, gap + width, y + b.cy});
    box.ok.Place({gap + width - 2 * b.cx - gap / 2, y, gap + width - b.cx - gap / 2, y + b.cy});
    RECT r{0, 0, width + 2 * gap, y + b.cy + gap};
    // Grows the client area by the caption and frame, because SetWindowPos takes the outer size.
    AdjustWindowRectEx(&r, GetWindowLongW(hwnd, GWL_STYLE), FALSE, GetWindowLongW(hwnd, GWL_EXSTYLE));
    RECT around;
    // Without an owner, or if its rectangle cannot be read, the box is centred in the work area of
    // the screen.
    if (!owner || !GetWindowRect(owner, &around)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Half of what is left goes to each side: between 100 and 900 a box 340 wide starts at 330 and
    // leaves 230 left and right.
    SetWindowPos(hwnd, nullptr, (around.left + around.right - w) / 2, (around.top + around.bottom - h) / 2, w, h,
                 SWP_NOZORDER);
}

// `value` brings the initial text in and is overwritten only after OK. The disabled owner and the
// loop of its own make the box modal.
bool RunInputBox(HWND owner, const std::string& caption, const std::string& prompt, std::string& value) {
    TInputBox box;
    HWND hwnd = MakeInputWindow(owner, caption, box);
    box.prompt.Create(hwnd, prompt);
    CreateControl(box.edit, hwnd, L"Edit", value, WS_TABSTOP | ES_AUTOHSCROLL, kInputEdit, WS_EX_CLIENTEDGE);
    box.ok.Create(hwnd, "OK", IDOK, BS_DEFPUSHBUTTON);
    box.cancel.Create(hwnd, "Zrušit", IDCANCEL);
    LayOutInputBox(hwnd, box, owner);
    if (owner) EnableWindow(owner, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    SetFocus(box.edit.hwnd);
    // Selects the whole text, so typing replaces it.
    SendMessageW(box.edit.hwnd, EM_SETSEL, 0, -1);
    MSG msg;
    // `done` is tested first; otherwise the loop would wait for one more message after the button
    // was pressed. The comparison with 0 also ends it when GetMessageW reports an error as -1.
    while (!box.done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Handles Tab, and turns Enter into the default button's command and Esc into IDCANCEL;
        // what it has handled must not be dispatched again.
        if (IsDialogMessageW(hwnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The owner is enabled before the box goes: with a disabled owner Windows would activate some
    // other window, perhaps another program's.
    if (owner) EnableWindow(owner, TRUE);
    DestroyWindow(hwnd);
    if (box.confirmed) value = box.value;
    return box.confirmed;
}

}  // namespace

bool TWin32Messages::ShowInputBox(const std::string& caption, const std::string& prompt, const std::string&,
                                  std::string& value) {
    return RunOnWindowThread([&] { return RunInputBox(Owner(), caption, prompt, value); });
}

// ---- the choosers ----

std::wstring ChooserFilter(const TFileDialogRequest& request) {
    // Win32 wants pairs of label and pattern, each closed by a NUL, and one more NUL at the end:
    // "Backup" with "*.fbk" gives "Backup (*.fbk)", NUL, "*.fbk", NUL, NUL. The NULs are added as
    // single characters, since a string literal would end at the first one.
    std::wstring filter;
    for (const TFileFilterEntry& e : request.filter) {
        filter += Wide(e.description + " (" + e.patterns + ")");
        filter += L'\0';
        filter += Wide(e.patterns);
        filter += L'\0';
    }
    filter += L'\0';
    return filter;
}

DWORD FileChooserFlags(const TFileDialogRequest& request) {
    DWORD flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (request.save) {
        if (request.overwritePrompt) flags |= OFN_OVERWRITEPROMPT;
        // The chooser itself writes nothing: the backup checks its target
        // before any service stops.
        if (request.pathMustExist) flags |= OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
        return flags;
    }
    flags |= OFN_PATHMUSTEXIST;
    if (request.mustExist) flags |= OFN_FILEMUSTEXIST;
    if (request.multiSelect) flags |= OFN_ALLOWMULTISELECT;
    return flags;
}

namespace {

std::wstring Backslashes(const std::string& path) {
    std::wstring w = Wide(path);
    for (wchar_t& ch : w)
        if (ch == L'/') ch = L'\\';
    return w;
}

bool RunFileDialog(HWND owner, const TFileDialogRequest& request, std::string& chosen) {
    std::wstring filter = ChooserFilter(request);
    std::wstring title = Wide(request.title.empty() ? kFileDialogDefaultTitle : request.title);
    std::wstring ext = Wide(request.defaultExt), dir = Backslashes(request.initialDir);
    std::vector<wchar_t> name(32768, L'\0');
    std::wstring initial = Backslashes(request.initialName);
    initial.copy(name.data(), std::min(initial.size(), name.size() - 1));
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.Flags = FileChooserFlags(request);
    if (request.save) {
        if (!GetSaveFileNameW(&ofn)) return false;
        chosen = Narrow(name.data());
        return true;
    }
    if (!GetOpenFileNameW(&ofn)) return false;
    // Several files: the folder, then each name, NUL-separated; one name a line.
    const wchar_t* p = name.data();
    std::wstring first = p;
    p += first.size() + 1;
    if (!*p) {
        chosen = Narrow(first);
        return true;
    }
    chosen.clear();
    for (; *p; p += wcslen(p) + 1) chosen += Narrow(first + L"\\" + p) + "\n";
    if (!chosen.empty()) chosen.pop_back();
    return true;
}

int CALLBACK FolderStart(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
    // The selection can only be set once the dialog exists, hence the callback. TRUE says that the
    // data is a path string, not an item list.
    if (msg == BFFM_INITIALIZED && data) SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

bool RunFolderDialog(HWND owner, const TFolderDialogRequest& request, std::string& chosen) {
    // Backslashes at the end are cut down to a length of 3: "C:\data\" becomes "C:\data", while
    // the root "C:\" keeps its own.
    std::wstring title = Wide(request.title), start = Backslashes(request.startDir);
    while (start.size() > 3 && start.back() == L'\\') start.pop_back();
    BROWSEINFOW bi{};
    bi.hwndOwner = owner;
    bi.lpszTitle = title.c_str();
    // The new dialog style needs COM initialised on the thread that shows it.
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | (request.allowCreate ? 0 : BIF_NONEWFOLDERBUTTON);
    bi.lpfn = FolderStart;
    // The callback reads this pointer while the dialog is open, so `start` must stay alive and
    // unchanged until the call returns.
    bi.lParam = reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    if (!pidl) return false;
    wchar_t path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListW(pidl, path);
    // The item list belongs to the caller and is freed before the check, so the failing path
    // releases it too.
    CoTaskMemFree(pidl);
    if (!ok) return false;
    chosen = Narrow(path);
    // The result ends in a backslash either way: "C:\data" gains one, the root "C:\" stays as it
    // is.
    if (chosen.empty() || chosen.back() != '\\') chosen += '\\';
    return true;
}

}  // namespace

bool TWin32Messages::ShowFileDialog(const TFileDialogRequest& request, std::string& chosen) {
    return RunOnWindowThread([&] { return RunFileDialog(Owner(), request, chosen); });
}

bool TWin32Messages::ShowFolderDialog(const TFolderDialogRequest& request, std::string& chosen) {
    return RunOnWindowThread([&] { return RunFolderDialog(Owner(), request, chosen); });
}

// The hook passes no owner, so the box does not depend on a main window; with a null owner
// MB_TASKMODAL blocks the thread's other top-level windows instead.
void InstallFatalExitBox() {
    SetFatalExitHook([](const std::string& text) {
        RunOnWindowThread([&] { MessageBoxW(nullptr, Wide(text).c_str(), L"Tresorio", MB_OK | MB_ICONERROR | MB_TASKMODAL); });
    });
}

}  // namespace tresorio::win32ui
