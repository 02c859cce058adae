#include "gui/win32/styles.h"

#include <uxtheme.h>

#include <vector>

namespace tresorio::win32ui {

namespace {

// The palette of Golden Graphite (the same as the Qt window's).
constexpr COLORREF kGraphite = RGB(0x2e, 0x31, 0x36);      // window, group boxes
constexpr COLORREF kGraphiteDeep = RGB(0x23, 0x25, 0x29);  // fields, lists, the log pane
constexpr COLORREF kButton = RGB(0x3c, 0x40, 0x47);
constexpr COLORREF kButtonHot = RGB(0x4a, 0x4f, 0x57);
constexpr COLORREF kLight = RGB(0xeb, 0xe8, 0xe1);         // text
constexpr COLORREF kMuted = RGB(0xa9, 0xab, 0xb0);         // disabled text
constexpr COLORREF kGold = RGB(0xd9, 0xab, 0x3a);          // the accent
constexpr COLORREF kGoldHot = RGB(0xe6, 0xbd, 0x57);
constexpr COLORREF kGoldText = RGB(0x1d, 0x1e, 0x21);      // text on gold

std::string gStyle = kGoldenGraphite;

// Each colour gets one brush, made at first use and returned again for later paints. The cache
// owns it, so callers must not delete it.
HBRUSH Brush(COLORREF c) {
    static std::vector<std::pair<COLORREF, HBRUSH>> made;
    for (auto& [color, brush] : made)
        if (color == c) return brush;
    made.emplace_back(c, CreateSolidBrush(c));
    return made.back().second;
}

bool IsClass(HWND hwnd, const wchar_t* cls) {
    wchar_t name[32] = {};
    GetClassNameW(hwnd, name, 32);
    return lstrcmpiW(name, cls) == 0;
}

}  // namespace

std::vector<std::string> StyleNames() { return {kGoldenGraphite, kSystemStyle}; }

bool SelectStyle(const std::string& name) {
    for (const std::string& known : StyleNames())
        if (known == name) {
            gStyle = name;
            return true;
        }
    // An unknown name leaves the current style in place.
    return false;
}

const std::string& CurrentStyleName() { return gStyle; }
bool CustomDrawn() { return gStyle == kGoldenGraphite; }

namespace {

// The part a control was styled as, kept with the control so that another
// style can be applied to it later.
constexpr const wchar_t* kPartProperty = L"TresorioStylePart";

void ApplyGoldenGraphite(HWND hwnd, TPart part) {
    switch (part) {
    // The theme's group frames keep their caption in the window's text
    // colour; check boxes, fields and the bar drop the theme to take ours.
    case TPart::ptGroup: SetWindowTheme(hwnd, L" ", L" "); break;
    case TPart::ptCheck:
    case TPart::ptField: SetWindowTheme(hwnd, L"", L""); break;
    case TPart::ptProgress:
        SetWindowTheme(hwnd, L"", L"");
        SendMessageW(hwnd, PBM_SETBARCOLOR, 0, kGold);
        SendMessageW(hwnd, PBM_SETBKCOLOR, 0, kGraphiteDeep);
        break;
    case TPart::ptList:
        ListView_SetBkColor(hwnd, kGraphiteDeep);
        ListView_SetTextBkColor(hwnd, kGraphiteDeep);
        ListView_SetTextColor(hwnd, kLight);
        break;
    default: break;
    }
}

// The system's look back: the theme and the colours the control had.
void ApplySystemLook(HWND hwnd, TPart part) {
    switch (part) {
    case TPart::ptGroup:
    case TPart::ptCheck:
    case TPart::ptField: SetWindowTheme(hwnd, nullptr, nullptr); break;
    case TPart::ptProgress:
        SetWindowTheme(hwnd, nullptr, nullptr);
        SendMessageW(hwnd, PBM_SETBARCOLOR, 0, CLR_DEFAULT);
        SendMessageW(hwnd, PBM_SETBKCOLOR, 0, CLR_DEFAULT);
        break;
    case TPart::ptList:
        ListView_SetBkColor(hwnd, GetSysColor(COLOR_WINDOW));
        ListView_SetTextBkColor(hwnd, GetSysColor(COLOR_WINDOW));
        ListView_SetTextColor(hwnd, GetSysColor(COLOR_WINDOWTEXT));
        break;
    default: break;
    }
}

BOOL CALLBACK RestyleChild(HWND hwnd, LPARAM) {
    if (const HANDLE part = GetPropW(hwnd, kPartProperty)) {
        const auto p = static_cast<TPart>(reinterpret_cast<INT_PTR>(part) - 1);
        CustomDrawn() ? ApplyGoldenGraphite(hwnd, p) : ApplySystemLook(hwnd, p);
    }
    return TRUE;
}

}  // namespace

void StyleControl(HWND hwnd, TPart part) {
    SetPropW(hwnd, kPartProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(part) + 1));
    if (CustomDrawn()) ApplyGoldenGraphite(hwnd, part);
}

