// Drives tresorio.exe's window from another process, as an operator would,
// through window messages only: finds the window, clicks buttons by their
// captions (BM_CLICK), reads the log pane (WM_GETTEXT) and the progress bar
// (PBM_GETPOS), answers boxes, and saves a picture of the window (PNG).
// Steps come as arguments and run in order; the first that fails ends the
// program with 1 and says why.
//
//   wait-window SECONDS          the main window is there and shown
//   click CAPTION                a button of the main window
//   click-id ID                  the main window's control ID (a button without a caption)
//   menu-pick N SECONDS          a popup menu of the program opens; its item N (from 1) is
//                                chosen with the keyboard
//   wait-enabled CAPTION SECONDS a button of the main window becomes enabled; boxes that
//                                open meanwhile are printed ("box: ...") and closed with OK
//   wait-log TEXT SECONDS        the log pane holds TEXT (a box that opens meanwhile fails the step)
//   answer CAPTION SECONDS       a box of the program opens; its button CAPTION is clicked
//                                ("#N": the button with the id N, IDNO 7, whatever the system's language)
//   no-box                       no box of the program is open
//   log                          prints the log pane
//   progress                     prints the progress bar's position
//   pixel X Y                    prints the colour at X,Y of the window's client area as RRGGBB
//   pixel-in CAPTION X Y         the same at X,Y of the main window's control CAPTION: a
//                                negative number counts from its right or bottom edge, one
//                                with a "." is a part of its width or height
//   size CAPTION                 prints "size W H" of the main window's control CAPTION ("" the window itself)
//   tip CAPTION                  prints "tip: TEXT", the tooltip of the main window's button CAPTION
//   dpi DPI                      sends WM_DPICHANGED for a screen of DPI, suggesting the window's
//                                rectangle scaled from the test screen's 96 dpi
//   shot FILE.png                the window's picture
//   close                        asks the window to close (WM_CLOSE)
//   end-session                  the desktop session ends: WM_QUERYENDSESSION (which must be
//                                allowed), then WM_ENDSESSION
//   wait-gone SECONDS            the window has gone; boxes meanwhile as in wait-enabled
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const char* s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
    w.resize(n - 1);
    return w;
}

std::string Narrow(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(n - 1);
    return s;
}

std::wstring TextOf(HWND h) {
    LRESULT n = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, reinterpret_cast<PDWORD_PTR>(&n)))
        return L"";
    std::wstring w(n + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(h, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(w.data()), SMTO_ABORTIFHUNG, 5000, &got);
    w.resize(got);
    return w;
}

std::wstring ClassOf(HWND h) {
    wchar_t c[64] = {};
    GetClassNameW(h, c, 64);
    return c;
}

HWND gMain = nullptr;
DWORD gPid = 0;

struct Find {
    std::wstring cls, text;
    HWND found = nullptr;
};

BOOL CALLBACK FindChild(HWND h, LPARAM p) {
    auto* f = reinterpret_cast<Find*>(p);
    if (!f->cls.empty() && lstrcmpiW(ClassOf(h).c_str(), f->cls.c_str()) != 0) return TRUE;
    if (!f->text.empty()) {
        std::wstring t = TextOf(h);
        std::wstring shown;
        for (wchar_t ch : t)
            if (ch != L'&') shown += ch;
        if (shown != f->text && t != f->text) return TRUE;
    }
    if (f->cls == L"Edit" && !(GetWindowLongW(h, GWL_STYLE) & ES_MULTILINE)) return TRUE;
    f->found = h;
    return FALSE;
}

HWND Child(HWND parent, const wchar_t* cls, const std::wstring& text = L"") {
    Find f{cls, text};
    EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// A box of the program: a visible top-level window of its process other than the main window.
BOOL CALLBACK FindBox(HWND h, LPARAM p) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != gPid || h == gMain || !IsWindowVisible(h)) return TRUE;
    // The system's boxes and choosers, and the program's input box.
    const std::wstring cls = ClassOf(h);
    if (cls != L"#32770" && cls != L"TresorioInputBox") return TRUE;
    *reinterpret_cast<HWND*>(p) = h;
    return FALSE;
}

