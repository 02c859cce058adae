// The window's controls: each a small struct over its HWND that makes the
// control, knows its ideal size from its text and font, and wraps the
// messages the window sends it. The layout (layout.h) places them by their
// ideal sizes.
#pragma once
#include <windows.h>

#include <string>

namespace tresorio::win32ui {

struct TControl {
    HWND hwnd = nullptr;
    int id = 0;
    // The control's own size for its text in the window's font, in pixels.
    virtual SIZE IdealSize() const;
    virtual ~TControl() = default;

    void SetText(const std::string& text);
    std::string Text() const;
    void SetEnabled(bool enabled);
    bool Enabled() const;
    void SetVisible(bool visible);
    bool Visible() const;
    void Place(const RECT& r);
    RECT Rect() const;  // in the parent's client coordinates
};

// Makes a child control of `parent` with the window's font.
void CreateControl(TControl& c, HWND parent, const wchar_t* cls, const std::string& text, DWORD style, int id,
                   DWORD exStyle = 0);
// The extent of `text` in the control's font.
SIZE TextExtent(HWND hwnd, const std::string& text);
// The height of a line of the window's font.
int LineHeight(HWND hwnd);
// The dpi a window and its controls work at: the one its top-level window
// was told (SetWindowDpi: the screen it is on, WM_DPICHANGED), else the
// screen's.
int WindowDpi(HWND hwnd);
void SetWindowDpi(HWND window, int dpi);
void ForgetWindowDpi(HWND window);
// Scales a length designed at 96 dpi to the window's dpi.
int Dpi(HWND hwnd, int designed);

struct TButton : TControl {
    void Create(HWND parent, const std::string& text, int id, DWORD style = BS_PUSHBUTTON);
    SIZE IdealSize() const override;
    void Click() const;
};

struct TCheck : TControl {
    void Create(HWND parent, const std::string& text, int id, bool radio = false, bool groupStart = false);
    SIZE IdealSize() const override;
    bool Checked() const;
    void SetChecked(bool checked);
};

struct TLabel : TControl {
    void Create(HWND parent, const std::string& text, DWORD style = SS_LEFT);
    SIZE IdealSize() const override;
};

// A sunken line across its row (the separator under the action's caption).
struct TBevel : TControl {
    void Create(HWND parent);
    SIZE IdealSize() const override { return {0, 2}; }
};

struct TGroupBox : TControl {
    void Create(HWND parent, const std::string& text);
    // The room inside the frame: the caption's line on top, a few pixels on the sides.
    RECT Inner(const RECT& outer) const;
};

// An edit field with a small button at its right end that opens a chooser.
struct TButtonEdit : TControl {
    TButton browse;
    void Create(HWND parent, int id, int browseId);
    SIZE IdealSize() const override;
};

// Placed by hand beside TButtonEdit: the field and its button share one row.
void PlaceButtonEdit(TButtonEdit& e, const RECT& r);

// The read-only, unwrapped, multi-line log pane.
struct TLogEdit : TControl {
    void Create(HWND parent, int id);
    SIZE IdealSize() const override { return {80, 60}; }
    // Replaces the text and shows its last line.
    void SetAllText(const std::string& text);
};

// The list of backups: a report list with the name and, beside it, the size and time.
struct TListView : TControl {
    void Create(HWND parent, int id);
    SIZE IdealSize() const override { return {80, 60}; }
    void Clear();
    void Add(const std::string& name, const std::string& details);
    int Count() const;
    int Selected() const;  // -1 = none
    void Select(int index);
    std::string ItemText(int index) const;
    void DeleteItem(int index);
    void FitColumns();
};

// The tips shown when the mouse rests on a control (one tooltip window,
// owned by the window, so it goes with it).
struct TToolTips {
    HWND hwnd = nullptr;
    void Create(HWND owner);
    void Add(const TControl& control, const std::string& text);
};

struct TProgress : TControl {
    void Create(HWND parent, int id);
    SIZE IdealSize() const override;
};

}  // namespace tresorio::win32ui
