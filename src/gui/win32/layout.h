// A layout by ideal sizes: rows and columns of controls and nested boxes.
// Each item takes its control's ideal size along the box (or a designed
// size, or a share of the room left when it stretches) and the box's width
// across it; a box places itself into a rectangle.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "gui/win32/controls.h"

namespace tresorio::win32ui {

struct TBox;

struct TLayoutItem {
    TControl* control = nullptr;
    std::shared_ptr<TBox> box;  // a nested box instead of a control
    TGroupBox* frame = nullptr; // a group's frame around the nested box
    int stretch = 0;            // a share of the room left along the box
    int size = 0;               // a designed size along the box (0: the ideal one)
    bool alignEnd = false;      // across the box: its ideal size, at the far end (not the whole width)
    // How the control is placed (a field with its button: PlaceButtonEdit).
    std::function<void(const RECT&)> place;
};

struct TBox : std::enable_shared_from_this<TBox> {
    bool vertical = true;
    int gap = 4;
    RECT margins{0, 0, 0, 0};
    std::vector<TLayoutItem> items;

    TBox& Add(TControl& c, int stretch = 0, int size = 0);
    TBox& AddEnd(TControl& c);  // at the far end across the box, its ideal size
    TBox& AddBox(std::shared_ptr<TBox> b, int stretch = 0, int size = 0);
    TBox& AddStretch(int stretch = 1);
    TBox& AddField(TButtonEdit& e);
    TBox& AddGroup(TGroupBox& frame, std::shared_ptr<TBox> inner, int stretch = 0, int size = 0);

    // The box itself, to hand it on after a chain of Add calls.
    std::shared_ptr<TBox> Self() { return shared_from_this(); }
    SIZE IdealSize() const;
    void Place(const RECT& r) const;
};

std::shared_ptr<TBox> Column(int gap = 4, RECT margins = {0, 0, 0, 0});
std::shared_ptr<TBox> Row(int gap = 4, RECT margins = {0, 0, 0, 0});

}  // namespace tresorio::win32ui
