// The window's visual styles: "Golden Graphite" (the default), graphite grey
// with a warm gold accent, drawn through the controls' colour messages and
// custom draw; and "Windows", the system's own look. Under Golden Graphite
// the scroll bars, the title bar, menus, message boxes and the file and
// folder choosers keep the system look (they cannot be custom-drawn).
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace tresorio::win32ui {

inline const char* const kGoldenGraphite = "Golden Graphite";
inline const char* const kSystemStyle = "Windows";

std::vector<std::string> StyleNames();
// Makes `name` the current style (of the controls styled from now on, and of
// the colours asked for from now on); false for an unknown name.
bool SelectStyle(const std::string& name);
const std::string& CurrentStyleName();
bool CustomDrawn();

// The kinds of control a style colours.
enum class TPart { ptPlain, ptCheck, ptGroup, ptProgress, ptList, ptButton, ptField };
// Prepares a control made for the current style (Golden Graphite draws
// check boxes, radios, groups and the bar without the theme, which would
// ignore the colours).
void StyleControl(HWND hwnd, TPart part);
// The current style on a window made under another: every control styled
// with StyleControl takes it, the window's background too, and all of it is
// drawn again.
void ApplyStyle(HWND window);
// WM_CTLCOLOR*: the brush for the control's background, or nullptr for the default.
HBRUSH ControlColors(UINT msg, HDC dc, HWND control);
// The brush of the window's background.
HBRUSH WindowBrush();
// NM_CUSTOMDRAW of a push button: draws it (gold when `accent`) and answers
// the result, or -1 to leave it to the system.
LRESULT DrawPushButton(const NMCUSTOMDRAW& cd, bool accent);

}  // namespace tresorio::win32ui