// A popup menu of the program.
BOOL CALLBACK FindMenu(HWND h, LPARAM p) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != gPid || !IsWindowVisible(h) || ClassOf(h) != L"#32768") return TRUE;
    *reinterpret_cast<HWND*>(p) = h;
    return FALSE;
}

HWND OpenBox() {
    HWND box = nullptr;
    if (gPid) EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
    // A box that is just closing is none.
    if (box) Sleep(300);
    return box && IsWindow(box) && IsWindowVisible(box) ? box : nullptr;
}

std::string BoxText(HWND box) {
    std::string s = Narrow(ClassOf(box)) + " [" + Narrow(TextOf(box)) + "]";
    EnumChildWindows(
        box,
        [](HWND h, LPARAM p) -> BOOL {
            std::wstring t = TextOf(h);
            if (!t.empty()) *reinterpret_cast<std::string*>(p) += " " + Narrow(t);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s;
}

// A box printed ("box: ...") and closed with OK.
void AnswerOk(HWND box) {
    std::printf("box: %s\n", BoxText(box).c_str());
    if (HWND ok = Child(box, L"Button", L"OK")) SendMessageW(ok, BM_CLICK, 0, 0);
}

// Memory in the window's process for a message whose argument points to a
// structure: such a pointer reaches the other process as it is, so it must
// point into that process.
class TRemoteBlock {
public:
    explicit TRemoteBlock(size_t size)
        : fProcess(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, gPid)) {
        if (fProcess) fBase = VirtualAllocEx(fProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~TRemoteBlock() {
        if (fBase) VirtualFreeEx(fProcess, fBase, 0, MEM_RELEASE);
        if (fProcess) CloseHandle(fProcess);
    }
    TRemoteBlock(const TRemoteBlock&) = delete;
    TRemoteBlock& operator=(const TRemoteBlock&) = delete;
    bool Ok() const { return fBase != nullptr; }
    char* At(size_t offset) const { return static_cast<char*>(fBase) + offset; }
    bool Write(size_t offset, const void* data, size_t size) const {
        return WriteProcessMemory(fProcess, At(offset), data, size, nullptr);
    }
    bool Read(size_t offset, void* data, size_t size) const {
        return ReadProcessMemory(fProcess, At(offset), data, size, nullptr);
    }

private:
    HANDLE fProcess;
    void* fBase = nullptr;
};

// The text of `tool` in the tooltip window `tips`, "" when it has none.
std::wstring ToolText(HWND tips, HWND tool) {
    constexpr size_t kChars = 1024;
    TRemoteBlock block(sizeof(TTTOOLINFOW) + kChars * sizeof(wchar_t));
    if (!block.Ok()) return L"";
    const LRESULT count = SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0);
    for (LRESULT k = 0; k < count; ++k) {
        TTTOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.lpszText = reinterpret_cast<LPWSTR>(block.At(sizeof ti));
        const wchar_t none = 0;
        block.Write(0, &ti, sizeof ti);
        block.Write(sizeof ti, &none, sizeof none);
        if (!SendMessageW(tips, TTM_ENUMTOOLSW, k, reinterpret_cast<LPARAM>(block.At(0)))) continue;
        block.Read(0, &ti, sizeof ti);
        if (ti.uId != reinterpret_cast<UINT_PTR>(tool)) continue;
        std::wstring text(kChars, L'\0');
        block.Read(sizeof ti, text.data(), kChars * sizeof(wchar_t));
        return text.substr(0, text.find(L'\0'));
    }
    return L"";
}

struct TipSearch {
    HWND tool;
    std::wstring text;
};

// The tooltip windows of the window's process.
BOOL CALLBACK FindTip(HWND h, LPARAM p) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != gPid || lstrcmpiW(ClassOf(h).c_str(), TOOLTIPS_CLASSW) != 0) return TRUE;
    auto* s = reinterpret_cast<TipSearch*>(p);
    s->text = ToolText(h, s->tool);
    return s->text.empty();
}

