#include "Vistel/viewer/IOStatusLayout.h"

#include <algorithm>

namespace vistel {

namespace {

constexpr int kBarWidth = 18;
constexpr int kBarInset = 4;  // the bar stays clear of the area's frame

// Scroll bar and visible count of an area whose rows and columns are set.
void Finish(IOArea& a, int barLeft) {
  a.first = 0;
  if (a.rows * a.columns < a.count) {
    a.scroll = true;
    a.scrollMax = (a.count + a.columns - 1) / a.columns - a.rows;
    a.visible = std::min(a.rows * a.columns, a.count);
    a.bar = {barLeft, a.box.top + kBarInset * 4, barLeft + kBarWidth, a.box.bottom - kBarInset};
  } else {
    a.scroll = false;
    a.scrollMax = 0;
    a.visible = a.count;
    a.bar = {};
  }
}

}  // namespace

void IOArea::ScrollTo(int position) {
  position = std::max(0, std::min(position, scrollMax));
  first = position * columns;
  visible = std::max(0, std::min(rows * columns, count - first));
}

IOLayout LayOutIO(int clientWidth, int clientHeight, int inputs, int outputs) {
  IOLayout l;
  l.content = {kIOMarginSide, kIOMarginTop, clientWidth - kIOMarginSide, clientHeight - kIOMarginSide};
  l.cx = (l.content.left + l.content.right) / 2;
  l.cy = (l.content.top + l.content.bottom) / 2;
  l.split = l.content.Height() > l.content.Width();
  l.in.count = std::max(0, inputs);
  l.out.count = std::max(0, outputs);
  const IORect& c = l.content;
  if (l.split) {
    l.in.box = {c.left, c.top, l.cx, c.bottom};
    l.out.box = {l.cx, c.top, c.right, c.bottom};
    const int half = l.cx - c.left;
    for (IOArea* a : {&l.in, &l.out}) {
      // A tiny client still gets one cell, so the scroll range stays defined.
      a->rows = std::max(1, (c.Height() - 23) / IOArea::kPitchY);
      a->columns = std::max(1, (half - 60) / IOArea::kPitchX);
      if (a->rows >= a->count) a->columns = 1;
      a->labelChars = a->columns == 1 ? (half - 42) / 7 : 11;
      a->x0 = a->box.left + (half - a->columns * IOArea::kPitchX) / 2;
      a->y0 = c.top + 23;
    }
    Finish(l.in, l.cx - 21);
    Finish(l.out, c.right - 20);
  } else {
    l.in.box = {c.left, c.top, c.right, l.cy};
    l.out.box = {c.left, l.cy, c.right, c.bottom};
    for (IOArea* a : {&l.in, &l.out}) {
      a->rows = std::max(1, (l.cy - c.top - 32) / IOArea::kPitchY);
      a->columns = std::max(1, (c.Width() - 40) / IOArea::kPitchX);
      if (a->columns >= a->count) a->rows = 1;
      a->labelChars = 11;
      a->x0 = c.left + 40;
      a->y0 = a->box.top + (a->box.Height() - a->rows * IOArea::kPitchY) / 2;
    }
    Finish(l.in, c.right - 20);
    Finish(l.out, c.right - 20);
  }
  return l;
}

}  // namespace vistel
