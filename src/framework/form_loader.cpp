/*
 * Restores a window's placement when it opens and writes it back when it has changed.
 * PlacementStore hides whether the values live in an ini file, in the registry or nowhere, and
 * PlacementKeys turns a window into the keys to store. LoadForm applies the stored values, brings
 * an unseen window back on screen and keeps a checksum for the section; SaveForm compares with
 * that checksum and skips the write when nothing differs. A "formpos" value from the command line
 * takes the place of the stored placement and is worked out in ApplyCommandLinePlacement.
 */
#include "framework/form_loader.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "framework/cmdline.h"
#include "framework/data_ini_file.h"
#include "framework/folders.h"
#include "framework/ini_file.h"
#include "framework/log.h"
#include "framework/settings.h"
#include "framework/settings_defaults.h"
#include "framework/settings_registry.h"
#include "platform/text.h"

namespace tresorio {

namespace {

// Where placements are read from and written to.
class PlacementStore {
public:
    PlacementStore() : fDest(ApplicationQVDefaults().SaveFormsDestination), fFile(TFormLoader::FormsIniFile()) {
        if (UsesFile()) fFile.Ini().SetDefaultNewLine("\r\n");
    }
    bool None() const { return fDest == TSaveFormsDestination::sfdNone; }
    bool UsesFile() const {
        return fDest == TSaveFormsDestination::sfdDefault || fDest == TSaveFormsDestination::sfdFormsIni;
    }
    // An empty optional means the key is missing, which callers must be able to tell from a stored
    // empty text.
    std::optional<std::string> Read(const std::string& section, const std::string& key) const {
        if (UsesFile()) {
            if (!fFile.Ini().KeyExists(section, key)) return std::nullopt;
            return fFile.Ini().ReadString(section, key, "");
        }
        if (fDest == TSaveFormsDestination::sfdRegIniData) {
            // Passed as the default value: getting it back means there is no such value, while a
            // stored "" still counts as present.
            const std::string missing = "\x01";
            std::string v = ReadRegIniString(section, key, missing);
            if (v == missing) return std::nullopt;
            return v;
        }
        return std::nullopt;
    }
    // The whole trimmed text must be a number. "12px" stops after 2 of 4 characters and gives
    // `def`, as does a number too large for int, where stoi throws.
    int ReadInt(const std::string& section, const std::string& key, int def) const {
        std::optional<std::string> v = Read(section, key);
        if (!v) return def;
        try {
            size_t used = 0;
            std::string t = Trim(*v);
            int n = std::stoi(t, &used);
            return used == t.size() ? n : def;
        } catch (...) {
            return def;
        }
    }
    bool ReadBool(const std::string& section, const std::string& key, bool def) const {
        std::optional<std::string> v = Read(section, key);
        return v ? StrToBoolDef(*v, def) : def;
    }
    // In the registry case the write comes first in the `&&`, so it is tried even after an earlier
    // failure, and one failure keeps fRegOk false until Commit reports it.
    void Write(const std::string& section, const std::string& key, const std::string& value) {
        if (UsesFile())
            fFile.Ini().WriteString(section, key, value);
        else if (fDest == TSaveFormsDestination::sfdRegIniData)
            fRegOk = WriteRegIniValue(section, key, value) && fRegOk;
    }
    // Registry values were already stored by Write, so only the ini file is saved here. It is left
    // untouched when its text equals the one kept by RememberLoaded, unless the file doesn't exist
    // yet.
    bool Commit(std::string& error) {
        if (!UsesFile()) {
            if (!fRegOk) error = "registry";
            return fRegOk;
        }
        if (fFile.Ini().Text() == fLoadedText && fFile.FileExisted()) return true;
        fFile.AutoCreateDir = true;
        return fFile.Save(&error);
    }
    void RememberLoaded() { fLoadedText = fFile.Ini().Text(); }

private:
    TSaveFormsDestination fDest;
    TIniFileQV fFile;
    std::string fLoadedText;
    bool fRegOk = true;
};

// These come from the section shared by all forms (InitSectionName), not from a form's own
// section; a missing switch counts as on.
struct Switches {
    bool readRect, readState, writeState, writeRect, writeMonitor;
};

Switches ReadSwitches(const PlacementStore& store, const std::string& section) {
    return {store.ReadBool(section, "ReadRect", true), store.ReadBool(section, "ReadState", true),
            store.ReadBool(section, "WriteState", true), store.ReadBool(section, "WriteRect", true),
            store.ReadBool(section, "WriteMonitor", true)};
}

// The keys SaveForm writes, in an in-memory ini (Visible only when asked).
void PlacementKeys(const IFormPlacement& form, const Switches& sw, const std::string& section, bool withVisible,
                   TDataIniFile& out) {
    // PlacementChecksum asks without Visible, so showing or hiding a window doesn't by itself
    // count as a change.
    if (sw.writeState) {
        out.WriteInteger(section, "WindowState", int(form.WindowState()));
        if (withVisible) out.WriteBool(section, "Visible", form.Visible());
    }
    TRectQV r = form.NormalRect();
    if (sw.writeRect) {
        out.WriteInteger(section, "Left", r.left);
        out.WriteInteger(section, "Top", r.top);
        out.WriteInteger(section, "Width", r.width);
        out.WriteInteger(section, "Height", r.height);
    }
    if (sw.writeMonitor) out.WriteInteger(section, "Monitor", TFormLoader::MonitorOf(form.Monitors(), r));
}

// Length shared by two ranges: 0 to 100 and 80 to 200 share 20. Ranges that are apart give a
// negative number.
int Overlap(int a0, int a1, int b0, int b1) { return std::min(a1, b1) - std::max(a0, b0); }

// Accepts only text that is a number to its end; "50x" gives no value instead of 50.
std::optional<double> ParseNumber(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    try {
        size_t used = 0;
        double v = std::stod(t, &used);
        if (used != t.size()) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::string TFormLoader::FormsIniFile() { return LocalDataDir() + "Forms.ini"; }

void TFormLoader::InitOptionsFromCmdLine() {
    if (CmdLineQV().IsThereSwitch("noloadform")) FormLoaderOptions |= floDontLoadForm;
    if (CmdLineQV().IsThereSwitch("nosaveform")) FormLoaderOptions |= floDontSaveForm;
}

// On equal areas the earlier monitor wins, as only a larger one replaces it. The result is 0 for
// an empty list too, so a caller that uses it as an index must make sure there is a monitor.
int TFormLoader::MonitorOf(const std::vector<TMonitorQV>& monitors, const TRectQV& r) {
    int best = -1;
    long long bestArea = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const TRectQV& m = monitors[i].bounds;
        int w = Overlap(r.left, r.Right(), m.left, m.Right());
        int h = Overlap(r.top, r.Bottom(), m.top, m.Bottom());
        // Both sides are tested because two negative overlaps would multiply to a positive area.
        // The product is taken in long long, since it can exceed int.
        if (w > 0 && h > 0 && (long long)w * h > bestArea) {
            bestArea = (long long)w * h;
            best = int(i);
        }
    }
    if (best >= 0) return best;
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].primary) return int(i);
    return 0;
}

// Built from the same PlacementKeys and switches as SaveForm, so it covers just the keys that
// would be written. It opens its own store, which reads the placement file again when one is used.
uint32_t TFormLoader::PlacementChecksum(const IFormPlacement& form) const {
    PlacementStore store;
    TDataIniFile data;
    PlacementKeys(form, ReadSwitches(store, InitSectionName), Section(form), false, data);
    return data.DataCRC();
}

// The command line is looked at first, so a "formpos" placement applies even with floDontLoadForm.
// That path returns before a checksum is stored.
void TFormLoader::LoadForm(IFormPlacement& form, unsigned options) {
    if (options & lfAllowCommandLinePos) {
        std::string formpos;
        if (CmdLineQV().GetCmdValueEx("formpos", formpos)) {
            ApplyCommandLinePlacement(form, formpos, CmdLineQV().GetCmdValue("monitor"));
            return;
        }
    }
    if (FormLoaderOptions & floDontLoadForm) return;
    PlacementStore store;
    const std::string section = Section(form);
    if (!store.None()) {
        Switches sw = ReadSwitches(store, InitSectionName);
        // The switches can only add restrictions to those the caller passed.
        if (!sw.readRect) options |= lfoNoPosition | lfoNoSize;
        if (!sw.readState) options |= lfoNoState;

        // A window the toolkit centres keeps its rectangle here, but the visibility check and the
        // window state below still apply to it.
        if (form.PositionIsDesigned()) {
            TRectQV r = form.NormalRect();
            // "Left" tells whether a placement was saved before. Without it the window is centred
            // if lfCenterFormFirstTime is set; otherwise each missing key keeps the window's
            // present value.
            bool hasLeft = store.Read(section, "Left").has_value();
            if (hasLeft || !(options & lfCenterFormFirstTime)) {
                if (!(options & lfoNoPosition)) {
                    r.left = store.ReadInt(section, "Left", r.left);
                    r.top = store.ReadInt(section, "Top", r.top);
                }
                if (!(options & lfoNoSize)) {
                    r.width = store.ReadInt(section, "Width", r.width);
                    r.height = store.ReadInt(section, "Height", r.height);
                }
            } else if (!(options & lfoNoPosition)) {
                std::vector<TMonitorQV> mons = form.Monitors();
                if (!mons.empty()) {
                    // The empty rectangle far outside touches no monitor, so MonitorOf falls back
                    // to the primary one. On a monitor from 0 to 1920 a window 800 wide then gets
                    // left = (1920 - 800) / 2 = 560.
                    const TRectQV& m = mons[size_t(MonitorOf(mons, TRectQV{-1000000, -1000000, 0, 0}))].bounds;
                    r.left = m.left + (m.width - r.width) / 2;
                    r.top = m.top + (m.height - r.height) / 2;
                }
            }
            form.SetNormalRect(r);
        }

        // A window that no monitor shows (by more than 20 pixels both ways) goes to 0, 0.
        TRectQV r = form.NormalRect();
        // At left 1900 on a single monitor 1920 wide just 20 pixels show, which is not enough, so
        // the window moves. Its size is kept.
        bool visible = false;
        for (const TMonitorQV& m : form.Monitors())
            if (Overlap(r.left, r.Right(), m.bounds.left, m.bounds.Right()) > 20 &&
                Overlap(r.top, r.Bottom(), m.bounds.top, m.bounds.Bottom()) > 20)
                visible = true;
        if (!visible) {
            r.left = 0;
            r.top = 0;
            form.SetNormalRect(r);
        }

        if (!(options & lfoNoState)) {
            int state = store.ReadInt(section, "WindowState", 0);
            // A stored 1 (minimised) is passed over, so a window saved while minimised doesn't
            // open that way.
            if (state == 0 || state == 2) form.SetWindowState(TWindowStateQV(state));
        }
    }
    // Taken after the placement is applied, from what the window now reports, so corrections made
    // above don't count as changes by the user.
    if (!(FormLoaderOptions & floIgnoreChanged)) fcrclist[section] = PlacementChecksum(form);
}

void TFormLoader::SaveForm(IFormPlacement& form) {
    if (FormLoaderOptions & floDontSaveForm) return;
    const std::string section = Section(form);
    uint32_t crc = PlacementChecksum(form);
    auto it = fcrclist.find(section);
    // A section without a checksum, as when the form was never loaded, is written.
    if (!(FormLoaderOptions & floIgnoreChanged) && it != fcrclist.end() && it->second == crc) return;
    PlacementStore store;
    if (store.None()) return;
    // Must come before the first Write, or Commit would compare the changed text with itself and
    // skip saving.
    store.RememberLoaded();
    Switches sw = ReadSwitches(store, InitSectionName);
    TDataIniFile keys;
    PlacementKeys(form, sw, section, true, keys);
    // Keys that the switches leave out aren't touched, so their stored values remain.
    for (const auto& [key, value] : keys.ReadSection(section)) store.Write(section, key, value);
    std::string error;
    if (!store.Commit(error)) {
        GlobalLog(nullptr, 101, "WrFrmINI " + error);
        return;
    }
    // Reached only after a successful write; after a failure the old checksum stays and the next
    // SaveForm tries again.
    fcrclist[section] = crc;
}

// The comma-separated fields are left, top, width, height, border style, monitor and a "1" that
// makes all four measures percentages. On a 1920 x 1080 monitor at 0, 0, "10%,0,50%,50%" gives
// left 192, top 0, width 960 and height 540.
void TFormLoader::ApplyCommandLinePlacement(IFormPlacement& form, const std::string& formpos,
                                            const std::string& monitor) {
    std::vector<std::string> f;
    size_t pos = 0;
    // `<=` keeps an empty last field: "1,2," yields three fields.
    while (pos <= formpos.size()) {
        size_t e = formpos.find(',', pos);
        if (e == std::string::npos) e = formpos.size();
        f.push_back(Trim(formpos.substr(pos, e - pos)));
        pos = e + 1;
    }
    // Padding to seven makes the fixed indexes up to f[6] valid for short input.
    f.resize(std::max<size_t>(f.size(), 7));

    std::vector<TMonitorQV> mons = form.Monitors();
    // With no monitor reported the window's own rectangle serves as the only one, so the index
    // below has an entry.
    if (mons.empty()) mons.push_back({form.NormalRect(), true});
    // Numbers count from 0: with two monitors "0" and "1" are accepted, while "2", "-1" and "1.5"
    // give -1.
    auto validMonitor = [&](const std::string& text) -> int {
        std::optional<double> n = ParseNumber(text);
        if (!n || *n < 0 || *n >= double(mons.size()) || *n != std::floor(*n)) return -1;
        return int(*n);
    };
    // The separate monitor value goes first, then the sixth field, then the monitor the window is
    // on now.
    int mi = validMonitor(monitor);
    if (mi < 0) mi = validMonitor(f[5]);
    if (mi < 0) mi = MonitorOf(mons, form.NormalRect());
    const TRectQV m = mons[size_t(mi)].bounds;
    const bool allPercent = f[6] == "1";

    // A percentage is taken of the chosen monitor, and a position also gets the monitor's origin:
    // with left 1920 and width 1280, "25%" is 320 as a width but 2240 as a left edge. Plain
    // numbers are used as they are, without that origin.
    auto field = [&](size_t i, bool horizontal, bool position) -> std::optional<int> {
        std::string t = f[i];
        bool percent = allPercent;
        if (!t.empty() && t.back() == '%') {
            percent = true;
            t.pop_back();
        }
        std::optional<double> n = ParseNumber(t);
        if (!n) return std::nullopt;
        if (!percent) return int(std::lround(*n));
        int size = horizontal ? m.width : m.height;
        int v = int(std::lround(*n * size / 100.0));
        return position ? v + (horizontal ? m.left : m.top) : v;
    };
    const TRectQV client = form.ClientRect();
    std::optional<int> left = field(0, true, true), top = field(1, false, true);
    std::optional<int> width = field(2, true, false), height = field(3, false, false);
    TRectQV r;
    r.left = left ? *left : client.left;
    r.top = top ? *top : client.top;
    // With neither size given the window gets the monitor's size. With one given, the other
    // follows the client area's proportions: a client of 800 x 600 and height 300 give width 400.
    // An empty client area makes it square.
    if (!width && !height) {
        r.width = m.width;
        r.height = m.height;
    } else if (!width) {
        r.height = *height;
        r.width = client.height > 0 ? int(std::lround(double(*height) * client.width / client.height)) : *height;
    } else if (!height) {
        r.width = *width;
        r.height = client.width > 0 ? int(std::lround(double(*width) * client.height / client.width)) : *width;
    } else {
        r.width = *width;
        r.height = *height;
    }
    std::optional<double> border = ParseNumber(f[4]);
    // Anything but a whole number from 0 to 5 leaves the border style alone.
    if (border && *border >= 0 && *border <= 5 && *border == std::floor(*border)) form.SetBorderStyle(int(*border));
    form.SetNormalRect(r);
}

}  // namespace tresorio