int Fail(const std::string& why);

int PrintTip(const char* caption) {
    TipSearch search{Child(gMain, L"Button", Wide(caption)), L""};
    if (!search.tool) return Fail(std::string("no button ") + caption);
    EnumWindows(FindTip, reinterpret_cast<LPARAM>(&search));
    if (search.text.empty()) return Fail(std::string("no tip for ") + caption);
    std::printf("tip: %s\n", Narrow(search.text).c_str());
    return 0;
}

int PrintSize(const char* caption) {
    HWND h = *caption ? Child(gMain, L"", Wide(caption)) : gMain;
    if (!h) return Fail(std::string("no control ") + caption);
    RECT r;
    GetWindowRect(h, &r);
    std::printf("size %ld %ld\n", r.right - r.left, r.bottom - r.top);
    return 0;
}

// What Windows sends when the window reaches a screen of another dpi.
int SendDpiChanged(int dpi) {
    RECT r;
    GetWindowRect(gMain, &r);
    const RECT suggested{r.left, r.top, r.left + MulDiv(r.right - r.left, dpi, 96),
                         r.top + MulDiv(r.bottom - r.top, dpi, 96)};
    TRemoteBlock block(sizeof suggested);
    if (!block.Ok() || !block.Write(0, &suggested, sizeof suggested)) return Fail("no memory in the window's process");
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(gMain, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(block.At(0)),
                             SMTO_ABORTIFHUNG, 5000, &result))
        return Fail("WM_DPICHANGED not delivered");
    std::printf("suggested %ld %ld\n", suggested.right - suggested.left, suggested.bottom - suggested.top);
    return 0;
}

template <typename F>
bool WaitUntil(double seconds, F done) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (!done()) {
        if (GetTickCount64() > end) return false;
        Sleep(50);
    }
    return true;
}

bool WritePng(const char* file, int w, int h, const std::vector<unsigned char>& rgb) {
    std::vector<unsigned char> raw;
    raw.reserve((w * 3 + 1) * h);
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3);
    }
    uLongf zlen = compressBound(raw.size());
    std::vector<unsigned char> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), raw.size(), 9) != Z_OK) return false;
    z.resize(zlen);
    FILE* f = _wfopen(Wide(file).c_str(), L"wb");
    if (!f) return false;
    auto be = [](unsigned v) {
        return std::vector<unsigned char>{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    };
    auto chunk = [&](const char* type, const std::vector<unsigned char>& data) {
        std::vector<unsigned char> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        auto len = be(static_cast<unsigned>(data.size()));
        auto crc = be(static_cast<unsigned>(crc32(0, body.data(), body.size())));
        fwrite(len.data(), 1, 4, f);
        fwrite(body.data(), 1, body.size(), f);
        fwrite(crc.data(), 1, 4, f);
    };
    fwrite("\x89PNG\r\n\x1a\n", 1, 8, f);
    std::vector<unsigned char> ihdr = be(w);
    auto hb = be(h);
    ihdr.insert(ihdr.end(), hb.begin(), hb.end());
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return fclose(f) == 0;
}

