/*
 * Boxes form a tree that is worked out in two passes: IdealSize adds up sizes from the controls to
 * the root, and Place divides a rectangle from the root down. One algorithm serves rows and
 * columns, because lengths are read through Along and Across instead of as width and height. Items
 * keep plain pointers to controls and frames, which therefore have to outlive the box, while
 * nested boxes are shared.
 */
#include "gui/win32/layout.h"

#include <algorithm>

namespace tresorio::win32ui {

namespace {

// The frame's border is measured by asking for the inside of a 1000 x 1000 square: an inside of
// {8, 16, 992, 992} adds 8 + 8 to the width and 16 + 8 to the height.
SIZE ItemIdeal(const TLayoutItem& item) {
    if (item.frame) {
        SIZE in = item.box->IdealSize();
        RECT r = item.frame->Inner({0, 0, 1000, 1000});
        return {in.cx + r.left + (1000 - r.right), in.cy + r.top + (1000 - r.bottom)};
    }
    if (item.box) return item.box->IdealSize();
    if (item.control) return item.control->IdealSize();
    return {0, 0};
}

int Along(const SIZE& s, bool vertical) { return vertical ? s.cy : s.cx; }
int Across(const SIZE& s, bool vertical) { return vertical ? s.cx : s.cy; }

}  // namespace

std::shared_ptr<TBox> Column(int gap, RECT margins) {
    auto b = std::make_shared<TBox>();
    b->vertical = true;
    b->gap = gap;
    b->margins = margins;
    return b;
}

std::shared_ptr<TBox> Row(int gap, RECT margins) {
    auto b = Column(gap, margins);
    b->vertical = false;
    return b;
}

TBox& TBox::Add(TControl& c, int stretch, int size) {
    items.push_back({&c, nullptr, nullptr, stretch, size, false, {}});
    return *this;
}

TBox& TBox::AddGroup(TGroupBox& frame, std::shared_ptr<TBox> inner, int stretch, int size) {
    items.push_back({nullptr, std::move(inner), &frame, stretch, size, false, {}});
    return *this;
}

TBox& TBox::AddEnd(TControl& c) {
    items.push_back({&c, nullptr, nullptr, 0, 0, true, {}});
    return *this;
}

TBox& TBox::AddBox(std::shared_ptr<TBox> b, int stretch, int size) {
    items.push_back({nullptr, std::move(b), nullptr, stretch, size, false, {}});
    return *this;
}

TBox& TBox::AddStretch(int stretch) {
    items.push_back({nullptr, nullptr, nullptr, stretch, 0, false, {}});
    return *this;
}

TBox& TBox::AddField(TButtonEdit& e) {
    items.push_back({&e, nullptr, nullptr, 0, 0, false, [&e](const RECT& r) { PlaceButtonEdit(e, r); }});
    return *this;
}

SIZE TBox::IdealSize() const {
    int along = 0, across = 0, shown = 0;
    for (const TLayoutItem& item : items) {
        // A control that has no window yet takes neither length nor gap. A pure stretch has no
        // control, so it passes: it adds no length but counts for a gap.
        if (item.control && !item.box && !item.control->hwnd) continue;
        SIZE s = ItemIdeal(item);
        along += item.size ? item.size : Along(s, vertical);
        across = std::max(across, Across(s, vertical));
        ++shown;
    }
    along += gap * std::max(0, shown - 1);
    const int mAlong = vertical ? margins.top + margins.bottom : margins.left + margins.right;
    const int mAcross = vertical ? margins.left + margins.right : margins.top + margins.bottom;
    return vertical ? SIZE{across + mAcross, along + mAlong} : SIZE{along + mAlong, across + mAcross};
}

void TBox::Place(const RECT& outer) const {
    const RECT r{outer.left + margins.left, outer.top + margins.top, outer.right - margins.right,
                 outer.bottom - margins.bottom};
    const int room = vertical ? r.bottom - r.top : r.right - r.left;
    const int width = vertical ? r.right - r.left : r.bottom - r.top;
    int fixed = gap * std::max(0, static_cast<int>(items.size()) - 1), shares = 0;
    for (const TLayoutItem& item : items) {
        if (item.stretch) shares += item.stretch;
        else fixed += item.size ? item.size : Along(ItemIdeal(item), vertical);
    }
    // With room 300, gap 4, two fixed items of 50 and stretches of 1 and 2, fixed is 112 and left
    // is 188. The shares are 62 and 125; the pixel lost in the division stays free at the end.
    // When the fixed items do not fit, the stretches get 0.
    const int left = std::max(0, room - fixed);
    int pos = vertical ? r.top : r.left;
    for (const TLayoutItem& item : items) {
        SIZE ideal = ItemIdeal(item);
        int len = item.stretch ? left * item.stretch / std::max(1, shares)
                               : (item.size ? item.size : Along(ideal, vertical));
        int a0 = vertical ? r.left : r.top, a1 = a0 + width;
        if (item.alignEnd) a0 = std::max(a0, a1 - Across(ideal, vertical));
        RECT cell = vertical ? RECT{a0, pos, a1, pos + len} : RECT{pos, a0, pos + len, a1};
        // The frame is tested before the box because a group has both.
        if (item.frame) {
            item.frame->Place(cell);
            item.box->Place(item.frame->Inner(cell));
        } else if (item.box) item.box->Place(cell);
        else if (item.place) item.place(cell);
        else if (item.control) item.control->Place(cell);
        pos += len + gap;
    }
}

}  // namespace tresorio::win32ui
