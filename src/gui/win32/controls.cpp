/*
 * Wraps native Win32 controls in small structs: CreateControl makes the window and hands it the
 * parent's font, IdealSize measures the text in that font, and Place puts the control where the
 * layout wants it. The parent must therefore answer WM_GETFONT with its font before its controls
 * are made. Lengths are written for 96 dpi and scaled by a number kept on the top-level window, or
 * by the screen's if none was set. Text, check marks and selection live in the native controls and
 * are asked for by message, so the structs hold no copy that could go stale.
 */
#include "gui/win32/controls.h"

#include <commctrl.h>

#include <vector>

#include "platform/win32/wide.h"

namespace tresorio::win32ui {

namespace {
HFONT FontOf(HWND hwnd) { return reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)); }
}  // namespace

namespace {
// The property of a top-level window that holds the dpi it works at.
const wchar_t* const kDpiProperty = L"TresorioDpi";
}  // namespace

// The number itself is stored in place of a handle, so there is nothing to free. A dpi of 0 would
// read back as "never told".
void SetWindowDpi(HWND window, int dpi) {
    SetPropW(window, kDpiProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(dpi)));
}

// Call it while the window still exists; Win32 expects a program to remove the properties it set
// before the window is destroyed.
void ForgetWindowDpi(HWND window) { RemovePropW(window, kDpiProperty); }

int WindowDpi(HWND hwnd) {
    // GA_ROOT follows parents, not owners: an owned popup is its own root and does not take over
    // the dpi of its owner.
    HWND root = GetAncestor(hwnd, GA_ROOT);
    if (const auto dpi = reinterpret_cast<INT_PTR>(GetPropW(root ? root : hwnd, kDpiProperty))) return static_cast<int>(dpi);
    // The screen's, for a window that was told none.
    HDC dc = GetDC(hwnd);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(hwnd, dc);
    return dpi;
}

// MulDiv rounds to the nearest pixel instead of cutting off: 22 at 120 dpi is 27.5 and becomes 28.
int Dpi(HWND hwnd, int designed) { return MulDiv(designed, WindowDpi(hwnd), 96); }

SIZE TextExtent(HWND hwnd, const std::string& text) {
    std::wstring w = Wide(text);
    SIZE s{0, 0};
    HDC dc = GetDC(hwnd);
    // A fresh DC carries the system font, so the control's own has to be selected before
    // measuring; the old one goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    // The "&" of a mnemonic takes no room.
    std::wstring shown;
    for (wchar_t ch : w)
        if (ch != L'&') shown += ch;
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &s);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return s;
}

int LineHeight(HWND hwnd) { return TextExtent(hwnd, "Ág").cy; }

SIZE TControl::IdealSize() const { return TextExtent(hwnd, Text()); }

void TControl::SetText(const std::string& text) { SetWindowTextW(hwnd, Wide(text).c_str()); }

// The extra element is for the closing NUL and keeps the buffer non-empty for an empty text. The
// length Windows reports may be too large, so the result is read up to the NUL, not to the
// buffer's size.
std::string TControl::Text() const {
    std::vector<wchar_t> buf(GetWindowTextLengthW(hwnd) + 1);
    GetWindowTextW(hwnd, buf.data(), static_cast<int>(buf.size()));
    return Narrow(buf.data());
}

void TControl::SetEnabled(bool enabled) { EnableWindow(hwnd, enabled); }
bool TControl::Enabled() const { return IsWindowEnabled(hwnd); }
// SW_SHOWNA shows the control without activating it.
void TControl::SetVisible(bool visible) { ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE); }
// Reads the control's own style bit. IsWindowVisible would also say no while a parent is hidden,
// for example before the window is first shown.
bool TControl::Visible() const { return GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE; }