// The window's client area as the screen shows it.
bool Capture(std::vector<unsigned char>& rgb, int& w, int& h) {
    RECT r;
    GetClientRect(gMain, &r);
    w = r.right;
    h = r.bottom;
    HDC screen = GetDC(gMain);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    const bool ok = BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    rgb.resize(static_cast<size_t>(w) * h * 3);
    const unsigned char* p = static_cast<const unsigned char*>(bits);
    for (int i = 0; i < w * h; ++i) {
        rgb[i * 3] = p[i * 4 + 2];
        rgb[i * 3 + 1] = p[i * 4 + 1];
        rgb[i * 3 + 2] = p[i * 4];
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(gMain, screen);
    return ok;
}

int Fail(const std::string& why) {
    std::printf("FAILED: %s\n", why.c_str());
    std::fflush(stdout);
    return 1;
}

// Waits until the log pane holds `text`; a box that opens meanwhile fails.
int WaitLog(const char* text, double seconds) {
    const std::wstring want = Wide(text);
    HWND box = nullptr;
    bool found = false;
    auto shown = [&] { return TextOf(Child(gMain, L"Edit")).find(want) != std::wstring::npos; };
    WaitUntil(seconds, [&] {
        found = shown();
        // A question comes before the pane shows the lines posted ahead of
        // it (the pane is drawn at the window's next turn): read it again.
        if (!found && (box = OpenBox()) != nullptr) found = shown();
        return found || box;
    });
    if (!found && box) return Fail("a box opened: " + BoxText(box));
    if (!found) return Fail(std::string("not in the log: ") + text + "\n" + Narrow(TextOf(Child(gMain, L"Edit"))));
    return 0;
}

// The client coordinates of the point `x`,`y` of the main window's control
// `caption` (pixel-in); false when there is no such control.
bool PointIn(const char* caption, const char* x, const char* y, std::string& px, std::string& py) {
    HWND h = Child(gMain, L"", Wide(caption));
    if (!h) return false;
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, gMain, reinterpret_cast<POINT*>(&r), 2);
    auto at = [](const char* v, LONG from, LONG to) {
        const double d = atof(v);
        const LONG offset = std::strchr(v, '.') ? static_cast<LONG>(d * (to - from)) : static_cast<LONG>(d);
        return offset < 0 ? to + offset : from + offset;
    };
    px = std::to_string(at(x, r.left, r.right));
    py = std::to_string(at(y, r.top, r.bottom));
    return true;
}

// The window's picture into `file` (shot), or the colour at `x`,`y` printed (pixel).
int Picture(bool shot, const char* fileOrX, const char* y) {
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    RedrawWindow(gMain, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(300);
    if (!Capture(rgb, w, h)) return Fail("no picture");
    if (shot) return WritePng(fileOrX, w, h, rgb) ? 0 : Fail(std::string("cannot write ") + fileOrX);
    const int px = atoi(fileOrX), py = atoi(y);
    if (px < 0 || py < 0 || px >= w || py >= h) return Fail("outside the window");
    const unsigned char* p = &rgb[(static_cast<size_t>(py) * w + px) * 3];
    std::printf("%02x%02x%02x\n", p[0], p[1], p[2]);
    return 0;
}

}  // namespace

