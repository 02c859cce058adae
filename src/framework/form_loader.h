// TFormLoader: stores and restores window placements in "Forms.ini" (in the
// local data folder) or in the program's registry values, and places a window
// where the command line asks ("formpos", "monitor"). It works on a small
// window interface, so the toolkit's window only adapts it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tresorio {

struct TRectQV {
    int left = 0, top = 0, width = 0, height = 0;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool operator==(const TRectQV&) const = default;
};

enum class TWindowStateQV { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

struct TMonitorQV {
    TRectQV bounds;
    bool primary = false;
};

// What the placement code needs of a window.
class IFormPlacement {
public:
    virtual ~IFormPlacement() = default;
    // The component name; its placement lives in the section "Forms\" + name.
    virtual std::string FormName() const = 0;
    // The normal (not maximised) rectangle as the window manager reports it,
    // else the current bounds.
    virtual TRectQV NormalRect() const = 0;
    virtual void SetNormalRect(const TRectQV& r) = 0;
    // The client area in screen coordinates.
    virtual TRectQV ClientRect() const = 0;
    virtual TWindowStateQV WindowState() const = 0;
    virtual void SetWindowState(TWindowStateQV state) = 0;
    virtual bool Visible() const = 0;
    // True when the window's position is designed or default, false when the
    // toolkit centres it.
    virtual bool PositionIsDesigned() const = 0;
    // Border styles 0 to 5 (none, single, sizeable, dialog, tool window, sizeable tool window).
    virtual void SetBorderStyle(int style) = 0;
    // The attached monitors; a toolkit without monitors reports one screen.
    virtual std::vector<TMonitorQV> Monitors() const = 0;
};

enum TFormLoaderOption : unsigned { floIgnoreChanged = 1, floDontLoadForm = 2, floDontSaveForm = 4 };
enum TLoadFormOption : unsigned {
    lfoNoPosition = 1,
    lfoNoSize = 2,
    lfoNoState = 4,
    lfCenterFormFirstTime = 8,
    lfAllowCommandLinePos = 16,
};

class TFormLoader {
public:
    TFormLoader() = default;
    unsigned FormLoaderOptions = 0;
    std::string InitSectionName = "Forms";

    // "noloadform" sets floDontLoadForm, "nosaveform" floDontSaveForm.
    void InitOptionsFromCmdLine();
    void LoadForm(IFormPlacement& form, unsigned options = 0);
    // Failures are logged ("WrFrmINI", code 101), never passed on.
    void SaveForm(IFormPlacement& form);

    // The placement file: the local data folder's "Forms.ini".
    static std::string FormsIniFile();
    // Places the window by a "formpos" value (and a "monitor" value, "" for none).
    static void ApplyCommandLinePlacement(IFormPlacement& form, const std::string& formpos,
                                          const std::string& monitor);
    // The index of the monitor that holds most of `r` (the primary one when none does).
    static int MonitorOf(const std::vector<TMonitorQV>& monitors, const TRectQV& r);
    // The checksum of the placement as SaveForm would now write it.
    uint32_t PlacementChecksum(const IFormPlacement& form) const;

private:
    std::string Section(const IFormPlacement& form) const { return InitSectionName + "\\" + form.FormName(); }

    std::map<std::string, uint32_t> fcrclist;  // section -> checksum of the placement last loaded or saved
};

}  // namespace tresorio