void TControl::Place(const RECT& r) {
    // SWP_NOZORDER makes Windows ignore the null second argument and keeps the order of the
    // controls, which is also their Tab order.
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT TControl::Rect() const {
    RECT r;
    GetWindowRect(hwnd, &r);
    // The rectangle is mapped as two points, from the screen to the parent, so Rect and Place use
    // the same coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void CreateControl(TControl& c, HWND parent, const wchar_t* cls, const std::string& text, DWORD style, int id,
                   DWORD exStyle) {
    c.id = id;
    // The 10 by 10 size only lasts until Place is called. For a child window the menu argument is
    // its id, which comes back in the low word of WM_COMMAND.
    c.hwnd = CreateWindowExW(exStyle, cls, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    // The font is copied once; a font the parent gets later has to be sent to the controls as
    // well.
    SendMessageW(c.hwnd, WM_SETFONT, SendMessageW(parent, WM_GETFONT, 0, 0), FALSE);
}

void TButton::Create(HWND parent, const std::string& text, int id, DWORD style) {
    CreateControl(*this, parent, WC_BUTTONW, text, WS_TABSTOP | style, id);
}

// With a text of 40 by 20 pixels at 144 dpi the padding is 30 and 15, so the button is 70 by 35.
SIZE TButton::IdealSize() const {
    SIZE t = TextExtent(hwnd, Text());
    return {t.cx + Dpi(hwnd, 20), t.cy + Dpi(hwnd, 10)};
}

// BM_CLICK goes through the whole press, so the parent has handled the command by the time this
// returns.
void TButton::Click() const { SendMessageW(hwnd, BM_CLICK, 0, 0); }

// Windows clears the other radio buttons of a group by itself. A group runs in creation order from
// a control with WS_GROUP to the next one that has it, so the first button of each group needs
// groupStart.
void TCheck::Create(HWND parent, const std::string& text, int id, bool radio, bool groupStart) {
    CreateControl(*this, parent, WC_BUTTONW, text,
                  WS_TABSTOP | (radio ? BS_AUTORADIOBUTTON : BS_AUTOCHECKBOX) | (groupStart ? WS_GROUP : 0), id);
}

SIZE TCheck::IdealSize() const {
    SIZE t = TextExtent(hwnd, Text());
    return {t.cx + Dpi(hwnd, 22), t.cy + Dpi(hwnd, 6)};
}

bool TCheck::Checked() const { return SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }
// Sets just this mark: the parent gets no click, and the other radio buttons of the group keep
// theirs.
void TCheck::SetChecked(bool checked) { SendMessageW(hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }

void TLabel::Create(HWND parent, const std::string& text, DWORD style) {
    CreateControl(*this, parent, WC_STATICW, text, style | SS_NOPREFIX, 0);
}

// The height does not depend on the text, so an empty label keeps its row.
SIZE TLabel::IdealSize() const {
    SIZE t = TextExtent(hwnd, Text());
    return {t.cx, LineHeight(hwnd) + Dpi(hwnd, 2)};
}

void TBevel::Create(HWND parent) { CreateControl(*this, parent, WC_STATICW, "", SS_ETCHEDHORZ, 0); }

void TGroupBox::Create(HWND parent, const std::string& text) {
    CreateControl(*this, parent, WC_BUTTONW, text, BS_GROUPBOX, 0);
}

// At 96 dpi with a line of 13 pixels, an outer box of (0, 0, 200, 100) leaves (6, 17, 194, 94).
RECT TGroupBox::Inner(const RECT& outer) const {
    const int side = Dpi(hwnd, 6);
    return {outer.left + side, outer.top + LineHeight(hwnd) + Dpi(hwnd, 4), outer.right - side,
            outer.bottom - side};
}

// The button is a sibling of the field, not its child: hiding, disabling or moving the field
// leaves it alone, so `browse` needs its own calls.
void TButtonEdit::Create(HWND parent, int id, int browseId) {
    CreateControl(*this, parent, WC_EDITW, "", WS_TABSTOP | ES_AUTOHSCROLL, id, WS_EX_CLIENTEDGE);
    browse.Create(parent, "…", browseId);
}

SIZE TButtonEdit::IdealSize() const { return {Dpi(hwnd, 120), LineHeight(hwnd) + Dpi(hwnd, 8)}; }

// The button is a square as high as the row, one pixel away from the field: in a row 200 wide and
// 24 high the field ends at 175 and the button starts at 176.
void PlaceButtonEdit(TButtonEdit& e, const RECT& r) {
    const int h = r.bottom - r.top;
    e.Place({r.left, r.top, r.right - h - 1, r.bottom});
    e.browse.Place({r.right - h, r.top, r.right, r.bottom});
}

void TLogEdit::Create(HWND parent, int id) {
    CreateControl(*this, parent, WC_EDITW, "",
                  ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL | WS_CLIPSIBLINGS, id,
                  WS_EX_CLIENTEDGE);
    // Here 0 stands for the largest limit the edit allows, not for no text at all.
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
}

void TLogEdit::SetAllText(const std::string& text) {
    // The edit wants CR LF between its lines.
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone LF gets a CR, an existing CR LF passes unchanged: "a\nb\r\n" becomes
        // "a\r\nb\r\n". The test for 0 keeps the look back inside the text.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
        crlf += text[i];
    }
    // Drawing is off while the text is replaced and scrolled, so the pane does not flash its first
    // lines.
    SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
    SetText(crlf);
    const int lines = static_cast<int>(SendMessageW(hwnd, EM_GETLINECOUNT, 0, 0));
    // The new text starts at its top; scrolling by the full line count is more than needed, and
    // the edit stops at the end.
    SendMessageW(hwnd, EM_LINESCROLL, 0, lines);
    SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
    // Turning drawing on again does not repaint what changed meanwhile, so the pane is invalidated
    // as a whole.
    InvalidateRect(hwnd, nullptr, TRUE);
}

void TListView::Create(HWND parent, int id) {
    CreateControl(*this, parent, WC_LISTVIEWW, "",
                  WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER, id,
                  WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(hwnd, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    // A provisional width for both columns, until FitColumns sets the real ones.
    col.cx = 100;
    ListView_InsertColumn(hwnd, 0, &col);
    ListView_InsertColumn(hwnd, 1, &col);
}

void TListView::Clear() { ListView_DeleteAllItems(hwnd); }

void TListView::Add(const std::string& name, const std::string& details) {
    std::wstring n = Wide(name), d = Wide(details);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // The index after the last row appends. The second column can only be set once the row exists,
    // at the index the insertion returned.
    item.iItem = Count();
    item.pszText = n.data();
    const int at = ListView_InsertItem(hwnd, &item);
    ListView_SetItemText(hwnd, at, 1, d.data());
}

int TListView::Count() const { return ListView_GetItemCount(hwnd); }
int TListView::Selected() const { return ListView_GetNextItem(hwnd, -1, LVNI_SELECTED); }

// The list allows one selected row, so the control drops the previous selection itself.
void TListView::Select(int index) {
    ListView_SetItemState(hwnd, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(hwnd, index, FALSE);
}

// A name longer than 519 characters is cut to fit the buffer.
std::string TListView::ItemText(int index) const {
    wchar_t buf[MAX_PATH * 2] = {};
    ListView_GetItemText(hwnd, index, 0, buf, MAX_PATH * 2);
    return Narrow(buf);
}

void TListView::DeleteItem(int index) { ListView_DeleteItem(hwnd, index); }

// Call it after the rows are added, since the first width is measured from the texts present. In a
// client area of 300 a name column of 180 leaves 120; one of 320 leaves 0, never a negative width.
void TListView::FitColumns() {
    // The name whole first; the size and time take what is left.
    ListView_SetColumnWidth(hwnd, 0, LVSCW_AUTOSIZE);
    RECT r;
    GetClientRect(hwnd, &r);
    const int rest = r.right - ListView_GetColumnWidth(hwnd, 0);
    ListView_SetColumnWidth(hwnd, 1, rest > 0 ? rest : 0);
}

void TProgress::Create(HWND parent, int id) {
    CreateControl(*this, parent, PROGRESS_CLASSW, "", PBS_SMOOTH, id);
    SendMessageW(hwnd, PBM_SETSTEP, 1, 0);
}

void TToolTips::Create(HWND owner) {
    hwnd = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// The control must already exist, since its handle identifies the tool. TTF_SUBCLASS lets the
// tooltip watch the control's mouse messages itself, so the message loop need not relay them.
void TToolTips::Add(const TControl& control, const std::string& text) {
    std::wstring w = Wide(text);
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // The control itself is the tool, wherever the layout puts it.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = GetParent(control.hwnd);
    ti.uId = reinterpret_cast<UINT_PTR>(control.hwnd);
    ti.lpszText = w.data();
    SendMessageW(hwnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

SIZE TProgress::IdealSize() const { return {Dpi(hwnd, 60), Dpi(hwnd, 12)}; }

}  // namespace tresorio::win32ui
