/*
 * Looks up the view-type bits, pane counts and enlarged panes of the layouts, the first two in one
 * constant table, and insets the picture of the 1x1 layout.
 */
#include "Vistel/live/LayoutTypes.h"

#include "clientkit/res/QvConfig.h"

namespace vistel {

namespace {
struct LayoutRow {
  int type;
  int panes;
};
// The row number is the layout index and does not follow the size of the bit: 1024 sits at index
// 5, ahead of 32 at index 6.
constexpr LayoutRow kLayouts[kLayoutCount] = {{1, 1},     {2, 4},     {4, 6},    {8, 9},    {16, 10},
                                              {1024, 13}, {32, 16},   {64, 25},  {128, 36}, {256, 49},
                                              {512, 64},  {2048, 13}, {4096, 17}};
}  // namespace

int ViewTypeOfIndex(int index) { return index >= 0 && index < kLayoutCount ? kLayouts[index].type : 0; }

int IndexOfViewType(int type) {
  for (int i = 0; i < kLayoutCount; ++i)
    if (kLayouts[i].type == type) return i;
  return 0;
}

int PaneCountOfIndex(int index) { return index >= 0 && index < kLayoutCount ? kLayouts[index].panes : 0; }

clientkit::RECT PictureRectOf(int layoutIndex, const clientkit::RECT& pane) {
  constexpr int f = kPaneFrameWidth;
  if (layoutIndex != 0 || pane.right - pane.left <= 2 * f || pane.bottom - pane.top <= 2 * f) return pane;
  // A pane from 0,0 to 100,50 gives 2,2 to 98,48. At a width of 4 no picture would be left, hence
  // the test above.
  return clientkit::RECT{pane.left + f, pane.top + f, pane.right - f, pane.bottom - f};
}

WORD GetLayoutPaneCount(int type) {
  for (const LayoutRow& row : kLayouts)
    if (row.type == type) return static_cast<WORD>(row.panes);
  return 0;
}

int GetLargePaneIndex(int type, BOOL force) {
  if (!force && clientkit::QvConfig().GetCardType() == 1) return -1;
  if (type == 2048) return 12;
  if (type == 4096) return 16;
  return -1;
}

}  // namespace vistel