int main() {
    // The arguments as UTF-8 (the narrow argv has the system's code page).
    int argc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int k = 0; k < argc; ++k) args.push_back(Narrow(wargv[k]));
    std::vector<const char*> argvs;
    for (const std::string& a : args) argvs.push_back(a.c_str());
    const char* const* argv = argvs.data();
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        auto arg = [&](int k) -> const char* { return i + k < argc ? argv[i + k] : ""; };
        std::printf("> %s\n", step.c_str());
        std::fflush(stdout);
        if (step == "wait-window") {
            if (!WaitUntil(atof(arg(1)), [] {
                    gMain = FindWindowW(L"TresorioMainWindow", nullptr);
                    return gMain && IsWindowVisible(gMain);
                }))
                return Fail("no window");
            GetWindowThreadProcessId(gMain, &gPid);
            i += 1;
        } else if (step == "click" || step == "wait-enabled") {
            HWND b = Child(gMain, L"Button", Wide(arg(1)));
            if (!b) return Fail(std::string("no button ") + arg(1));
            if (step == "click") {
                PostMessageW(b, BM_CLICK, 0, 0);
                i += 1;
            } else {
                // The errors shown at an action's end come first: each box is
                // printed and closed with OK.
                if (!WaitUntil(atof(arg(2)), [b] {
                        if (HWND box = OpenBox()) AnswerOk(box);
                        return IsWindowEnabled(b) != FALSE;
                    }))
                    return Fail(std::string("not enabled: ") + arg(1));
                i += 2;
            }
        } else if (step == "click-id") {
            HWND b = GetDlgItem(gMain, atoi(arg(1)));
            if (!b) return Fail(std::string("no control ") + arg(1));
            PostMessageW(b, BM_CLICK, 0, 0);
            i += 1;
        } else if (step == "menu-pick") {
            HWND menu = nullptr;
            if (!WaitUntil(atof(arg(2)), [&] {
                    EnumWindows(FindMenu, reinterpret_cast<LPARAM>(&menu));
                    return menu != nullptr;
                }))
                return Fail("no menu");
            // The menu's own loop reads the keys of its thread.
            for (int k = atoi(arg(1)); k > 0; --k) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
            PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
            i += 2;
        } else if (step == "wait-log") {
            if (WaitLog(arg(1), atof(arg(2))) != 0) return 1;
            i += 2;
        } else if (step == "answer") {
            HWND box = nullptr;
            if (!WaitUntil(atof(arg(2)), [&] { return (box = OpenBox()) != nullptr; })) return Fail("no box");
            std::printf("%s\n", BoxText(box).c_str());
            HWND b = arg(1)[0] == '#' ? GetDlgItem(box, atoi(arg(1) + 1)) : Child(box, L"Button", Wide(arg(1)));
            if (!b) return Fail(std::string("no button in the box: ") + arg(1));
            PostMessageW(b, BM_CLICK, 0, 0);
            i += 2;
        } else if (step == "no-box") {
            if (HWND box = OpenBox()) return Fail("a box is open: " + BoxText(box));
        } else if (step == "log") {
            std::printf("%s\n", Narrow(TextOf(Child(gMain, L"Edit"))).c_str());
        } else if (step == "progress") {
            std::printf("%ld\n", static_cast<long>(SendMessageW(Child(gMain, PROGRESS_CLASSW), PBM_GETPOS, 0, 0)));
        } else if (step == "pixel-in") {
            std::string px, py;
            if (!PointIn(arg(1), arg(2), arg(3), px, py)) return Fail(std::string("no control ") + arg(1));
            if (Picture(false, px.c_str(), py.c_str()) != 0) return 1;
            i += 3;
        } else if (step == "pixel" || step == "shot") {
            if (Picture(step == "shot", arg(1), arg(2)) != 0) return 1;
            i += step == "shot" ? 1 : 2;
        } else if (step == "size" || step == "tip" || step == "dpi") {
            const int failed = step == "size" ? PrintSize(arg(1)) : step == "tip" ? PrintTip(arg(1))
                                                                                   : SendDpiChanged(atoi(arg(1)));
            if (failed) return 1;
            i += 1;
        } else if (step == "key-f1") {
            // Pressed in the log pane, as into whichever control has the focus.
            PostMessageW(Child(gMain, L"Edit"), WM_KEYDOWN, VK_F1, 0);
        } else if (step == "close") {
            PostMessageW(gMain, WM_CLOSE, 0, 0);
        } else if (step == "end-session") {
            DWORD_PTR allowed = 0;
            if (!SendMessageTimeoutW(gMain, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &allowed) || !allowed)
                return Fail("the window kept the session from ending");
            SendMessageTimeoutW(gMain, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        } else if (step == "wait-gone") {
            if (!WaitUntil(atof(arg(1)), [] {
                    if (HWND box = OpenBox()) AnswerOk(box);
                    return !IsWindow(gMain);
                }))
                return Fail("the window stays");
            i += 1;
        } else {
            return Fail("unknown step " + step);
        }
        std::fflush(stdout);
    }
    return 0;
}
