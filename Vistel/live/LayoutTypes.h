// The 13 pane layouts of a live output: their view-type bits, pane counts
// and enlarged panes. Pure functions; any thread.
#pragma once

#include "base/Types.h"
#include "clientkit/render/RenderTypes.h"

namespace vistel {

constexpr int kLayoutCount = 13;
// Where a layout index is reported for a manager that does not exist.
constexpr int kNoLayout = 14;
// The most panes any layout has.
constexpr int kMaxLayoutPanes = 64;

// The view-type bit of a layout index 0..12, 0 for another index.
int ViewTypeOfIndex(int index);
// The layout index of a view-type bit; 0 for a value not in the table.
int IndexOfViewType(int type);
// Panes of a layout index 0..12, 0 for another index.
int PaneCountOfIndex(int index);

// Panes of a view-type bit, 0 for other values.
WORD GetLayoutPaneCount(int type);
inline int GetPaneCountOfViewType(int type) { return GetLayoutPaneCount(type); }
// The enlarged pane of a view type: 12 for 12+1 (2048), 16 for 16+1
// (4096), else -1; -1 for every type when the build's card type is 1 and
// force is FALSE.
int GetLargePaneIndex(int type, BOOL force);

// Whether a layout index has a pane enlarged over its grid (12+1, 16+1),
// whatever the card type.
inline bool HasLargePane(int layout) { return GetLargePaneIndex(ViewTypeOfIndex(layout), TRUE) >= 0; }

// The width of the frame the viewer draws around a selected pane.
constexpr int kPaneFrameWidth = 2;
// Where a pane of a layout index shows its picture. The 1x1 layout's pane
// is always selected: its picture lies inside the frame, whole, so a window
// made the picture's size plus the frame shows it 1:1. Other panes are
// covered to their edges (their frame comes and goes with the selection,
// and the picture must not change size with it); so is a pane too small
// to hold a frame.
clientkit::RECT PictureRectOf(int layoutIndex, const clientkit::RECT& pane);

inline bool IsNxNViewType(int type) { return type == 64 || type == 128 || type == 256 || type == 512; }

}  // namespace vistel