void ApplyStyle(HWND window) {
    SetClassLongPtrW(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(WindowBrush()));
    EnumChildWindows(window, RestyleChild, 0);
    // Every control draws itself again: colours come from the colour
    // messages and the buttons' custom draw, which ask the style each time.
    RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

HBRUSH WindowBrush() { return CustomDrawn() ? Brush(kGraphite) : GetSysColorBrush(COLOR_BTNFACE); }

HBRUSH ControlColors(UINT msg, HDC dc, HWND control) {
    if (!CustomDrawn()) return nullptr;
    // Disabled edits also send WM_CTLCOLORSTATIC, as labels do, so the class name decides which
    // background they get.
    const bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ||
                       (msg == WM_CTLCOLORSTATIC && IsClass(control, L"Edit"));  // read-only edits
    SetTextColor(dc, IsWindowEnabled(control) ? kLight : kMuted);
    const COLORREF back = field ? kGraphiteDeep : kGraphite;
    // This fills behind the letters and the returned brush fills the rest, so both must use the
    // same colour.
    SetBkColor(dc, back);
    return Brush(back);
}

LRESULT DrawPushButton(const NMCUSTOMDRAW& cd, bool accent) {
    if (!CustomDrawn()) return -1;
    // The whole button is painted in this one stage; the others need nothing from here.
    if (cd.dwDrawStage != CDDS_PREPAINT) return CDRF_DODEFAULT;
    const bool enabled = IsWindowEnabled(cd.hdr.hwndFrom);
    const bool hot = cd.uItemState & (CDIS_HOT | CDIS_SELECTED);
    COLORREF face = accent ? (hot ? kGoldHot : kGold) : (hot ? kButtonHot : kButton);
    // Being disabled overrides both accent and hot, so a disabled gold button turns grey.
    if (!enabled) face = kButton;
    RECT r = cd.rc;
    // The rounded shape leaves its corners uncovered, so the window's colour goes under it first.
    FillRect(cd.hdc, &r, Brush(kGraphite));
    InflateRect(&r, -1, -1);
    HGDIOBJ oldPen = SelectObject(cd.hdc, GetStockObject(DC_PEN));
    SetDCPenColor(cd.hdc, (cd.uItemState & CDIS_FOCUS) ? kGold : RGB(0x55, 0x59, 0x60));
    HGDIOBJ oldBrush = SelectObject(cd.hdc, Brush(face));
    RoundRect(cd.hdc, r.left, r.top, r.right, r.bottom, 4, 4);
    // The old objects go back before the DC returns to its owner; the stock pen and cached brush
    // are not deleted.
    SelectObject(cd.hdc, oldBrush);
    SelectObject(cd.hdc, oldPen);
    wchar_t text[128] = {};
    GetWindowTextW(cd.hdr.hwndFrom, text, 128);
    SetBkMode(cd.hdc, TRANSPARENT);
    SetTextColor(cd.hdc, !enabled ? kMuted : (accent ? kGoldText : kLight));
    DrawTextW(cd.hdc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Keeps the system from painting its own button over this one.
    return CDRF_SKIPDEFAULT;
}

}  // namespace tresorio::win32ui
