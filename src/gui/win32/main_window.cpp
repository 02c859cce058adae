// The main window: construction, layout and the window procedure (the
// handlers are in main_window_handlers.cpp, the Go command and closing in
// main_window_run.cpp).
#include "gui/win32/main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "framework/folders.h"
#include "framework/progress_base.h"
#include "gui/win32/control_ids.h"
#include "gui/win32/styles.h"
#include "gui/win32/window_thread.h"
#include "platform/file_system.h"
#include "platform/win32/wide.h"

namespace tresorio::win32ui {

namespace {

constexpr int kActionColumnWidth = 137;
constexpr int kSettingsColumnWidth = 298;
constexpr int kEdgeGap = 8;

// The row at a page's bottom that holds its button at the right.
std::shared_ptr<TBox> FooterRow(TButton& button) {
    auto row = Row();
    row->AddStretch().Add(button);
    return row;
}

// The dpi of the screen the window is on, as Windows 10 and later tell it
// per screen; 0 where the system has no such call.
int ScreenDpi(HWND hwnd) {
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    // The call is looked up at run time because importing it would keep the program from starting
    // on a system whose user32.dll lacks it. The static makes the lookup happen once.
    static const auto getDpi = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return getDpi ? static_cast<int>(getDpi(hwnd)) : 0;
}

HFONT MakeFont(HWND hwnd, bool bold) {
    // Tahoma 8 pt, as the window was designed, at the window's dpi.
    LOGFONTW lf{};
    // A negative height asks for the height of the characters without the leading above them: 8 pt
    // at 96 dpi is 8 * 96 / 72 = 10.7, so 11. The caller owns the font and has to delete it.
    lf.lfHeight = -Dpi(hwnd, 11);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lstrcpyW(lf.lfFaceName, L"Tahoma");
    return CreateFontIndirectW(&lf);
}

}  // namespace

TWin32MainWindow::TWin32MainWindow(TActionProcedures procedures)
    : fProcedures(std::move(procedures)) {
    fFormLoader.InitOptionsFromCmdLine();  // "noloadform", "nosaveform"
    CreateFrame();
    CreateControls();
    BuildLayout();
    fLogPane = std::make_unique<TWin32LogPane>(mmLog);
    fLogPane->OnChosenFile = [this](bool backupTarget, const std::string& file) {
        (backupTarget ? e3BackupFileName : e4BackupFileName).SetText(file);
    };
    fPresenter = std::make_unique<TKorviTresorio>(*fLogPane);
    fController = std::make_unique<TWindowController>(
        static_cast<TWindowView&>(*this), *fPresenter,
        [this](TKorviTresorio& presenter, const TActionRequest& request) {
            RunGoCommandWork(presenter, request, fProcedures);
        },
        [](std::function<void()> call) { PostToWindowThread(std::move(call)); });
    BindProgress();
    // FormCreate: settings, the first page, the installation, the backup folder.
    LoadSettings();
    e1BackupDir.SetText(eDefaultBackupDir.Text());
    SelectAction(waBackupToDirectory);
    GroupBox1Click();
    Layout();
    Discover(true, true);
    // What a job cut short left behind, on the worker with the window showing it.
    fController->RecoverAtStart();
    FsCreateDirs(DefaultBackupDir());
}

TWin32MainWindow::~TWin32MainWindow() {
    // Nothing of the window may be reached once it goes: the worker has ended
    // and what it posted to the window is dropped.
    SetCancelPossibleListener(nullptr);
    fController->Wait();
    DiscardPostedWork();
    SetTaskBarProgress(nullptr);
    ProgressBase.reset();
    if (fHwnd) DestroyWindow(fHwnd);
    if (fFont) DeleteObject(fFont);
    if (fBold) DeleteObject(fBold);
}

// The first call comes from CreateFrame, before there are controls, and just makes the fonts. On a
// later call the children are given the new regular font, lblInfo then gets the bold one back, and
// the old fonts are deleted last, when the controls have been switched away from them.
void TWin32MainWindow::MakeFonts() {
    HFONT oldFont = fFont, oldBold = fBold;
    fFont = MakeFont(fHwnd, false);
    fBold = MakeFont(fHwnd, true);
    if (!oldFont) return;  // the controls are made with the window's font
    EnumChildWindows(
        fHwnd,
        [](HWND child, LPARAM font) -> BOOL {
            SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(fFont));
    SendMessageW(lblInfo.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fBold), TRUE);
    DeleteObject(oldFont);
    DeleteObject(oldBold);
}

// SetWindowDpi comes first because the fonts and the layout are scaled for the window's dpi. The
// closing Layout is needed although resizing sends WM_SIZE: if the suggested size equals the
// present one, no such message comes and the new boxes would stay unplaced.
void TWin32MainWindow::DpiChanged(int dpi, const RECT& suggested) {
    SetWindowDpi(fHwnd, dpi);
    MakeFonts();
    // The layout's gaps and designed widths are lengths at the dpi too.
    BuildLayout();
    SetWindowPos(fHwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
}

void TWin32MainWindow::CreateFrame() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hbrBackground = WindowBrush();
    wc.lpszClassName = kMainWindowClass;
    RegisterClassExW(&wc);
    // The 10 x 10 size is temporary, since the real one depends on the dpi of the screen the
    // window lands on. The last argument hands this object to Proc, which stores it at
    // WM_NCCREATE.
    fHwnd = CreateWindowExW(0, kMainWindowClass, L"Tresorio pro Korvi", WS_OVERLAPPEDWINDOW,
                            CW_USEDEFAULT, CW_USEDEFAULT, 10, 10, nullptr, nullptr, wc.hInstance, this);
    if (const int dpi = ScreenDpi(fHwnd)) SetWindowDpi(fHwnd, dpi);
    MakeFonts();
    // The designed size, 720 x 360 at 96 dpi.
    SetWindowPos(fHwnd, nullptr, 0, 0, Dpi(fHwnd, 720), Dpi(fHwnd, 360), SWP_NOMOVE | SWP_NOZORDER);
    fPlacement = std::make_unique<TWin32Placement>(fHwnd, "KorviTresorio");
    fTaskBar = std::make_unique<TWin32TaskBar>(fHwnd);
    SetTaskBarProgress(fTaskBar.get());
}

// The controls are direct children of the main window, and the group boxes are siblings of what
// they surround, not parents. StyleControls needs the window handles, so it runs after everything
// is created.
void TWin32MainWindow::CreateControls() {
    GroupBox1.Create(fHwnd, "Výběr akce");
    GroupBox2.Create(fHwnd, "Nastavení");
    GroupBox3.Create(fHwnd, "Spuštění");
    CreateActionColumn();
    CreatePages();
    CreateSettingsPage();
    CreateRunColumn();
    StyleControls();
    // The frames lie below the controls they hold.
    for (TGroupBox* g : {&GroupBox1, &GroupBox2, &GroupBox3, &gbInclude})
        SetWindowPos(g->hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWin32MainWindow::CreateActionColumn() {
    // The index is the action's number, which also selects its page, label and page controls, so
    // the ids from idAction0 on must be consecutive.
    for (int i = 0; i < kWindowActionCount; ++i)
        fActionItems[i].Create(fHwnd, WindowActionText(i), idAction0 + i, true, i == 0);
}

void TWin32MainWindow::CreatePages() {
    static const char* const labels[kWindowActionCount] = {"Adresář pro zálohu", "Seznam záloh", "Cílový soubor:",
                                                          "Obnovit ze souboru:"};
    lblInfo.Create(fHwnd, "Vyberte akci");
    // lblInfo did not exist when MakeFonts ran in CreateFrame, so it is given the bold font here.
    SendMessageW(lblInfo.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fBold), FALSE);
    Bevel1.Create(fHwnd);
    btnSetting.Create(fHwnd, "Nastavení >>", idSetting);
    for (int i = 0; i < kWindowActionCount; ++i) {
        fPageLabels[i].Create(fHwnd, labels[i]);
        // The assignment starts a page's list with the shared controls, so it has to run before
        // the page's own controls are appended below. A browse button is listed apart from its
        // field because it is a control of its own.
        fPageControls[i] = {&lblInfo, &Bevel1, &btnSetting, &fPageLabels[i]};
    }
    e1BackupDir.Create(fHwnd, idBackupDir, idBackupDirBrowse);
    BackupList.Create(fHwnd, idBackupList);
    e3BackupFileName.Create(fHwnd, idTargetFile, idTargetFileBrowse);
    e4BackupFileName.Create(fHwnd, idSourceFile, idSourceFileBrowse);
    fPageControls[0].insert(fPageControls[0].end(), {&e1BackupDir, &e1BackupDir.browse});
    fPageControls[1].push_back(&BackupList);
    fPageControls[2].insert(fPageControls[2].end(), {&e3BackupFileName, &e3BackupFileName.browse});
    fPageControls[3].insert(fPageControls[3].end(), {&e4BackupFileName, &e4BackupFileName.browse});
}

void TWin32MainWindow::CreateSettingsPage() {
    lblDefaultDir.Create(fHwnd, "Předvolený adresář pro zálohu");
    eDefaultBackupDir.Create(fHwnd, idDefaultDir, idDefaultDirBrowse);
    gbInclude.Create(fHwnd, "Do zálohy zahrnout");
    cbInsLOG.Create(fHwnd, "Log soubory", idIncLOG);
    cbInsERR.Create(fHwnd, "Soubory o chybách", idIncERR);
    cbInsSQL.Create(fHwnd, "SQL soubory", idIncSQL);
    cbInsFBK.Create(fHwnd, "Zálohy databáze", idIncFBK);
    chDoGBAK.Create(fHwnd, "Před zálohou provést GBAK", idGBAK);
    btnSettingsBack.Create(fHwnd, "<< Zpět", idSettingsBack);
    // The design: the first three included, no database backups, no GBAK.
    TWindowSettings design;
    // These values stand until LoadSettings runs later in the constructor.
    cbInsLOG.SetChecked(design.IncLOG);
    cbInsERR.SetChecked(design.IncERR);
    cbInsSQL.SetChecked(design.IncSQL);
    cbInsFBK.SetChecked(design.IncFBK);
    chDoGBAK.SetChecked(design.GBAKBefore);
    fPageControls[kSettingsPage] = {&lblDefaultDir, &eDefaultBackupDir, &eDefaultBackupDir.browse, &gbInclude,
                                    &cbInsLOG,      &cbInsERR,          &cbInsSQL,                 &cbInsFBK,
                                    &chDoGBAK,      &btnSettingsBack};
}

void TWin32MainWindow::CreateRunColumn() {
    btnGO.Create(fHwnd, "Spusť", idGo);
    btnCancel.Create(fHwnd, "Zrušit", idCancel);
    btnCancel.SetEnabled(false);
    mmLog.Create(fHwnd, idLog);
    btnRefresh.Create(fHwnd, "?", idRefresh);
    fTips.Create(fHwnd);
    fTips.Add(btnRefresh, "Obnovit data o instalované verzi (Tresorio " TRESORIO_VERSION ")");
    ProgressBar2.Create(fHwnd, idProgress);
    lblMainInfo.Create(fHwnd, "", SS_LEFT | SS_ENDELLIPSIS);
    ThemeBut.Create(fHwnd, "", idTheme);
    // "?" lies over the log pane's top right corner.
    SetWindowPos(btnRefresh.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TWin32MainWindow::StyleControls() {
    // The action items are named one by one, so another action has to be added here too. Push
    // buttons are absent because Notify has them drawn on NM_CUSTOMDRAW.
    for (TCheck* c : {&fActionItems[0], &fActionItems[1], &fActionItems[2], &fActionItems[3], &cbInsLOG, &cbInsERR,
                      &cbInsSQL, &cbInsFBK, &chDoGBAK})
        StyleControl(c->hwnd, TPart::ptCheck);
    for (TGroupBox* g : {&GroupBox1, &GroupBox2, &GroupBox3, &gbInclude}) StyleControl(g->hwnd, TPart::ptGroup);
    StyleControl(ProgressBar2.hwnd, TPart::ptProgress);
    for (TControl* c : {static_cast<TControl*>(&mmLog), static_cast<TControl*>(&e1BackupDir),
                        static_cast<TControl*>(&e3BackupFileName), static_cast<TControl*>(&e4BackupFileName),
                        static_cast<TControl*>(&eDefaultBackupDir)})
        StyleControl(c->hwnd, TPart::ptField);
    StyleControl(BackupList.hwnd, TPart::ptList);
}

// The caption, the bevel and the settings button belong to the box of every action and stand where
// the box placed last puts them. The stretch after a field pushes the footer to the bottom, while
// the backup list takes the free height itself.
std::shared_ptr<TBox> TWin32MainWindow::ActionPageBox(int index) {
    const int gap = Dpi(fHwnd, kEdgeGap);
    auto page = Column(Dpi(fHwnd, 4), {gap, gap, gap, gap});
    page->Add(lblInfo).Add(Bevel1).Add(fPageLabels[index]);
    switch (index) {
    case waBackupToDirectory: page->AddField(e1BackupDir).AddStretch(); break;
    case waRestoreFromList: page->Add(BackupList, 1); break;
    case waBackupToFile: page->AddField(e3BackupFileName).AddStretch(); break;
    default: page->AddField(e4BackupFileName).AddStretch(); break;
    }
    page->AddBox(FooterRow(btnSetting));
    return page;
}

// New boxes replace the old ones but the controls stay, so this can run again for another dpi; a
// call of Layout has to follow to move anything.
void TWin32MainWindow::BuildLayout() {
    const int gap = Dpi(fHwnd, 4);
    for (int i = 0; i < kWindowActionCount; ++i) fPages[i] = ActionPageBox(i);
    const int edge = Dpi(fHwnd, kEdgeGap);
    auto include = Column(gap);
    // Add returns a reference, so Self turns the chain back into a shared pointer that AddBox can
    // keep once the temporary from Row is gone. Equal stretches halve both rows alike, which lines
    // the check boxes up in columns.
    include->AddBox(Row(gap)->Add(cbInsLOG, 1).Add(cbInsERR, 1).Self());
    include->AddBox(Row(gap)->Add(cbInsSQL, 1).Add(cbInsFBK, 1).Self());
    fPages[kSettingsPage] = Column(gap, {edge, edge, edge, edge});
    fPages[kSettingsPage]->Add(lblDefaultDir).AddField(eDefaultBackupDir).AddGroup(gbInclude, include).Add(chDoGBAK);
    fPages[kSettingsPage]->AddStretch().AddBox(FooterRow(btnSettingsBack));

    auto actions = Column(gap);
    for (TCheck& item : fActionItems) actions->Add(item);
    actions->AddStretch();
    auto run = Column(gap);
    run->Add(btnGO).Add(btnCancel).Add(mmLog, 1).Add(ProgressBar2);
    run->AddBox(Row(gap)->Add(lblMainInfo, 1).Add(ThemeBut, 0, Dpi(fHwnd, 14)).Self());
    // The pages share the middle column; the shown one is placed there.
    auto pages = Column(0);
    pages->AddStretch();
    // The column grows when the action texts need more than the designed width: with a frame inset
    // of 8 and a widest item of 150, 8 * 2 + 150 = 166 wins over 137.
    const int actionWidth = std::max<int>(Dpi(fHwnd, kActionColumnWidth), GroupBox1.Inner({0, 0, 0, 0}).left * 2 +
                                                                               actions->IdealSize().cx);
    // At 96 dpi a client width of 704 leaves 696 inside the margins; gaps of 8 and widths of 137
    // and 298 leave 253 for the run column, which alone grows with the window.
    fColumns = Row(gap, {gap, gap, gap, gap});
    fColumns->AddGroup(GroupBox1, actions, 0, actionWidth)
        .AddGroup(GroupBox2, pages, 0, Dpi(fHwnd, kSettingsColumnWidth))
        .AddGroup(GroupBox3, run, 1);
}

// Places everything by the window's client size: the columns, the shown
// page in the middle one, "?" over the log pane's top right corner.
void TWin32MainWindow::Layout() {
    RECT client;
    GetClientRect(fHwnd, &client);
    // The columns go first, because the rectangles of the middle frame and the log pane are read
    // back below from controls this call has just placed.
    fColumns->Place(client);
    RECT middle = GroupBox2.Inner(GroupBox2.Rect());
    fPages[fPage]->Place(middle);
    RECT log = mmLog.Rect();
    const int size = Dpi(fHwnd, 20);
    // With log.right at 700, a scroll bar 17 wide and 96 dpi, the button spans 661 to 681 and
    // stays clear of the scroll bar.
    btnRefresh.Place({log.right - size - GetSystemMetrics(SM_CXVSCROLL) - 2, log.top + 2,
                      log.right - GetSystemMetrics(SM_CXVSCROLL) - 2, log.top + 2 + size});
    BackupList.FitColumns();
    InvalidateRect(fHwnd, nullptr, TRUE);
}

void TWin32MainWindow::BindProgress() {
    fBarView = std::make_unique<TWin32ProgressBar>(ProgressBar2.hwnd);
    fCancelView = std::make_unique<TWin32ProgressButton>(btnCancel.hwnd);
    fTextView = std::make_unique<TWin32ProgressText>(lblMainInfo.hwnd);
    // The Cancel button's own handler, run after the progress object has
    // logged "Stisknuto STOP" and raised its stop.
    fCancelView->SetOnClick([this] {
        // The one cancel source: the service waits and the packing give up on it.
        ProcessCancel().RequestCancel();
        btnCancel.SetEnabled(false);
    });
    ProgressBase = std::make_unique<TProgressBase>();
    // The progress object takes the button's clicks and leaves its state
    // alone: "Zrušit" is enabled in every phase of a job that can be cut,
    // not only while the archive engine asks for it.
    ProgressBase->ShowPBAssignEventsqvPB(fBarView.get(), fCancelView.get(), false, false, fTextView.get());
    SetCancelPossibleListener([this](bool) { PostToWindowThread([this] { UpdateCancelButton(); }); });
}

void TWin32MainWindow::Show() {
    const TWindowStateQV state = fPlacement->WindowState();
    ShowWindow(fHwnd, state == TWindowStateQV::wsMaximized   ? SW_SHOWMAXIMIZED
                      : state == TWindowStateQV::wsMinimized ? SW_SHOWMINIMIZED
                                                             : SW_SHOWNORMAL);
    UpdateWindow(fHwnd);
    // The command-line mode starts with the first activation; a window shown
    // where nothing activates it (a screen without a window manager) starts
    // it once it is shown.
    PostToWindowThread([this] { RunCommandLineMode(); });
}

LRESULT CALLBACK TWin32MainWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    // WM_GETMINMAXINFO arrives before WM_NCCREATE, so self is null for it and the default handling
    // applies. WM_GETFONT is answered ahead of the next test because controls are created while
    // fColumns is still empty.
    auto* self = reinterpret_cast<TWin32MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The controls take the window's font as they are made.
    if (self && msg == WM_GETFONT) return reinterpret_cast<LRESULT>(self->fFont);
    // Without this test a WM_SIZE sent while the frame is being made would call Layout with no
    // columns to place.
    if (!self || !self->fColumns) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

LRESULT TWin32MainWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == TWin32TaskBar::ButtonCreatedMessage()) {
        fTaskBar->ButtonCreated();
        return 0;
    }
    switch (msg) {
    case WM_SIZE: Layout(); return 0;
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        mm->ptMinTrackSize = {Dpi(fHwnd, 720), Dpi(fHwnd, 360)};
        return 0;
    }
    case WM_DPICHANGED: DpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp)); return 0;
    case WM_COMMAND:
        if (Command(LOWORD(wp), HIWORD(wp))) return 0;
        break;
    case WM_NOTIFY: return Notify(*reinterpret_cast<const NMHDR*>(lp));
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wp) == BackupList.hwnd) {
            BackupListMenu({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
        if (HBRUSH b = ControlColors(msg, reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp)))
            return reinterpret_cast<LRESULT>(b);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wp) != WA_INACTIVE) PostToWindowThread([this] { RunCommandLineMode(); });
        break;
    case WM_CLOSE: CloseAsked(); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
        if (wp) {
            fController->SessionEnding();
            CloseAsked();
        }
        return 0;
    case WM_DESTROY:
        ForgetWindowDpi(fHwnd);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(fHwnd, msg, wp, lp);
}

LRESULT TWin32MainWindow::Notify(const NMHDR& hdr) {
    if (hdr.code == NM_CUSTOMDRAW) {
        wchar_t cls[16] = {};
        GetClassNameW(hdr.hwndFrom, cls, 16);
        const LONG kind = GetWindowLongW(hdr.hwndFrom, GWL_STYLE) & BS_TYPEMASK;
        // Other controls send NM_CUSTOMDRAW too, and these style bits mean a button type just for
        // the Button class, so both are tested. Check and radio buttons share the class and are
        // left out by their type. A longer class name is cut to 15 characters, which cannot make
        // it equal.
        if (lstrcmpiW(cls, L"Button") == 0 && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON)) {
            LRESULT r = DrawPushButton(reinterpret_cast<const NMCUSTOMDRAW&>(hdr), hdr.hwndFrom == btnGO.hwnd);
            // A negative result sends the notification on to the default handling; 0 cannot serve
            // for that, as it is itself a valid answer (CDRF_DODEFAULT).
            if (r >= 0) return r;
        }
    }
    return DefWindowProcW(fHwnd, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

}  // namespace tresorio::win32ui
